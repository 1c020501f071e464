// Starts the real executable (a test build whose hosts are this test's loopback fake backend)
// and checks the start-up sequence from the outside.
#include "appsettings.h"
#include "core/databaseHandler.h"
#include "core/secureStore.h"
#include "fakeBackend.h"
#include "log.h"
#include "subscriptions/subscriptionHandler.h"
#include "testsupport.h"
#include "writeLockHolder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QString kManifestPath = u"/gh/halcor1/tolvarine@main/dravelmont.json"_s;
const QString kAnnouncementsPath = u"/v1/public/announcement/list"_s;
const QString kSubscriptionsPath = u"/v1/public/user/subscribe"_s;

// One started client whose output is collected as it arrives.
class Client
{
public:
    explicit Client(const QStringList &arguments = {},
                    const QString &program = QStringLiteral(APPCLIENT_TEST_EXECUTABLE),
                    const QList<std::pair<QString, QString>> &variables = {})
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        for (const auto &[name, value] : variables)
            env.insert(name, value);
        m_process.setProcessEnvironment(env);
        QObject::connect(&m_process, &QProcess::readyRead,
                         [this] { m_output += m_process.readAll(); });
        m_process.start(program, arguments);
    }
    ~Client()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool waitForOutput(const QByteArray &text, int timeoutMs = 20000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!m_output.contains(text) && !deadline.hasExpired()) {
            if (m_process.state() == QProcess::NotRunning)
                return m_output.contains(text);
            QTest::qWait(20);
        }
        return m_output.contains(text);
    }
    bool waitForExit(int timeoutMs = 20000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (m_process.state() != QProcess::NotRunning && !deadline.hasExpired())
            QTest::qWait(20);
        return m_process.state() == QProcess::NotRunning;
    }
    int exitCode() const { return m_process.exitCode(); }
    QByteArray output() const { return m_output; }

private:
    QProcess m_process;
    QByteArray m_output;
};

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString logText()
{
    return QString::fromUtf8(fileBytes(ensureAppDataDir() + u"/log.txt"_s));
}

// What a signed-out account can leave behind: a stored subscription (its address holds the
// subscription token, its outbound the server password) in the database, config.json with the
// control secret and the servers, and a moved-aside copy of an older database.
const QByteArray kLeftToken = "left-token-5a1e";
const QByteArray kLeftPassword = "left-password-77c3";
const QByteArray kLeftSecret = "left-secret-90dd";

QString databasePath()
{
    return ensureAppDataDir() + u"/db/app.db"_s;
}

QString configPath()
{
    return ensureAppDataDir() + u"/config.json"_s;
}

QString asidePath()
{
    return databasePath() + u".damaged-20240101-000000"_s;
}

bool leaveAccountData()
{
    QSqlDatabase::database(QLatin1StringView(QSqlDatabase::defaultConnection), false).close();
    QDir(QFileInfo(databasePath()).absolutePath()).removeRecursively();
    if (!DatabaseHandler::getInstance()->initializeDatabase())
        return false;
    SubscriptionHandler::getInstance()->loadFromDatabase();
    const QUrl url(u"https://127.0.0.1/api/subscribe?token="_s + QString::fromLatin1(kLeftToken));
    const QByteArray link = "ss://" + QByteArray("aes-256-gcm:" + kLeftPassword).toBase64()
            + "@1.2.3.4:8388#HK-01\n";
    const bool stored = SubscriptionHandler::getInstance()->addSubContent(url, link);
    DatabaseHandler::getInstance()->truncateLog();
    QSqlDatabase::database().close();
    QFile config(configPath());
    QFile aside(asidePath());
    return stored && config.open(QIODevice::WriteOnly)
            && config.write("{\"experimental\":{\"clash_api\":{\"secret\":\"" + kLeftSecret
                            + "\"}},\"outbounds\":[{\"password\":\"" + kLeftPassword + "\"}]}")
            > 0
            && aside.open(QIODevice::WriteOnly) && aside.write("SQLite " + kLeftToken) > 0;
}

