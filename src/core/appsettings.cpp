#include "appsettings.h"

#include "log.h"
#include "ownFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

void restrictSettingsFile(const QString &fileName)
{
#ifndef Q_OS_WIN
    constexpr QFileDevice::Permissions ownerFolder
            = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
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
    // A file of its own, created empty with the owner's rights (the settings writer keeps them on
    // every save); a link, or a file with another name, keeps its mode.
    ensureOwnFile(fileName);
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

void keepSettingsForThisRun()
{
    // Never deleted: while one lives, every settings object of the run on its file shares what
    // it keeps, and at the program's end there is nothing it could still save.
    static QList<QSettings *> kept;
    auto *settings = new QSettings(QSettings::IniFormat, QSettings::UserScope,
                                   QString::fromLatin1(AppInfo::OrganizationName),
                                   QString::fromLatin1(AppInfo::ApplicationName));
    for (const QSettings *keeper : std::as_const(kept)) {
        if (keeper->fileName() == settings->fileName()) {
            delete settings;
            return;
        }
    }
    kept.append(settings);
}
