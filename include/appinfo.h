#pragma once

#include "buildsettings.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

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

// The map the window reads as its appInfo context property.
inline QVariantMap contextMap(const QString &settingsPath)
{
    return {
        { QStringLiteral("name"), QString::fromLatin1(DisplayName) },
        { QStringLiteral("version"), QString::fromLatin1(Version) },
        { QStringLiteral("versionCode"), VersionCode },
        { QStringLiteral("organization"), QString::fromLatin1(OrganizationName) },
        { QStringLiteral("package"), QString::fromLatin1(PackageId) },
        { QStringLiteral("versionFileUrl"), versionManifestUrl() },
        { QStringLiteral("settingsFilePath"), settingsPath },
        { QStringLiteral("settingsFileUrl"), QUrl::fromLocalFile(settingsPath) },
    };
}
} // namespace AppInfo
