// A subscription list that arrives but cannot be stored is told by its cause: another program
// holding the database (a second SQLite connection in a write transaction) or a read-only data
// folder (a real tmpfs made read-only), in the fetch's failure and in log.txt, never as a full
// disk. The real session and handlers against the fake backend.
#include "fakeBackend.h"
#include "shareLinks.h"
#include "signInSupport.h"
#include "smallDisk.h"
#include "testsupport.h"

#include "appinfo.h"
#include "auth/authHandler.h"
#include "core/databaseHandler.h"
#include "log.h"
#include "subscriptions/subscribeHandler.h"
#include "subscriptions/subscriptionHandler.h"

#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
const QString kListPath = u"/v1/public/user/subscribe"_s;
const QString kDownloadPath = u"/api/subscribe"_s;

QString logText()
{
    QFile log(ensureAppDataDir() + u"/log.txt"_s);
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

QString databasePath()
{
    return ensureAppDataDir() + u"/db/app.db"_s;
}
} // namespace

class TestStoreFailureCause : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SmallDisk> disk;
    FakeBackend *backend = nullptr;
    SubscribeHandler *handler = SubscribeHandler::getInstance();
    int round = 0; // every fetch serves other servers, so that each one stores

    // Runs a fetch to its end: the failure text, or "" when it succeeded.
    QString fetch()
    {
        QSignalSpy fetched(handler, &SubscribeHandler::nodesFetched);
        QSignalSpy failed(handler, &SubscribeHandler::fetchFailed);
        if (!handler->fetchNodes())
            return u"not started"_s;
        if (!QTest::qWaitFor([&] { return fetched.size() + failed.size() > 0; }, 30000))
            return u"no answer"_s;
        return failed.isEmpty() ? QString() : failed.first().first().toString();
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QString::fromLatin1(AppInfo::OrganizationName));
        QCoreApplication::setApplicationName(QString::fromLatin1(AppInfo::ApplicationName));
        disk = std::make_unique<SmallDisk>(ensureAppDataDir() + u"/db"_s, 2 * 1024 * 1024);
        TestSupport::trustTestCertificate();
        QVERIFY(DatabaseHandler::getInstance()->initializeDatabase());
        backend = new FakeBackend(-1, this);
        QVERIFY(backend->isListening());
        backend->on("GET", kListPath,
                    FakeBackend::success(QJsonObject{
                            { u"list"_s,
                              QJsonArray{ QJsonObject{ { u"id"_s, 1 },
                                                       { u"subscribe_id"_s, 7 },
                                                       { u"token"_s, u"tok-cause"_s } } } } }));
        backend->on("GET", kDownloadPath, [this](const FakeBackend::Request &) {
            ++round;
            return FakeBackend::Reply::text(
                    vlessBodyForTags({ u"HK-%1"_s.arg(round), u"JP-%1"_s.arg(round) }));
        });
        QVERIFY(TestSupport::signIn(*backend, u"user@example.com"_s, u"secret"_s,
                                    u"session-cause"_s));
    }

    // Another program's write transaction: told as that, and the next fetch after it ended
    // stores.
    void databaseHeldByAnotherProgram()
    {
        QCOMPARE(fetch(), QString());
        {
            QSqlDatabase holder = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"holder"_s);
            holder.setDatabaseName(databasePath());
            QVERIFY(holder.open());
            QSqlQuery query(holder);
            QVERIFY(query.exec(u"BEGIN IMMEDIATE"_s));
            QCOMPARE(fetch(), u"Failed to store subscription config: the database is in use"_s);
            const QString log = logText();
            QVERIFY2(log.contains(u"a subscription list could not be stored in the database: "
                                  "another program is using "_s
                                  + databasePath()),
                     qPrintable(log));
            QVERIFY2(!log.contains(u"full"_s), qPrintable(log));
            QVERIFY(query.exec(u"ROLLBACK"_s));
        }
        QSqlDatabase::removeDatabase(u"holder"_s);
        QCOMPARE(fetch(), QString());
    }

    // A data folder on a disk mounted read-only: told as read-only, with where the data can go.
    void readOnlyDataFolder()
    {
        if (!disk->isMounted())
            QSKIP(qPrintable(disk->error()));
        QSqlDatabase::database().close();
        // Once no file on it is open for writing (a checkpoint may still be finishing).
        QTRY_VERIFY_WITH_TIMEOUT(disk->makeReadOnly(), 10000);
        DatabaseHandler::getInstance()->initializeDatabase();
        QCOMPARE(fetch(), u"Failed to store subscription config: the data folder is read-only"_s);
        const QString log = logText();
        QVERIFY2(log.contains(databasePath() + u" is read-only"_s), qPrintable(log));
    }

    void cleanupTestCase()
    {
        AuthHandler::getInstance()->logout();
        QSqlDatabase::database().close();
    }
};

QTEST_GUILESS_MAIN(TestStoreFailureCause)
#include "tst_storefailurecause.moc"
