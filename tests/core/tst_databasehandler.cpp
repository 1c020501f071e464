/*
 * Drives the one DatabaseHandler through starts, migrations, damaged files, unusable journals and
 * transactions, on real SQLite files in the application data folder. A test usually prepares the
 * folder, calls initializeDatabase() and then looks at the result through the handler, through the
 * same default connection, and in the files and log.txt. The handler lives as long as the process,
 * so restart() plays the end of a run by closing its connection, and the next initializeDatabase()
 * plays the start. Files must be prepared or compared while that connection is closed, because an
 * open one may still write to them.
 */
#include "core/databaseHandler.h"
#include "log.h"
#include "smallDisk.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTest>

#include <functional>

#include <sys/stat.h>

#ifdef Q_OS_LINUX
#include <sched.h>
#endif
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// The version a start has to leave behind. The row "current version without its table" writes the
// same 1.1 as text, so the two must change together.
constexpr float CurrentVersion = 1.1f;

QString dataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString databasePath()
{
    return dataDir() + u"/db/app.db"_s;
}

// The false keeps Qt from opening a closed connection on lookup, which would undo restart() and
// could create the file. Before the handler has added the connection the result is an invalid
// object, and closing that does nothing.
QSqlDatabase connection()
{
    return QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
}

// Runs statements on the database file through a connection of its own.
void prepareFile(const QStringList &statements)
{
    // SQLite creates a missing file but not the folder it belongs in.
    QDir().mkpath(dataDir() + u"/db"_s);
    {
        // The inner scope ends the connection object and its query before removeDatabase(), which
        // otherwise warns that the connection is still in use.
        QSqlDatabase setup = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"setup"_s);
        setup.setDatabaseName(databasePath());
        QVERIFY(setup.open());
        QSqlQuery query(setup);
        for (const QString &statement : statements)
            QVERIFY2(query.exec(statement), qPrintable(statement));
        setup.close();
    }
    QSqlDatabase::removeDatabase(u"setup"_s);
}

// Gives the first column of the first row. A statement that fails or finds no row gives an invalid
// value, which toInt() reads as 0, so a missing table counts 0 just as an empty one does.
QVariant scalar(const QString &sql)
{
    QSqlQuery query(connection());
    if (!query.exec(sql) || !query.next())
        return {};
    return query.value(0);
}

bool tableExists(const QString &name)
{
    const QString sql = QStringLiteral("SELECT count(*) FROM sqlite_master"
                                       " WHERE type='table' AND name='%1'");
    return scalar(sql.arg(name)).toInt() == 1;
}

QString insertRow(const char *id, const char *name, const char *content)
{
    // The values go in by position, so the table needs exactly three columns in this order. They
    // are pasted between single quotes, so none may contain one; the JSON used here has double
    // quotes only. The three-argument arg() replaces in one pass, so a percent sign in the content
    // is left as it is.
    return u"INSERT INTO subscriptions VALUES ('%1', '%2', '%3')"_s.arg(
            QLatin1StringView(id), QLatin1StringView(name), QLatin1StringView(content));
}

int subscriptionCount()
{
    return scalar(u"SELECT count(*) FROM subscriptions"_s).toInt();
}

// A log that does not exist yet reads as empty text, so a search in it finds nothing and does not
// fail by itself.
QString logText()
{
    QFile log(dataDir() + u"/log.txt"_s);
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

// Closes the connection, as a new process would find it.
void restart()
{
    // Only the connection ends here: the handler object and whatever it keeps in memory go on into
    // the next start. SQLite also folds the write-ahead log into the file when the last connection
    // closes, which the tests that change the file by hand rely on.
    connection().close();
    // As the process's end does: work left to the pool (a checkpoint) finishes first.
    QThreadPool::globalInstance()->waitForDone();
}
} // namespace

