#pragma once

#include "buildsettings.h"

#include <QString>

// The constants that name the application.
namespace AppInfo {
inline constexpr char OrganizationName[] = "dravelmont";
inline constexpr char ApplicationName[] = "dravelmont";
inline constexpr char DisplayName[] = "Dravelmont VPN";
inline constexpr char Version[] = "1.0.0";
inline constexpr int VersionCode = 900;
inline constexpr char PackageId[] = "com.dravelmont.app";

inline QString versionManifestUrl()
{
    return QStringLiteral("https://") + BuildSettings::cdnHost()
            + QStringLiteral("/gh/halcor1/tolvarine@main/dravelmont.json");
}
} // namespace AppInfo
