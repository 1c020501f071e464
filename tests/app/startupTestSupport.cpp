// What the start-up tests share.
#include "startupTestSupport.h"

#include "appsettings.h"
#include "core/databaseHandler.h"
#include "core/secureStore.h"
#include "subscriptions/subscriptionHandler.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

const QString kManifestPath = u"/gh/halcor1/tolvarine@main/dravelmont.json"_s;
const QString kAnnouncementsPath = u"/v1/public/announcement/list"_s;
const QString kSubscriptionsPath = u"/v1/public/user/subscribe"_s;

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString logText()
{
    return QString::fromUtf8(fileBytes(ensureAppDataDir() + u"/log.txt"_s));
}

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

QString themePath()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, u"dravelmont"_s,
                     u"dravelmont"_s)
            .fileName();
}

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

QByteArray noise(qsizetype size, int seed)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + seed * 29 + 17) % 251);
    return bytes;
}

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

QByteArray toldLine(const QString &path)
{
    return "[Main] Cannot use " + QFile::encodeName(path) + " (";
}

QByteArray manifest(const QByteArray &minVersion)
{
    return "{\"min_version\":\"" + minVersion
            + "\",\"update_url\":\"https://dravelmont.net/download\"}";
}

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

Client::Client(const QStringList &arguments, const QString &program,
               const QList<std::pair<QString, QString>> &variables)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    for (const auto &[name, value] : variables)
        env.insert(name, value);
    m_process.setProcessEnvironment(env);
    QObject::connect(&m_process, &QProcess::readyRead, [this] { m_output += m_process.readAll(); });
    m_process.start(program, arguments);
}

Client::~Client()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool Client::waitForOutput(const QByteArray &text, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!m_output.contains(text) && !deadline.hasExpired()) {
        if (m_process.state() == QProcess::NotRunning)
            return m_output.contains(text);
        QTest::qWait(20);
    }
    return m_output.contains(text);
}

bool Client::waitForExit(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_process.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(20);
    return m_process.state() == QProcess::NotRunning;
}

LentFolders::LentFolders(const QString &scratch)
    : m_scratch(scratch),
      m_trees{ QFileInfo(ensureAppDataDir()).absolutePath(),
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

QString LentFolders::lend(const QString &file) const
{
    const QString folder = m_scratch + u"/lent"_s;
    const QString copy = folder + u'/' + QFileInfo(file).fileName();
    QFile::remove(copy);
    return QDir().mkpath(folder) && QFile::copy(file, copy) && giveTree(folder, ElevatedCopy::User)
            ? copy
            : QString();
}

LentFolders::~LentFolders()
{
    for (const QString &tree : std::as_const(m_trees))
        giveTree(tree, 0);
}

OwnerlessMount::OwnerlessMount(const QString &source, const QString &mountPoint,
                               const QString &owner, const QString &group)
    : m_mountPoint(mountPoint)
{
    QDir().mkpath(mountPoint);
    m_mounted = QProcess::execute(u"bindfs"_s,
                                  { u"--force-user="_s + owner, u"--force-group="_s + group,
                                    u"--perms=a+rwX"_s, u"-o"_s, u"allow_other"_s, source,
                                    mountPoint })
            == 0;
}

OwnerlessMount::~OwnerlessMount()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_mountPoint).constData(), MNT_DETACH);
}

void StartupTest::startBackend()
{
    QCoreApplication::setOrganizationName(u"dravelmont"_s);
    QCoreApplication::setApplicationName(u"dravelmont"_s);
    m_backend = new FakeBackend(-1, this);
    QVERIFY(m_backend->isListening());
}

void StartupTest::drainBackend()
{
    m_backend->clearRoutes();
    QTRY_COMPARE_WITH_TIMEOUT(m_backend->openConnections(), 0, 20000);
    m_backend->clearRequests();
}

void StartupTest::serveLeftAccount()
{
    m_backend->on("GET", kManifestPath, FakeBackend::Reply::text(manifest("1.0")));
    m_backend->on("GET", kAnnouncementsPath,
                  FakeBackend::success(QJsonObject{ { u"list"_s, QJsonArray() } }));
    const QJsonObject item{ { u"token"_s, QString::fromLatin1(kLeftToken) },
                            { u"expire_time"_s, QDateTime::currentMSecsSinceEpoch() + 86400000 } };
    m_backend->on("GET", kSubscriptionsPath,
                  FakeBackend::success(QJsonObject{ { u"list"_s, QJsonArray{ item } } }));
    m_backend->on("GET", u"/api/subscribe"_s,
                  FakeBackend::Reply::text(("ss://"
                                            + QByteArray("aes-256-gcm:" + kLeftPassword).toBase64()
                                            + "@1.2.3.4:8388#HK-01\n")
                                                   .toBase64()));
}

qsizetype StartupTest::backendCallsBeyondTheManifest() const
{
    const auto all = m_backend->requests();
    return std::count_if(all.cbegin(), all.cend(),
                         [](const FakeBackend::Request &r) { return r.path != kManifestPath; });
}
