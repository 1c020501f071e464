#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

// The one SQLite connection (db/app.db in the application-data folder) and its shared query.
// SQL errors are never shown; every operation reports through its result.
class DatabaseHandler
{
public:
    static DatabaseHandler *getInstance();

    // Creates the file when missing, opens it and runs the schema scripts while the stored
    // version is below the current one. False when the database cannot be opened or a
    // migration fails (a failed migration is rolled back completely).
    bool initializeDatabase();

    // The shared query: whatever a caller reads from it must be read before the next statement.
    QSqlQuery *getQuery() { return &m_query; }

    bool transaction();
    bool commit();
    bool rollback();

    // One statement, optionally in a transaction of its own; its rows stay in the shared query.
    bool executeSql(const QString &statement, bool inTransaction);
    // All statements in one transaction; the first failure rolls everything back.
    bool executeSql(const QList<QString> &statements);

    // The stored schema version, 0 when there is none.
    float getDatabaseVersion();

private:
    DatabaseHandler();
    ~DatabaseHandler() = default;
    DatabaseHandler(const DatabaseHandler &) = delete;
    DatabaseHandler &operator=(const DatabaseHandler &) = delete;

    const QString m_databaseFileName = QStringLiteral("app.db");
    const float m_schemaVersion = 1.1f;
    const QString m_scriptFolder = QStringLiteral(":/sql/");
    QSqlDatabase m_database;
    QSqlQuery m_query;
};
