#pragma once

#include "appinfo.h"

#include <QSettings>

#include <memory>

// Keeps the settings file to its owner (a folder made here 0700, the file 0600, created empty when
// missing, also where a link leads), as it holds the protected credentials and subscription keys;
// a folder that is there, what a link names, and a file with another name keep their modes. Does
// nothing on Windows.
void restrictSettingsFile(const QString &fileName);

// Where a settings file (the INI file, or the theme's in the native format) must not be saved (a
// link to what the user may not change or to nothing yet, another owner's file, a file mounted in
// its place, something else than a file): what it holds is read once where it can be, and for the
// rest of the run every settings object of that format works on that copy in memory, which no
// save reaches. Qt's own saving would otherwise rename a new file over what stands there. With
// StartEmpty (a file that cannot be read as it was written) nothing of it is read.
enum class KeptSettings { WhatCanBeRead, StartEmpty };
void keepSettingsForThisRun(QSettings::Format format, const QString &filePath,
                            KeptSettings from = KeptSettings::WhatCanBeRead);

// Settings read and saved at their files again, as before keepSettingsForThisRun(): for a process
// that checks its files anew (the tests).
void stopKeepingSettings();

// The settings file on disk, also where this run keeps the settings in memory.
QString appSettingsFilePath();

// Writes what changed to the settings file; a failed save (a full disk, a file that cannot be
// replaced) is logged and reported false.
bool saveAppSettings(QSettings &settings);

// A text value as it was written: QSettings reads an unquoted value with commas ("a, b") as a
// list, which would read as empty text.
inline QString settingsText(const QVariant &value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u", ");
    return value.toString();
}

// A fresh settings object on the one INI file (user scope, organisation and application name).
// Open one per read or write; call saveAppSettings() after writing.
inline std::unique_ptr<QSettings> openAppSettings()
{
    auto settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                QString::fromLatin1(AppInfo::OrganizationName),
                                                QString::fromLatin1(AppInfo::ApplicationName));
    restrictSettingsFile(settings->fileName());
    return settings;
}
