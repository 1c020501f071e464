#pragma once

#include "appinfo.h"

#include <QSettings>

#include <memory>

// A fresh settings object on the one INI file (user scope, organisation and application name).
// Open one per read or write; call sync() after writing.
inline std::unique_ptr<QSettings> openAppSettings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QString::fromLatin1(AppInfo::OrganizationName),
                                       QString::fromLatin1(AppInfo::ApplicationName));
}
