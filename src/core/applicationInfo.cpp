/*
 * Gives C++ and QML one shared object for the application's constants, settings path and data-file
 * problems. The path is fixed when instance() builds the object; only the problem list changes
 * afterwards.
 */
#include "applicationInfo.h"

#include "core/programObjects.h"
#include "appinfo.h"
#include "appsettings.h"

#include <QJSEngine>

ApplicationInfo::ApplicationInfo(const QString &settingsFilePath)
    : m_settingsFilePath(settingsFilePath)
{ }

ApplicationInfo *ApplicationInfo::instance()
{
    return ProgramObjects::one<ApplicationInfo>(
            [] { return new ApplicationInfo(openAppSettings()->fileName()); });
}

ApplicationInfo *ApplicationInfo::create(QQmlEngine *, QJSEngine *)
{
    ApplicationInfo *info = instance();
    // Without this the engine would own the singleton and delete it on shutdown, though C++
    // callers and other engines share it.
    QJSEngine::setObjectOwnership(info, QJSEngine::CppOwnership);
    return info;
}

QString ApplicationInfo::name() const
{
    return QString::fromLatin1(AppInfo::DisplayName);
}

QString ApplicationInfo::version() const
{
    return QString::fromLatin1(AppInfo::Version);
}

int ApplicationInfo::versionCode() const
{
    return AppInfo::VersionCode;
}

QString ApplicationInfo::organization() const
{
    return QString::fromLatin1(AppInfo::OrganizationName);
}

QString ApplicationInfo::package() const
{
    return QString::fromLatin1(AppInfo::PackageId);
}

QString ApplicationInfo::versionFileUrl() const
{
    return AppInfo::versionManifestUrl();
}

void ApplicationInfo::setFileProblems(const QVariantList &problems)
{
    // An equal list emits nothing, so an empty result on a fresh object does not wake QML
    // bindings.
    if (problems == m_fileProblems)
        return;
    m_fileProblems = problems;
    emit fileProblemsChanged();
}
