#include "appsettings.h"

#include "log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void restrictSettingsFile(const QString &fileName)
{
#ifndef Q_OS_WIN
    constexpr QFileDevice::Permissions ownerFolder
            = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    constexpr QFileDevice::Permissions ownerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileInfo file(fileName);
    const QString folder = file.absolutePath();
    if (!QDir().mkpath(folder))
        return;
    // Compared by hand: permissions() also reports the user's bits, which mirror the owner's.
    const auto ownerBits = [](QFileDevice::Permissions permissions) {
        return permissions
                & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                   | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                   | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    };
    if (ownerBits(QFileInfo(folder).permissions()) != ownerFolder)
        QFile::setPermissions(folder, ownerFolder);
    if (!file.exists()) {
        // Created empty with the owner's rights; the settings writer keeps them on every save.
        QFile created(fileName);
        created.open(QIODevice::WriteOnly | QIODevice::Append, ownerFile);
    } else if (ownerBits(file.permissions()) != ownerFile) {
        QFile::setPermissions(fileName, ownerFile);
    }
#else
    Q_UNUSED(fileName);
#endif
}

bool saveAppSettings(QSettings &settings)
{
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return true;
    Logger() << "the settings file " << settings.fileName().toStdString() << " could not be saved ("
             << (settings.status() == QSettings::FormatError ? "format error"
                                                             : "no access or no space left")
             << ")";
    return false;
}