// The files that still hold something of the account left behind.
QStringList accountTraces()
{
    QStringList traces;
    const QByteArray database = fileBytes(databasePath()) + fileBytes(databasePath() + u"-wal"_s);
    if (database.contains(kLeftToken) || database.contains(kLeftPassword))
        traces << u"app.db"_s;
    if (QFile::exists(configPath()))
        traces << u"config.json"_s;
    if (QFile::exists(asidePath()))
        traces << u"moved-aside copy"_s;
    return traces;
}

QByteArray manifest(const QByteArray &minVersion)
{
    return "{\"min_version\":\"" + minVersion
            + "\",\"update_url\":\"https://dravelmont.net/download\"}";
}
} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

    FakeBackend *m_backend = nullptr;

    // A client killed by an earlier case may still have its manifest request in flight.
    qsizetype backendCallsBeyondTheManifest() const
    {
        const auto all = m_backend->requests();
        return std::count_if(all.cbegin(), all.cend(),
                             [](const FakeBackend::Request &r) { return r.path != kManifestPath; });
    }

private slots:
    void initTestCase()
    {
        // Secrets written here must be readable by the client: same data folder, same key.
        QCoreApplication::setOrganizationName(u"dravelmont"_s);
        QCoreApplication::setApplicationName(u"dravelmont"_s);
        m_backend = new FakeBackend(-1, this);
        QVERIFY(m_backend->isListening());
    }

    void init()
    {
        // Let requests of clients killed by the previous case drain before counting: their
        // connections close once the backend has read what they sent.
        m_backend->clearRoutes();
        QTRY_COMPARE_WITH_TIMEOUT(m_backend->openConnections(), 0, 20000);
        m_backend->clearRequests();
    }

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

    void elevatedStartResumesThePendingConnectionOnce_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("root");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("resumes");
        QTest::addColumn<int>("refusals");
        QTest::addColumn<int>("drops");
        const QStringList elevated{ u"--tun-enabled"_s };
        QTest::addRow("elevated start") << elevated << u"1"_s << true << 1 << 0 << 0;
        // Never a start on an empty configuration: the key is dropped instead.
        QTest::addRow("elevated start, subscription not stored")
                << elevated << u"1"_s << false << 0 << 1 << 0;
        // Restarted with the switch but without root (nothing granted it): never a connection
        // without the TUN mode it asked for.
        QTest::addRow("switch without root") << elevated << u"0"_s << true << 0 << 0 << 1;
        QTest::addRow("ordinary start") << QStringList{} << u"1"_s << true << 0 << 0 << 0;
    }
    void elevatedStartResumesThePendingConnectionOnce()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, root);
        QFETCH(bool, stored);
        QFETCH(int, resumes);
        QFETCH(int, refusals);
        QFETCH(int, drops);
        const QString pendingKey = u"Service/pendingConnectSubscription"_s;
        const QString subscription = u"https://127.0.0.1/api/subscribe?token=t"_s;
        SecureStore::writeSecret(pendingKey, subscription);
        // The subscription as an earlier run stored it; the client loads it at start.
        QVERIFY(DatabaseHandler::getInstance()->initializeDatabase());
        SubscriptionHandler::getInstance()->removeAll();
        if (stored) {
            QVERIFY(SubscriptionHandler::getInstance()->addSubContent(
                    QUrl(subscription),
                    QByteArray("ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388#HK-01\n").toBase64()));
        }
        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));

        Client client(arguments, QStringLiteral(APPCLIENT_TEST_EXECUTABLE),
                      { { u"APPCLIENT_TEST_ELEVATED"_s, root } });
        QVERIFY(client.waitForOutput("[Main] Entering event loop"));
        QVERIFY(m_backend->waitForRequests(1));
        const auto outcomes = [&client] {
            const QByteArray out = client.output();
            return out.count("Resuming pending connection for:")
                    + out.count("Pending subscription is not stored")
                    + out.count("[Main] Started for TUN mode without root");
        };
        if (resumes + refusals + drops == 0) {
            // The gate has opened (the session starts): an ordinary start resumes nothing.
            QVERIFY2(client.waitForOutput("[AuthHandler] initializeSession() called"),
                     client.output().constData());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(outcomes(), resumes + refusals + drops, 20000);
            if (resumes > 0) {
                QVERIFY2(client.waitForOutput("[Service][Connected]"), client.output().constData());
            }
        }
        const QByteArray out = client.output();
        QCOMPARE(int(out.count("Resuming pending connection for:")), resumes);
        QCOMPARE(int(out.count("Pending subscription is not stored")), refusals);
        QCOMPARE(int(out.count("[Main] Started for TUN mode without root; the pending connection "
                               "is dropped")),
                 drops);
        // An ordinary start has no session here: it removes the pending connection with the
        // rest of what an account left.
        // The client removes it right after the line the outcome is read from.
        QTRY_COMPARE_WITH_TIMEOUT(SecureStore::readSecret(pendingKey).isEmpty(),
                                  resumes + refusals + drops == 1 || arguments.isEmpty(), 10000);
        if (resumes == 0)
            QVERIFY2(!out.contains("[Service][Connected]"), out.constData());
        openAppSettings()->clear();
        SubscriptionHandler::getInstance()->removeAll();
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

    // A database the client cannot read is moved aside at start; the restored session's fetch
    // fills the new one.
    void damagedDatabaseIsReplacedAndRefilled()
    {
        SecureStore::writeSecret(u"Auth/token"_s, u"saved-token"_s);
        auto settings = openAppSettings();
        settings->setValue(u"Auth/email"_s, u"a@b.c"_s);
        settings->setValue(u"Auth/tokenExpiresAt"_s, QDateTime::currentSecsSinceEpoch() + 86400);
        settings->sync();
        const QString folder = ensureAppDataDir() + u"/db"_s;
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        QFile damaged(folder + u"/app.db"_s);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(100000, 'x'));
        damaged.close();

        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        m_backend->on("GET", kAnnouncementsPath,
                      FakeBackend::success(QJsonObject{ { u"list"_s, QJsonArray() } }));
        const QJsonObject item{ { u"token"_s, u"sub-token"_s },
                                { u"expire_time"_s,
                                  QDateTime::currentMSecsSinceEpoch() + 86400000 } };
        m_backend->on("GET", kSubscriptionsPath,
                      FakeBackend::success(QJsonObject{ { u"list"_s, QJsonArray{ item } } }));
        m_backend->on(
                "GET", u"/api/subscribe"_s,
                FakeBackend::Reply::text(
                        QByteArray("ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388#HK-01\n").toBase64()));
        Client client;
        QTRY_COMPARE_WITH_TIMEOUT(m_backend->requests("GET", u"/api/subscribe"_s).size(), 1, 20000);
        // The fetched subscription lands in the new database.
        const auto storedNames = [&folder] {
            QStringList names;
            {
                QSqlDatabase check = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"check"_s);
                check.setDatabaseName(folder + u"/app.db"_s);
                if (check.open()) {
                    QSqlQuery query(check);
                    if (query.exec(u"SELECT name FROM subscriptions"_s)) {
                        while (query.next())
                            names << query.value(0).toString();
                    }
                }
                check.close();
            }
            QSqlDatabase::removeDatabase(u"check"_s);
            return names;
        };
        QTRY_COMPARE_WITH_TIMEOUT(storedNames().size(), 1, 20000);
        QVERIFY2(storedNames().constFirst().contains(u"token=sub-token"_s),
                 qPrintable(storedNames().constFirst()));

        const QStringList aside = QDir(folder).entryList({ u"app.db.damaged-*"_s }, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile log(ensureAppDataDir() + u"/log.txt"_s);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains(QFile::encodeName(folder + u'/' + aside.first())));
        openAppSettings()->clear();
    }

    // A sign-out cut short (the client killed after the sign-in went, before the servers did),
    // or a sign-in given up with its damaged key: the next start, which has no session, removes
    // what the account left and says so in log.txt.
    void startWithoutSessionRemovesWhatAnAccountLeft_data()
    {
        QTest::addColumn<bool>("damagedKey");
        QTest::addRow("killed during sign-out") << false;
        QTest::addRow("damaged key") << true;
    }

    void startWithoutSessionRemovesWhatAnAccountLeft()
    {
        QFETCH(bool, damagedKey);
        QFile::remove(ensureAppDataDir() + u"/log.txt"_s);
        QVERIFY(leaveAccountData());
        if (damagedKey) {
            QVERIFY(SecureStore::writeSecret(u"Auth/token"_s, u"saved-token"_s));
            QVERIFY(SecureStore::writeSecret(u"Auth/password"_s, u"saved-password"_s));
            auto settings = openAppSettings();
            settings->setValue(u"Auth/email"_s, u"a@b.c"_s);
            settings->sync();
            QFile key(ensureAppDataDir() + u"/secretbox.key"_s);
            QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
        }
        QCOMPARE(accountTraces(),
                 (QStringList{ u"app.db"_s, u"config.json"_s, u"moved-aside copy"_s }));

        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        Client client;
        QVERIFY2(client.waitForOutput("[Main] Entering event loop"), client.output().constData());
        QTRY_COMPARE_WITH_TIMEOUT(accountTraces().join(u", "_s), QString(), 20000);
        const QString log = logText();
        QVERIFY2(log.contains(u"a start without a saved session found what a signed-out "
                              "account left (1 stored subscriptions, 1 moved-aside database "
                              "copies, "_s
                              + configPath()),
                 qPrintable(log));
        QVERIFY2(log.contains(u"what the signed-out account left is removed"_s), qPrintable(log));
        for (const QByteArray &secret : { kLeftToken, kLeftPassword, kLeftSecret })
            QVERIFY2(!log.contains(QString::fromLatin1(secret)), qPrintable(log));
        // The unreadable sign-in went with the damaged key.
        const QByteArray settings = fileBytes(openAppSettings()->fileName());
        QVERIFY2(!settings.contains("token=") && !settings.contains("password="),
                 settings.constData());
        openAppSettings()->clear();
    }

    // A start whose database another program holds (an sqlite3 in a write transaction) says so
    // with the program, keeps trying, and the first start after it let go removes the account.
    void startWhileAnotherProgramHoldsTheDatabase()
    {
        QFile::remove(ensureAppDataDir() + u"/log.txt"_s);
        QVERIFY(leaveAccountData());
        {
            const WriteLockHolder holder(databasePath());
            QVERIFY(holder.isHeld());

            m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
            Client client;
            QVERIFY2(client.waitForOutput("[Main] Entering event loop", 40000),
                     client.output().constData());
            const QString log = logText();
            const QString held = u"the stored subscriptions of the signed-out account could not "
                                 "be removed: another program (%1, process %2) is using %3"_s
                                         .arg(QFileInfo(QCoreApplication::applicationFilePath())
                                                      .fileName()
                                                      .left(15))
                                         .arg(QCoreApplication::applicationPid())
                                         .arg(databasePath());
            QVERIFY2(log.contains(held), qPrintable(log));
            QVERIFY2(log.contains(u"they are removed at the next start"_s), qPrintable(log));
            QCOMPARE(accountTraces(), QStringList{ u"app.db"_s });
        }

        Client next;
        QVERIFY2(next.waitForOutput("[Main] Entering event loop"), next.output().constData());
        QTRY_COMPARE_WITH_TIMEOUT(accountTraces().join(u", "_s), QString(), 20000);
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

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
