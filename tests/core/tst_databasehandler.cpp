#include "core/databaseHandler.h"
#include "log.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>

#include <functional>

namespace {
constexpr float CurrentVersion = 1.1f;

QString dataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString databasePath()
{
    return dataDir() + QStringLiteral("/db/app.db");
}

QSqlDatabase connection()
{
    return QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
}

// Runs statements on the database file through a connection of its own.
void prepareFile(const QStringList &statements)
{
    QDir().mkpath(dataDir() + QStringLiteral("/db"));
    {
        QSqlDatabase setup
                = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
        setup.setDatabaseName(databasePath());
        QVERIFY(setup.open());
        QSqlQuery query(setup);
        for (const QString &statement : statements)
            QVERIFY2(query.exec(statement), qPrintable(statement));
        setup.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("setup"));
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
    return QStringLiteral("INSERT INTO subscriptions VALUES ('%1', '%2', '%3')")
            .arg(QLatin1StringView(id), QLatin1StringView(name), QLatin1StringView(content));
}

int subscriptionCount()
{
    return scalar(QStringLiteral("SELECT count(*) FROM subscriptions")).toInt();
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
        QVERIFY(tableExists(QStringLiteral("subscriptions")));
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM db_version")).toInt(), 1);
        QCOMPARE(db->getDatabaseVersion(), CurrentVersion);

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
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM db_version")).toInt(), 1);
        QCOMPARE(subscriptionCount(), 1);
    }

    void currentVersionIsNotRepaired()
    {
        DatabaseHandler *db = DatabaseHandler::getInstance();
        QVERIFY(db->initializeDatabase());
        QVERIFY(db->executeSql(QStringLiteral("DROP TABLE subscriptions"), true));
        restart();

        QVERIFY(db->initializeDatabase());
        QVERIFY(!tableExists(QStringLiteral("subscriptions")));
    }

    void failedMigrationKeepsTheOldStateAndReportsIt()
    {
        // An older file whose version table refuses the version row.
        prepareFile(
                { QStringLiteral("CREATE TABLE keep (x TEXT)"),
                  QStringLiteral("INSERT INTO keep VALUES ('old')"),
                  QStringLiteral("CREATE TABLE db_version (version REAL, note TEXT NOT NULL)") });
        DatabaseHandler *db = DatabaseHandler::getInstance();
        QVERIFY(!db->initializeDatabase());
        QVERIFY(!tableExists(QStringLiteral("subscriptions")));
        QCOMPARE(scalar(QStringLiteral("SELECT x FROM keep")).toString(), QStringLiteral("old"));
        QCOMPARE(db->getDatabaseVersion(), 0.0f);

        // Once the cause is gone, the next start runs the whole script.
        restart();
        prepareFile({ QStringLiteral("DROP TABLE db_version") });
        QVERIFY(db->initializeDatabase());
        QVERIFY(tableExists(QStringLiteral("subscriptions")));
        QCOMPARE(db->getDatabaseVersion(), CurrentVersion);
        QCOMPARE(scalar(QStringLiteral("SELECT x FROM keep")).toString(), QStringLiteral("old"));
    }

    // A version-1.0 file kept the control API's secret in its stored configurations.
    void olderDatabaseLosesStoredSecrets()
    {
        const char *withSecret
                = R"({"outbounds":[{"type":"vless","tag":"a"}],"experimental":{"clash_api":{"external_controller":"127.0.0.1:9090","secret":"abc123"}}})";
        prepareFile({ QStringLiteral("CREATE TABLE subscriptions (id TEXT PRIMARY KEY, name TEXT "
                                     "UNIQUE, content TEXT)"),
                      QStringLiteral("CREATE TABLE db_version (version REAL)"),
                      QStringLiteral("INSERT INTO db_version (version) VALUES (1.0)"),
                      insertRow("1", "with", withSecret),
                      insertRow("2", "plain", R"({"outbounds":[]})"),
                      insertRow("3", "broken", "not json") });
        DatabaseHandler *db = DatabaseHandler::getInstance();
        QVERIFY(db->initializeDatabase());
        QCOMPARE(db->getDatabaseVersion(), CurrentVersion);
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM db_version")).toInt(), 1);
        QCOMPARE(subscriptionCount(), 3);

        const QString kept
                = scalar(QStringLiteral("SELECT content FROM subscriptions WHERE id = '1'"))
                          .toString();
        QVERIFY2(!kept.contains(QStringLiteral("abc123")), qPrintable(kept));
        QVERIFY(kept.contains(QStringLiteral("\"external_controller\":\"127.0.0.1:9090\"")));
        QVERIFY(kept.contains(QStringLiteral("\"tag\":\"a\"")));
        QCOMPARE(scalar(QStringLiteral("SELECT content FROM subscriptions WHERE id = '3'"))
                         .toString(),
                 QStringLiteral("not json"));

        restart();
        QVERIFY(db->initializeDatabase());
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM db_version")).toInt(), 1);
    }

    void unopenableDatabaseReportsFalse()
    {
        QDir().mkpath(dataDir());
        QFile blocker(dataDir() + QStringLiteral("/db")); // a file where the folder belongs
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
        QTest::addRow("unknown table")
                << QStringLiteral("DELETE FROM nowhere") << false << false << 1;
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
        const QString select = QStringLiteral("SELECT content FROM subscriptions ORDER BY id");
        QVERIFY(db->executeSql(select, false));
        QSqlQuery *query = db->getQuery();
        QStringList contents;
        while (query->next())
            contents.append(query->value(0).toString());
        QCOMPARE(contents, (QStringList{ QStringLiteral("c1"), QStringLiteral("c2") }));
    }

    void statementListIsAllOrNothing()
    {
        DatabaseHandler *db = DatabaseHandler::getInstance();
        QVERIFY(db->initializeDatabase());
        QVERIFY(!db->executeSql({ insertRow("a", "n", "c"),
                                  QStringLiteral("INSERT INTO nowhere VALUES (1)"),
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
