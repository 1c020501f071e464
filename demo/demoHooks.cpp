// Linked into the demo build of the client only (never into the shipped one).
//
// - The stand-in privilege layer counts as elevated, so connecting works for a normal user: the
//   stand-in core opens no TUN device.
// - APPCLIENT_DEMO_DRIVER may name a QML file that is created beside the window once the event
//   loop runs, with the same context properties as the window and the window as its property
//   "window"; the demo check drives the client through it.
#include "core/privilege.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>

namespace {
void startDriver(const QString &file)
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quickWindow = qobject_cast<QQuickWindow *>(window);
        QQmlContext *context = quickWindow ? QQmlEngine::contextForObject(quickWindow) : nullptr;
        if (!context)
            continue;
        QQmlEngine *engine = context->engine();
        QQmlComponent component(engine, QUrl::fromLocalFile(file));
        QObject *driver = component.createWithInitialProperties(
                { { QStringLiteral("window"), QVariant::fromValue<QObject *>(quickWindow) } },
                engine->rootContext());
        if (!driver) {
            qCritical().noquote() << "[Demo] The driver could not be created:" << component.errorString();
            QCoreApplication::exit(3);
            return;
        }
        driver->setParent(engine);
        return;
    }
    qCritical() << "[Demo] No window to drive";
    QCoreApplication::exit(3);
}

void demoStartup()
{
    Privilege::Testing::setElevated(true);
    const QString driver = qEnvironmentVariable("APPCLIENT_DEMO_DRIVER");
    if (!driver.isEmpty())
        QTimer::singleShot(0, qApp, [driver] { startDriver(driver); });
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(demoStartup)
