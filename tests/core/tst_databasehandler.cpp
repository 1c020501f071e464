#include "core/databaseHandler.h"
#include "log.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {
constexpr float CurrentVersion = 1.1f;

QString dataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString databasePath()
{
    return dataDir() + u"/db/app.db"_s;
}

QSqlDatabase connection()
{
    return QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
}

// Runs statements on the database file through a connection of its own.
void prepareFile(const QStringList &statements)
{
    QDir().mkpath(dataDir() + u"/db"_s);
    {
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
    return u"INSERT INTO subscriptions VALUES ('%1', '%2', '%3')"_s.arg(
            QLatin1StringView(id), QLatin1StringView(name), QLatin1StringView(content));
}

int subscriptionCount()
{
    return scalar(u"SELECT count(*) FROM subscriptions"_s).toInt();
}

// Closes the connection, as a new process would find it.
void restart()
{
    connection().close();
}
} // namespace

class TestDatabaseHandler : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        restart();
        QDir(dataDir()).removeRecursively();
    }

    void firstStartCreatesAndMigrates()
    {
        DatabaseHandler *db = DatabaseHandler::getInstance();
        QVERIFY(!QFile::exists(databasePath()));
        QVERIFY(db->initializeDatabase());

        QCOMPARE(connection().databaseName(), databasePath());
        QVERIFY(QFile::exists(databasePath()));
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
        QCOMPARE(subscriptionCount(), 1);
    }

    void secondStartLeavesTheDatabaseAlone()
    {
        DatabaseHandler *db = DatabaseHandler::getInstance();
        QVERIFY(db->initializeDatabase());
        QVERIFY(db->executeSql(insertRow("a", "n", "c"), true));
        restart();

        QVERIFY(db->initializeDatabase());
        QCOMPARE(scalar(u"SELECT count(*) FROM db_version"_s).toInt(), 1);
        QCOMPARE(subscriptionCount(), 1);
    }

    void currentVersionIsNotRepaired()
    {
        DatabaseHandler *db = DatabaseHandler::getInstance();
        QVERIFY(db->initializeDatabase());
        QVERIFY(db->executeSql(u"DROP TABLE subscriptions"_s, true));
        restart();

        QVERIFY(db->initializeDatabase());
        QVERIFY(!tableExists(u"subscriptions"_s));
    }

    void failedMigrationKeepsTheOldStateAndReportsIt()
    {
        // An older file whose version table refuses the version row.
        prepareFile({ u"CREATE TABLE keep (x TEXT)"_s, u"INSERT INTO keep VALUES ('old')"_s,
                      u"CREATE TABLE db_version (version REAL, note TEXT NOT NULL)"_s });
        DatabaseHandler *db = DatabaseHandler::getInstance();
        QVERIFY(!db->initializeDatabase());
        QVERIFY(!tableExists(u"subscriptions"_s));
        QCOMPARE(scalar(u"SELECT x FROM keep"_s).toString(), u"old"_s);
        QCOMPARE(db->getDatabaseVersion(), 0.0f);

        // Once the cause is gone, the next start runs the whole script.
        restart();
        prepareFile({ u"DROP TABLE db_version"_s });
        QVERIFY(db->initializeDatabase());
        QVERIFY(tableExists(u"subscriptions"_s));
        QCOMPARE(db->getDatabaseVersion(), CurrentVersion);
        QCOMPARE(scalar(u"SELECT x FROM keep"_s).toString(), u"old"_s);
    }

    // A version-1.0 file kept the control API's secret in its stored configurations.
    void olderDatabaseLosesStoredSecrets()
    {
        const char *withSecret
                = R"({"outbounds":[{"type":"vless","tag":"a"}],"experimental":{"clash_api":{"external_controller":"127.0.0.1:9090","secret":"abc123"}}})";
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
        QCOMPARE(subscriptionCount(), 3);
        QCOMPARE(scalar(u"PRAGMA page_size"_s).toInt(), 4096); // the file keeps its pages

        const QString kept
                = scalar(u"SELECT content FROM subscriptions WHERE id = '1'"_s).toString();
        QVERIFY2(!kept.contains(u"abc123"_s), qPrintable(kept));
        QVERIFY(kept.contains(u"\"external_controller\":\"127.0.0.1:9090\""_s));
        QVERIFY(kept.contains(u"\"tag\":\"a\""_s));
        QCOMPARE(scalar(u"SELECT content FROM subscriptions WHERE id = '3'"_s).toString(),
                 u"not json"_s);

        restart();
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
        QCOMPARE(db->getDatabaseVersion(), 0.0f);
    }

    void versionOfClosedDatabaseIsZero()
    {
        DatabaseHandler *db = DatabaseHandler::getInstance();
        QVERIFY(db->initializeDatabase());
        restart();
        QCOMPARE(db->getDatabaseVersion(), 0.0f);
    }

    void singleStatement_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("inTransaction");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("count");

        const QString insert = insertRow("b", "m", "c");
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
        QVERIFY(!db->executeSql({ insertRow("a", "n", "c"), u"INSERT INTO nowhere VALUES (1)"_s,
                                  insertRow("b", "m", "c") }));
        QCOMPARE(subscriptionCount(), 0);
    }

    void callerTransactions()
    {
        DatabaseHandler *db = DatabaseHandler::getInstance();
        QVERIFY(db->initializeDatabase());
        QVERIFY(db->transaction());
        QVERIFY(db->executeSql(insertRow("a", "n", "c"), false));
        QVERIFY(db->rollback());
        QCOMPARE(subscriptionCount(), 0);

        QVERIFY(db->transaction());
        QVERIFY(db->executeSql(insertRow("a", "n", "c"), false));
        QVERIFY(db->commit());
        restart();
        QVERIFY(db->initializeDatabase());
        QCOMPARE(subscriptionCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TestDatabaseHandler)
#include "tst_databasehandler.moc"
