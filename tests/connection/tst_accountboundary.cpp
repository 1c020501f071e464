// Nothing of one account reaches the next: the real session, subscription handlers and connection
// service against the fake backend, the stand-in core (control API on 127.0.0.1:9090), the real
// SQLite file and the real settings file.
#include "appinfo.h"
#include "appsettings.h"
#include "auth/authHandler.h"
#include "auth/credentialStore.h"
#include "connection/service.h"
#include "core/databaseHandler.h"
#include "core/privilege.h"
#include "fakeBackend.h"
#include "log.h"
#include "ownFiles.h"
#include "signInSupport.h"
#include "singbox.h"
#include "subscriptions/subscribeHandler.h"
#include "subscriptions/subscriptionHandler.h"
#include "testsupport.h"
#include "writeLockHolder.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kListPath = u"/v1/public/user/subscribe"_s;
const QString kDownloadPath = u"/api/subscribe"_s;
const QString kPassword = u"secret-pass"_s;

// One account: its e-mail, its subscription token and a server password only it has.
struct Account
{
    QString email;
    QString subscriptionToken;
    QString serverPassword;
};

const Account kAlice{ u"alice@example.com"_s, u"tok-alice-51d0"_s, u"pw-alice-c0ffee"_s };
const Account kBob{ u"bob@example.com"_s, u"tok-bob-7e22"_s, u"pw-bob-beef42"_s };

QString subscriptionKey(const QString &token)
{
    return u"https://127.0.0.1:%1/api/subscribe?token=%2"_s.arg(TestSupport::backendPort())
            .arg(token);
}

// Shadowsocks links in the plain "method:password" form, so the password is stored verbatim.
QByteArray shareLinks(const Account &account)
{
    QByteArray list;
    for (const char *tag : { "HK-01", "JP-01" })
        list += "ss://" + QByteArray("aes-256-gcm:" + account.serverPassword.toUtf8()).toBase64()
                + "@1.2.3.4:8388#" + tag + '\n';
    return list.toBase64();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString configPath()
{
    return QDir(ensureAppDataDir()).filePath(u"config.json"_s);
}

QString databasePath()
{
    return QDir(ensureAppDataDir()).filePath(u"db/app.db"_s);
}

int storedRows()
{
    QSqlQuery *query = DatabaseHandler::getInstance()->getQuery();
    if (!query->exec(u"SELECT COUNT(*) FROM subscriptions"_s) || !query->next())
        return -1;
    const int rows = query->value(0).toInt();
    query->clear();
    return rows;
}

// True when the core's control API answers on its loopback address.
bool coreAnswers()
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(u"http://127.0.0.1:9090/version"_s)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 0;
}

// Every trace an account can leave: its token and server password in any file, and its key in
// the store, the remembered choices and the pending connection.
QStringList tracesOf(const Account &account, const service &connection)
{
    const QString key = subscriptionKey(account.subscriptionToken);
    QStringList traces;
    if (SubscriptionHandler::getInstance()->subscriptionNames().contains(key))
        traces << u"store"_s;
    if (connection.selectedSubscription() == key)
        traces << u"selected subscription"_s;
    const QByteArray keyBase64
            = key.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const QByteArray settings = fileBytes(openAppSettings()->fileName());
    if (settings.contains(keyBase64) || settings.contains(account.subscriptionToken.toUtf8()))
        traces << u"settings"_s;
    if (settings.contains("pendingConnectSubscription"))
        traces << u"pending connection"_s;
    const auto holdsAccount = [&account](const QString &path) {
        // The database's committed writes may still sit in its write-ahead log.
        const QByteArray bytes = fileBytes(path) + fileBytes(path + u"-wal"_s);
        return bytes.contains(account.serverPassword.toUtf8())
                || bytes.contains(account.subscriptionToken.toUtf8());
    };
    for (const QString &path : { databasePath(), configPath() }) {
        if (holdsAccount(path))
            traces << QFileInfo(path).fileName();
    }
    // Copies of the database moved aside beside it.
    const QDir folder = QFileInfo(databasePath()).dir();
    for (const QString &name : folder.entryList({ u"app.db.*"_s }, QDir::Files)) {
        if (holdsAccount(folder.filePath(name)))
            traces << u"moved-aside copy"_s;
    }
    return traces;
}

