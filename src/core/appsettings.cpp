#include "appsettings.h"

#include "log.h"
#include "ownFiles.h"

#include <QFileInfo>
#include <QList>

void restrictSettingsFile(const QString &fileName)
{
#ifndef Q_OS_WIN
    // A folder made here is owner-only; one that is there, or a link's, keeps its mode.
    if (!makeFolder(QFileInfo(fileName).absolutePath()))
        return;
    // A file of its own, created empty with the owner's rights (the settings writer keeps them on
    // every save), also where a link leads; a file that a link names, or one with another name,
    // keeps its mode.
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
