// A subscription list that arrives but cannot be stored, told by its cause: a full data disk,
// another program holding the database (a second SQLite connection in a write transaction), a
// data folder on a disk mounted read-only; a whole data folder on a full disk, whose failed
// stores are logged with the system's reason. The database folder on a real tmpfs, the real session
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
#include "core/secureStore.h"
#include "appsettings.h"
#include "log.h"
#include "ownFiles.h"
#include "subscriptions/subscribeHandler.h"
#include "subscriptions/subscriptionHandler.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QTest>

#include <memory>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
const QString kListPath = u"/v1/public/user/subscribe"_s;
const QString kDownloadPath = u"/api/subscribe"_s;

QString logText()
{
    QFile log(ensureAppDataDir() + u"/log.txt"_s);
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

// The debug output of the test, kept to be read.
QStringList debugOutput;
QtMessageHandler shownOutput = nullptr;

void keepOutput(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    debugOutput.append(message);
    shownOutput(type, context, message);
}

// Fills what is left of log.txt's last block, as a disk full to its last byte leaves it.
bool fillLogToTheLastByte()
{
    const int fd = ::open(QFile::encodeName(ensureAppDataDir() + u"/log.txt"_s).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    while (::write(fd, "\n", 1) == 1) { }
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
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
        shownOutput = qInstallMessageHandler(keepOutput);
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

    // The whole data folder on a full disk, log.txt to its last byte: each failed store says
    // why with the system's words, where log.txt cannot take the line in the debug output, and
    // the log keeps whole lines.
    void reasonOfAFullDiskIsKept()
    {
        QSqlDatabase::database().close();
        const SmallDisk dataDisk(ensureAppDataDir(), 2 * 1024 * 1024);
        QVERIFY2(dataDisk.isMounted(), qPrintable(dataDisk.error()));
        QVERIFY(DatabaseHandler::getInstance()->initializeDatabase());
        tags = { u"HK-5"_s };
        QCOMPARE(fetch(), QString());
        AppSettings settings(ensureAppDataDir() + u"/settings.ini"_s);
        settings.setValue(u"kept"_s, u"before"_s);
        QVERIFY(saveAppSettings(settings));

        // The rule sets are saved again with the next servers' settings, on a full disk.
        QVERIFY(QDir(ensureAppDataDir() + u"/rules"_s).removeRecursively());
        QVERIFY(dataDisk.fill());
        QVERIFY(fillLogToTheLastByte());
        debugOutput.clear();
        tags.clear();
        for (int i = 0; i < 3000; ++i)
            tags << u"SG-%1"_s.arg(i);
        QCOMPARE(fetch(), u"Failed to store subscription config"_s);
        settings.setValue(u"kept"_s, QString(64 * 1024, u'x'));
        QVERIFY(!saveAppSettings(settings));
        // The data folder on this disk has no key yet, and the key made for it finds no room.
        QVERIFY(SecureStore::protect("secret").isEmpty());

        const QString said = logText() + debugOutput.join(u'\n');
        // What was said of failures, for the message.
        const QString failures
                = said.split(u'\n').filter(u"could not be"_s).join(u'\n').right(4000);
        const QString reasons[] = {
            u"a subscription list could not be stored in the database: "_s,
            u"database or disk is full"_s,
            u"the settings file "_s + settings.fileName()
                    + u" could not be saved (No space left on device)"_s,
        };
        for (const QString &reason : reasons)
            QVERIFY2(said.contains(reason), qPrintable(failures));
        static const QRegularExpression savedFiles[] = {
            QRegularExpression(u"the key file \\S+ could not be saved: No space left on device"_s),
            QRegularExpression(u"the rule set \\S+ could not be saved: No space left on device"_s),
        };
        for (const QRegularExpression &reason : savedFiles)
            QVERIFY2(said.contains(reason), qPrintable(failures));
        QVERIFY2(debugOutput.join(u'\n').contains(u"not in log.txt (No space left on device)"_s),
                 qPrintable(failures));
        QVERIFY(logText().endsWith(u'\n'));

        dataDisk.release();
        QCOMPARE(fetch(), QString());
        QSqlDatabase::database().close();
    }

    void cleanupTestCase()
    {
        AuthHandler::getInstance()->logout();
        QSqlDatabase::database().close();
    }
};

QTEST_GUILESS_MAIN(TestStoreFullDisk)
#include "tst_storefulldisk.moc"