constexpr char kHoldSwitch[] = "--hold-write-lock";

// The child's part: a write transaction on the database, held until its input closes, as an open
// sqlite3 shell holds one.
int holdWriteLock(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const WriteLockHolder holder(QString::fromLocal8Bit(argv[2]));
    if (!holder.isHeld())
        return 1;
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    char byte;
    while (std::fread(&byte, 1, 1, stdin) == 1) { }
    // Gone without closing, as a killed shell: a closing connection that finds no other lock on
    // the file would remove the log and shared memory beside it.
    std::_Exit(0);
}

} // namespace

class TestAccountBoundary : public QObject
{
    Q_OBJECT

private:
    FakeBackend *backend = nullptr;
    AuthHandler *auth = AuthHandler::getInstance();
    SubscribeHandler *subscribe = SubscribeHandler::getInstance();
    const Account *listed = &kAlice; // whose subscription the list route answers with
    QStringList warnings;

    // Signs account in and fetches its one subscription into the store.
    bool signInAndFetch(const Account &account)
    {
        listed = &account;
        return TestSupport::signInAndFetch(*backend, account.email, kPassword,
                                           u"session-of-"_s + account.email);
    }

    // A connected service on account's subscription, with a remembered choice and a pending
    // connection stored.
    std::unique_ptr<service> connectedService(const Account &account)
    {
        auto connection = std::make_unique<service>();
        const QString key = subscriptionKey(account.subscriptionToken);
        subscribe->rememberSelection(key, u"[[cluster]]JP"_s);
        connection->preparePendingConnection(key);
        if (!connection->selectSubscription(key))
            return {};
        connection->ToggleConnection();
        return connection->isConnected() ? std::move(connection) : nullptr;
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QString::fromLatin1(AppInfo::OrganizationName));
        QCoreApplication::setApplicationName(QString::fromLatin1(AppInfo::ApplicationName));
        TestSupport::trustTestCertificate();
        QVERIFY(DatabaseHandler::getInstance()->initializeDatabase());
        backend = new FakeBackend(-1, this);
        QVERIFY(backend->isListening());
        static TestAccountBoundary *self = this;
        static const QtMessageHandler previous = qInstallMessageHandler(
                [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
                    if (type == QtWarningMsg)
                        self->warnings << message;
                    previous(type, context, message);
                });
    }

    void init()
    {
        backend->clearRoutes();
        backend->on("GET", kListPath, [this](const FakeBackend::Request &) {
            return FakeBackend::success(QJsonObject{
                    { u"list"_s,
                      QJsonArray{ QJsonObject{ { u"id"_s, 1 },
                                               { u"subscribe_id"_s, 7 },
                                               { u"token"_s, listed->subscriptionToken } } } } });
        });
        backend->on("GET", kDownloadPath, [](const FakeBackend::Request &request) {
            const QString token = request.query.queryItemValue(u"token"_s);
            for (const Account *account : { &kAlice, &kBob }) {
                if (account->subscriptionToken == token)
                    return FakeBackend::Reply::text(shareLinks(*account));
            }
            return FakeBackend::Reply::text("unknown", 404);
        });
        warnings.clear();
    }

    void cleanup()
    {
        qunsetenv("SINGBOX_FAIL_STOP");
        qunsetenv("SINGBOX_HOLD_ANSWERS");
        ::stop();
        Privilege::Testing::setElevated(std::nullopt);
        auth->logout();
        SubscriptionHandler::getInstance()->removeAll();
        subscribe->forgetRememberedSelections();
        service().clearPendingConnection();
        backend->clearRequests();
    }

    void signedOutTransitionLeavesNothing_data()
    {
        QTest::addColumn<QString>("transition");
        QTest::addColumn<bool>("stopFails");
        QTest::addRow("sign-out") << u"logout"_s << false;
        QTest::addRow("refused renewal") << u"refused renewal"_s << false;
        QTest::addRow("sign-out while the core does not stop") << u"logout"_s << true;
    }

    void signedOutTransitionLeavesNothing()
    {
        QFETCH(QString, transition);
        QFETCH(bool, stopFails);

        QVERIFY(signInAndFetch(kAlice));
        auto connection = connectedService(kAlice);
        QVERIFY(connection);
        QVERIFY(coreAnswers());
        QCOMPARE(tracesOf(kAlice, *connection),
                 QStringList({ u"store"_s, u"selected subscription"_s, u"settings"_s,
                               u"pending connection"_s, u"app.db"_s, u"config.json"_s }));
        if (stopFails)
            qputenv("SINGBOX_FAIL_STOP", "1");

        // Checked inside the call that ends the session, before it returns.
        bool coreStoppedFirst = false;
        const auto checkCore = connect(auth, &AuthHandler::isLoggedInChanged, this,
                                       [&] { coreStoppedFirst = !coreAnswers(); });
        if (transition == "logout"_L1) {
            auth->logout();
        } else {
            QSignalSpy expired(auth, &AuthHandler::sessionExpired);
            backend->on("POST", TestSupport::LoginPath,
                        FakeBackend::envelope(u"password changed"_s, QJsonObject(), 401));
            QVERIFY(!auth->recoverFromAuthFailure(auth->authToken()));
            QCOMPARE(expired.size(), 1);
        }
        disconnect(checkCore);

        QVERIFY(!auth->isLoggedIn());
        QCOMPARE(coreStoppedFirst, !stopFails);
        QCOMPARE(connection->isConnected(), stopFails);
        QCOMPARE(coreAnswers(), stopFails);
        if (stopFails) {
            QVERIFY2(warnings.filter(u"Failed to stop the core"_s).size() == 1,
                     qPrintable(warnings.join(u'\n')));
        }
        QCOMPARE(tracesOf(kAlice, *connection).join(u", "_s), QString());
        QVERIFY(connection->proxyTags().isEmpty());
        QVERIFY(connection->selectedSubscription().isEmpty());
        QVERIFY(SubscriptionHandler::getInstance()->subscriptionNames().isEmpty());
        QCOMPARE(storedRows(), 0);
        QVERIFY(!QFile::exists(configPath()));

        // The next account starts from nothing.
        qunsetenv("SINGBOX_FAIL_STOP");
        ::stop();
        QVERIFY(signInAndFetch(kBob));
        QCOMPARE(SubscriptionHandler::getInstance()->subscriptionNames(),
                 QStringList{ subscriptionKey(kBob.subscriptionToken) });
        QCOMPARE(storedRows(), 1);
        // Naming the earlier account's key finds no server.
        QVERIFY(SubscriptionHandler::getInstance()
                        ->getSubscription(subscriptionKey(kAlice.subscriptionToken))
                        .outbounds.isEmpty());
        QVERIFY(subscribe->recallSelectionForSubscription(subscriptionKey(kAlice.subscriptionToken))
                        .isEmpty());
        QCOMPARE(tracesOf(kAlice, *connection).join(u", "_s), QString());
    }

    // A start that found the database damaged moved it aside with the account's servers in it;
    // the sign-out takes that copy too.
    void signOutRemovesMovedAsideCopies()
    {
        QVERIFY(signInAndFetch(kAlice));
        service connection;
        QSqlDatabase::database().close();
        {
            QFile file(databasePath());
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.write(QByteArray(100, '\0'));
        }
        QVERIFY(DatabaseHandler::getInstance()->initializeDatabase());
        SubscriptionHandler::getInstance()->loadFromDatabase();
        QCOMPARE(tracesOf(kAlice, connection), QStringList{ u"moved-aside copy"_s });

        auth->logout();
        QCOMPARE(tracesOf(kAlice, connection).join(u", "_s), QString());
        QCOMPARE(QFileInfo(databasePath()).dir().entryList({ u"app.db.*"_s }, QDir::Files),
                 QStringList());
        QCOMPARE(storedRows(), 0);
    }

    // A sign-out while another program holds the database in a write transaction: it says so,
    // with that program, in log.txt and to the window, and the next sign-in or start finishes it.
    void signOutWhileAnotherProgramHoldsTheDatabase_data()
    {
        QTest::addColumn<bool>("nextSignIn");
        QTest::addRow("finished by the next sign-in") << true;
        QTest::addRow("finished by the next start") << false;
    }

    void signOutWhileAnotherProgramHoldsTheDatabase()
    {
        QFETCH(bool, nextSignIn);
        QFile::remove(ensureAppDataDir() + u"/log.txt"_s);
        service connection;
        QVERIFY(signInAndFetch(kAlice));
        QCOMPARE(tracesOf(kAlice, connection).filter(u"app.db"_s).size(), 1);

        QProcess holder;
        holder.start(QCoreApplication::applicationFilePath(),
                     { QString::fromLatin1(kHoldSwitch), databasePath() });
        QVERIFY(holder.waitForReadyRead(20000));
        QCOMPARE(holder.readAll(), QByteArray("held\n"));

        QSignalSpy told(&connection, &service::accountDataNotRemoved);
        auth->logout();
        QVERIFY(!auth->isLoggedIn());
        QVERIFY(SubscriptionHandler::getInstance()->subscriptionNames().isEmpty());
        QCOMPARE(told.size(), 1);
        const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        const QString holderName
                = u"%1, process %2"_s.arg(program.left(15)).arg(holder.processId());
        QCOMPARE(QJsonArray::fromVariantList(told.first().first().toList()),
                 (QJsonArray{ QJsonObject{ { u"kind"_s, u"leftoversLocked"_s },
                                           { u"path"_s, databasePath() },
                                           { u"owner"_s, holderName },
                                           { u"command"_s, QString() } } }));
        const QString log = QString::fromUtf8(fileBytes(ensureAppDataDir() + u"/log.txt"_s));
        QVERIFY2(log.contains(u"the stored subscriptions of the signed-out account could not be "
                              "removed: another program (%1) is using %2"_s.arg(holderName,
                                                                                databasePath())),
                 qPrintable(log));
        QVERIFY2(!log.contains(kAlice.subscriptionToken), qPrintable(log));
        QCOMPARE(tracesOf(kAlice, connection), QStringList{ u"app.db"_s });

        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(20000));
        QCOMPARE(holder.exitCode(), 0);
        if (nextSignIn) {
            QVERIFY(signInAndFetch(kBob));
            QCOMPARE(SubscriptionHandler::getInstance()->subscriptionNames(),
                     QStringList{ subscriptionKey(kBob.subscriptionToken) });
        } else {
            QCOMPARE(connection.removeAccountLeftovers(), QVariantList());
        }
        QCOMPARE(tracesOf(kAlice, connection).join(u", "_s), QString());
        QCOMPARE(told.size(), 1);
    }

    // A sign-in over a running session (no sign-out between) drops the earlier account too.
    void signInAsSomeoneElseDropsTheEarlierAccount()
    {
        QVERIFY(signInAndFetch(kAlice));
        auto connection = connectedService(kAlice);
        QVERIFY(connection);
        QVERIFY(signInAndFetch(kBob));
        QVERIFY(!connection->isConnected());
        QCOMPARE(tracesOf(kAlice, *connection).join(u", "_s), QString());
        QCOMPARE(SubscriptionHandler::getInstance()->subscriptionNames(),
                 QStringList{ subscriptionKey(kBob.subscriptionToken) });
    }

    // A switch waits for the core's answer with the event loop running. A sign-out meanwhile
    // stops the core and the switch fails: its choice goes with the account, and no session that
    // follows (the same account again, or another) has it remembered for its own connection.
    void switchFailingAfterAChangeOfAccountIsDropped_data()
    {
        QTest::addColumn<QString>("next");
        QTest::addRow("signed out") << QString();
        QTest::addRow("the same account again") << kAlice.email;
        QTest::addRow("another account") << kBob.email;
    }

    void switchFailingAfterAChangeOfAccountIsDropped()
    {
        QFETCH(QString, next);
        const Account *nextAccount = next == kAlice.email ? &kAlice
                : next == kBob.email                      ? &kBob
                                                          : nullptr;
        const QString aliceKey = subscriptionKey(kAlice.subscriptionToken);
        QVERIFY(signInAndFetch(kAlice));
        auto connection = connectedService(kAlice);
        QVERIFY(connection);
        QCOMPARE(connection->selectedProxy(), u"JP-01"_s);

        // Runs while the switch waits: the sign-out, then the next session's own connection.
        bool nextStarted = false;
        qputenv("SINGBOX_HOLD_ANSWERS", "1");
        QTimer::singleShot(0, connection.get(), [&] {
            auth->logout();
            qunsetenv("SINGBOX_HOLD_ANSWERS");
            if (!nextAccount || !signInAndFetch(*nextAccount))
                return;
            const QString key = subscriptionKey(nextAccount->subscriptionToken);
            subscribe->rememberSelection(key, u"[[cluster]]JP"_s);
            nextStarted = connection->selectSubscription(key);
            connection->ToggleConnection();
        });
        QVERIFY(!connection->switchProxy(u"HK-01"_s, false));

        if (!nextAccount) {
            QVERIFY(!connection->isConnected());
            QCOMPARE(subscribe->recallSelectionForSubscription(aliceKey), QString());
            QCOMPARE(tracesOf(kAlice, *connection).join(u", "_s), QString());
            return;
        }
        const QString nextKey = subscriptionKey(nextAccount->subscriptionToken);
        QVERIFY(nextStarted);
        QVERIFY(connection->isConnected());
        QCOMPARE(connection->selectedSubscription(), nextKey);
        QCOMPARE(connection->selectedProxy(), u"JP-01"_s);
        QCOMPARE(subscribe->recallSelectionForSubscription(nextKey), u"[[cluster]]JP"_s);
        if (nextAccount != &kAlice)
            QCOMPARE(subscribe->recallSelectionForSubscription(aliceKey), QString());
    }

    // The process started elevated resumes the stored connection; the session check that
    // follows keeps it only for a session that still holds.
    void elevatedRestart_data()
    {
        QTest::addColumn<bool>("expired");
        QTest::addRow("valid stored session") << false;
        QTest::addRow("expired session, renewal refused") << true;
    }

    void elevatedRestart()
    {
        QFETCH(bool, expired);

        QVERIFY(signInAndFetch(kAlice));
        const QString key = subscriptionKey(kAlice.subscriptionToken);
        {
            service before;
            before.preparePendingConnection(key);
        }
        if (expired) {
            const qint64 past = QDateTime::currentSecsSinceEpoch() - 60;
            CredentialStore::save({ u"expired-session"_s, kAlice.email, kPassword, past });
            backend->on("POST", TestSupport::LoginPath,
                        FakeBackend::envelope(u"password changed"_s, QJsonObject(), 401));
        }

        // The new process: the store as the database holds it, then the resume, then the
        // session check of the main window.
        SubscriptionHandler::getInstance()->loadFromDatabase();
        Privilege::Testing::setElevated(true);
        service after;
        after.setTunEnabled(true);
        QVERIFY(after.resumePendingConnection());
        QVERIFY(after.isConnected());
        QVERIFY(coreAnswers());

        QSignalSpy restored(auth, &AuthHandler::sessionRestored);
        QSignalSpy sessionExpired(auth, &AuthHandler::sessionExpired);
        auth->initializeSession();
        QCOMPARE(restored.size(), expired ? 0 : 1);
        QCOMPARE(sessionExpired.size(), expired ? 1 : 0);
        QCOMPARE(after.isConnected(), !expired);
        QCOMPARE(coreAnswers(), !expired);
        QCOMPARE(SubscriptionHandler::getInstance()->subscriptionNames().isEmpty(), expired);
        QCOMPARE(storedRows(), expired ? 0 : 1);
        if (expired)
            QCOMPARE(tracesOf(kAlice, after).join(u", "_s), QString());
    }
};

int main(int argc, char **argv)
{
    return TestSupport::mainWithChild<TestAccountBoundary>(argc, argv, kHoldSwitch, holdWriteLock);
}
#include "tst_accountboundary.moc"
