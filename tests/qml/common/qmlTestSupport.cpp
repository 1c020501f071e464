#include "qmlTestSupport.h"

#include "appinfo.h"
#include "appsettings.h"
#include "auth/authHandler.h"
#include "connection/service.h"
#include "core/trayHandler.h"
#include "core/versionChecker.h"
#include "signInSupport.h"
#include "store/storeHandler.h"
#include "subscriptions/subscribeHandler.h"
#include "subscriptions/subscriptionHandler.h"
#include "support/announcementHandler.h"
#include "support/ticketHandler.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QIcon>
#include <QJSValue>
#include <QJsonDocument>
#include <QQmlContext>
#include <QQmlEngine>
#include <QUrl>

namespace {
FakeBackend::Reply jsonReply(const QVariant &body, int status)
{
    // A JavaScript object from QML arrives wrapped as a QJSValue.
    const QVariant plain = body.metaType() == QMetaType::fromType<QJSValue>()
            ? body.value<QJSValue>().toVariant()
            : body;
    const QJsonDocument document = QJsonDocument::fromVariant(plain);
    return document.isArray() ? FakeBackend::Reply::json(document.array(), status)
                              : FakeBackend::Reply::json(document.object(), status);
}
} // namespace

QmlTestBackend::QmlTestBackend(QObject *parent)
    : QObject(parent)
{
}

void QmlTestBackend::reply(const QString &method, const QString &path, const QVariant &body, int status)
{
    m_backend.on(method.toUtf8(), path, jsonReply(body, status));
}

void QmlTestBackend::replyText(const QString &method, const QString &path, const QString &body, int status)
{
    m_backend.on(method.toUtf8(), path, FakeBackend::Reply::text(body.toUtf8(), status));
}

void QmlTestBackend::hold(const QString &method, const QString &path)
{
    m_backend.on(method.toUtf8(), path, FakeBackend::Reply::text({}).held());
}

bool QmlTestBackend::release(const QVariant &body, int status)
{
    if (!m_backend.waitForHeld(1))
        return false;
    m_backend.releaseHeld(jsonReply(body, status));
    return true;
}

int QmlTestBackend::requestCount(const QString &method, const QString &path) const
{
    return int(m_backend.requests(method.toUtf8(), path).size());
}

void QmlTestBackend::clear()
{
    m_backend.clearRoutes();
    m_backend.clearRequests();
}

bool QmlTestBackend::signIn(const QString &email, const QString &token)
{
    return TestSupport::signIn(m_backend, email, QStringLiteral("secret"), token);
}

namespace QmlTest {

void prepareApplication()
{
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
    QCoreApplication::setOrganizationName(QString::fromLatin1(AppInfo::OrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(AppInfo::ApplicationName));
    TestSupport::trustTestCertificate();
}

QVariantMap appInfo()
{
    const QString iniPath = openAppSettings()->fileName();
    return {
        { QStringLiteral("name"), QString::fromLatin1(AppInfo::DisplayName) },
        { QStringLiteral("version"), QString::fromLatin1(AppInfo::Version) },
        { QStringLiteral("versionCode"), AppInfo::VersionCode },
        { QStringLiteral("organization"), QString::fromLatin1(AppInfo::OrganizationName) },
        { QStringLiteral("package"), QString::fromLatin1(AppInfo::PackageId) },
        { QStringLiteral("versionFileUrl"), AppInfo::versionManifestUrl() },
        { QStringLiteral("settingsFilePath"), iniPath },
        { QStringLiteral("settingsFileUrl"), QUrl::fromLocalFile(iniPath) },
    };
}

QmlTestBackend *publish(QQmlEngine *engine)
{
    auto *backend = new QmlTestBackend(engine);
    StoreHandler::setPublicSiteSource([] { return VersionChecker::getInstance()->updateUrl(); });
    QQmlContext *context = engine->rootContext();
    context->setContextProperty(QStringLiteral("auth"), AuthHandler::getInstance());
    context->setContextProperty(QStringLiteral("service"), new service(engine));
    context->setContextProperty(QStringLiteral("subscription"), SubscriptionHandler::getInstance());
    context->setContextProperty(QStringLiteral("subscribeHandler"), SubscribeHandler::getInstance());
    context->setContextProperty(QStringLiteral("store"), StoreHandler::getInstance());
    context->setContextProperty(QStringLiteral("ticket"), TicketHandler::getInstance());
    context->setContextProperty(QStringLiteral("announcement"), AnnouncementHandler::getInstance());
    context->setContextProperty(QStringLiteral("versionChecker"), VersionChecker::getInstance());
    context->setContextProperty(QStringLiteral("trayHandler"),
                                new TrayHandler(QIcon(), false, engine));
    context->setContextProperty(QStringLiteral("appInfo"), appInfo());
    context->setContextProperty(QStringLiteral("testBackend"), backend);
    return backend;
}

void useBundledFontsForScreenshots()
{
    if (qEnvironmentVariableIsEmpty("APPCLIENT_SCREENSHOT_DIR"))
        return;
    const QDir fonts(QStringLiteral(":/fonts"));
    for (const QString &file : fonts.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files))
        if (QFontDatabase::addApplicationFont(fonts.filePath(file)) < 0)
            qWarning() << "Failed to register bundled font" << file;
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans SC"), QStringLiteral("Inter")});
    QGuiApplication::setFont(font);
}

bool saveScreenshot(QObject *window, const QString &name)
{
    auto *quickWindow = qobject_cast<QQuickWindow *>(window);
    const QString dir = qEnvironmentVariable("APPCLIENT_SCREENSHOT_DIR");
    if (!quickWindow || dir.isEmpty())
        return false;
    QDir().mkpath(dir);
    return quickWindow->grabWindow().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

} // namespace QmlTest
