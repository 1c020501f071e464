#pragma once

// Qt Quick Tests against the real handlers: the nine handlers and appInfo published under the
// names start-up uses, and the fake backend reachable from QML as `testBackend`.
//
//   class Setup : public QObject
//   {
//       Q_OBJECT
//   public slots:
//       void applicationAvailable() { QmlTest::prepareApplication(); }
//       void qmlEngineAvailable(QQmlEngine *engine) { QmlTest::publish(engine); }
//   };
//   QUICK_TEST_MAIN_WITH_SETUP(pages, Setup)
//
// In QML: testBackend.reply("GET", "/v1/...", {msg: "success", data: {...}}),
// testBackend.hold(...) / testBackend.release(...), testBackend.signIn("a@b.c", "token"),
// testBackend.requestCount("GET", "/v1/..."); the page under test gets the context objects as its
// typed required properties.

#include "fakeBackend.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class QQmlEngine;

class QmlTestBackend : public QObject
{
    Q_OBJECT

public:
    explicit QmlTestBackend(QObject *parent = nullptr);

    FakeBackend &backend() { return m_backend; }

    // Answers method + path with body (an object or array, sent as JSON) and status.
    Q_INVOKABLE void reply(const QString &method, const QString &path, const QVariant &body,
                           int status = 200);
    // Answers with a raw text body (for replies that are not JSON).
    Q_INVOKABLE void replyText(const QString &method, const QString &path, const QString &body,
                               int status = 200);
    // Keeps every request to method + path until release().
    Q_INVOKABLE void hold(const QString &method, const QString &path);
    // Waits for a held request (up to 5 s) and answers every held one with body.
    Q_INVOKABLE bool release(const QVariant &body, int status = 200);
    Q_INVOKABLE int requestCount(const QString &method, const QString &path) const;
    Q_INVOKABLE void clear();
    // Signs the real session in through the fake login route.
    Q_INVOKABLE bool signIn(const QString &email, const QString &token);

private:
    FakeBackend m_backend;
};

namespace QmlTest {
// Offscreen-friendly settings shared by every runner (style, application names, trusted test CA).
void prepareApplication();
// The map start-up publishes as appInfo.
QVariantMap appInfo();
// Publishes the real handlers, appInfo and a QmlTestBackend (`testBackend`) on the engine's root
// context; returns the backend.
QmlTestBackend *publish(QQmlEngine *engine);
// With APPCLIENT_SCREENSHOT_DIR set: the bundled fonts and the application's family stack, so
// pictures have Chinese glyphs.
void useBundledFontsForScreenshots();
// Saves the window's picture as <name>.png under APPCLIENT_SCREENSHOT_DIR; false without it.
bool saveScreenshot(QObject *window, const QString &name);
} // namespace QmlTest
