// The window and the saved session at start: the real module and the real handlers against the
// fake backend, with a sign-in an earlier run saved and a backend that no longer takes its token.
#include "auth/authHandler.h"
#include "auth/credentialStore.h"
#include "contextObjects.h"
#include "core/versionChecker.h"
#include "fakeBackend.h"
#include "network/failure.h"
#include "qmlTestSupport.h"
#include "signInSupport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>
#include <QTest>

using namespace Qt::StringLiterals;

Q_IMPORT_QML_PLUGIN(appclientPlugin)

namespace {
const QString kManifestPath = u"/gh/halcor1/tolvarine@main/dravelmont.json"_s;
const QString kRevoked = u"revoked-token"_s;
const QString kRenewed = u"renewed-token"_s;

// The real window as start-up makes it; warnings of the engine are collected.
struct Window
{
    QQmlApplicationEngine engine;
    QList<QQmlError> warnings;
    QQuickWindow *window = nullptr;

    Window()
    {
        QObject::connect(&engine, &QQmlApplicationEngine::warnings, &engine,
                         [this](const QList<QQmlError> &list) { warnings << list; });
    }

    FakeBackend &publish()
    {
        FakeBackend &backend = QmlTest::publish(&engine)->backend();
        backend.on(
                "GET", kManifestPath,
                FakeBackend::Reply::text(
                        "{\"min_version\":\"1.0\",\"update_url\":\"https://dravelmont.net/d\"}"));
        return backend;
    }

    bool load()
    {
        engine.setInitialProperties(ContextObjects::windowProperties(engine.rootContext()));
        engine.loadFromModule("appclient", "Main");
        window = engine.rootObjects().isEmpty()
                ? nullptr
                : qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        return window != nullptr;
    }

    QObject *child(const QString &name) const { return window->findChild<QObject *>(name); }

    // The dialog of that name has been made and shows.
    bool shows(const QString &name) const
    {
        const QObject *dialog = child(name);
        return dialog && dialog->property("visible").toBool();
    }
};

// Answers a call made with the renewed token with reply, and the revoked token with 401.
FakeBackend::Handler forRenewedToken(const FakeBackend::Reply &reply)
{
    return [reply](const FakeBackend::Request &request) {
        if (request.header("Authorization") == kRenewed.toUtf8())
            return reply;
        return FakeBackend::envelope(u"token expired"_s, {}, 401);
    };
}

FakeBackend::Reply popupList()
{
    const QJsonObject popup{ { u"id"_s, 7 },
                             { u"title"_s, u"Welcome back"_s },
                             { u"content"_s, u"<p>News</p>"_s },
                             { u"show"_s, true },
                             { u"popup"_s, true } };
    return FakeBackend::success(
            QJsonObject{ { u"total"_s, 1 }, { u"announcements"_s, QJsonArray{ popup } } });
}
} // namespace

class TestWindowSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QmlTest::prepareApplication(); }

    void cleanup()
    {
        AuthHandler::getInstance()->logout();
        CredentialStore::clear();
    }

    // A saved session whose token the backend revoked is renewed at start with the saved
    // password; the pop-up of that start shows as it does after a fresh sign-in.
    void renewedSessionShowsTheStartupAnnouncement()
    {
        CredentialStore::save({ kRevoked, u"user@example.com"_s, u"secret"_s, 0 });
        Window main;
        FakeBackend &backend = main.publish();
        backend.on("POST", TestSupport::LoginPath, TestSupport::loginReply(kRenewed));
        backend.on("GET", u"/v1/public/announcement/list"_s, forRenewedToken(popupList()));
        backend.on(
                "GET", u"/v1/public/user/subscribe"_s,
                forRenewedToken(FakeBackend::success(QJsonObject{ { u"list"_s, QJsonArray() } })));
        QVERIFY(main.load());

        QTRY_VERIFY_WITH_TIMEOUT(main.shows(u"announcementDialog"_s), 20000);
        QCOMPARE(main.child(u"announcementTitleText"_s)->property("text").toString(),
                 u"Welcome back"_s);
        QCOMPARE(AuthHandler::getInstance()->authToken(), kRenewed);
        QCOMPARE(backend.requests("POST", TestSupport::LoginPath).size(), 1);
        QVERIFY(!main.shows(u"messageDialog"_s));
        for (const QQmlError &warning : std::as_const(main.warnings))
            QFAIL(qPrintable(warning.toString()));
    }

    // A session the backend refuses whose renewal loses its connection stays signed in; the
    // connection page says what happened and what can be done in this window, in each language.
    void droppedRenewalIsTold_data()
    {
        QTest::addColumn<QString>("locale"); // the system's, which chooses the language
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addRow("en") << u"en_US"_s << u"Something went wrong"_s
                            << u"Your sign-in could not be renewed just now. Check your network "
                               "connection and try again."_s;
        QTest::addRow("zh") << u"zh_CN"_s << u"出现问题"_s
                            << u"你的登录暂时无法续期。请检查网络连接后重试。"_s;
        QTest::addRow("zh-Hant") << u"zh_TW"_s << u"出現問題"_s
                                 << u"你的登入暫時無法續期。請檢查網路連線後重試。"_s;
    }

    void droppedRenewalIsTold()
    {
        QFETCH(QString, locale);
        QFETCH(QString, title);
        QFETCH(QString, message);
        const QLocale systemLocale;
        QLocale::setDefault(QLocale(locale));
        const auto restoreLocale = qScopeGuard([&] { QLocale::setDefault(systemLocale); });
        CredentialStore::save({ kRevoked, u"user@example.com"_s, u"secret"_s, 0 });
        Window main;
        FakeBackend &backend = main.publish();
        // The renewal waits until the connection page is there to hear how it ended.
        backend.on("POST", TestSupport::LoginPath, FakeBackend::Reply::dropped().held());
        backend.on("GET", u"/v1/public/announcement/list"_s, forRenewedToken(popupList()));
        backend.on("GET", u"/v1/public/user/subscribe"_s, forRenewedToken(FakeBackend::success()));
        QVERIFY(main.load());
        QTRY_VERIFY_WITH_TIMEOUT(main.child(u"claimFlash"_s) && backend.heldCount() == 1, 20000);
        const QObject *flash = main.child(u"claimFlash"_s);
        QVERIFY(!flash->property("active").toBool());

        // Qt sends a request once more on a connection closed before any answer: that one too.
        backend.on("POST", TestSupport::LoginPath, FakeBackend::Reply::dropped());
        QSignalSpy shown(flash, SIGNAL(activeChanged()));
        backend.releaseHeld();
        QObject *page = main.child(u"subscriptionsPage"_s);
        QVERIFY(page);
        const auto *list = page->property("subscriptionList").value<QObject *>();
        QVERIFY(list);
        QTRY_VERIFY_WITH_TIMEOUT(list->property("failed").toBool(), 20000);
        QCOMPARE(list->property("failureKind").value<Failure::Kind>(), Failure::ExpiredLogin);
        // The words the page gives that failure, and the notice's where it showed them.
        QString told;
        QVERIFY(QMetaObject::invokeMethod(
                page, "fetchFailureText", Q_RETURN_ARG(QString, told),
                Q_ARG(QString, list->property("failureText").toString())));
        QCOMPARE(told, message);
        if (!shown.isEmpty()) {
            QCOMPARE(flash->property("title").toString(), title);
            QCOMPARE(flash->property("message").toString(), message);
        }
        QVERIFY(backend.requests("POST", TestSupport::LoginPath).size() >= 1);
        QVERIFY(AuthHandler::getInstance()->isLoggedIn());
        QCOMPARE(CredentialStore::load().token, kRevoked);
        for (const QQmlError &warning : std::as_const(main.warnings))
            QFAIL(qPrintable(warning.toString()));
    }

    // A session the backend refuses whose renewal it refuses too (the password was changed
    // elsewhere) ends on the sign-in view, and the window says why; a start without a saved
    // sign-in says nothing.
    void refusedSessionIsTold_data()
    {
        QTest::addColumn<bool>("saved");
        QTest::addRow("saved session refused") << true;
        QTest::addRow("nothing saved") << false;
    }

    void refusedSessionIsTold()
    {
        QFETCH(bool, saved);
        if (saved)
            CredentialStore::save({ kRevoked, u"user@example.com"_s, u"old password"_s, 0 });
        Window main;
        FakeBackend &backend = main.publish();
        backend.on("POST", TestSupport::LoginPath, FakeBackend::envelope(u"Incorrect password"_s));
        backend.on("GET", u"/v1/public/announcement/list"_s, forRenewedToken(popupList()));
        backend.on("GET", u"/v1/public/user/subscribe"_s, forRenewedToken(FakeBackend::success()));
        QVERIFY(main.load());
        AuthHandler *auth = AuthHandler::getInstance();
        // The session starts as soon as the gate opens.
        QTRY_VERIFY_WITH_TIMEOUT(VersionChecker::getInstance()->canUseApp(), 20000);
        QVERIFY(!auth->isInitializing());

        if (saved) {
            QTRY_VERIFY_WITH_TIMEOUT(main.shows(u"messageDialog"_s), 20000);
            QCOMPARE(main.child(u"messageDialog"_s)->property("messageText").toString(),
                     u"Authentication expired, please log in again"_s);
            QCOMPARE(backend.requests("POST", TestSupport::LoginPath).size(), 1);
        } else {
            QCOMPARE(backend.requests("POST", TestSupport::LoginPath).size(), 0);
            QVERIFY(!main.shows(u"messageDialog"_s));
        }
        QVERIFY(!auth->isLoggedIn());
        QVERIFY(CredentialStore::load().token.isEmpty());
        QVERIFY(!main.shows(u"announcementDialog"_s));
        for (const QQmlError &warning : std::as_const(main.warnings))
            QFAIL(qPrintable(warning.toString()));
    }
};

QTEST_MAIN(TestWindowSession)
#include "tst_windowsession.moc"