// Tests share the handler but no files: init() runs before each test function and each data row,
// so the order of the tests does not matter.
class TestDatabaseHandler : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Closed first, because an open connection would go on with files that are no longer in
        // the folder. The removal takes log.txt too, so logText() shows what the current test
        // caused.
        restart();
        QDir(dataDir()).removeRecursively();
    }

    void firstStartCreatesAndMigrates()
    {
        DatabaseHandler *db = DatabaseHandler::getInstance();
        QVERIFY(!QFile::exists(databasePath()));
        QVERIFY(db->initializeDatabase());

        // The name tells the real file from the in-memory database that a start can fall back to.
        QCOMPARE(connection().databaseName(), databasePath());
        QVERIFY(QFile::exists(databasePath()));
        // The mask 0x0077 keeps the group's and others' bits of Qt's permission flags. Mode 0600
        // reads as 0x6600 and leaves 0; mode 0644 reads as 0x6644 and leaves 0x0044, which fails.
        QCOMPARE(QFile::permissions(databasePath()) & 0x0077, QFileDevice::Permissions());
        QCOMPARE(QFile::permissions(dataDir()) & 0x0077, QFileDevice::Permissions());
        QVERIFY(tableExists(u"subscriptions"_s));
        QCOMPARE(scalar(u"SELECT count(*) FROM db_version"_s).toInt(), 1);
        QCOMPARE(db->getDatabaseVersion(), CurrentVersion);
        // Large pages, set before the schema made the file (a later setting would do nothing).
        QCOMPARE(scalar(u"PRAGMA page_size"_s).toInt(), 65536);

        // The schema: a text key and a unique name.
        QVERIFY(db->executeSql(insertRow("a", "n", "c"), true));
        QVERIFY(!db->executeSql(insertRow("a", "m", "c"), true));
        QVERIFY(!db->executeSql(insertRow("b", "n", "c"), true));
        // Both refused inserts ran in a transaction of their own, and neither may leave anything
        // behind.
        QCOMPARE(subscriptionCount(), 1);
    }

    void secondStartLeavesTheDatabaseAlone()
    {
        DatabaseHandler *db = DatabaseHandler::getInstance();
        QVERIFY(db->initializeDatabase());
        QVERIFY(db->executeSql(insertRow("a", "n", "c"), true));
        restart();

        QVERIFY(db->initializeDatabase());
        // Still one row: a start that finds the current version must not write it again.
        QCOMPARE(scalar(u"SELECT count(*) FROM db_version"_s).toInt(), 1);
        QCOMPARE(subscriptionCount(), 1);
    }

    // A migration that fails for want of space rolls back, keeps the file where it is and says
    // why in the log; the next start with space migrates it.
    void fullDiskKeepsTheFileAndLogsIt()
    {
        // A file system of 1 MiB in place of the database folder, so that it can be filled without
        // touching the real disk. Where it cannot be mounted the test is skipped, not failed.
        SmallDisk disk(dataDir() + u"/db"_s, 1024 * 1024);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.error()));
        // The old file is made while there is still room; only the migration is to meet the full
        // disk.
        prepareFile({ u"CREATE TABLE subscriptions (id TEXT PRIMARY KEY, name TEXT UNIQUE, "
                      "content TEXT)"_s,
                      u"CREATE TABLE db_version (version REAL)"_s,
                      u"INSERT INTO db_version (version) VALUES (1.0)"_s,
                      insertRow("1", "kept", "{}") });
        QVERIFY(disk.fill());

        DatabaseHandler *db = DatabaseHandler::getInstance();
        QVERIFY(!db->initializeDatabase());
        // The old number is still there and readable, so the failed migration was undone as a
        // whole.
        QCOMPARE(db->getDatabaseVersion(), 1.0f);
        // Copies moved aside continue the name with a dot. The write-ahead log app.db-wal
        // continues it with a dash, so it does not match and may be there.
        QCOMPARE(QDir(dataDir() + u"/db"_s).entryList({ u"app.db.*"_s }, QDir::Files),
                 QStringList());
        QVERIFY2(logText().contains(u"database "_s + databasePath()
                                    + u" cannot be brought up to date: "_s),
                 qPrintable(logText()));

        restart();
        disk.release();
        // The same file is migrated this time, and its row has come through both starts.
        QVERIFY(db->initializeDatabase());
        QCOMPARE(db->getDatabaseVersion(), CurrentVersion);
        QCOMPARE(subscriptionCount(), 1);
        // The connection must not keep files open on the small disk when it goes out of scope.
        restart();
    }

    // Copies moved aside hold the account's subscriptions: removing them leaves the database in
    // use and everything else in its folder alone.
    void movedAsideCopiesAreRemoved()
    {
        DatabaseHandler *db = DatabaseHandler::getInstance();
        QVERIFY(db->initializeDatabase());
        QVERIFY(db->executeSql(insertRow("a", "n", "c"), true));
        const QDir folder(dataDir() + u"/db"_s);
        // The names cover the three reasons, a journal that went with its database, and a number
        // after the time for a name already taken.
        const QStringList copies
                = { u"app.db.damaged-20260101-101010"_s,
                    u"app.db.damaged-20260101-101010-journal"_s,
                    u"app.db.newer-20260102-101010-2"_s, u"app.db.unusable-20260103-101010"_s };
        for (const QString &name : copies + QStringList{ u"notes.txt"_s }) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("https://sub.example/api/v1/client/subscribe?token=secret-token");
        }

        // Named like copies: a link to a file outside (the user's, never counted as a copy), and a
        // second name of a file outside (only the client's name goes).
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QByteArray notes = "the user's own notes";
        const QStringList outside
                = { elsewhere.filePath(u"linked"_s), elsewhere.filePath(u"hard-linked"_s) };
        for (const QString &path : outside) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(notes);
        }
        QVERIFY(QFile::link(outside[0], folder.filePath(u"app.db.damaged-20260104-101010"_s)));
        // A hard link cannot cross file systems, and the temporary folder is often on another one.
        // The result is therefore kept and reported below instead of failing the test.
        const bool hardLinked
                = ::link(QFile::encodeName(outside[1]).constData(),
                         QFile::encodeName(folder.filePath(u"app.db.newer-20260105-101010"_s))
                                 .constData())
                == 0;

        db->removeMovedAside();
        for (const QString &path : outside) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The content is compared, not just the file's presence: a removal that first emptied
            // or overwrote the file would reach the outside one through its second name.
            QCOMPARE(file.readAll(), notes);
        }
        if (!hardLinked)
            qWarning("no second name across these folders' file systems: not checked");
        // The database in use keeps its write-ahead log beside it.
        QStringList left = folder.entryList(QDir::Files, QDir::Name);
        // These two come and go with the open connection, so the list is compared without them.
        left.removeIf([](const QString &name) {
            return name.endsWith(u"-wal"_s) || name.endsWith(u"-shm"_s);
        });
        // A link named like a copy is the user's: it stays, and so does what it names.
        QCOMPARE(left,
                 (QStringList{ u"app.db"_s, u"app.db.damaged-20260104-101010"_s, u"notes.txt"_s }));
        QVERIFY(QFileInfo(folder.filePath(u"app.db.damaged-20260104-101010"_s)).isSymLink());
        QCOMPARE(subscriptionCount(), 1);
        // A removal is told in the log with the full path, once for the journal's own name as
        // well.
        for (const QString &name : copies)
            QVERIFY2(logText().contains(folder.filePath(name) + u" removed"_s),
                     qPrintable(logText()));
    }

    // A version-1.0 file kept the control API's secret in its stored configurations.
    void olderDatabaseLosesStoredSecrets()
    {
        // The secret has a neighbour in the same object and an outbound beside it, to show that
        // the migration takes out the one key and not the block around it.
        const char *withSecret
                = R"({"outbounds":[{"type":"vless","tag":"a"}],"experimental":{"clash_api":{"external_controller":"127.0.0.1:9090","secret":"abc123"}}})";
        // Three kinds of row: one with the secret, one without the section, and one that is not
        // JSON at all.
        prepareFile({ QStringLiteral("CREATE TABLE subscriptions (id TEXT PRIMARY KEY, name TEXT "
                                     "UNIQUE, content TEXT)"),
                      u"CREATE TABLE db_version (version REAL)"_s,
                      u"INSERT INTO db_version (version) VALUES (1.0)"_s,
                      insertRow("1", "with", withSecret),
                      insertRow("2", "plain", R"({"outbounds":[]})"),
                      insertRow("3", "broken", "not json") });
        DatabaseHandler *db = DatabaseHandler::getInstance();
        QVERIFY(db->initializeDatabase());
        QCOMPARE(db->getDatabaseVersion(), CurrentVersion);
        QCOMPARE(scalar(u"SELECT count(*) FROM db_version"_s).toInt(), 1);
        // The row that cannot be parsed must neither stop the migration nor be dropped.
        QCOMPARE(subscriptionCount(), 3);
        QCOMPARE(scalar(u"PRAGMA page_size"_s).toInt(), 4096); // the file keeps its pages

        const QString kept
                = scalar(u"SELECT content FROM subscriptions WHERE id = '1'"_s).toString();
        QVERIFY2(!kept.contains(u"abc123"_s), qPrintable(kept));
        // The text is matched without spaces after the colons, so the configuration has to be
        // written back as compact JSON.
        QVERIFY(kept.contains(u"\"external_controller\":\"127.0.0.1:9090\""_s));
        QVERIFY(kept.contains(u"\"tag\":\"a\""_s));
        QCOMPARE(scalar(u"SELECT content FROM subscriptions WHERE id = '3'"_s).toString(),
                 u"not json"_s);

        restart();
        // The file is now at the current version, so this start must add no second version row.
        QVERIFY(db->initializeDatabase());
        QCOMPARE(scalar(u"SELECT count(*) FROM db_version"_s).toInt(), 1);
    }

    void unopenableDatabaseReportsFalse()
    {
        QDir().mkpath(dataDir());
        QFile blocker(dataDir() + u"/db"_s); // a file where the folder belongs
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        DatabaseHandler *db = DatabaseHandler::getInstance();
        QVERIFY(!db->initializeDatabase());
        // With no database open there is no version to read, and 0 is the answer for that.
        QCOMPARE(db->getDatabaseVersion(), 0.0f);
    }

    // A file SQLite cannot read, one of a newer schema, or one the schema scripts cannot bring up
    // to date is moved aside and a new one made.
    void unusableFileIsMovedAside_data()
    {
        // The first column picks the branch that spoils the file, the second is the word expected
        // in the new file name, and the third is a suffix, empty when nothing lay beside the file.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("left"); // what a killed run left beside the file

        QTest::addRow("random bytes") << u"random"_s << u"damaged"_s << QString();
        QTest::addRow("random bytes with a journal")
                << u"random"_s << u"damaged"_s << u"-journal"_s;
        QTest::addRow("random bytes with a write-ahead log")
                << u"random"_s << u"damaged"_s << u"-wal"_s;
        QTest::addRow("truncated to 100,000 bytes") << u"truncated"_s << u"damaged"_s << QString();
        QTest::addRow("truncated, with a write-ahead log")
                << u"truncated"_s << u"damaged"_s << u"-wal"_s;
        QTest::addRow("zeroed header") << u"header"_s << u"damaged"_s << QString();
        // This row and "version 1.0, another table shape" use the same foreign table; only the
        // version differs. 2.0 is above the current 1.1, so the file is told as newer, while 1.0
        // is tried and found unusable.
        QTest::addRow("version 2.0, another table shape") << u"newer"_s << u"newer"_s << QString();
        QTest::addRow("older file whose version table refuses the version row")
                << u"refused step"_s << u"unusable"_s << QString();
        QTest::addRow("version 1.0, another table shape")
                << u"shape"_s << u"unusable"_s << QString();
        // The version claims there is nothing to migrate, so the missing table has to be noticed
        // separately.
        QTest::addRow("current version without its table")
                << u"no table"_s << u"unusable"_s << QString();
    }

    // The copy moved aside is the file as it was found, and what was left beside it goes with it
    // unchanged: a write-ahead log is never copied into it (as the last connection to close a
    // file does), nor a journal dropped.
    void unusableFileIsMovedAside()
    {
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        QFETCH(QString, left);

        DatabaseHandler *db = DatabaseHandler::getInstance();
        QVERIFY(db->initializeDatabase());
        // Enough rows for several 64 KiB pages.
        const QString content = QString(40000, u'x');
        for (int i = 0; i < 8; ++i) {
            // The temporary byte arrays live until the whole statement ends, so the pointers taken
            // from them hold during the call.
            QVERIFY(db->executeSql(insertRow(QByteArray::number(i).constData(),
                                             QByteArray::number(i).constData(),
                                             content.toLatin1().constData()),
                                   true));
        }
        // Closing brings the rows from the log into the main file, which is the one spoiled below.
        restart();
        // A journal only has to come through unchanged, so any bytes will do for it. The
        // write-ahead log gets real content instead.
        QByteArray leftBytes = "left by a crash";
        if (left == u"-wal"_s) {
            // Rows that only the log holds, as a run killed after its commits leaves them.
            {
                QSqlDatabase killed = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"killed"_s);
                killed.setDatabaseName(databasePath());
                QVERIFY(killed.open());
                QSqlQuery query(killed);
                // Without automatic checkpoints the commits stay in the log for as long as this
                // connection is open.
                QVERIFY(query.exec(u"PRAGMA wal_autocheckpoint = 0"_s));
                // Keys 10 to 17 do not meet the 0 to 7 already stored; id and name are both
                // unique.
                for (int i = 10; i < 18; ++i) {
                    QVERIFY(query.exec(insertRow(QByteArray::number(i).constData(),
                                                 QByteArray::number(i).constData(),
                                                 content.toLatin1().constData())));
                }
                QFile log(databasePath() + left);
                QVERIFY(log.open(QIODevice::ReadOnly));
                // Read before the close, which folds the log into the database and deletes it. The
                // bytes are put back further down, as if the process had died here.
                leftBytes = log.readAll();
                killed.close();
            }
            QSqlDatabase::removeDatabase(u"killed"_s);
            QVERIFY(!leftBytes.isEmpty());
        }
        QFile file(databasePath());
        if (damage == u"random"_s) {
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The buffer starts uninitialized, and 300,000 bytes are exactly 75,000 numbers of
            // four bytes, so the fill leaves no gap.
            QByteArray noise(300000, Qt::Uninitialized);
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(noise.data()),
                                                  noise.size() / 4);
            file.write(noise);
            file.close();
        } else if (damage == u"truncated"_s) {
            QVERIFY(file.size() > 200000);
            // 100,000 is no multiple of the page size: the first page stays whole and the second
            // is cut after 34,464 bytes, while the header still describes a larger file.
            QVERIFY(file.resize(100000));
        } else if (damage == u"header"_s) {
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Opened without truncating, so only the first 100 bytes, the length of SQLite's file
            // header, are overwritten and the pages after it stay.
            file.write(QByteArray(100, '\0'));
            file.close();
        } else {
            QVERIFY(file.remove());
            // Used by the cases that write a version row. The refused step writes none, so the 1.0
            // it would get here plays no part.
            const QString version = damage == u"newer"_s ? u"2.0"_s
                    : damage == u"no table"_s            ? u"1.1"_s
                                                         : u"1.0"_s;
            if (damage == u"refused step"_s) {
                // The note column takes no null, so a row that brings only the version is refused
                // and the schema step fails on a file that is otherwise readable.
                prepareFile({ u"CREATE TABLE keep (x TEXT)"_s,
                              u"CREATE TABLE db_version (version REAL, note TEXT NOT NULL)"_s });
            } else {
                prepareFile({ u"CREATE TABLE db_version (version REAL)"_s,
                              u"INSERT INTO db_version (version) VALUES (%1)"_s.arg(version) });
            }
            // Added to the file made just above. The third remaining case, "no table", leaves it
            // without any subscriptions table.
            if (damage == u"newer"_s || damage == u"shape"_s)
                prepareFile({ u"CREATE TABLE subscriptions (key TEXT, body BLOB, extra INTEGER)"_s,
                              u"INSERT INTO subscriptions VALUES ('k', 'b', 1)"_s });
        }
        if (!left.isEmpty()) {
            // Written after the damage and with no connection open, since SQLite would act on a
            // log or journal it found beside a file it opens.
            QFile leftFile(databasePath() + left);
            QVERIFY(leftFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(leftFile.write(leftBytes), leftBytes.size());
        }
        QFile original(databasePath());
        QVERIFY(original.open(QIODevice::ReadOnly));
        // Taken right before the start under test, so that anything the start itself writes into
        // the old file shows up.
        const QByteArray originalHash
                = QCryptographicHash::hash(original.readAll(), QCryptographicHash::Sha256);
        original.close();

        // An unusable file is no failed start: the handler has to recover and report success.
        QVERIFY(db->initializeDatabase());

        // A new database in its place, ready for the subscriptions fetched again.
        QCOMPARE(db->getDatabaseVersion(), CurrentVersion);
        QCOMPARE(subscriptionCount(), 0);
        QVERIFY(db->executeSql(insertRow("a", "n", "c"), true));
        QCOMPARE(subscriptionCount(), 1);

        // The old file beside it, unchanged, under a dated name.
        const QDir folder(dataDir() + u"/db"_s);
        // Sorted by name, the database comes first and its log or journal, the same name with a
        // suffix, comes last. The checks below use first() and last() in that sense.
        QStringList aside
                = folder.entryList({ u"app.db."_s + reason + u"-*"_s }, QDir::Files, QDir::Name);
        // The shared-memory index SQLite rebuilds from the log may go with them.
        aside.removeIf([](const QString &name) { return name.endsWith(u"-shm"_s); });
        QVERIFY2(aside.size() == (left.isEmpty() ? 1 : 2), qPrintable(aside.join(u' ')));
        // The name must end after the time, as in app.db.damaged-20260101-101010, so it is the
        // database and not its journal that comes first.
        QVERIFY2(QRegularExpression(u"^app\\.db\\.%1-\\d{8}-\\d{6}$"_s.arg(reason))
                         .match(aside.first())
                         .hasMatch(),
                 qPrintable(aside.first()));
        QFile moved(folder.filePath(aside.first()));
        QVERIFY(moved.open(QIODevice::ReadOnly));
        QCOMPARE(QCryptographicHash::hash(moved.readAll(), QCryptographicHash::Sha256),
                 originalHash);
        if (!left.isEmpty()) {
            // SQLite finds a log or journal by the database's name plus the suffix. Both must get
            // the same new name, or the copy could no longer be opened together with it.
            QCOMPARE(aside.last(), aside.first() + left);
            QFile movedLeft(folder.filePath(aside.last()));
            QVERIFY(movedLeft.open(QIODevice::ReadOnly));
            QVERIFY(movedLeft.readAll() == leftBytes);
        }
        // A journal left under the old name could be taken for the new database's own. The
        // write-ahead log is not checked here, as the new database has one of its own.
        QVERIFY(!QFile::exists(databasePath() + u"-journal"_s));

        // The log names both files.
        QFile log(dataDir() + u"/log.txt"_s);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString lines = QString::fromUtf8(log.readAll());
        const qsizetype at = lines.indexOf(folder.filePath(aside.first()));
        QVERIFY2(at >= 0, qPrintable(lines));
        // Cuts out the one line that names the copy. If it is the first line, lastIndexOf() gives
        // -1 and the start becomes 0.
        const qsizetype lineStart = lines.lastIndexOf(u'\n', at) + 1;
        const QString line = lines.mid(lineStart, lines.indexOf(u'\n', at) - lineStart);
        // The copy's path begins with the database's path, so the space after it is needed to show
        // that the database itself is named too.
        QVERIFY2(line.contains(u"database "_s + databasePath() + u' '), qPrintable(line));
        if (reason == u"unusable"_s)
            QVERIFY2(line.contains(u" cannot be brought up to date ("_s), qPrintable(line));

        // The next start keeps the new database.
        restart();
        QVERIFY(db->initializeDatabase());
        QCOMPARE(subscriptionCount(), 1);
        QStringList kept = folder.entryList({ u"app.db.*"_s }, QDir::Files);
        kept.removeIf([](const QString &name) { return name.endsWith(u"-shm"_s); });
        // No further copy was made, so the new database was accepted as it is.
        QCOMPARE(kept.size(), aside.size());
    }

    // A journal beside the database (the rollback journal, the write-ahead log or its
    // shared-memory index) that SQLite would reach through a link, change in place where another
    // name shares it, or that is no file: the database waits with it, unread, this run works in
    // memory, and nothing there changes. What the start's check does not tell already (a link at
    // the rollback journal or the log, another owner's file) is told here.
    void journalThatCannotBeUsedWaitsWithItsDatabase_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("kind");
        // The reason told (NotAFile for a folder or a pipe, told as no file), or None: told at
        // start.
        QTest::addColumn<PlaceReason>("told");
        // Eight kinds for each of the three suffixes, 24 rows, and the snapshot row after the
        // loop.
        for (const char *suffix : { "-wal", "-journal", "-shm" }) {
            // Compared as a view, by content; comparing the two pointers would not do.
            const bool index = QByteArrayView(suffix) == "-shm";
            // Gives the reason for the shared-memory index and None for the other two, whose links
            // the start's check already tells. A second name, a folder or a pipe is told for all
            // three.
            const auto linkReason
                    = [index](PlaceReason reason) { return index ? reason : PlaceReason::None; };
            const QString name = QString::fromLatin1(suffix);
            QTest::addRow("%s, a second name", suffix)
                    << name << u"second name"_s << PlaceReason::SecondName;
            QTest::addRow("%s, a link to the user's file", suffix)
                    << name << u"own link"_s << linkReason(PlaceReason::Journal);
            QTest::addRow("%s, a link to /dev/null", suffix)
                    << name << u"null link"_s << linkReason(PlaceReason::NotAFile);
            QTest::addRow("%s, a link to nothing", suffix)
                    << name << u"dangling link"_s << linkReason(PlaceReason::NotThere);
            QTest::addRow("%s, a link in a circle", suffix)
                    << name << u"loop"_s << linkReason(PlaceReason::NoAccess);
            QTest::addRow("%s, a folder", suffix) << name << u"folder"_s << PlaceReason::NotAFile;
            QTest::addRow("%s, a pipe", suffix) << name << u"pipe"_s << PlaceReason::NotAFile;
            QTest::addRow("%s, another owner's file", suffix)
                    << name << u"another owner's"_s << PlaceReason::None;
        }
        QTest::addRow("a snapshot: the database and its log both second names")
                << u"-wal"_s << u"snapshot"_s << PlaceReason::SecondName;
    }

    void journalThatCannotBeUsedWaitsWithItsDatabase()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, kind);
        QFETCH(PlaceReason, told);
        DatabaseHandler *db = DatabaseHandler::getInstance();
        QVERIFY(db->initializeDatabase());
        // The row shows later whether the file was read: it must not appear in the database this
        // run works with.
        QVERIFY(db->executeSql(insertRow("a", "kept", "{}"), true));
        restart();
        const QString journal = databasePath() + suffix;
        QByteArray userBytes = "the user's own bytes";
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString other = elsewhere.filePath(u"other"_s);
        const auto write = [](const QString &path, const QByteArray &bytes) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        const auto bytesOf = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        // The system calls below need the name in the file system's encoding.
        const QByteArray nativeJournal = QFile::encodeName(journal);
        if (kind == u"snapshot"_s) {
            // Rows that only the log holds, as a killed run leaves them, both files then
            // hard-linked into a snapshot folder.
            {
                QSqlDatabase killed = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"killed"_s);
                killed.setDatabaseName(databasePath());
                QVERIFY(killed.open());
                QSqlQuery query(killed);
                QVERIFY(query.exec(u"PRAGMA wal_autocheckpoint = 0"_s));
                QVERIFY(query.exec(insertRow("b", "in the log", "{}")));
                // Taken while the connection is open, because the close below removes the log; the
                // next step writes it back.
                userBytes = bytesOf(journal);
                killed.close();
            }
            QSqlDatabase::removeDatabase(u"killed"_s);
            QVERIFY(write(journal, userBytes));
            QVERIFY(::link(QFile::encodeName(databasePath()).constData(),
                           QFile::encodeName(elsewhere.filePath(u"app.db"_s)).constData())
                    == 0);
            // From here on the log has its second name at the path that the checks below read
            // back.
            QVERIFY(::link(nativeJournal.constData(), QFile::encodeName(other).constData()) == 0);
        } else if (kind == u"second name"_s) {
            QVERIFY(write(other, userBytes));
            QVERIFY(::link(QFile::encodeName(other).constData(), nativeJournal.constData()) == 0);
        } else if (kind == u"folder"_s) {
            QVERIFY(QDir().mkpath(journal));
        } else if (kind == u"pipe"_s) {
            // Opening a pipe that has no writer would block, so the checks compare it through
            // lstat() and do not read it.
            QVERIFY(::mkfifo(nativeJournal.constData(), 0600) == 0);
        } else if (kind == u"another owner's"_s) {
            // One even the user could write into: the owner is what counts.
            QVERIFY(write(journal, userBytes));
            QVERIFY(::chmod(nativeJournal.constData(), 0666) == 0);
            // Any user but the current one will do; the group stays as it is. Giving a file away
            // takes root, hence the skip.
            if (::chown(nativeJournal.constData(), ::geteuid() + 1, gid_t(-1)) != 0)
                QSKIP("cannot give a file to another user without root");
        } else {
            // The remaining kinds are symbolic links and differ in where they lead. For the circle
            // the file outside is itself a link back to the journal, so following either one does
            // not end.
            QString target = other;
            if (kind == u"dangling link"_s)
                target = elsewhere.filePath(u"not-mounted/other"_s);
            else if (kind == u"own link"_s)
                QVERIFY(write(other, userBytes));
            else if (kind == u"null link"_s)
                target = u"/dev/null"_s;
            else if (kind == u"loop"_s)
                QVERIFY(::symlink(nativeJournal.constData(), QFile::encodeName(other).constData())
                        == 0);
            QVERIFY(::symlink(QFile::encodeName(target).constData(), nativeJournal.constData())
                    == 0);
        }
        // The state to compare with afterwards. lstat() describes the link itself, where stat()
        // would follow it and fail for a link to nothing or in a circle.
        const QByteArray database = bytesOf(databasePath());
        struct stat before;
        QVERIFY(::lstat(nativeJournal.constData(), &before) == 0);

        // The start still succeeds: the run goes on in memory. The 0 rows counted next show that
        // the stored row was not read.
        QVERIFY(db->initializeDatabase());
        QCOMPARE(connection().databaseName(), u":memory:"_s);
        QCOMPARE(subscriptionCount(), 0);
        QVERIFY(db->executeSql(insertRow("c", "this run", "{}"), true));
        // Emptying the log must not reach the journal on disk either while the run is in memory.
        db->truncateLog();
        restart();

        // Nothing beside the database or where a link leads changed.
        struct stat after;
        QVERIFY(::lstat(nativeJournal.constData(), &after) == 0);
        // The same inode, mode, number of names and owner mean the entry was not replaced,
        // unlinked elsewhere or given new permissions.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_nlink, before.st_nlink);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(bytesOf(databasePath()), database);
        if (kind == u"snapshot"_s || kind == u"second name"_s || kind == u"own link"_s)
            QCOMPARE(bytesOf(other), userBytes);
        if (kind == u"another owner's"_s)
            QCOMPARE(bytesOf(journal), userBytes);
        if (kind == u"snapshot"_s)
            QCOMPARE(bytesOf(elsewhere.filePath(u"app.db"_s)), database);
        // Creating a file through the link would first have needed this folder.
        if (kind == u"dangling link"_s)
            QVERIFY(!QFileInfo::exists(elsewhere.filePath(u"not-mounted"_s)));
        QStringList beside
                = QDir(dataDir() + u"/db"_s)
                          .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        QCOMPARE(beside, QStringList({ u"app.db"_s, u"app.db"_s + suffix }));

        const QList<FileAccess::Problem> problems = db->problems();
        QCOMPARE(problems.size(), told == PlaceReason::None ? 0 : 1);
        if (told != PlaceReason::None) {
            // The path told is the one in the database folder, not the place a link leads to.
            QCOMPARE(problems.first().path, journal);
            // A link in a circle is told as one that cannot be used; its reason is the file
            // rules' to name.
            if (told == PlaceReason::NotAFile && (kind == u"folder"_s || kind == u"pipe"_s))
                QCOMPARE(problems.first().kind, FileAccess::Problem::CannotUse);
            if (kind != u"loop"_s)
                QCOMPARE(problems.first().reason, told);
            QCOMPARE(problems.first().stops, u"servers"_s);
        }
        // Checked both ways: the line has to be there when something is told, and has to be
        // missing when it is not.
        QVERIFY2(logText().contains(u"database journal "_s + journal)
                         == (told != PlaceReason::None),
                 qPrintable(logText()));
        // remove() takes a file, a pipe or a link without its target. It cannot take a folder,
        // which is left to the next call.
        QFile::remove(journal);
        QDir(journal).removeRecursively();
    }

    void versionOfClosedDatabaseIsZero()
    {
        DatabaseHandler *db = DatabaseHandler::getInstance();
        QVERIFY(db->initializeDatabase());
        restart();
        // Asking for the version must not open the file again, though a valid one is there.
        QCOMPARE(db->getDatabaseVersion(), 0.0f);
    }

    void singleStatement_data()
    {
        // The result is what executeSql() returns, and the count is the rows afterwards, starting
        // from the one row the test stores first.
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("inTransaction");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("count");

        const QString insert = insertRow("b", "m", "c");
        // Repeats the id of that first row under a new name, so the primary key refuses it and the
        // count stays 1.
        const QString failing = insertRow("a", "x", "c");
        QTest::addRow("own transaction") << insert << true << true << 2;
        QTest::addRow("no transaction") << insert << false << true << 2;
        QTest::addRow("failing, own transaction") << failing << true << false << 1;
        QTest::addRow("failing, no transaction") << failing << false << false << 1;
        QTest::addRow("unknown table") << u"DELETE FROM nowhere"_s << false << false << 1;
    }

    void singleStatement()
    {
        QFETCH(QString, statement);
        QFETCH(bool, inTransaction);
        QFETCH(bool, result);
        QFETCH(int, count);

        DatabaseHandler *db = DatabaseHandler::getInstance();
        QVERIFY(db->initializeDatabase());
        // The base row goes in without a transaction, so this path works for the setup in all five
        // cases.
        QVERIFY(db->executeSql(insertRow("a", "n", "c"), false));
        QCOMPARE(db->executeSql(statement, inTransaction), result);
        QCOMPARE(subscriptionCount(), count);
    }

    void selectRowsStayInTheSharedQuery()
    {
        DatabaseHandler *db = DatabaseHandler::getInstance();
        QVERIFY(db->initializeDatabase());
        QVERIFY(db->executeSql({ insertRow("a", "n", "c1"), insertRow("b", "m", "c2") }));
        const QString select = u"SELECT content FROM subscriptions ORDER BY id"_s;
        QVERIFY(db->executeSql(select, false));
        // The handler hands out the query it ran the statement with, so the rows have to be read
        // before another statement is run through it.
        QSqlQuery *query = db->getQuery();
        QStringList contents;
        while (query->next())
            contents.append(query->value(0).toString());
        QCOMPARE(contents, (QStringList{ u"c1"_s, u"c2"_s }));
    }

    void statementListIsAllOrNothing()
    {
        DatabaseHandler *db = DatabaseHandler::getInstance();
        QVERIFY(db->initializeDatabase());
        // The first insert is valid and the second names a missing table. A count of 0 shows that
        // the first was undone and that the third was not run after the failure.
        QVERIFY(!db->executeSql({ insertRow("a", "n", "c"), u"INSERT INTO nowhere VALUES (1)"_s,
                                  insertRow("b", "m", "c") }));
        QCOMPARE(subscriptionCount(), 0);
    }

