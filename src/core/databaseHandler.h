#pragma once

#include "fileAccess.h"
#include "ownFiles.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

// The one SQLite connection (db/app.db in the application-data folder) and its shared query.
// SQL errors are never shown; every operation reports through its result.
class DatabaseHandler
{
public:
    static DatabaseHandler *getInstance();
    // Closes the connection: it ends with the handler, leaving the file as it is.
    ~DatabaseHandler();

    // Creates the file when missing, opens it and runs the schema scripts while the stored
    // version is below the current one. A file SQLite cannot read (not a database, damaged,
    // truncated), one of a newer schema, or one the scripts cannot bring to the current tables
    // (a table of another shape, a refused migration step) is moved aside under a dated name
    // beside it and a new one is made; the log names both. A link to the user's database is
    // worked on where it leads; one that cannot be used, or whose database would have to go
    // aside, is left as it is and this run works in memory, as when a journal beside it is a
    // link, has another name elsewhere or is no file (the journal waits, unread, with its
    // database). A file with another name elsewhere gets a copy under the client's name first, so
    // that no write reaches the other name. A file that goes aside is never written on the way,
    // and the journals found beside it go with it. False
    // when the database cannot be opened or migrated (a failed migration is rolled back
    // completely), which is logged.
    bool initializeDatabase();

    // Removes the copies moved aside beside the database (they hold an account's subscriptions),
    // overwriting them first.
    void removeMovedAside();
    // Those copies' paths.
    QStringList movedAsideCopies();

    // The shared query: whatever a caller reads from it must be read before the next statement.
    QSqlQuery *getQuery() { return &m_query; }

    // The connection's last error (a failed commit's, for one).
    QSqlError lastError() const { return m_database.lastError(); }

    // Why a statement failed, as the user and log.txt are told.
    struct Fault
    {
        enum Cause { Other, Locked, ReadOnly, Full };
        Cause cause = Other;
        QString holder; // the program holding a lock ("sqlite3, process 123"), where it is known
        QString text; // one line for log.txt: the cause, the file and SQLite's own words
    };
    Fault describe(const QSqlError &error) const;
    // The database file, empty before it was opened.
    QString filePath() const { return m_database.databaseName(); }
    // The stored subscriptions' count; -1 when the table cannot be read.
    int storedRowCount();

    bool transaction();
    // Commits; the pages it wrote to the write-ahead log are copied into the file on a worker
    // thread (see checkpointSoon).
    bool commit();
    bool rollback();

    // Copies the log's committed pages into the database file on a worker thread with a
    // connection of its own, so that no caller waits for that copy and its syncs. A request while
    // one runs makes it run once more.
    void checkpointSoon();
    // Copies the whole log into the file and empties it, once any checkpoint under way is over
    // (one still reading the log would keep it from being emptied).
    bool truncateLog();

    // One statement, optionally in a transaction of its own; its rows stay in the shared query.
    bool executeSql(const QString &statement, bool inTransaction);
    // All statements in one transaction; the first failure rolls everything back.
    bool executeSql(const QList<QString> &statements);

    // The stored schema version, 0 when there is none.
    float getDatabaseVersion();

    // Closes the database as the program's end does: a file of the client's own in write-ahead
    // mode takes its log in and keeps no companion file; any other is left as it was found.
    void close();

    // What initializeDatabase found that the window tells: a database behind a link that cannot
    // be read as written, or a journal that waits with it (left as they are; this run keeps the
    // servers in memory).
    QList<FileAccess::Problem> problems() const { return m_problems; }

private:
    enum class FileState { Usable, Damaged, Newer, Unusable };

    DatabaseHandler();
    bool open(const QString &path);
    bool openInMemory();
    FileState inspect();
    bool moveAside(const QString &path, FileState state, const QString &cause = {});
    // Tells a journal beside the database that waits with it, unread (see initializeDatabase).
    void tellWaitingCompanion(const QString &companion, const FilePlace &found);
    // Closes the connection without anything written to its file or its log on the way.
    void closeLeavingFile();
    bool migrate(const QList<QString> &statements);
    DatabaseHandler(const DatabaseHandler &) = delete;
    DatabaseHandler &operator=(const DatabaseHandler &) = delete;

    const QString m_databaseFileName = QStringLiteral("app.db");
    const float m_schemaVersion = 1.1f;
    const QString m_scriptFolder = QStringLiteral(":/sql/");
    QSqlDatabase m_database;
    QSqlQuery m_query;
    bool m_writeAheadLog = false;
    QList<FileAccess::Problem> m_problems;
    // The journals that were beside the database before it was opened: they go aside with it.
    QStringList m_companionsFound;
};
