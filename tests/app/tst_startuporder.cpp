// The start-up sequence of the real executable (a test build whose hosts are this test's loopback
// fake backend), checked from the outside: the objects it reaches the event loop with, the one
// copy that runs, what ends a start, and the version gate before the session.
#include "startupTestSupport.h"

#include "appsettings.h"
#include "core/secureStore.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestStartupOrder : public StartupTest
{
    Q_OBJECT

private slots:
    void initTestCase() { startBackend(); }
    void init() { drainBackend(); }

    void reachesTheEventLoopWithEveryObject()
    {
        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        Client client;
        QVERIFY2(client.waitForOutput("[Main] Entering event loop"), client.output().constData());
        QVERIFY(m_backend->waitForRequests(1));
        QCOMPARE(m_backend->requests().first().path, kManifestPath);

        const QByteArray out = client.output();
        QVERIFY(out.contains("[Main] QML module loaded, root objects: 1"));
        // A context property the QML misses, or a type error, shows up as a QML warning.
        QVERIFY2(!out.contains("[QML Warning]"), out.constData());
        QVERIFY2(!out.contains("ReferenceError") && !out.contains("TypeError"), out.constData());
        QVERIFY(!out.contains("[Main] Failed to create single-instance server"));
    }

    void secondInstanceWakesTheFirst()
    {
        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        Client first;
        QVERIFY(first.waitForOutput("[Main] Entering event loop"));

        Client second;
        QVERIFY(second.waitForExit());
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(second.output().contains("[Main] Existing app instance found; exiting duplicate"));
        QVERIFY(!second.output().contains("[Main] Creating QML engine"));
        QVERIFY2(!second.output().contains("QAbstractSocket"), second.output().constData());
        QVERIFY2(first.waitForOutput("[Main] Show request from another instance"),
                 first.output().constData());

        // The elevated start does not ask the channel, and does not take it from a running
        // instance.
        Client elevated({ u"--tun-enabled"_s });
        QVERIFY(elevated.waitForOutput("[Main] Entering event loop"));
        QTest::qWait(500); // it retries while the first holds the channel: it must not take it
        QVERIFY(!elevated.output().contains("[Main] Serving the single-instance channel"));
    }

    // The elevated restart serves the channel, so an ordinary start after it wakes it and ends.
    void ordinaryStartWakesTheElevatedOne()
    {
        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        Client elevated({ u"--tun-enabled"_s });
        QVERIFY2(elevated.waitForOutput("[Main] Serving the single-instance channel"),
                 elevated.output().constData());
        QVERIFY(elevated.waitForOutput("[Main] Entering event loop"));

        Client ordinary;
        QVERIFY(ordinary.waitForExit());
        QCOMPARE(ordinary.exitCode(), 0);
        QVERIFY(ordinary.output().contains(
                "[Main] Existing app instance found; exiting duplicate"));
        QVERIFY2(elevated.waitForOutput("[Main] Show request from another instance"),
                 elevated.output().constData());
    }

    // Without a private runtime folder there is no channel by which a second start finds the
    // first: the start says so and ends instead of running a second copy on the same files.
    // Here no XDG_RUNTIME_DIR, and a temporary folder in which none can be made.
    void startWithoutTheGuardSaysSoAndEnds()
    {
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString notAFolder = scratch.filePath(u"tmp"_s);
        QFile file(notAFolder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        Client client({}, QStringLiteral(APPCLIENT_TEST_EXECUTABLE),
                      { { u"XDG_RUNTIME_DIR"_s, QString() }, { u"TMPDIR"_s, notAFolder } });
        QVERIFY(client.waitForExit());
        QCOMPARE(client.exitCode(), 1);
        QVERIFY2(client.output().contains("[Main] Cannot take the single-instance guard"),
                 client.output().constData());
        QVERIFY(!client.output().contains("[Main] Creating QML engine"));
    }

    void noRootObjectEndsWithMinusOne()
    {
        Client client({}, QStringLiteral(APPCLIENT_NOROOT_EXECUTABLE));
        QVERIFY(client.waitForExit());
        QCOMPARE(client.exitCode(), 255); // -1 as the process exit status
        QVERIFY(client.output().contains("[Main] No root objects created - QML failed to load"));
        QVERIFY(!client.output().contains("[Main] Entering event loop"));
    }

    void sessionStartsOnlyAfterTheGateOpens()
    {
        SecureStore::writeSecret(u"Auth/token"_s, u"saved-token"_s);
        auto settings = openAppSettings();
        settings->setValue(u"Auth/email"_s, u"a@b.c"_s);
        settings->setValue(u"Auth/tokenExpiresAt"_s, QDateTime::currentSecsSinceEpoch() + 86400);
        settings->sync();

        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")).held());
        m_backend->on("GET", kAnnouncementsPath,
                      FakeBackend::success(QJsonObject{ { u"list"_s, QJsonArray() } }));
        Client client;
        QVERIFY(m_backend->waitForHeld(1, 20000));
        QTest::qWait(500);
        QCOMPARE(backendCallsBeyondTheManifest(), 0); // nothing while the gate is shut

        // The restored session fetches the popup announcements and the subscriptions with the
        // saved token, once each.
        m_backend->releaseHeld();
        QTRY_COMPARE_WITH_TIMEOUT(m_backend->requests("GET", kAnnouncementsPath).size(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(m_backend->requests("GET", kSubscriptionsPath).size(), 1, 20000);
        QTest::qWait(500);
        for (const QString &path : { kAnnouncementsPath, kSubscriptionsPath }) {
            const auto fetches = m_backend->requests("GET", path);
            QCOMPARE(fetches.size(), 1);
            QCOMPARE(fetches.first().header("Authorization"), QByteArray("saved-token"));
        }
        QCOMPARE(backendCallsBeyondTheManifest(), 2);
        openAppSettings()->clear();
    }

    void tooOldVersionKeepsTheSessionClosed()
    {
        SecureStore::writeSecret(u"Auth/token"_s, u"saved-token"_s);
        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("9.0")));
        Client client;
        QVERIFY(client.waitForOutput("[Main] Entering event loop"));
        QVERIFY(m_backend->waitForRequests(1));
        QTest::qWait(800);
        QCOMPARE(backendCallsBeyondTheManifest(), 0);
        openAppSettings()->clear();
    }
};

QTEST_GUILESS_MAIN(TestStartupOrder)
#include "tst_startuporder.moc"
