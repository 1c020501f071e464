// A subscription list that arrives but cannot be stored, told by its cause: a full data disk,
// another program holding the database (a second SQLite connection in a write transaction), a
// data folder on a disk mounted read-only. The database folder on a real tmpfs, the real session
// and handlers against the fake backend.
#include "fakeBackend.h"
#include "shareLinks.h"
#include "signInSupport.h"
#include "smallDisk.h"
#include "testsupport.h"
#include "writeLockHolder.h"

#include "appinfo.h"
#include "auth/authHandler.h"
#include "core/databaseHandler.h"
#include "log.h"
#include "ownFiles.h"
#include "subscriptions/subscribeHandler.h"
#include "subscriptions/subscriptionHandler.h"

#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QStandardPaths>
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
} // namespace

class TestStoreFullDisk : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SmallDisk> disk;
    FakeBackend *backend = nullptr;
    QStringList tags; // what the download route serves

    QString fetch() { return TestSupport::fetchToEnd(30000); }

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QString::fromLatin1(AppInfo::OrganizationName));
        QCoreApplication::setApplicationName(QString::fromLatin1(AppInfo::ApplicationName));
        // Only the database's folder is small: log.txt beside it still has room.
        disk = std::make_unique<SmallDisk>(ensureAppDataDir() + u"/db"_s, 2 * 1024 * 1024);
        if (!disk->isMounted())
            QSKIP(qPrintable(disk->error()));
        TestSupport::trustTestCertificate();
        QVERIFY(DatabaseHandler::getInstance()->initializeDatabase());
        backend = new FakeBackend(-1, this);
        QVERIFY(backend->isListening());
        backend->on("GET", kListPath,
                    FakeBackend::success(QJsonObject{
                            { u"list"_s,
                              QJsonArray{ QJsonObject{ { u"id"_s, 1 },
                                                       { u"subscribe_id"_s, 7 },
                                                       { u"token"_s, u"tok-full"_s } } } } }));
        backend->on("GET", kDownloadPath, [this](const FakeBackend::Request &) {
            return FakeBackend::Reply::text(vlessBodyForTags(tags));
        });
        QVERIFY(TestSupport::signIn(*backend, u"user@example.com"_s, u"secret"_s,
                                    u"session-full"_s));
    }

    // The store fails when it happens, says so in words of its own (not as a failed download)
    // and in log.txt, and keeps what was stored before; with room again the next fetch stores.
    void listArrivingOnAFullDiskIsReported()
    {
        tags = { u"HK-1"_s, u"JP-1"_s };
        QCOMPARE(fetch(), QString());
        const QString key = SubscriptionHandler::getInstance()->subscriptionNames().value(0);
        QVERIFY(!key.isEmpty());

        QVERIFY(disk->fill());
        // More than the write-ahead log already holds room for: the log the first store left
        // behind is reused once it has been copied into the file, so a small list would fit.
        tags.clear();
        for (int i = 0; i < 3000; ++i)
            tags << u"US-%1"_s.arg(i);
        QCOMPARE(fetch(), u"Failed to store subscription config"_s);
        QCOMPARE(SubscriptionHandler::getInstance()->getSubscription(key).tags,
                 (QStringList{ u"HK-1"_s, u"JP-1"_s }));
        const QString log = logText();
        QVERIFY2(log.contains(u"a subscription list could not be stored in the database: "_s),
                 qPrintable(log));
        QVERIFY2(log.contains(u"full"_s), qPrintable(log));
        QVERIFY2(!log.contains(u"tok-full"_s), qPrintable(log));

        disk->release();
        QCOMPARE(fetch(), QString());
        QCOMPARE(SubscriptionHandler::getInstance()->getSubscription(key).tags, tags);
    }

    // Another program's write transaction: told as that, never as a full disk, and the next
    // fetch after it ended stores.
    void databaseHeldByAnotherProgram()
    {
        tags = { u"HK-2"_s };
        QCOMPARE(fetch(), QString());
        {
            const WriteLockHolder holder(ensureAppDataDir() + u"/db/app.db"_s);
            QVERIFY(holder.isHeld());
            tags = { u"HK-3"_s };
            QCOMPARE(fetch(), u"Failed to store subscription config: the database is in use"_s);
            const QString log = logText();
            QVERIFY2(log.contains(u"a subscription list could not be stored in the database: "
                                  "another program is using "_s
                                  + ensureAppDataDir() + u"/db/app.db"_s),
                     qPrintable(log));
        }
        QCOMPARE(fetch(), QString());
    }

    // A data folder on a disk mounted read-only: told as read-only, with where the data can go.
    void readOnlyDataFolder()
    {
        QSqlDatabase::database().close();
        // Once no file on it is open for writing (a checkpoint may still be finishing).
        QTRY_VERIFY_WITH_TIMEOUT(disk->makeReadOnly(), 10000);
        DatabaseHandler::getInstance()->initializeDatabase();
        tags = { u"HK-4"_s };
        QCOMPARE(fetch(), u"Failed to store subscription config: the data folder is read-only"_s);
        const QString log = logText();
        QVERIFY2(log.contains(ensureAppDataDir() + u"/db/app.db is read-only"_s), qPrintable(log));
    }

    void cleanupTestCase()
    {
        AuthHandler::getInstance()->logout();
        QSqlDatabase::database().close();
    }
};

QTEST_GUILESS_MAIN(TestStoreFullDisk)
#include "tst_storefulldisk.moc"
