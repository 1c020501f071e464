// Qt Quick Test runner for the window shell: publishes fake context objects under the names that
// main.cpp uses and loads the real appclient module.

#include "appsettings.h"
#include "fakecontext.h"
#include "shellTestHelper.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSettings>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(appclientPlugin)

namespace {
const char *const kRecordedSchemes[] = {"http", "https", "file", "ftp", "mailto", "javascript", "data"};

// Pictures use the bundled fonts and family stack of the application, so Chinese text has glyphs.
void useBundledFonts()
{
    const QDir fonts(QStringLiteral(":/fonts"));
    for (const QString &file : fonts.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files))
        if (QFontDatabase::addApplicationFont(fonts.filePath(file)) < 0)
            qWarning() << "Failed to register bundled font" << file;
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans SC"), QStringLiteral("Inter")});
    QGuiApplication::setFont(font);
}
} // namespace

ShellTestHelper::ShellTestHelper(const QString &iniPath, QObject *parent)
    : QObject(parent)
    , m_iniPath(iniPath)
{
    for (const char *scheme : kRecordedSchemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "openUrl");
}

void ShellTestHelper::clearOpenedUrls()
{
    m_openedUrls.clear();
    emit openedUrlsChanged();
}

QVariant ShellTestHelper::iniValue(const QString &key) const
{
    return QSettings(m_iniPath, QSettings::IniFormat).value(key);
}

void ShellTestHelper::setIniValue(const QString &key, const QVariant &value)
{
    QSettings settings(m_iniPath, QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
}

void ShellTestHelper::clearIni()
{
    QSettings settings(m_iniPath, QSettings::IniFormat);
    settings.clear();
    settings.sync();
}

bool ShellTestHelper::saveScreenshot(QObject *window, const QString &name) const
{
    auto *quickWindow = qobject_cast<QQuickWindow *>(window);
    const QString dir = qEnvironmentVariable("APPCLIENT_SCREENSHOT_DIR");
    if (!quickWindow || dir.isEmpty())
        return false;
    QDir().mkpath(dir);
    return quickWindow->grabWindow().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

void ShellTestHelper::openUrl(const QUrl &url)
{
    m_openedUrls.append(url.toString());
    emit openedUrlsChanged();
}

class ShellSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
        QCoreApplication::setOrganizationName(QString::fromLatin1(AppInfo::OrganizationName));
        QCoreApplication::setApplicationName(QString::fromLatin1(AppInfo::ApplicationName));
        if (!qEnvironmentVariableIsEmpty("APPCLIENT_SCREENSHOT_DIR"))
            useBundledFonts();
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        const QString iniPath = openAppSettings()->fileName();
        QQmlContext *context = engine->rootContext();
        context->setContextProperty(QStringLiteral("auth"), new FakeAuthHandler(engine));
        context->setContextProperty(QStringLiteral("announcement"), new FakeAnnouncementHandler(engine));
        context->setContextProperty(QStringLiteral("versionChecker"), new FakeVersionChecker(engine));
        context->setContextProperty(QStringLiteral("trayHandler"), new FakeTrayHandler(engine));
        context->setContextProperty(QStringLiteral("appInfo"), QVariantMap{
            {QStringLiteral("name"), QString::fromLatin1(AppInfo::DisplayName)},
            {QStringLiteral("version"), QString::fromLatin1(AppInfo::Version)},
            {QStringLiteral("versionCode"), AppInfo::VersionCode},
            {QStringLiteral("organization"), QString::fromLatin1(AppInfo::OrganizationName)},
            {QStringLiteral("package"), QString::fromLatin1(AppInfo::PackageId)},
            {QStringLiteral("versionFileUrl"), AppInfo::versionManifestUrl()},
            {QStringLiteral("settingsFilePath"), iniPath},
            {QStringLiteral("settingsFileUrl"), QUrl::fromLocalFile(iniPath)},
        });
        context->setContextProperty(QStringLiteral("shellTest"), new ShellTestHelper(iniPath, engine));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_shell, ShellSetup)

#include "tst_shell.moc"
