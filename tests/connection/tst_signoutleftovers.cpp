// A sign-out that cannot remove the account's servers, because another program holds the
// database in a write transaction (as an open sqlite3 shell does), says so with that program, in
// log.txt and to the window, and is finished by the next sign-in or start. The real session,
// handlers and service against the fake backend, the real SQLite file and a second process.
#include "appinfo.h"
#include "appsettings.h"
#include "auth/authHandler.h"
#include "connection/service.h"
#include "core/databaseHandler.h"
#include "fakeBackend.h"
#include "log.h"
#include "signInSupport.h"
#include "subscriptions/subscribeHandler.h"
#include "subscriptions/subscriptionHandler.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

const QString kListPath = u"/v1/public/user/subscribe"_s;
const QString kDownloadPath = u"/api/subscribe"_s;
// main() compares its first argument with this switch. The test starts its own executable with it,
// so one binary plays both the client and the program that holds the database.
const char kHoldSwitch[] = "--hold-write-lock";

// The email signs the account in. The token is also the marker the test searches for in the
// database files and the log, so two accounts must not share one.
struct Account
{
    QString email;
    QString subscriptionToken;
};

const Account kAlice{ u"alice@example.com"_s, u"tok-alice-0b1e"_s };
const Account kBob{ u"bob@example.com"_s, u"tok-bob-44aa"_s };

QString databasePath()
{
    return QDir(ensureAppDataDir()).filePath(u"db/app.db"_s);
}

// A file that cannot be opened reads as empty, so a missing write-ahead log adds nothing to the
// search in databaseHolds().
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether the database file or its log still holds the account's subscription token.
bool databaseHolds(const Account &account)
{
    // Raw bytes are searched instead of rows: a committed row may still be in the log alone, and a
    // deleted one can leave its text in a page.
    const QByteArray bytes = fileBytes(databasePath()) + fileBytes(databasePath() + u"-wal"_s);
    return bytes.contains(account.subscriptionToken.toUtf8());
}

// The child's part: a write transaction on the database, held until its input closes.
int holdWriteLock(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"holder"_s);
        database.setDatabaseName(QString::fromLocal8Bit(argv[2]));
        QSqlQuery query(database);
        // BEGIN IMMEDIATE takes the write lock at once. A plain BEGIN would wait for the first
        // write, and the parent would be told "held" with no lock in place.
        if (!database.open() || !query.exec(u"BEGIN IMMEDIATE"_s))
            return 1;
        std::fputs("held\n", stdout);
        // Output to a pipe is buffered, so without the flush the parent would wait for the line
        // until its time ran out.
        std::fflush(stdout);
        char byte;
        // Input is thrown away; the loop ends at end of file, when the parent closes its write
        // channel.
        while (std::fread(&byte, 1, 1, stdin) == 1) { }
        query.exec(u"ROLLBACK"_s);
        std::fflush(stdout);
        // Gone without closing, as a killed shell: a closing connection that finds no other
        // lock on the file would remove the log and shared memory beside it.
        std::_Exit(0);
    }
}

} // namespace

class TestSignOutLeftovers : public QObject
{
    Q_OBJECT

private:
    FakeBackend *backend = nullptr;
    AuthHandler *auth = AuthHandler::getInstance();
    SubscribeHandler *subscribe = SubscribeHandler::getInstance();
    // Read by the list route when a request arrives, so it has to be set before fetchNodes(). The
    // routes themselves are registered once.
    const Account *listed = &kAlice;

    bool signInAndFetch(const Account &account)
    {
        listed = &account;
        if (!TestSupport::signIn(*backend, account.email, u"secret-pass"_s,
                                 u"session-of-"_s + account.email))
            return false;
        // The spy exists before the fetch starts, so an early signal is counted too. If
        // fetchNodes() returns false, nothing is waited for.
        QSignalSpy fetched(subscribe, &SubscribeHandler::nodesFetched);
        return subscribe->fetchNodes()
                && QTest::qWaitFor([&fetched] { return !fetched.isEmpty(); }, 20000);
    }

private slots:
    void initTestCase()
    {
        // Qt derives the application data folder from these two names, so they come before the
        // database is made.
        QCoreApplication::setOrganizationName(QString::fromLatin1(AppInfo::OrganizationName));
        QCoreApplication::setApplicationName(QString::fromLatin1(AppInfo::ApplicationName));
        TestSupport::trustTestCertificate();
        QVERIFY(DatabaseHandler::getInstance()->initializeDatabase());
        backend = new FakeBackend(-1, this);
        QVERIFY(backend->isListening());
        backend->on("GET", kListPath, [this](const FakeBackend::Request &) {
            return FakeBackend::success(QJsonObject{
                    { u"list"_s,
                      QJsonArray{ QJsonObject{ { u"id"_s, 1 },
                                               { u"subscribe_id"_s, 7 },
                                               { u"token"_s, listed->subscriptionToken } } } } });
        });
        backend->on("GET", kDownloadPath, [](const FakeBackend::Request &) {
            // Both accounts download the same body; the token in the list is what tells their
            // subscriptions apart.
            return FakeBackend::Reply::text(
                    QByteArray("ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388#HK-01\n").toBase64());
        });
    }

