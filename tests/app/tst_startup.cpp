// Starts the real executable (a test build whose hosts are this test's loopback fake backend)
// and checks the start-up sequence from the outside.
#include "appsettings.h"
#include "core/databaseHandler.h"
#include "core/secureStore.h"
#include "elevatedCopy.h"
#include "fakeBackend.h"
#include "log.h"
#include "ownFiles.h"
#include "subscriptions/subscriptionHandler.h"
#include "smallDisk.h"
#include "testsupport.h"
#include "writeLockHolder.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QProcess>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QTest>

#include <atomic>
#include <memory>
#include <optional>

#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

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

QString settingsPath()
{
    return openAppSettings()->fileName();
}

QString keyPath()
{
    return ensureAppDataDir() + u"/secretbox.key"_s;
}

// The theme's file, which the window's settings of Qt save (the native format's place).
QString themePath()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, u"dravelmont"_s,
                     u"dravelmont"_s)
            .fileName();
}

// One of the client's places ("settings", "theme", "journal" for the database's write-ahead log,
// "moved-aside copy", or a name in the data folder) and what the user keeps there in place of it:
// the file's own bytes where an account left them (leaveAccountData, saveSignIn), else notes.
std::pair<QString, QByteArray> userPlace(const QString &place)
{
    if (place == u"settings"_s)
        return { settingsPath(), fileBytes(settingsPath()) + "\n[Dotfiles]\nkept=yes\n" };
    if (place == u"theme"_s)
        return { themePath(), "[Theme]\ndarkMode=true\n" };
    const QString path = place == u"journal"_s ? databasePath() + u"-wal"_s
            : place == u"moved-aside copy"_s   ? asidePath()
                                               : ensureAppDataDir() + u'/' + place;
    const bool left = place == u"journal"_s || place == u"moved-aside copy"_s
            || place == u"secretbox.key"_s || place == u"db/app.db"_s || place == u"config.json"_s;
    return { path, left ? fileBytes(path) : QByteArray("the user's own notes\n") };
}

const QString kPendingKey = u"Service/pendingConnectSubscription"_s;
const QString kChoiceKey = u"Service/LastSelection/left-choice"_s;

// A saved sign-in (token and password protected by the key) beside the control secret the
// client keeps, as a signed-in client leaves the settings file.
bool saveSignIn()
{
    bool saved = SecureStore::writeSecret(u"Auth/token"_s, u"saved-token"_s)
            && SecureStore::writeSecret(u"Auth/password"_s, u"saved-password"_s)
            && SecureStore::writeSecret(u"Service/clashSecret"_s, u"saved-secret"_s);
    auto settings = openAppSettings();
    settings->setValue(u"Auth/email"_s, u"a@b.c"_s);
    settings->setValue(u"Auth/tokenExpiresAt"_s, QDateTime::currentSecsSinceEpoch() + 86400);
    return saveAppSettings(*settings) && saved;
}

// The remembered route choice and the pending connection of the signed-in account.
bool leaveChoices()
{
    auto settings = openAppSettings();
    settings->setValue(kChoiceKey, u"cluster:HK"_s);
    return saveAppSettings(*settings)
            && SecureStore::writeSecret(kPendingKey, u"https://127.0.0.1/api/subscribe?token=t"_s);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            && file.write(bytes) == bytes.size();
}

// db/app.db whose one stored subscription is only in its write-ahead log, as a client that
// committed it and was killed leaves the database.
bool leaveRowInTheLog()
{
    QSqlDatabase::database(QLatin1StringView(QSqlDatabase::defaultConnection), false).close();
    QDir(QFileInfo(databasePath()).absolutePath()).removeRecursively();
    if (!DatabaseHandler::getInstance()->initializeDatabase()
        || !DatabaseHandler::getInstance()->truncateLog())
        return false;
    QSqlDatabase::database().close();
    const QByteArray empty = fileBytes(databasePath());
    QByteArray log;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"log-only"_s);
        database.setDatabaseName(databasePath());
        if (database.open()) {
            QSqlQuery query(database);
            query.exec(u"PRAGMA journal_mode = WAL"_s);
            query.exec(u"INSERT INTO subscriptions (id, name, content) VALUES ('https://127.0.0.1/"
                       "api/subscribe?token=left-token-5a1e', 'HK', '{}')"_s);
            log = fileBytes(databasePath() + u"-wal"_s);
        }
        database.close();
    }
    QSqlDatabase::removeDatabase(u"log-only"_s);
    QFile::remove(databasePath() + u"-shm"_s);
    return !log.isEmpty() && writeFile(databasePath(), empty)
            && writeFile(databasePath() + u"-wal"_s, log);
}

// Bytes of a fixed pseudo-random sequence.
QByteArray noise(qsizetype size, int seed)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + seed * 29 + 17) % 251);
    return bytes;
}

// No settings file, nothing moved aside beside it and a usable key, whatever an earlier case
// left.
void startWithFreshSettings()
{
    const QFileInfo settings(settingsPath());
    QDir folder = settings.absoluteDir();
    for (const QString &name : folder.entryList({ settings.fileName() + u".*"_s }, QDir::Files))
        QFile::remove(folder.filePath(name));
    QFile::remove(settings.filePath());
    if (QFileInfo(keyPath()).isDir())
        QDir(keyPath()).removeRecursively();
    QFile::remove(keyPath());
}

// The line the window's start-up notice is made from, as the client prints it.
QByteArray toldLine(const QString &path)
{
    return "[Main] Cannot use " + QFile::encodeName(path) + " (";
}

QByteArray manifest(const QByteArray &minVersion)
{
    return "{\"min_version\":\"" + minVersion
            + "\",\"update_url\":\"https://dravelmont.net/download\"}";
}

// Gives path and everything under it (links themselves, never what they name) to user and the
// group of the same number.
bool giveTree(const QString &path, uid_t user)
{
    const auto give = [user](const QString &entry) {
        return ::lchown(QFile::encodeName(entry).constData(), user, gid_t(user)) == 0;
    };
    bool given = give(path);
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        given = give(it.next()) && given;
    return given;
}

// The client's settings and data folders lent to ElevatedCopy::User for a start of the elevated
// copy (root whose file work has that user's rights, as sudo starts it), with a runtime,
// temporary and cache folder of that user's own in scratch; given back to root afterwards.
class LentFolders
{
public:
    explicit LentFolders(const QString &scratch)
        : m_trees{ QFileInfo(ensureAppDataDir()).absolutePath(),
                   QFileInfo(openAppSettings()->fileName()).absolutePath() },
          m_scratchWay(scratch),
          m_dataWay(QFileInfo(m_trees.at(0)).absolutePath()),
          m_settingsWay(QFileInfo(m_trees.at(1)).absolutePath())
    {
        m_lent = giveTree(m_trees.at(0), ElevatedCopy::User)
                && giveTree(m_trees.at(1), ElevatedCopy::User);
        for (const char *name : { "runtime", "tmp", "cache" }) {
            const QString folder = scratch + u'/' + QLatin1StringView(name);
            m_lent = m_lent && QDir().mkpath(folder) && giveTree(folder, ElevatedCopy::User)
                    && ::chmod(QFile::encodeName(folder).constData(), 0700) == 0;
        }
        m_variables = { { u"SUDO_UID"_s, QString::number(ElevatedCopy::User) },
                        { u"SUDO_GID"_s, QString::number(ElevatedCopy::User) },
                        { u"XDG_RUNTIME_DIR"_s, scratch + u"/runtime"_s },
                        { u"TMPDIR"_s, scratch + u"/tmp"_s },
                        { u"XDG_CACHE_HOME"_s, scratch + u"/cache"_s } };
    }
    ~LentFolders()
    {
        for (const QString &tree : std::as_const(m_trees))
            giveTree(tree, 0);
    }
    LentFolders(const LentFolders &) = delete;
    LentFolders &operator=(const LentFolders &) = delete;

    bool isLent() const { return m_lent; }
    // The variables the elevated copy is started with.
    QList<std::pair<QString, QString>> variables() const { return m_variables; }

private:
    QStringList m_trees;
    ElevatedCopy::OpenWay m_scratchWay;
    ElevatedCopy::OpenWay m_dataWay;
    ElevatedCopy::OpenWay m_settingsWay;
    bool m_lent = false;
    QList<std::pair<QString, QString>> m_variables;
};
// A folder shown through a FUSE mount that shows one owner for every file, as a vfat or exFAT
// partition mounted uid=0, an sshfs mount or NFS showing "nobody" does: everything at mountPoint
// is owner's and anyone may read and write it, while the files are kept at source; a change of
// mode is refused. Unmounted when it goes.
class OwnerlessMount
{
public:
    OwnerlessMount(const QString &source, const QString &mountPoint, const QString &owner,
                   const QString &group)
        : m_mountPoint(mountPoint)
    {
        QDir().mkpath(mountPoint);
        m_mounted = QProcess::execute(u"bindfs"_s,
                                      { u"--force-user="_s + owner, u"--force-group="_s + group,
                                        u"--perms=a+rwX"_s, u"-o"_s, u"allow_other"_s, source,
                                        mountPoint })
                == 0;
    }
    ~OwnerlessMount()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_mountPoint).constData(), MNT_DETACH);
    }
    OwnerlessMount(const OwnerlessMount &) = delete;
    OwnerlessMount &operator=(const OwnerlessMount &) = delete;

    bool isMounted() const { return m_mounted; }

