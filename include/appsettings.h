#pragma once

#include "appinfo.h"

#include <QSettings>

#include <memory>

// Keeps the settings file to its owner (a folder made here 0700, the file 0600, created empty when
// missing, also where a link leads), as it holds the protected credentials and subscription keys;
// a folder that is there, what a link names, and a file with another name keep their modes. Does
// nothing on Windows.
void restrictSettingsFile(const QString &fileName);

// Where the settings file cannot be saved (a link to what the user may not change, or to nothing
// yet): what the run changes is kept in memory for every settings object until the program ends.
void keepSettingsForThisRun();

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