    void cleanup()
    {
        // The handlers are shared by both data rows, so a row that failed halfway must not leave
        // its session or subscriptions to the next.
        auth->logout();
        SubscriptionHandler::getInstance()->removeAll();
    }

    void signOutWhileAnotherProgramHoldsTheDatabase_data()
    {
        QTest::addColumn<bool>("nextSignIn");
        QTest::addRow("finished by the next sign-in") << true;
        QTest::addRow("finished by the next start") << false;
    }

    void signOutWhileAnotherProgramHoldsTheDatabase()
    {
        QFETCH(bool, nextSignIn);
        // A message found below then comes from this row, not from the one before.
        QFile::remove(ensureAppDataDir() + u"/log.txt"_s);
        service connection;
        QVERIFY(signInAndFetch(kAlice));
        // Without this, the closing check that the token is gone could pass with nothing ever
        // stored.
        QVERIFY(databaseHolds(kAlice));

        QProcess holder;
        holder.start(QCoreApplication::applicationFilePath(),
                     { QString::fromLatin1(kHoldSwitch), databasePath() });
        // Also fails when the child could not take the lock, as it then exits without printing.
        QVERIFY(holder.waitForReadyRead(20000));
        QCOMPARE(holder.readAll(), QByteArray("held\n"));

        QSignalSpy told(&connection, &service::accountDataNotRemoved);
        auth->logout();
        QVERIFY(!auth->isLoggedIn());
        QVERIFY(SubscriptionHandler::getInstance()->subscriptionNames().isEmpty());
        // No event loop is run here after logout(), so the report has to be out by the time that
        // call returns.
        QCOMPARE(told.size(), 1);
        const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        // Linux keeps 15 characters of a process's name: an executable called tst_signoutleftovers
        // is told as "tst_signoutleft, process 4242".
        const QString holderName
                = u"%1, process %2"_s.arg(program.left(15)).arg(holder.processId());
        const QVariantList problems = told.first().first().toList();
        QCOMPARE(QJsonArray::fromVariantList(problems),
                 (QJsonArray{ QJsonObject{ { u"kind"_s, u"leftoversLocked"_s },
                                           { u"path"_s, databasePath() },
                                           { u"owner"_s, holderName },
                                           { u"command"_s, QString() } } }));
        QFile log(ensureAppDataDir() + u"/log.txt"_s);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString logText = QString::fromUtf8(log.readAll());
        QVERIFY2(
                logText.contains(u"the stored subscriptions of the signed-out account could not be "
                                 "removed: another program (%1) is using %2"_s.arg(holderName,
                                                                                   databasePath())),
                qPrintable(logText));
        QVERIFY2(!logText.contains(kAlice.subscriptionToken), qPrintable(logText));
        // The lock did stop the removal, so there is something left to finish.
        QVERIFY(databaseHolds(kAlice));

        // Ends the child's read loop; it rolls back and exits with 0, where a failed start would
        // have given 1.
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(20000));
        QCOMPARE(holder.exitCode(), 0);
        if (nextSignIn) {
            QVERIFY(signInAndFetch(kBob));
            QCOMPARE(SubscriptionHandler::getInstance()->subscriptionNames().size(), 1);
            QVERIFY(SubscriptionHandler::getInstance()->subscriptionNames().constFirst().contains(
                    kBob.subscriptionToken));
        } else {
            // An empty list means that no problem is left to tell.
            QCOMPARE(connection.removeAccountLeftovers(), QVariantList());
        }
        QVERIFY(!databaseHolds(kAlice));
        // Finishing the removal later sends no second report.
        QCOMPARE(told.size(), 1);
    }
};

int main(int argc, char **argv)
{
    // Decided before any application object exists, since holdWriteLock() makes its own and QTest
    // would take the switch for one of its options.
    if (argc == 3 && qstrcmp(argv[1], kHoldSwitch) == 0)
        return holdWriteLock(argc, argv);
    QCoreApplication app(argc, argv);
    TestSignOutLeftovers test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_signoutleftovers.moc"
