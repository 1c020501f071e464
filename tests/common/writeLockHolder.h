#pragma once

// A second SQLite connection that holds a write transaction on a database, as another program
// (an sqlite3 shell inside a transaction) holds it, until the object goes.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

class WriteLockHolder
{
public:
    explicit WriteLockHolder(const QString &path,
                             const QString &connection = QStringLiteral("write-lock-holder"))
        : m_connection(connection)
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        database.setDatabaseName(path);
        m_held = database.open() && QSqlQuery(database).exec(QStringLiteral("BEGIN IMMEDIATE"));
    }

    ~WriteLockHolder()
    {
        {
            QSqlDatabase database = QSqlDatabase::database(m_connection, false);
            if (database.isOpen()) {
                QSqlQuery(database).exec(QStringLiteral("ROLLBACK"));
                database.close();
            }
        }
        QSqlDatabase::removeDatabase(m_connection);
    }

    WriteLockHolder(const WriteLockHolder &) = delete;
    WriteLockHolder &operator=(const WriteLockHolder &) = delete;

    bool isHeld() const { return m_held; }

private:
    QString m_connection;
    bool m_held = false;
};