private:
    QString m_mountPoint;
    bool m_mounted = false;
};
} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

    FakeBackend *m_backend = nullptr;

    // The restored session's account: its subscription is the one stored (leaveAccountData), with
    // the same servers.
    void serveLeftAccount()
    {
        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        m_backend->on("GET", kAnnouncementsPath,
                      FakeBackend::success(QJsonObject{ { u"list"_s, QJsonArray() } }));
        const QJsonObject item{ { u"token"_s, QString::fromLatin1(kLeftToken) },
                                { u"expire_time"_s,
                                  QDateTime::currentMSecsSinceEpoch() + 86400000 } };
        m_backend->on("GET", kSubscriptionsPath,
                      FakeBackend::success(QJsonObject{ { u"list"_s, QJsonArray{ item } } }));
        m_backend->on("GET", u"/api/subscribe"_s,
                      FakeBackend::Reply::text(
                              ("ss://" + QByteArray("aes-256-gcm:" + kLeftPassword).toBase64()
                               + "@1.2.3.4:8388#HK-01\n")
                                      .toBase64()));
    }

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

    // A settings file that cannot be read as it was written goes aside before anything reads
    // (and rewrites) it, and the window is told once that the sign-in and choices were reset; a
    // damaged file that is still text is not taken for a changed key.
    void unreadableSettingsAreSetAsideAndToldOnce_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addRow("random bytes") << u"noise"_s;
        QTest::addRow("a section line cut short") << u"section"_s;
        QTest::addRow("a line that lost its equals sign") << u"line"_s;
        QTest::addRow("a protected value changed") << u"value"_s;
    }

    void unreadableSettingsAreSetAsideAndToldOnce()
    {
        QFETCH(QString, damage);
        startWithFreshSettings();
        QFile::remove(ensureAppDataDir() + u"/log.txt"_s);
        QVERIFY(saveSignIn());
        const QString path = settingsPath();
        if (damage == u"value"_s) {
            // Letters of the token changed for others of base64: text and base64 still.
            auto settings = openAppSettings();
            QString token = settings->value(u"Auth/token"_s).toString();
            for (qsizetype at : { 20, 30, 40 })
                token[at] = token.at(at) == u'A' ? u'B' : u'A';
            settings->setValue(u"Auth/token"_s, token);
            QVERIFY(saveAppSettings(*settings));
        }
        QByteArray bytes = fileBytes(path);
        if (damage == u"noise"_s)
            bytes = noise(4096, 1);
        else if (damage == u"section"_s)
            bytes.replace("[Auth]", "[Au");
        else if (damage == u"line"_s)
            bytes.replace("email=", "em@il ");
        QVERIFY(writeFile(path, bytes));
        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        {
            Client client;
            QVERIFY2(client.waitForOutput("[Main] Entering event loop"),
                     client.output().constData());
            const QByteArray out = client.output();
            const QStringList aside = QFileInfo(path).absoluteDir().entryList(
                    { QFileInfo(path).fileName() + u".damaged-*"_s }, QDir::Files);
            QCOMPARE(aside.size(), 1);
            const QString moved = QFileInfo(path).absoluteDir().filePath(aside.constFirst());
            QVERIFY2(out.contains(toldLine(path) + "cannot be read; moved to "
                                  + QFile::encodeName(moved)),
                     out.constData());
            QVERIFY2(!out.contains("cannot be read with the key"), out.constData());
            QCOMPARE(fileBytes(moved), bytes);
            const QByteArray fresh = fileBytes(path);
            QVERIFY2(!fresh.contains("token=") && !fresh.contains("password="), fresh.constData());
            QVERIFY2(!logText().contains(u"could not be saved"_s), qPrintable(logText()));
            QFile::remove(moved);
        }
        Client next;
        QVERIFY2(next.waitForOutput("[Main] Entering event loop"), next.output().constData());
        QVERIFY2(!next.output().contains("[Main] Cannot use"), next.output().constData());
        openAppSettings()->clear();
    }

    // Every shape of a damaged key is told at one start, not at each until the next sign-in.
    void damagedKeyIsToldOnce_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<bool>("replaced");
        QTest::addRow("empty") << QByteArray() << true;
        QTest::addRow("cut short") << noise(16, 2) << true;
        QTest::addRow("too long") << noise(64, 3) << true;
        QTest::addRow("the right length, another key") << noise(32, 4) << false;
    }

    void damagedKeyIsToldOnce()
    {
        QFETCH(QByteArray, key);
        QFETCH(bool, replaced);
        startWithFreshSettings();
        QVERIFY(saveSignIn());
        QVERIFY(writeFile(keyPath(), key));
        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        {
            Client client;
            QVERIFY2(client.waitForOutput("[Main] Entering event loop"),
                     client.output().constData());
            const QByteArray told = replaced
                    ? toldLine(keyPath()) + "damaged, replaced; sign in again)"
                    : toldLine(settingsPath())
                            + "the saved sign-in cannot be read with the key; sign in again)";
            QVERIFY2(client.output().contains(told), client.output().constData());
        }
        Client next;
        QVERIFY2(next.waitForOutput("[Main] Entering event loop"), next.output().constData());
        QVERIFY2(!next.output().contains("[Main] Cannot use"), next.output().constData());
        openAppSettings()->clear();
    }

    // A stored sign-in that this start cannot read is not "no session": what the account left
    // stays, and once the key is fixed as the notice says, the sign-in comes back with it.
    void unreadableSignInKeepsWhatTheAccountLeft_data()
    {
        QTest::addColumn<bool>("foreignOwner");
        QTest::addRow("the key belongs to another user") << true;
        QTest::addRow("a folder in place of the key") << false;
    }

    void unreadableSignInKeepsWhatTheAccountLeft()
    {
        QFETCH(bool, foreignOwner);
        startWithFreshSettings();
        QVERIFY(leaveAccountData());
        QVERIFY(saveSignIn());
        QVERIFY(leaveChoices());
        const QByteArray key = QFile::encodeName(keyPath());
        const QString keptKey = keyPath() + u".kept"_s;
        if (foreignOwner) {
            if (::chown(key.constData(), ::geteuid() + 1, gid_t(-1)) != 0)
                QSKIP("cannot give the key file to another user without root");
        } else {
            QVERIFY(QFile::rename(keyPath(), keptKey));
            QVERIFY(QDir().mkpath(keyPath()));
        }
        const QStringList left{ u"app.db"_s, u"config.json"_s, u"moved-aside copy"_s };

        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        {
            Client client;
            QVERIFY2(client.waitForOutput("[AuthHandler] No token found"),
                     client.output().constData());
            QVERIFY2(client.output().contains(toldLine(keyPath())), client.output().constData());
            QCOMPARE(accountTraces(), left);
            const auto settings = openAppSettings();
            QVERIFY(settings->contains(kChoiceKey));
            QVERIFY(settings->contains(kPendingKey));
        }

        if (foreignOwner) {
            QVERIFY(::chown(key.constData(), ::geteuid(), gid_t(-1)) == 0);
        } else {
            QVERIFY(QDir(keyPath()).removeRecursively());
            QVERIFY(QFile::rename(keptKey, keyPath()));
        }
        // The gate held: nothing of the session runs, only the start's own work.
        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")).held());
        Client fixed;
        QVERIFY2(fixed.waitForOutput("[Main] Entering event loop"), fixed.output().constData());
        QVERIFY2(!fixed.output().contains("[Main] Cannot use"), fixed.output().constData());
        QCOMPARE(SecureStore::readSecret(u"Auth/token"_s), u"saved-token"_s);
        QCOMPARE(accountTraces(), left);
        QCOMPARE(openAppSettings()->value(kChoiceKey).toString(), u"cluster:HK"_s);
        QCOMPARE(SecureStore::readSecret(kPendingKey),
                 u"https://127.0.0.1/api/subscribe?token=t"_s);
        openAppSettings()->clear();
        QFile::remove(configPath());
        QFile::remove(asidePath());
    }

    // Every file the client reads or writes, with a symbolic link in its place (to the user's own
    // file, to one on a read-only disk, which stands for any the user may not change, to a folder
    // that is not mounted, and to itself) or with a second name elsewhere, through a real
    // signed-out start that removes what an account left: what the client reads, where its saves
    // go, what the window is told, and that the link stays, nothing it names is removed or emptied,
    // and no mode changes. The rows are the closing note's table.
    void linksAreReadAndSavedThrough_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("how");
        const QStringList places{ u"settings"_s,      u"theme"_s,           u"secretbox.key"_s,
                                  u"db/app.db"_s,     u"journal"_s,         u"db/app.db-journal"_s,
                                  u"db/app.db-shm"_s, u"config.json"_s,     u"log.txt"_s,
                                  u"log.txt.1"_s,     u"moved-aside copy"_s };
        for (const QString &place : places) {
            for (const QString &how : { u"own link"_s, u"read-only link"_s, u"dangling link"_s,
                                        u"link in a circle"_s, u"second name"_s })
                QTest::addRow("%s, %s", qPrintable(place), qPrintable(how)) << place << how;
        }
    }

    void linksAreReadAndSavedThrough()
    {
        QFETCH(QString, place);
        QFETCH(QString, how);
        startWithFreshSettings();
        const QString logPath = ensureAppDataDir() + u"/log.txt"_s;
        QFile::remove(logPath);
        QFile::remove(Logger::earlierFilePath(logPath));
        const bool journal = place == u"journal"_s;
        // The rollback journal and the log's shared-memory index beside a database.
        const bool companion = place == u"db/app.db-journal"_s || place == u"db/app.db-shm"_s;
        QVERIFY(journal ? leaveRowInTheLog() : leaveAccountData());
        QVERIFY(leaveChoices());

        const auto [path, userBytes] = userPlace(place);
        QVERIFY(!userBytes.isEmpty());
        if (place == u"log.txt.1"_s)
            QVERIFY(writeFile(logPath, QByteArray(Logger::RotationSize, 'x')));

        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const bool readOnly = how == u"read-only link"_s;
        // A link in a circle names nothing, as a dangling one: here the place links to itself.
        const bool loop = how == u"link in a circle"_s;
        const bool dangling = how == u"dangling link"_s || loop;
        const bool secondName = how == u"second name"_s;
        const QString folder = elsewhere.filePath(dangling ? u"not-mounted"_s : u"disk"_s);
        std::unique_ptr<SmallDisk> disk;
        if (how == u"read-only link"_s) {
            disk = std::make_unique<SmallDisk>(folder, 4 * Logger::RotationSize);
            if (!disk->isMounted())
                QSKIP(qPrintable(disk->error()));
        } else if (!dangling) {
            QVERIFY(QDir().mkpath(folder));
        }
        const QString target = loop ? path : folder + u'/' + QFileInfo(path).fileName();
        const QByteArray nativeTarget = QFile::encodeName(target);
        const QByteArray nativePath = QFile::encodeName(path);
        if (!dangling) {
            QVERIFY(writeFile(target, userBytes));
            QVERIFY(::chmod(nativeTarget.constData(), 0644) == 0);
        }
        QFile::remove(path);
        if (secondName)
            QVERIFY(::link(nativeTarget.constData(), nativePath.constData()) == 0);
        else
            QVERIFY(::symlink(nativeTarget.constData(), nativePath.constData()) == 0);
        if (readOnly)
            QVERIFY(disk->makeReadOnly());
        struct stat before = {};
        QVERIFY(dangling || ::stat(nativeTarget.constData(), &before) == 0);

        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        QByteArray output;
        {
            Client client;
            QVERIFY2(client.waitForOutput("[Main] Entering event loop"),
                     client.output().constData());
            output = client.output();
        }

        // The link, or the client's name, is still there; what it names keeps its mode, owner
        // and, where nothing was to be saved there, its bytes; behind a dangling link nothing is
        // made.
        const QString saved = secondName ? path : target; // where a save through the place goes
        QCOMPARE(QFileInfo(path).isSymLink(), !secondName);
        if (!secondName)
            QCOMPARE(QFileInfo(path).symLinkTarget(), target);
        if (dangling) {
            QVERIFY(!QFileInfo::exists(target));
        } else {
            struct stat after;
            QVERIFY(::stat(nativeTarget.constData(), &after) == 0);
            QCOMPARE(after.st_mode, before.st_mode);
            QCOMPARE(after.st_uid, before.st_uid);
        }
        if (readOnly || secondName)
            QCOMPARE(fileBytes(target), userBytes);

        // Told once in the window where the link leads nowhere usable; a key is only read, and a
        // link named like a moved-aside copy is not the client's. A journal that SQLite would
        // reach through a link or change under another name is told, whatever the link.
        const bool unusable = readOnly || dangling;
        const bool told = (unusable && place != u"moved-aside copy"_s
                           && !(readOnly && place == u"secretbox.key"_s))
                || journal || companion;
        QCOMPARE(output.count(toldLine(path)), qsizetype(told ? 1 : 0));
        // A link in a circle is told as one.
        if (loop && told)
            QVERIFY2(output.contains(toldLine(path) + "a link to " + nativePath + ", loop;"),
                     output.constData());

        const QString log = logText();
        const auto databaseHoldsTheAccount = [](const QString &file) {
            const QByteArray bytes = fileBytes(file) + fileBytes(file + u"-wal"_s);
            return bytes.contains(kLeftToken) || bytes.contains(kLeftPassword);
        };
        if (place == u"settings"_s) {
            // Read through the link (the remembered choice is removed as the start finds it)
            // and saved there; unusable, the run keeps the change in memory.
            if (!dangling)
                QVERIFY2(log.contains(u"remembered choices"_s), qPrintable(log));
            if (!unusable) {
                QVERIFY2(!fileBytes(saved).contains("left-choice"), fileBytes(saved).constData());
                QVERIFY(fileBytes(saved).contains("kept=yes"));
            }
        } else if (place == u"theme"_s || place == u"secretbox.key"_s) {
            if (!dangling)
                QCOMPARE(fileBytes(target), userBytes);
        } else if (place == u"db/app.db"_s) {
            if (!unusable)
                QVERIFY(!databaseHoldsTheAccount(saved));
            if (secondName)
                QVERIFY(databaseHoldsTheAccount(target));
        } else if (journal || companion) {
            // SQLite opens no journal through a link, and would change one with a second name in
            // place (a checkpoint empties it): either waits, unread, with its database, which
            // keeps what the account left until the journal is the client's own again.
            QVERIFY2(!log.contains(u"(1 stored subscriptions"_s), qPrintable(log));
            QVERIFY((journal && dangling) || databaseHoldsTheAccount(databasePath()));
            QCOMPARE(fileBytes(target), dangling ? QByteArray() : userBytes);
        } else if (place == u"config.json"_s) {
            if (how == u"own link"_s)
                QCOMPARE(fileBytes(target), QByteArray());
            if (secondName)
                QVERIFY(!QFileInfo::exists(path));
        } else if (place == u"log.txt"_s) {
            if (!unusable) {
                QVERIFY(fileBytes(saved).startsWith(userBytes));
                QVERIFY(fileBytes(saved).contains("what the signed-out account left is removed"));
            }
        } else if (place == u"log.txt.1"_s) {
            const QByteArray full(Logger::RotationSize, 'x');
            QCOMPARE(fileBytes(saved) == full, !unusable);
            // log.txt is emptied only once its bytes are safely saved in log.txt.1; where they
            // cannot go there, log.txt starts again without them, and stays within its size.
            QVERIFY(fileBytes(logPath).startsWith("["));
            QVERIFY(QFileInfo(logPath).size() <= Logger::RotationSize);
            QCOMPARE(fileBytes(logPath).contains("the earlier log was dropped"), unusable);
        } else if (place == u"moved-aside copy"_s) {
            if (secondName)
                QVERIFY(!QFileInfo::exists(path));
            if (!dangling)
                QCOMPARE(fileBytes(target), userBytes);
        }
        QFile::remove(path);
        QFile::remove(configPath());
        openAppSettings()->clear();
    }

    // A session the backend refuses at start ends with no click, as a sign-out does: where the
    // sign-in cannot be removed from the settings file (a link to the user's dotfile on a
    // read-only disk) nor its key forgotten (a link to the user's key file there), both links stay
    // and what they name keeps its bytes and mode; the window says that the sign-in stays, and
    // that the next start signs in again.
    void refusedSessionKeepsTheUsersLinks()
    {
        startWithFreshSettings();
        QVERIFY(saveSignIn());
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString folder = elsewhere.filePath(u"dotfiles"_s);
        SmallDisk disk(folder, 4 * Logger::RotationSize);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.error()));
        struct Linked
        {
            QString path;
            QString target;
            QByteArray bytes;
            struct stat before;
        };
        QList<Linked> links;
        for (const auto &[path, mode] :
             { std::pair{ settingsPath(), 0644 }, { keyPath(), 0400 } }) {
            Linked link{ path, folder + u'/' + QFileInfo(path).fileName(), fileBytes(path), {} };
            QVERIFY(!link.bytes.isEmpty());
            QVERIFY(writeFile(link.target, link.bytes));
            QVERIFY(::chmod(QFile::encodeName(link.target).constData(), mode_t(mode)) == 0);
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::link(link.target, path));
            links.append(link);
        }
        QVERIFY(disk.makeReadOnly());
        for (Linked &link : links)
            QVERIFY(::stat(QFile::encodeName(link.target).constData(), &link.before) == 0);

        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        for (const QString &path : { kAnnouncementsPath, kSubscriptionsPath })
            m_backend->on("GET", path, FakeBackend::Reply::text("{}", 401));
        m_backend->on("POST", u"/v1/auth/login"_s, FakeBackend::Reply::text("{}", 401));
        QByteArray output;
        {
            Client client;
            const QByteArray told = toldLine(settingsPath()) + "the sign-in stays: ";
            QVERIFY2(client.waitForOutput(told, 60000), client.output().constData());
            output = client.output();
        }
        QVERIFY2(output.contains("its key " + QFile::encodeName(keyPath())
                                 + " cannot be changed either, so the next start signs in again"),
                 output.constData());
        for (const Linked &link : std::as_const(links)) {
            QVERIFY2(QFileInfo(link.path).isSymLink(), qPrintable(link.path));
            QCOMPARE(QFile::symLinkTarget(link.path), link.target);
            QCOMPARE(fileBytes(link.target), link.bytes);
            struct stat after;
            QVERIFY(::stat(QFile::encodeName(link.target).constData(), &after) == 0);
            QCOMPARE(after.st_mode, link.before.st_mode);
            QCOMPARE(after.st_ino, link.before.st_ino);
        }
        for (const Linked &link : std::as_const(links))
            QFile::remove(link.path);
        openAppSettings()->clear();
    }

    // A file the client makes where a link leads (a link into an existing empty folder, which
    // cannot be told from a mount point not mounted yet) is owner-only, as every file it makes;
    // the link stays.
    void fileMadeThroughALinkIsOwnerOnly_data()
    {
        QTest::addColumn<QString>("place");
        for (const QString &place : { u"settings"_s, u"theme"_s, u"db/app.db"_s, u"log.txt"_s })
            QTest::addRow("%s", qPrintable(place)) << place;
    }

    void fileMadeThroughALinkIsOwnerOnly()
    {
        QFETCH(QString, place);
        startWithFreshSettings();
        QVERIFY(leaveAccountData());
        QString path = ensureAppDataDir() + u'/' + place;
        if (place == u"settings"_s)
            path = settingsPath();
        else if (place == u"theme"_s)
            path = themePath();
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString target = elsewhere.filePath(QFileInfo(path).fileName());
        QFile::remove(path);
        QVERIFY(QFile::link(target, path));

        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        {
            Client client;
            QVERIFY2(client.waitForOutput("[Main] Entering event loop"),
                     client.output().constData());
            QVERIFY2(!client.output().contains(toldLine(path)), client.output().constData());
        }
        QVERIFY(QFileInfo(path).isSymLink());
        struct stat made;
        QVERIFY(::stat(QFile::encodeName(target).constData(), &made) == 0);
        QCOMPARE(QString::number(made.st_mode & 07777, 8), u"600"_s);
        QFile::remove(path);
        QFile::remove(configPath());
        openAppSettings()->clear();
    }

    // A settings file mounted in its place (bound over it) can be read but never replaced by a
    // save: told in the window once as the other unusable files are, and left as it is.
    void boundSettingsFileIsTold()
    {
        startWithFreshSettings();
        QVERIFY(saveSignIn());
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString source = elsewhere.filePath(u"dravelmont.ini"_s);
        const QByteArray bytes = fileBytes(settingsPath()) + "\n[Dotfiles]\nkept=yes\n";
        QVERIFY(writeFile(source, bytes));
        const QByteArray from = QFile::encodeName(source);
        const QByteArray onto = QFile::encodeName(settingsPath());
        if (!SmallDiskSetUp::mounting([&] {
                return ::mount(from.constData(), onto.constData(), nullptr, MS_BIND, nullptr) == 0;
            }))
            QSKIP(qPrintable(u"cannot bind a file here: "_s
                             + QString::fromLocal8Bit(std::strerror(errno))));
        QByteArray output;
        {
            m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
            Client client;
            QVERIFY2(client.waitForOutput("[Main] Entering event loop"),
                     client.output().constData());
            output = client.output();
        }
        SmallDiskSetUp::mounting([&] { return ::umount2(onto.constData(), MNT_DETACH) == 0; });
        QCOMPARE(output.count(toldLine(settingsPath())), qsizetype(1));
        QVERIFY2(output.contains(toldLine(settingsPath()) + "a file mounted in its place"),
                 output.constData());
        QCOMPARE(fileBytes(source), bytes);
        openAppSettings()->clear();
    }

    // A start that changes nothing changes no byte of the settings file: a sign-in saved again
    // with the same token and password keeps the protected form it is stored in (a new form
    // differs by its random nonce), so a settings file kept in a dotfiles repository shows no
    // change. The backend answers every sign-in with the same token, one the client takes for
    // expired, so that each start signs in again with the saved password and saves the sign-in.
    // A settings file and a theme's file this run may not save, as users keep them: root's 0644
    // files left in the place by a run under sudo, or links to the user's 0444 dotfiles. The
    // elevated copy (whose file work has the user's rights) starts from what they hold: the window
    // shows the stored language, theme and size, and another reader sees this run's changes,
    // while the files stay as they are and nothing but the start's notice is said.
    void keptSettingsAreShownAndReadBack_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::addRow("root's 0644 files in the place") << false;
        QTest::addRow("links to the user's 0444 dotfiles") << true;
    }

    void keptSettingsAreShownAndReadBack()
    {
        QFETCH(bool, linked);
        if (!ElevatedCopy::rootOfTheMachine())
            QSKIP("acting as another user needs root of the machine");
        startWithFreshSettings();
        QFile::remove(themePath());
        QFile::remove(ensureAppDataDir() + u"/log.txt"_s);
        const QByteArray settingsBytes = "[Language]\nlanguage=zh\nlanguagePreferenceSaved=true\n\n"
                                         "[Window]\nheight=640\nwidth=430\n";
        const QByteArray themeBytes = "[Theme]\ndarkMode=true\n";
        const QString settings = settingsPath();
        const QString theme = themePath();
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const LentFolders lent(elsewhere.path());
        QVERIFY(lent.isLent());
        const QString dotfiles = elsewhere.filePath(u"dotfiles"_s);
        QVERIFY(QDir().mkpath(dotfiles));
        QVERIFY(giveTree(dotfiles, ElevatedCopy::User));
        QList<std::pair<QString, QByteArray>> files;
        for (const auto &[path, bytes] :
             { std::pair{ settings, settingsBytes }, std::pair{ theme, themeBytes } }) {
            const QString file = linked ? dotfiles + u'/' + QFileInfo(path).fileName() : path;
            const QByteArray native = QFile::encodeName(file);
            QFile::remove(path);
            const uid_t owner = linked ? ElevatedCopy::User : 0;
            QVERIFY(writeFile(file, bytes));
            QVERIFY(::chown(native.constData(), owner, gid_t(owner)) == 0);
            QVERIFY(::chmod(native.constData(), linked ? 0444 : 0644) == 0);
            if (linked) {
                QVERIFY(::symlink(native.constData(), QFile::encodeName(path).constData()) == 0);
                QVERIFY(::lchown(QFile::encodeName(path).constData(), ElevatedCopy::User,
                                 gid_t(ElevatedCopy::User))
                        == 0);
            }
            files.append({ file, bytes });
        }
        const auto removeFiles = qScopeGuard([&] {
            QFile::remove(settings);
            QFile::remove(theme);
        });

        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        QList<std::pair<QString, QString>> variables = lent.variables();
        variables.append({ u"APPCLIENT_DEMO_DRIVER"_s, QStringLiteral(APPCLIENT_SETTINGS_DRIVER) });
        Client client({}, QStringLiteral(APPCLIENT_DRIVEN_EXECUTABLE), variables);
        QVERIFY2(client.waitForOutput("[Settings driver] read back: "),
                 client.output().constData());
        const QByteArray out = client.output();
        QVERIFY2(out.contains("[Settings driver] shown: language=zh dark=true size=430x640"),
                 out.constData());
        QVERIFY2(out.contains("[Settings driver] read back: language=zh-Hant dark=false"),
                 out.constData());
        // Told once, at start (the theme's file with the settings file's folder, or on its own);
        // no reader failed and no save was tried.
        QCOMPARE(int(out.count(toldLine(settings))), 1);
        QCOMPARE(int(out.count(toldLine(theme))), linked ? 1 : 0);
        QVERIFY2(!out.contains("Failed to initialize QSettings"), out.constData());
        for (const auto &[file, bytes] : std::as_const(files))
            QCOMPARE(fileBytes(file), bytes);
        QVERIFY2(!logText().contains(u"could not be saved"_s), qPrintable(logText()));
    }

    // The client's folders on a file system that shows one owner for every file (root, or
    // "nobody" as NFS shows a name it cannot map), where the user may read and write everything,
    // started as the elevated copy (root whose file work has the user's rights). What the client
    // makes there shows that owner too, so owners mean nothing: a start without a session removes
    // what an account left and says so in log.txt, a sign-in is saved and restored by the next
    // start, and nothing is told as another owner's or with a fix that cannot work.
    void folderWithoutRealOwnersIsUsed_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("group");
        QTest::addRow("every file root's") << u"root"_s << u"root"_s;
        QTest::addRow("every file nobody's") << u"nobody"_s << u"nogroup"_s;
    }

    void folderWithoutRealOwnersIsUsed()
    {
        QFETCH(QString, owner);
        QFETCH(QString, group);
        if (!ElevatedCopy::rootOfTheMachine())
            QSKIP("acting as another user and mounting need root of the machine");
        if (QStandardPaths::findExecutable(u"bindfs"_s).isEmpty())
            QSKIP("bindfs is not installed (scripts/env-packages.txt lists it)");
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const ElevatedCopy::OpenWay way(elsewhere.path());
        for (const char *name : { "kept/config", "kept/data", "runtime", "tmp", "cache" }) {
            const QString folder = elsewhere.filePath(QString::fromLatin1(name));
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(giveTree(elsewhere.filePath(u"kept"_s), ElevatedCopy::User)
                    && giveTree(folder, ElevatedCopy::User));
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
        }
        QVERIFY(::chmod(QFile::encodeName(elsewhere.filePath(u"kept"_s)).constData(), 0755) == 0);
        const QString config = elsewhere.filePath(u"config"_s);
        const QString data = elsewhere.filePath(u"data"_s);
        const OwnerlessMount configMount(elsewhere.filePath(u"kept/config"_s), config, owner,
                                         group);
        const OwnerlessMount dataMount(elsewhere.filePath(u"kept/data"_s), data, owner, group);
        if (!configMount.isMounted() || !dataMount.isMounted())
            QSKIP("no FUSE mount here (bindfs failed)");
        const QString app = u"/dravelmont/dravelmont"_s;
        const QString settings = config + app + u".ini"_s;
        const QString leftConfig = data + app + u"/config.json"_s;
        const QString log = data + app + u"/log.txt"_s;
        QVERIFY(QDir().mkpath(data + app) && QDir().mkpath(QFileInfo(settings).absolutePath()));
        QVERIFY(writeFile(leftConfig, "{\"outbounds\":[]}"));
        const QList<std::pair<QString, QString>> variables{
            { u"SUDO_UID"_s, QString::number(ElevatedCopy::User) },
            { u"SUDO_GID"_s, QString::number(ElevatedCopy::User) },
            { u"XDG_CONFIG_HOME"_s, config },
            { u"XDG_DATA_HOME"_s, data },
            { u"XDG_RUNTIME_DIR"_s, elsewhere.filePath(u"runtime"_s) },
            { u"TMPDIR"_s, elsewhere.filePath(u"tmp"_s) },
            { u"XDG_CACHE_HOME"_s, elsewhere.filePath(u"cache"_s) },
        };
        const auto start = [&](const QByteArray &awaited) {
            Client client({}, QStringLiteral(APPCLIENT_TEST_EXECUTABLE), variables);
            const bool seen = client.waitForOutput(awaited, 30000);
            const QByteArray out = client.output();
            [&] {
                QVERIFY2(seen, out.constData());
                QVERIFY2(!out.contains("[Main] Cannot use"), out.constData());
            }();
            return out;
        };
        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        m_backend->on("GET", kAnnouncementsPath,
                      FakeBackend::success(QJsonObject{ { u"list"_s, QJsonArray() } }));

        // What a signed-out account left goes, and log.txt says so.
        start("[Main] Entering event loop");
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(leftConfig), 20000);
        QTRY_VERIFY2_WITH_TIMEOUT(
                fileBytes(log).contains("what the signed-out account left is removed"),
                fileBytes(log).constData(), 20000);

        // An earlier sign-in's e-mail and password (a plain password, as older versions kept it)
        // sign in, and the sign-in is saved.
        QVERIFY(writeFile(settings, "[Auth]\nemail=a@b.c\npassword=plain-pass\n"));
        const QByteArray claims
                = ("{\"exp\":" + QByteArray::number(QDateTime::currentSecsSinceEpoch() + 86400)
                   + '}')
                          .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        const QString token = QString::fromLatin1("eyJhbGciOiJIUzI1NiJ9." + claims + ".sig");
        m_backend->on("POST", u"/v1/auth/login"_s,
                      FakeBackend::success(QJsonObject{ { u"token"_s, token } }));
        start("[AuthHandler] Credentials saved");
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(fileBytes(settings).contains("token=\"protected:"),
                 fileBytes(settings).constData());
        QCOMPARE(m_backend->requests("POST", u"/v1/auth/login"_s).size(), 1);

        // The next start restores it without signing in again.
        const QByteArray out = start("[AuthHandler] Restoring cached session");
        QCOMPARE(m_backend->requests("POST", u"/v1/auth/login"_s).size(), 1);
        QVERIFY2(!out.contains("chown"), out.constData());
    }

    // A saved sign-in cut between two saves, as an older client stopped between them left it:
    // the token is there, the "email=" line is not. The start restores the session: nothing of
    // the account is removed and no sign-out is told, the account's information names the e-mail,
    // and the sign-in is saved whole again.
    void signInCutBeforeItsEmailIsRestored()
    {
        startWithFreshSettings();
        QVERIFY(leaveAccountData());
        QVERIFY(saveSignIn());
        {
            auto settings = openAppSettings();
            settings->remove(u"Auth/email"_s);
            QVERIFY(saveAppSettings(*settings));
        }
        QVERIFY(!fileBytes(settingsPath()).contains("email="));
        serveLeftAccount();
        m_backend->on(
                "GET", u"/v1/public/user/info"_s,
                FakeBackend::success(QJsonObject{
                        { u"auth_methods"_s,
                          QJsonArray{ QJsonObject{ { u"auth_type"_s, u"email"_s },
                                                   { u"auth_identifier"_s, u"a@b.c"_s } } } } }));
        Client client;
        QTRY_VERIFY2_WITH_TIMEOUT(fileBytes(settingsPath()).contains("email=a@b.c"),
                                  client.output().constData(), 20000);
        const QByteArray out = client.output();
        QVERIFY2(out.contains("[AuthHandler] Restoring cached session"), out.constData());
        QVERIFY2(!out.contains("[Main] Cannot use"), out.constData());
        QCOMPARE(SecureStore::readSecret(u"Auth/token"_s), u"saved-token"_s);
        QCOMPARE(accountTraces(),
                 (QStringList{ u"app.db"_s, u"config.json"_s, u"moved-aside copy"_s }));
        openAppSettings()->clear();
    }

    void startThatChangesNothingChangesNoByte()
    {
        startWithFreshSettings();
        // An earlier sign-in's e-mail and password, without a token.
        {
            auto settings = openAppSettings();
            settings->setValue(u"Auth/email"_s, u"a@b.c"_s);
            QVERIFY(saveAppSettings(*settings));
        }
        QVERIFY(SecureStore::writeSecret(u"Auth/password"_s, u"saved-password"_s));
        const QByteArray claims
                = QByteArray("{\"exp\":1000000000}")
                          .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        const QString token = QString::fromLatin1("eyJhbGciOiJIUzI1NiJ9." + claims + ".sig");
        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        m_backend->on("POST", u"/v1/auth/login"_s,
                      FakeBackend::success(QJsonObject{ { u"token"_s, token } }));

        QByteArray before;
        for (int start = 0; start < 2; ++start) {
            Client client;
            QVERIFY2(client.waitForOutput("[AuthHandler] Credentials saved"),
                     client.output().constData());
            QVERIFY2(client.waitForOutput("[Main] Entering event loop"),
                     client.output().constData());
            if (start == 0) {
                before = fileBytes(settingsPath());
                QCOMPARE(SecureStore::readSecret(u"Auth/token"_s), token);
            }
        }
        QVERIFY(m_backend->requests("POST", u"/v1/auth/login"_s).size() >= 2);
        const QByteArray after = fileBytes(settingsPath());
        QVERIFY2(after == before, after.constData());
        openAppSettings()->clear();
    }

    // log.txt.1 a link to /dev/null (a common way to keep no earlier log) or to a folder: the
    // start tells it once, and a full log.txt starts again without its earlier part instead of
    // growing past its size at every start; the link stays.
    void fullLogBesideAnEarlierFileThatTakesNothing_data()
    {
        QTest::addColumn<bool>("toNull");
        QTest::addRow("a link to /dev/null") << true;
        QTest::addRow("a link to a folder") << false;
    }

    void fullLogBesideAnEarlierFileThatTakesNothing()
    {
        QFETCH(bool, toNull);
        startWithFreshSettings();
        const QString logPath = ensureAppDataDir() + u"/log.txt"_s;
        const QString earlier = Logger::earlierFilePath(logPath);
        QFile::remove(earlier);
        QVERIFY(writeFile(logPath, QByteArray(Logger::RotationSize, 'x')));
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString target = toNull ? u"/dev/null"_s : elsewhere.path();
        QVERIFY(::symlink(QFile::encodeName(target).constData(),
                          QFile::encodeName(earlier).constData())
                == 0);

        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        QByteArray output;
        {
            Client client;
            QVERIFY2(client.waitForOutput("[Main] Entering event loop"),
                     client.output().constData());
            output = client.output();
        }
        QCOMPARE(output.count(toldLine(earlier)), qsizetype(1));
        QVERIFY2(output.contains(toldLine(earlier) + "a link to " + QFile::encodeName(target)
                                 + ", notAFile;"),
                 output.constData());
        const QByteArray log = fileBytes(logPath);
        QVERIFY(QFileInfo(logPath).size() <= Logger::RotationSize);
        QVERIFY2(log.startsWith("[") && log.contains("the earlier log was dropped"),
                 log.left(300).constData());
        QCOMPARE(QFileInfo(earlier).symLinkTarget(), target);
        QVERIFY(QDir(elsewhere.path()).isEmpty());
        QFile::remove(earlier);
        openAppSettings()->clear();
    }

    // The client's files, each a link to /dev/null, a link in a circle or a folder, and the
    // settings, the theme, the key and config.json also a pipe, and the key, the theme and
    // config.json a link to another owner's file (one even the user could write into), and the
    // data files and the moved-aside copy another owner's file standing in the place itself, at a
    // start without a session (which removes what an account left, as a sign-out does) and at a
    // refused session (the saved password refused, which ends the session as a sign-out does):
    // what stands there stays as it was (no link replaced, nothing in a folder removed, no mode or
    // owner changed, another owner's bytes kept), the window tells it once where it is the
    // client's file (another owner's with the command that gives it back), and the log stays
    // within its size.
    void placesOfEveryKindStayAtEveryStep_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("refused");
        const auto addRows = [](const char *place, std::initializer_list<const char *> kinds,
                                bool refusedToo) {
            for (const char *kind : kinds) {
                QTest::addRow("%s, %s, a start without a session", place, kind)
                        << QString::fromLatin1(place) << QString::fromLatin1(kind) << false;
                if (refusedToo) {
                    QTest::addRow("%s, %s, a refused session", place, kind)
                            << QString::fromLatin1(place) << QString::fromLatin1(kind) << true;
                }
            }
        };
        for (const char *place :
             { "db/app.db", "db/app.db-wal", "db/app.db-shm", "db/app.db-journal", "log.txt",
               "log.txt.1", "moved-aside copy" })
            addRows(place,
                    { "a link to /dev/null", "a link in a circle", "a folder",
                      "another owner's file" },
                    true);
        // A refused session needs a sign-in saved in the settings file with its key.
        const auto others = { "a link to /dev/null", "a link in a circle", "a folder", "a pipe" };
        const auto foreign = { "a link to another owner's file" };
        addRows("settings", others, false);
        addRows("settings", foreign, true);
        addRows("secretbox.key", others, false);
        addRows("secretbox.key", foreign, false);
        addRows("secretbox.key", { "another owner's file" }, false);
        addRows("theme", others, true);
        addRows("theme", foreign, true);
        addRows("settings", { "another owner's file" }, true);
        addRows("theme", { "another owner's file" }, true);
        addRows("config.json", others, true);
        addRows("config.json", foreign, true);
        addRows("config.json", { "another owner's file" }, true);
    }

    void placesOfEveryKindStayAtEveryStep()
    {
        QFETCH(QString, place);
        QFETCH(QString, kind);
        QFETCH(bool, refused);
        const bool foreign = kind == u"a link to another owner's file"_s;
        const bool foreignFile = kind == u"another owner's file"_s;
        if ((foreign || foreignFile) && !ElevatedCopy::rootOfTheMachine())
            QSKIP("giving a file to another user needs root of the machine");
        startWithFreshSettings();
        const QString logPath = ensureAppDataDir() + u"/log.txt"_s;
        for (const QString &file : { logPath, Logger::earlierFilePath(logPath) }) {
            QFile::remove(file);
            QDir(file).removeRecursively();
        }
        QVERIFY(leaveAccountData());
        if (place == u"log.txt.1"_s)
            QVERIFY(writeFile(logPath, QByteArray(Logger::RotationSize, 'x')));
        const QString path = place == u"moved-aside copy"_s ? asidePath()
                : place == u"settings"_s                    ? settingsPath()
                : place == u"theme"_s                       ? themePath()
                : place == u"secretbox.key"_s               ? keyPath()
                                                            : ensureAppDataDir() + u'/' + place;
        const QByteArray native = QFile::encodeName(path);
        // Whatever the row ends with: a pipe left in the theme's place would hold the next
        // settings object of Qt's that reads it.
        const auto removePlace = qScopeGuard([&path] {
            QFile::remove(path);
            QDir(path).removeRecursively();
        });
        QFile::remove(path);
        QDir(path).removeRecursively();
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString loop = elsewhere.filePath(u"loop"_s);
        // Settings files hold settings: a sign-in to end, where the session is refused.
        const bool settingsFile = place == u"settings"_s || place == u"theme"_s;
        QByteArray notes
                = settingsFile ? "[Notes]\nmine=the user's own notes\n" : "the user's own notes";
        // Another owner's file, where the link leads.
        const QString owned = elsewhere.filePath(QFileInfo(path).fileName());
        // Behind a link, or in the place itself as an older run under sudo leaves root's files.
        const auto lendToAnotherOwner = [&] {
            const QByteArray file = QFile::encodeName(foreignFile ? path : owned);
            // Even the user could write into it: the owner is what counts.
            return writeFile(QFile::decodeName(file), notes)
                    && ::chown(file.constData(), ElevatedCopy::User, ElevatedCopy::User) == 0
                    && ::chmod(file.constData(), 0666) == 0
                    && (foreignFile || ::symlink(file.constData(), native.constData()) == 0);
        };
        if (kind == u"a link to /dev/null"_s) {
            QVERIFY(::symlink("/dev/null", native.constData()) == 0);
        } else if (kind == u"a link in a circle"_s) {
            QVERIFY(::symlink(native.constData(), QFile::encodeName(loop).constData()) == 0);
            QVERIFY(::symlink(QFile::encodeName(loop).constData(), native.constData()) == 0);
        } else if (kind == u"a pipe"_s) {
            QVERIFY(::mkfifo(native.constData(), 0600) == 0);
        } else if (foreign) {
            // The settings file's is made once the sign-in is in it.
            QVERIFY(place == u"settings"_s || lendToAnotherOwner());
        } else if (foreignFile) {
            QVERIFY(place == u"settings"_s || lendToAnotherOwner());
        } else {
            QVERIFY(QDir().mkpath(path));
            QVERIFY(writeFile(path + u"/notes.txt"_s, notes));
        }

        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        if (refused) {
            // A saved sign-in whose token the client takes for expired, and a backend that
            // refuses the saved password.
            QVERIFY(saveSignIn());
            const QByteArray claims = QByteArray("{\"exp\":1000000000}")
                                              .toBase64(QByteArray::Base64UrlEncoding
                                                        | QByteArray::OmitTrailingEquals);
            QVERIFY(SecureStore::writeSecret(
                    u"Auth/token"_s, QString::fromLatin1("eyJhbGciOiJIUzI1NiJ9." + claims + ".s")));
            auto settings = openAppSettings();
            settings->setValue(u"Auth/tokenExpiresAt"_s, 1000000000);
            QVERIFY(saveAppSettings(*settings));
            m_backend->on("POST", u"/v1/auth/login"_s,
                          FakeBackend::Reply::json(
                                  QJsonObject{ { u"msg"_s, u"The password is wrong"_s } }));
        }
        if ((foreign || foreignFile) && place == u"settings"_s) {
            if (QFileInfo::exists(path)) {
                notes += fileBytes(path);
                QVERIFY(QFile::remove(path));
            }
            QVERIFY(lendToAnotherOwner());
        }
        struct stat before;
        QVERIFY(::lstat(native.constData(), &before) == 0);
        struct stat ownedBefore = {};
        QVERIFY(!foreign || ::stat(QFile::encodeName(owned).constData(), &ownedBefore) == 0);
        const QString target = QFileInfo(path).symLinkTarget();
        QByteArray output;
        {
            Client client;
            QVERIFY2(client.waitForOutput("[Main] Entering event loop"),
                     client.output().constData());
            if (refused) {
                QVERIFY2(client.waitForOutput("reauthenticate: login rejected"),
                         client.output().constData());
                // The ended session's removal ends with config.json (with the sign-in where
                // config.json is not the client's to remove).
                if (place == u"config.json"_s)
                    QTRY_VERIFY_WITH_TIMEOUT(!fileBytes(settingsPath()).contains("token="), 20000);
                else
                    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(configPath()), 20000);
                // The ended session's work is done once the client has taken a later request: a
                // second start's, which wakes it.
                Client second;
                QVERIFY(second.waitForExit());
                QVERIFY2(client.waitForOutput("[Main] Show request from another instance"),
                         client.output().constData());
            }
            output = client.output();
        }

        struct stat after;
        QVERIFY(::lstat(native.constData(), &after) == 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(QFileInfo(path).symLinkTarget(), target);
        if (kind == u"a folder"_s)
            QCOMPARE(fileBytes(path + u"/notes.txt"_s), notes);
        if (foreignFile)
            QCOMPARE(fileBytes(path), notes);
        if (foreign) {
            struct stat ownedAfter;
            QVERIFY(::stat(QFile::encodeName(owned).constData(), &ownedAfter) == 0);
            QCOMPARE(ownedAfter.st_ino, ownedBefore.st_ino);
            QCOMPARE(ownedAfter.st_mode, ownedBefore.st_mode);
            QCOMPARE(ownedAfter.st_uid, ownedBefore.st_uid);
            QCOMPARE(fileBytes(owned), notes);
        }
        const bool told = place != u"moved-aside copy"_s
                && !(place == u"log.txt.1"_s && kind == u"a folder"_s);
        // A file config.json's link names may hold the servers an earlier run saved there, and
        // the settings file the sign-in: the ended session says that they stay.
        const bool keeps = refused && (foreign || foreignFile)
                && (place == u"config.json"_s || place == u"settings"_s);
        const int times = !told ? 0 : keeps ? 2 : 1;
        QVERIFY2(output.count(toldLine(path)) == times, output.constData());
        if (keeps) {
            QVERIFY2(output.contains(
                             toldLine(path)
                             + (place == u"settings"_s
                                        ? "the sign-in stays: "
                                        : "what the signed-out account left stays, and the app "
                                          "leaves it as it is: ")),
                     output.constData());
        }
        // A file the client leaves as it is is never said to go at the next start.
        if ((foreign || foreignFile) && place == u"config.json"_s)
            QVERIFY2(!logText().contains(u"they are removed at the next start"_s),
                     qPrintable(logText()));
        // Another owner's file is named with its owner and the command that gives the client's
        // files back to the user.
        if (foreignFile && told) {
            const QByteArray owner = QByteArray::number(ElevatedCopy::User);
            // The key and the theme's file stand alone; the rest is in the client's folders.
            const QString folder = place == u"settings"_s
                    ? QFileInfo(path).absolutePath()
                    : QFileInfo(ensureAppDataDir()).absolutePath();
            const QByteArray fix = place == u"secretbox.key"_s || place == u"theme"_s
                    ? "sudo chown \"$USER\" '" + native + "'"
                    : "sudo chown -R \"$USER\" '" + QFile::encodeName(folder) + "'";
            QVERIFY2(output.contains(toldLine(path) + "owner " + owner + "); fix: " + fix),
                     output.constData());
        }
        if (place != u"log.txt"_s)
            QVERIFY(QFileInfo(logPath).size() <= Logger::RotationSize);
        if (place == u"log.txt.1"_s)
            QVERIFY(fileBytes(logPath).contains("the earlier log was dropped"));
        QFile::remove(path);
        QDir(path).removeRecursively();
        QFile::remove(configPath());
        QFile::remove(asidePath());
        startWithFreshSettings();
        openAppSettings()->clear();
    }

    // What a connection writes (config.json, and the rule sets it puts into the data folder where
    // none is) with each kind of place in the way, connecting as the user (a copy with its own
    // file rights; this test's user is root) and through the elevated copy (root whose file work
    // has the user's rights, as sudo starts it for a user): each is the elevated restart that
    // resumes the pending connection. Nothing there is removed, emptied or replaced, and no mode or
    // owner changes; where config.json can be saved the connection starts with it saved where the
    // place leads, the mode of what a link names kept; elsewhere the start tells the place once
    // and the connection says why it cannot start. A rule set that is there, whatever it is, is
    // the user's and stays.
    void connectionPlacesOfEveryKindStay_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("elevated");
        for (const char *place : { "config.json", "rules/geoip-cn.srs" }) {
            for (const char *kind :
                 { "own link", "read-only link", "another owner's", "another owner's file",
                   "dangling link", "link in a circle", "link to a pipe", "folder",
                   "link to /dev/null", "second name" }) {
                QTest::addRow("%s, %s, connecting as the user", place, kind)
                        << QString::fromLatin1(place) << QString::fromLatin1(kind) << false;
                QTest::addRow("%s, %s, connecting through the elevated copy", place, kind)
                        << QString::fromLatin1(place) << QString::fromLatin1(kind) << true;
            }
        }
    }

    void connectionPlacesOfEveryKindStay()
    {
        QFETCH(QString, place);
        QFETCH(QString, kind);
        QFETCH(bool, elevated);
        // Another owner's file stands in the place itself; "another owner's" is a link to one.
        const bool foreignFile = kind == u"another owner's file"_s;
        const bool foreign = kind == u"another owner's"_s || foreignFile;
        if ((elevated || foreign) && !ElevatedCopy::rootOfTheMachine())
            QSKIP("acting as another user or giving a file to one needs root of the machine");
        // Why config.json cannot be saved there, as the connection's failure names it.
        static const QMap<QString, QString> reasons{
            { u"read-only link"_s, u"(readOnly)"_s },
            { u"another owner's"_s, u"(noAccess)"_s },
            { u"another owner's file"_s, u"another owner's file"_s },
            { u"dangling link"_s, u"(notThere)"_s },
            { u"link in a circle"_s, u"(loop)"_s },
            { u"link to a pipe"_s, u"(notAFile)"_s },
            { u"folder"_s, u"not a file"_s },
            { u"link to /dev/null"_s, u"(notAFile)"_s },
        };
        startWithFreshSettings();
        QFile::remove(configPath());
        const QString subscription = u"https://127.0.0.1/api/subscribe?token=t"_s;
        QVERIFY(SecureStore::writeSecret(kPendingKey, subscription));
        QVERIFY(DatabaseHandler::getInstance()->initializeDatabase());
        SubscriptionHandler::getInstance()->removeAll();
        QVERIFY(SubscriptionHandler::getInstance()->addSubContent(
                QUrl(subscription),
                QByteArray("ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388#HK-01\n").toBase64()));
        // Nothing of this process's database work comes later: a log or checkpoint it made after
        // the folders are lent would be root's file in the user's place.
        QVERIFY(DatabaseHandler::getInstance()->truncateLog());
        QSqlDatabase::database().close();

        const QString path = ensureAppDataDir() + u'/' + place;
        QFile::remove(path);
        QDir(path).removeRecursively();
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        std::optional<LentFolders> lent;
        if (elevated) {
            lent.emplace(elsewhere.path());
            QVERIFY(lent->isLent());
        }
        const uid_t user = elevated ? ElevatedCopy::User : ::geteuid();
        const uid_t other = elevated ? 0 : ElevatedCopy::User;
        const auto give = [](const QString &file, uid_t owner) {
            return ::lchown(QFile::encodeName(file).constData(), owner, gid_t(owner)) == 0;
        };

        // The user's folder elsewhere, and what the place names there.
        const QString folder = elsewhere.filePath(u"user"_s);
        std::unique_ptr<SmallDisk> disk;
        if (kind == u"read-only link"_s) {
            disk = std::make_unique<SmallDisk>(folder);
            if (!disk->isMounted())
                QSKIP(qPrintable(disk->error()));
        } else {
            QVERIFY(QDir().mkpath(folder));
        }
        QVERIFY(give(folder, user) && ::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        const QString name = QFileInfo(path).fileName();
        QString target = folder + u'/' + name;
        const QByteArray userBytes = "the user's own " + name.toUtf8() + '\n';
        const bool regular = kind == u"own link"_s || kind == u"read-only link"_s || foreign
                || kind == u"second name"_s;
        if (foreignFile)
            target = path;
        if (regular) {
            QVERIFY(writeFile(target, userBytes));
            QVERIFY(give(target, foreign ? other : user));
            // Another owner's file even the user could write into: the owner is what counts.
            QVERIFY(::chmod(QFile::encodeName(target).constData(), foreign ? 0666 : 0640) == 0);
        } else if (kind == u"link to a pipe"_s) {
            target = folder + u"/pipe"_s;
            QVERIFY(::mkfifo(QFile::encodeName(target).constData(), 0600) == 0);
            QVERIFY(give(target, user));
        } else if (kind == u"dangling link"_s) {
            target = elsewhere.filePath(u"not-mounted/"_s + name);
        } else if (kind == u"link in a circle"_s) {
            target = elsewhere.filePath(u"loop"_s);
            QVERIFY(::symlink(QFile::encodeName(path).constData(),
                              QFile::encodeName(target).constData())
                    == 0);
        } else if (kind == u"link to /dev/null"_s) {
            target = u"/dev/null"_s;
        } else {
            target = path;
            QVERIFY(QDir().mkpath(path));
            QVERIFY(writeFile(path + u"/notes.txt"_s, userBytes));
            QVERIFY(give(path, user) && give(path + u"/notes.txt"_s, user));
        }
        const QByteArray nativePath = QFile::encodeName(path);
        const QByteArray nativeTarget = QFile::encodeName(target);
        if (kind == u"second name"_s) {
            QVERIFY(::link(nativeTarget.constData(), nativePath.constData()) == 0);
        } else if (kind != u"folder"_s && !foreignFile) {
            QVERIFY(::symlink(nativeTarget.constData(), nativePath.constData()) == 0);
            QVERIFY(give(path, user));
        }
        if (disk)
            QVERIFY(disk->makeReadOnly());
        struct stat placeBefore;
        QVERIFY(::lstat(nativePath.constData(), &placeBefore) == 0);
        struct stat targetBefore = {};
        const bool named = ::stat(nativeTarget.constData(), &targetBefore) == 0;

        // config.json is saved only where a link leads to a file the user may save, or under the
        // client's name of a file with another; a rule set there is never saved over.
        const bool config = place == u"config.json"_s;
        const bool saved = !config || kind == u"own link"_s || kind == u"second name"_s;
        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        QList<std::pair<QString, QString>> variables{ { u"APPCLIENT_TEST_ELEVATED"_s, u"1"_s } };
        if (lent)
            variables += lent->variables();
        QByteArray output;
        {
            Client client({ u"--tun-enabled"_s }, QStringLiteral(APPCLIENT_TEST_EXECUTABLE),
                          variables);
            const auto ended = [&client] {
                return client.output().contains("[Service][Connected]")
                        || client.output().contains("Failed to restore subscription");
            };
            QTRY_VERIFY2_WITH_TIMEOUT(ended(), client.output().constData(), 20000);
            output = client.output();
        }

        // The place: a link still names what it named, a folder keeps what it holds, the
        // client's name of a file with another is a new file of the client's (checked below).
        struct stat placeAfter;
        QVERIFY(::lstat(nativePath.constData(), &placeAfter) == 0);
        if (kind == u"second name"_s && config) {
            QVERIFY(placeAfter.st_ino != placeBefore.st_ino);
        } else {
            QCOMPARE(placeAfter.st_ino, placeBefore.st_ino);
            QCOMPARE(placeAfter.st_mode, placeBefore.st_mode);
            QCOMPARE(placeAfter.st_uid, placeBefore.st_uid);
        }
        if (kind != u"second name"_s && kind != u"folder"_s && !foreignFile)
            QCOMPARE(QFile::symLinkTarget(path), QFileInfo(target).absoluteFilePath());
        if (kind == u"folder"_s)
            QCOMPARE(fileBytes(path + u"/notes.txt"_s), userBytes);

        // What the place names keeps its mode and owner, and its bytes unless config.json was
        // saved there; behind a dangling link nothing is made.
        if (named) {
            struct stat targetAfter;
            QVERIFY(::stat(nativeTarget.constData(), &targetAfter) == 0);
            QCOMPARE(QString::number(targetAfter.st_mode, 8),
                     QString::number(targetBefore.st_mode, 8));
            QCOMPARE(targetAfter.st_uid, targetBefore.st_uid);
            if (config && kind == u"own link"_s)
                QVERIFY(fileBytes(target).contains("\"clash_api\""));
            else if (regular)
                QCOMPARE(fileBytes(target), userBytes);
        } else {
            QVERIFY(!QFileInfo::exists(elsewhere.filePath(u"not-mounted"_s)));
        }

        // config.json made or saved under the client's name is the user's, owner-only.
        if (saved && (!config || kind == u"second name"_s)) {
            struct stat made;
            QVERIFY(::lstat(QFile::encodeName(configPath()).constData(), &made) == 0);
            QVERIFY(S_ISREG(made.st_mode));
            QCOMPARE(QString::number(made.st_mode & 07777, 8), u"600"_s);
            QCOMPARE(made.st_uid, user);
            QVERIFY(fileBytes(configPath()).contains("\"clash_api\""));
        }

        // Told once at the start where config.json cannot be saved, and the connection says why;
        // the rule set is the user's and not told.
        QVERIFY2(output.contains("[Service][Connected]") == saved, output.constData());
        QCOMPARE(output.count(toldLine(path)), qsizetype(config && !saved ? 1 : 0));
        if (!saved) {
            QVERIFY2(output.contains("Failed to write config.json: "), output.constData());
            const QByteArray why = output.mid(output.indexOf("Failed to write config.json: "));
            QVERIFY2(why.left(why.indexOf('\n')).contains(reasons.value(kind).toUtf8()),
                     output.constData());
            QVERIFY2(logText().contains(u"the connection settings could not be written to "_s
                                        + configPath()),
                     qPrintable(logText()));
        }

        lent.reset();
        QFile::remove(path);
        QDir(path).removeRecursively();
        QFile::remove(configPath());
        openAppSettings()->clear();
        SubscriptionHandler::getInstance()->removeAll();
    }

    // The elevated restart resumes the connection the click before it asked for; where it cannot
    // start (config.json cannot be saved, the core does not start), the window says why, as it
    // does after a click, and nothing connects.
    void resumedConnectionThatCannotStartIsTold_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QByteArray>("told");
        QTest::addRow("a folder in config.json's place")
                << u"config blocked"_s
                << QByteArray("The connection settings could not be saved to ");
        QTest::addRow("the core does not start")
                << u"core fails"_s << QByteArray("The proxy core did not start: ");
        // The click before the restart could not keep the pending connection: the settings file
        // is another owner's, and both runs keep it in memory.
        QTest::addRow("the settings kept in memory")
                << u"settings kept"_s
                << QByteArray("The connection asked for before the restart with administrator "
                              "rights could not be resumed: it could not be kept in ");
        // The database is another owner's: the run keeps its servers in memory, and the
        // subscription the click chose is not among them.
        QTest::addRow("the database kept in memory")
                << u"database kept"_s
                << QByteArray("The connection asked for before the restart with administrator "
                              "rights could not be resumed: its servers were not kept.");
        QTest::addRow("started again without the rights")
                << u"no rights"_s
                << QByteArray("The app started again without the administrator rights TUN mode "
                              "needs");
    }

    void resumedConnectionThatCannotStartIsTold()
    {
        QFETCH(QString, road);
        QFETCH(QByteArray, told);
        const bool foreign = road == u"settings kept"_s || road == u"database kept"_s;
        if (foreign && !ElevatedCopy::rootOfTheMachine())
            QSKIP("giving a file to another user needs root of the machine");
        startWithFreshSettings();
        QVERIFY(leaveAccountData());
        QVERIFY(saveSignIn());
        const QString subscription
                = u"https://127.0.0.1/api/subscribe?token="_s + QString::fromLatin1(kLeftToken);
        if (road != u"settings kept"_s)
            QVERIFY(SecureStore::writeSecret(kPendingKey, subscription));
        QFile::remove(configPath());
        const auto removeConfig = qScopeGuard([] { QDir(configPath()).removeRecursively(); });
        if (road == u"config blocked"_s)
            QVERIFY(QDir().mkpath(configPath()));
        const QString foreignFile = road == u"settings kept"_s ? settingsPath() : databasePath();
        if (foreign) {
            QVERIFY(::chown(QFile::encodeName(foreignFile).constData(), ElevatedCopy::User,
                            gid_t(ElevatedCopy::User))
                    == 0);
        }
        const auto giveBack = qScopeGuard([&] {
            if (foreign)
                ::chown(QFile::encodeName(foreignFile).constData(), 0, 0);
        });

        serveLeftAccount();
        // The account's subscriptions are not fetched this run: the database in memory holds
        // what the start found in it, nothing.
        if (road == u"database kept"_s)
            m_backend->on("GET", kSubscriptionsPath, FakeBackend::Reply::text("", 503));
        QList<std::pair<QString, QString>> variables{
            { u"APPCLIENT_DEMO_DRIVER"_s, QStringLiteral(APPCLIENT_FLASH_DRIVER) },
            { u"APPCLIENT_TEST_ELEVATED"_s, road == u"no rights"_s ? u"0"_s : u"1"_s }
        };
        if (road == u"core fails"_s)
            variables.append({ u"SINGBOX_FAIL_START"_s, u"1"_s });
        Client client({ u"--tun-enabled"_s }, QStringLiteral(APPCLIENT_DRIVEN_EXECUTABLE),
                      variables);
        QVERIFY2(client.waitForOutput("[Flash driver] Connection failed: " + told, 30000),
                 client.output().constData());
        QVERIFY2(!client.output().contains("[Service][Connected]"), client.output().constData());
    }

    // A sign-out by a click in the window (the menu's sign-out button, clicked by a driver beside
    // the window as the host checks drive it) with a file of the account in a link's place (to the
    // user's own file, to one on a read-only disk) or with a second name: the link stays and what
    // it names keeps its mode and owner; where the client may save there the account goes from
    // it, the user's own lines stay; where it may not, or under the other name, the bytes stay
    // and the window says so.
    void signOutByAClickLeavesEveryPlace_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("how");
        for (const char *place :
             { "settings", "theme", "secretbox.key", "db/app.db", "config.json", "log.txt" }) {
            for (const char *how : { "own link", "read-only link", "second name" })
                QTest::addRow("%s, %s", place, how)
                        << QString::fromLatin1(place) << QString::fromLatin1(how);
        }
        // Qt's settings would save over what they can write, whoever owns it.
        for (const char *place : { "settings", "theme" })
            QTest::addRow("%s, another owner's link", place)
                    << QString::fromLatin1(place) << u"another owner's link"_s;
    }

    void signOutByAClickLeavesEveryPlace()
    {
        QFETCH(QString, place);
        QFETCH(QString, how);
        startWithFreshSettings();
        const QString logPath = ensureAppDataDir() + u"/log.txt"_s;
        QFile::remove(logPath);
        QVERIFY(leaveAccountData());
        QVERIFY(saveSignIn());
        QVERIFY(leaveChoices());
        const auto [path, userBytes] = userPlace(place);
        QVERIFY(!userBytes.isEmpty());

        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const bool foreign = how == u"another owner's link"_s;
        if (foreign && !ElevatedCopy::rootOfTheMachine())
            QSKIP("giving a file to another user needs root of the machine");
        // Neither may the client save there: the window tells it.
        const bool readOnly = how == u"read-only link"_s || foreign;
        const bool secondName = how == u"second name"_s;
        const QString folder = elsewhere.filePath(u"disk"_s);
        std::unique_ptr<SmallDisk> disk;
        if (how == u"read-only link"_s) {
            disk = std::make_unique<SmallDisk>(folder, 4 * Logger::RotationSize);
            if (!disk->isMounted())
                QSKIP(qPrintable(disk->error()));
        } else {
            QVERIFY(QDir().mkpath(folder));
        }
        const QString target = folder + u'/' + QFileInfo(path).fileName();
        const QByteArray nativeTarget = QFile::encodeName(target);
        const QByteArray nativePath = QFile::encodeName(path);
        QVERIFY(writeFile(target, userBytes));
        QVERIFY(::chmod(nativeTarget.constData(), 0640) == 0);
        QFile::remove(path);
        // Whatever the row ends with: the next row's account is left through the client's own
        // files.
        const auto removePlace = qScopeGuard([&path] { QFile::remove(path); });
        if (secondName)
            QVERIFY(::link(nativeTarget.constData(), nativePath.constData()) == 0);
        else
            QVERIFY(::symlink(nativeTarget.constData(), nativePath.constData()) == 0);
        if (disk)
            QVERIFY(disk->makeReadOnly());
        // Even the user could write into it: the owner is what counts.
        if (foreign) {
            QVERIFY(::chown(nativeTarget.constData(), ElevatedCopy::User, ElevatedCopy::User) == 0);
            QVERIFY(::chmod(nativeTarget.constData(), 0666) == 0);
        }
        struct stat before;
        QVERIFY(::stat(nativeTarget.constData(), &before) == 0);

        serveLeftAccount();
        QByteArray output;
        {
            Client client(
                    {}, QStringLiteral(APPCLIENT_DRIVEN_EXECUTABLE),
                    { { u"APPCLIENT_DEMO_DRIVER"_s, QStringLiteral(APPCLIENT_SIGN_OUT_DRIVER) },
                      { u"APPCLIENT_TEST_ELEVATED"_s, u"0"_s } });
            QVERIFY2(client.waitForOutput("[Sign-out driver] signed out", 60000),
                     client.output().constData());
            QVERIFY(client.output().contains("[Sign-out driver] theme switched"));
            // The sign-out's removal ends with config.json (unless something else stands there).
            QTRY_VERIFY_WITH_TIMEOUT(place == u"config.json"_s || !QFileInfo::exists(configPath()),
                                     20000);
            output = client.output();
        }

        // The link, or the client's name, is there; what it names keeps its mode and owner, and
        // its bytes where the client may not save there or it is the other name.
        QCOMPARE(QFileInfo(path).isSymLink(), !secondName);
        if (!secondName)
            QCOMPARE(QFileInfo(path).symLinkTarget(), target);
        struct stat after;
        QVERIFY(::stat(nativeTarget.constData(), &after) == 0);
        QCOMPARE(QString::number(after.st_mode, 8), QString::number(before.st_mode, 8));
        QCOMPARE(after.st_uid, before.st_uid);
        if (readOnly)
            QCOMPARE(after.st_ino, before.st_ino);
        if (readOnly || secondName || place == u"secretbox.key"_s)
            QCOMPARE(fileBytes(target), userBytes);
        // The theme switched from dark is saved where the client may save it.
        if (place == u"theme"_s && how == u"own link"_s)
            QCOMPARE(fileBytes(target), QByteArray("[Theme]\ndarkMode=false\n"));
        if (place == u"theme"_s && readOnly)
            QVERIFY2(output.count(toldLine(path)) == 1, output.constData());

        // Where the client saves, the account has gone from what it saves; where it cannot, the
        // window says so.
        const QString saved = secondName ? path : target;
        const auto holdsAccount = [](const QString &file) {
            const QByteArray bytes = fileBytes(file) + fileBytes(file + u"-wal"_s);
            return bytes.contains(kLeftToken) || bytes.contains(kLeftPassword);
        };
        if (place == u"settings"_s) {
            if (readOnly) {
                QVERIFY2(output.contains(toldLine(path) + "the sign-in stays: "),
                         output.constData());
            } else {
                QVERIFY2(!fileBytes(saved).contains("token=")
                                 && !fileBytes(saved).contains("left-choice"),
                         fileBytes(saved).constData());
            }
            if (!secondName)
                QVERIFY(fileBytes(target).contains("kept=yes"));
        } else if (place == u"db/app.db"_s) {
            if (!readOnly)
                QVERIFY(!holdsAccount(saved));
            QVERIFY2(!readOnly || output.count(toldLine(path)) >= 1, output.constData());
        } else if (place == u"config.json"_s) {
            if (how == u"own link"_s)
                QCOMPARE(fileBytes(target), QByteArray());
            if (secondName)
                QVERIFY(!QFileInfo::exists(path));
            QVERIFY2(!readOnly || output.count(toldLine(path)) >= 1, output.constData());
        } else if (place == u"log.txt"_s) {
            if (!readOnly)
                QVERIFY(fileBytes(saved).startsWith(userBytes));
            QVERIFY2(!readOnly || output.count(toldLine(path)) == 1, output.constData());
        }
        QFile::remove(path);
        QFile::remove(configPath());
        startWithFreshSettings();
        openAppSettings()->clear();
    }

    // A link to a pipe in place of one of the client's files is never opened (a program waiting
    // to write into the pipe stays waiting), and the start goes on and says which file and why.
    void linkToAPipeIsNeverOpened_data()
    {
        QTest::addColumn<QString>("place");
        for (const QString &place : { u"settings"_s, u"theme"_s, u"secretbox.key"_s, u"db/app.db"_s,
                                      u"config.json"_s, u"log.txt"_s })
            QTest::addRow("%s", qPrintable(place)) << place;
    }

    void linkToAPipeIsNeverOpened()
    {
        QFETCH(QString, place);
        startWithFreshSettings();
        QVERIFY(leaveAccountData());
        QString path = ensureAppDataDir() + u'/' + place;
        if (place == u"settings"_s)
            path = settingsPath();
        else if (place == u"theme"_s)
            path = themePath();
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QByteArray pipe = QFile::encodeName(elsewhere.filePath(u"pipe"_s));
        QVERIFY(::mkfifo(pipe.constData(), 0600) == 0);
        QFile::remove(path);
        QVERIFY(::symlink(pipe.constData(), QFile::encodeName(path).constData()) == 0);
        // The writer is let through only by a reader: the client, or this test at its end.
        std::atomic<bool> released = false;
        std::unique_ptr<QThread> writer(QThread::create([&] {
            const int fd = ::open(pipe.constData(), O_WRONLY | O_CLOEXEC);
            released = true;
            if (fd >= 0)
                ::close(fd);
        }));
        writer->start();

        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
        {
            Client client;
            QVERIFY2(client.waitForOutput("[Main] Entering event loop"),
                     client.output().constData());
            QCOMPARE(client.output().count(toldLine(path)), qsizetype(1));
        }
        const bool opened = released;
        const int reader = ::open(pipe.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(writer->wait(20000));
        ::close(reader);
        QVERIFY2(!opened, "the client opened the pipe");
        QVERIFY(QFileInfo(path).isSymLink());
        QFile::remove(path);
        QFile::remove(configPath());
        openAppSettings()->clear();
    }

    // A client killed while saving its settings leaves the new copy and the lock beside the file;
    // the next start removes them (the lock only as its holder has gone) and keeps the rest: the
    // user's own copies of the settings, whose names have six letters after the dot as the
    // save's copy has, made before that save. The elevated restart checks the files while the
    // copy it replaces may still be saving: a lock whose holder lives (here this test, whose
    // program name is not the one the lock names, so that only the holder's own lock on the file
    // keeps it) leaves the lock and the save's copy as they are.
    // A copy made ten seconds after the save was cut short (the user's "cp dravelmont.ini
    // dravelmont.ini.latest") is not that save's: it stays. A save cut inside a line is judged by
    // its complete lines, as a whole one is: it goes.
    void unfinishedSettingsSaveIsCleared_data()
    {
        QTest::addColumn<bool>("holderLives");
        QTest::addColumn<bool>("copiedLater");
        QTest::addColumn<bool>("cutInALine");
        QTest::addRow("the save was cut short") << false << false << false;
        QTest::addRow("the save was cut short inside a line") << false << false << true;
        QTest::addRow("a save under way, at the elevated restart") << true << false << false;
        QTest::addRow("the user's copy ten seconds after the save was cut short")
                << false << true << false;
    }

    void unfinishedSettingsSaveIsCleared()
    {
        QFETCH(bool, holderLives);
        QFETCH(bool, copiedLater);
        QFETCH(bool, cutInALine);
        startWithFreshSettings();
        QFile::remove(ensureAppDataDir() + u"/log.txt"_s);
        QVERIFY(saveSignIn());
        const QString path = settingsPath();
        const QString lockPath = path + u".lock"_s;
        const QString aside = path + u".damaged-20240101-000000"_s;
        QVERIFY(writeFile(aside, "kept"));
        QMap<QString, QByteArray> copies;
        for (const QString &name : { u"backup"_s, u"before"_s, u"origin"_s }) {
            copies.insert(path + u'.' + name,
                          "the user's copy " + name.toUtf8() + '\n' + fileBytes(path));
            QVERIFY(writeFile(path + u'.' + name, copies.value(path + u'.' + name)));
        }
        QLockFile lock(lockPath);
        if (holderLives) {
            QVERIFY(lock.tryLock(0));
        } else {
            QProcess gone;
            gone.start(u"true"_s, QStringList());
            QVERIFY(gone.waitForStarted());
            const qint64 pid = gone.processId();
            QVERIFY(gone.waitForFinished());
            // As QLockFile writes it: process, program, host, machine and boot; written (again)
            // until the file system's clock shows it after the user's copies.
            const auto writeLock = [&] {
                return writeFile(lockPath,
                                 QByteArray::number(pid) + "\ndravelmont\n"
                                         + QSysInfo::machineHostName().toUtf8() + '\n'
                                         + QSysInfo::machineUniqueId() + '\n'
                                         + QSysInfo::bootUniqueId() + '\n');
            };
            const auto madeAt = [](const QString &file) {
                const QFileInfo info(file);
                const QDateTime birth = info.birthTime();
                return birth.isValid() ? birth : info.metadataChangeTime();
            };
            QDateTime copiesMade;
            for (auto it = copies.cbegin(); it != copies.cend(); ++it)
                copiesMade = qMax(copiesMade, madeAt(it.key()));
            QTRY_VERIFY(writeLock() && QFileInfo(lockPath).lastModified() > copiesMade);
        }
        if (copiedLater) {
            // The lock as it was written ten seconds before the user's copy.
            const timespec times[2] = { { 0, UTIME_OMIT }, { ::time(nullptr) - 10, 0 } };
            QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(lockPath).constData(), times, 0) == 0);
            const QString later = path + u".latest"_s;
            copies.insert(later, fileBytes(path));
            QVERIFY(writeFile(later, copies.value(later)));
            QVERIFY(QFile::setPermissions(later, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        }
        // The save's own copy, named as Qt's temporary file names it beside the settings.
        QTemporaryFile unfinishedFile(path + u".XXXXXX"_s);
        unfinishedFile.setAutoRemove(false);
        QVERIFY(unfinishedFile.open());
        // Cut inside a line, as far as the save came: the e-mail and the protected password, and
        // the start of the next line's name.
        QByteArray written = fileBytes(path);
        if (cutInALine) {
            const qsizetype password = written.indexOf("password=");
            const qsizetype next = written.indexOf('\n', password);
            QVERIFY(password > 0 && written.indexOf("email=") >= 0 && next > password);
            written.truncate(next + 3);
        }
        QVERIFY(unfinishedFile.write(written) > 0);
        const QString unfinished = unfinishedFile.fileName();
        unfinishedFile.close();
        QVERIFY(QFileInfo(unfinished).fileName().size() == QFileInfo(path).fileName().size() + 7);

        m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")).held());
        QList<std::pair<QString, QString>> elevated;
        if (holderLives)
            elevated.append({ u"APPCLIENT_TEST_ELEVATED"_s, u"1"_s });
        Client client(holderLives ? QStringList{ u"--tun-enabled"_s } : QStringList(),
                      QStringLiteral(APPCLIENT_TEST_EXECUTABLE), elevated);
        QVERIFY2(client.waitForOutput("[Main] Entering event loop"), client.output().constData());
        QCOMPARE(QFile::exists(unfinished), holderLives || copiedLater);
        if (holderLives)
            QVERIFY(QFile::exists(lockPath));
        else
            QTRY_VERIFY(!QFile::exists(lockPath));
        QCOMPARE(fileBytes(aside), QByteArray("kept"));
        for (auto it = copies.cbegin(); it != copies.cend(); ++it)
            QCOMPARE(fileBytes(it.key()), it.value());
        QCOMPARE(SecureStore::readSecret(u"Auth/token"_s), u"saved-token"_s);
        QCOMPARE(logText().contains(u"the unfinished save "_s + unfinished + u" was removed"_s),
                 !holderLives && !copiedLater);
        QVERIFY2(!logText().contains(u".backup was removed"_s), qPrintable(logText()));
        lock.unlock();
        QFile::remove(unfinished);
        QFile::remove(aside);
        for (auto it = copies.cbegin(); it != copies.cend(); ++it)
            QFile::remove(it.key());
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
