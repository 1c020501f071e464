#include "appsettings.h"

#include "log.h"
#include "ownFiles.h"

#include <QFileInfo>
#include <QList>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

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

namespace {
struct Kept
{
    QSettings::Format format;
    QString filePath; // the file on disk
    QString keptAt; // the name every settings object of the format has for this run
    QSettings *settings; // holds what the run keeps while other objects come and go
};

QList<Kept> &keptFiles()
{
    static QList<Kept> kept;
    return kept;
}

// The file on disk a settings object stands for.
QString onDisk(const QSettings &settings)
{
    for (const Kept &kept : std::as_const(keptFiles())) {
        if (kept.keptAt == settings.fileName())
            return kept.filePath;
    }
    return settings.fileName();
}
} // namespace

bool saveAppSettings(QSettings &settings)
{
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return true;
    Logger() << "the settings file " << onDisk(settings).toStdString() << " could not be saved ("
             << (settings.status() == QSettings::FormatError ? "format error"
                                                             : "no access or no space left")
             << ")";
    return false;
}

void keepSettingsForThisRun(QSettings::Format format, const QString &filePath, KeptSettings from)
{
    for (const Kept &kept : std::as_const(keptFiles())) {
        if (kept.format == format)
            return;
    }
    QSettings::SettingsMap values;
    if (from == KeptSettings::WhatCanBeRead && isReadableFile(filePath)) {
        const QSettings stored(filePath, format);
        for (const QString &key : stored.allKeys())
            values.insert(key, stored.value(key));
    }
    // A folder below which nothing can be read or made, whatever stands at filePath: every
    // settings object of the format finds no file there and cannot save one.
    QSettings::setPath(format, QSettings::UserScope, u"/dev/null"_s);
    // Kept to the program's end: while it lives, every settings object of the run on its name
    // shares what it holds.
    auto *settings = new QSettings(format, QSettings::UserScope,
                                   QString::fromLatin1(AppInfo::OrganizationName),
                                   QString::fromLatin1(AppInfo::ApplicationName));
    for (auto value = values.cbegin(); value != values.cend(); ++value)
        settings->setValue(value.key(), value.value());
    keptFiles().append({ format, filePath, settings->fileName(), settings });
}

void stopKeepingSettings()
{
    for (const Kept &kept : std::as_const(keptFiles())) {
        delete kept.settings;
        QSettings::setPath(kept.format, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }
    keptFiles().clear();
}

QString appSettingsFilePath()
{
    for (const Kept &kept : std::as_const(keptFiles())) {
        if (kept.format == QSettings::IniFormat)
            return kept.filePath;
    }
    return openAppSettings()->fileName();
}