#ifdef Q_OS_LINUX
    // A checkpoint runs in the global pool: the pool's next task (the TLS warm-up, the next
    // checkpoint) must not inherit a scheduling class that starves on a busy machine, where the
    // window and the application's end wait for it.
    void checkpointLeavesThePoolsSchedulingAlone()
    {
        QThreadPool *pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        // With one thread the task started below runs on the very thread the checkpoint used. The
        // guard restores the old number even when a check returns early.
        pool->setMaxThreadCount(1);
        const auto restoreThreads = qScopeGuard([&] { pool->setMaxThreadCount(threads); });
        DatabaseHandler *db = DatabaseHandler::getInstance();
        QVERIFY(db->initializeDatabase());
        QVERIFY(db->transaction());
        QVERIFY(db->executeSql(insertRow("a", "n", "c"), false));
        QVERIFY(db->commit());
        // Queued behind the checkpoint on the pool's one thread (waiting for the pool would
        // end its threads).
        std::atomic<int> policy = -1;
        pool->start([&policy] { policy = sched_getscheduler(0); });
        pool->waitForDone();
        // On Linux the call with 0 asks about the calling thread: here the test's own, in the task
        // above the pool's.
        QCOMPARE(policy.load(), sched_getscheduler(0));
    }
#endif

    void callerTransactions()
    {
        DatabaseHandler *db = DatabaseHandler::getInstance();
        QVERIFY(db->initializeDatabase());
        QVERIFY(db->transaction());
        // The caller holds the transaction, so the statement must not start one of its own.
        QVERIFY(db->executeSql(insertRow("a", "n", "c"), false));
        QVERIFY(db->rollback());
        QCOMPARE(subscriptionCount(), 0);

        QVERIFY(db->transaction());
        // The same id and name again: had the rollback left the row, this insert would be refused.
        QVERIFY(db->executeSql(insertRow("a", "n", "c"), false));
        QVERIFY(db->commit());
        // After a close and a new start the row can only come from the file, so the commit did
        // reach the disk.
        restart();
        QVERIFY(db->initializeDatabase());
        QCOMPARE(subscriptionCount(), 1);
    }
};

// Makes a core application without a window system, which is enough for the SQL driver and the
// tests.
QTEST_GUILESS_MAIN(TestDatabaseHandler)
#include "tst_databasehandler.moc"
