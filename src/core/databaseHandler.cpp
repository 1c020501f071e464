#include "databaseHandler.h"

#include "log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>

#include <optional>

using namespace Qt::StringLiterals;

namespace {
// The statements of every schema script in name order; nothing when a script cannot be read.
std::optional<QList<QString>> readScripts(const QString &folder)
{
    QList<QString> statements;
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    for (const QString &name : names) {
        QFile script(dir.absoluteFilePath(name));
        if (!script.open(QIODevice::ReadOnly | QIODevice::Text))
            return std::nullopt;
        const QString text = QString::fromUtf8(script.readAll());
        // A semicolon always ends a statement: the scripts hold no quoted semicolons or triggers.
        for (const QString &part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString statement = part.trimmed();
            if (!statement.isEmpty())
                statements.append(statement + QLatin1Char(';'));
        }
    }
    return statements;
}

// SQLite's result codes for a file that is no database or a damaged one (a truncated file is
// reported as damaged: its header counts more pages than it holds).
bool isDamage(const QSqlError &error)
{
    constexpr int Corrupt = 11;
    constexpr int NotADatabase = 26;
    const int code = error.nativeErrorCode().toInt() & 0xff;
    return code == Corrupt || code == NotADatabase;
}

// The journal files SQLite keeps beside a database; they belong to the file they sit beside.
constexpr const char *Companions[] = { "-journal", "-wal", "-shm" };

// A write-ahead log synced at checkpoints only: a store commits without waiting for the disk, and
// a killed process still loses nothing it committed (the log is in the system's cache). Set on a
// file known to be usable: it rewrites the file's header.
void useWriteAheadLog(QSqlQuery &query)
{
    query.exec(u"PRAGMA journal_mode = WAL"_s);
    query.exec(u"PRAGMA synchronous = NORMAL"_s);
    query.finish();
}
} // namespace

DatabaseHandler::DatabaseHandler()
    : m_database(QSqlDatabase::addDatabase(u"QSQLITE"_s)), m_query(m_database)
{ }

DatabaseHandler *DatabaseHandler::getInstance()
{
    static DatabaseHandler instance;
    return &instance;
}

bool DatabaseHandler::initializeDatabase()
{
    QString path;
    try {
        path = ensureAppDataDir() + u"/db/"_s + m_databaseFileName;
    } catch (const std::exception &) {
        return false;
    }

    if (!open(path))
        return false;
    if (const FileState state = inspect(); state != FileState::Usable) {
        if (!moveAside(path, state) || !open(path))
            return false;
    }
    useWriteAheadLog(m_query);

    if (getDatabaseVersion() >= m_schemaVersion)
        return true;

    const std::optional<QList<QString>> statements = readScripts(m_scriptFolder);
    if (!statements)
        return false;
    if (executeSql(*statements))
        return true;
    // Damage that only the migration's writes ran into.
    if (!isDamage(m_query.lastError()) || !moveAside(path, FileState::Damaged) || !open(path))
        return false;
    useWriteAheadLog(m_query);
    return executeSql(*statements);
}

bool DatabaseHandler::open(const QString &path)
{
    const QFileInfo file(path);
    if (QDir().mkpath(file.absolutePath()) && !file.exists()) {
        QFile create(path);
        if (create.open(QIODevice::WriteOnly))
            create.close();
    }
    if (QFile::exists(path))
        restrictToOwner(path);

    m_database.setDatabaseName(path);
    if (!m_database.open())
        return false;
    m_query = QSqlQuery(m_database);
    // A new file gets 64 KiB pages (an existing one keeps its own; the format is the same): a
    // stored configuration of several megabytes is then read, journaled and written with a few
    // hundred calls instead of thousands.
    m_query.exec(u"PRAGMA page_size = 65536"_s);
    return true;
}

DatabaseHandler::FileState DatabaseHandler::inspect()
{
    // The first read of the file: SQLite checks its header and page count here.
    if (!m_query.exec(u"SELECT version FROM db_version LIMIT 1"_s))
        return isDamage(m_query.lastError()) ? FileState::Damaged : FileState::Usable;
    const bool newer = m_query.next() && m_query.value(0).toFloat() > m_schemaVersion;
    m_query.finish();
    return newer ? FileState::Newer : FileState::Usable;
}

bool DatabaseHandler::moveAside(const QString &path, FileState state)
{
    m_query.finish();
    m_database.close();
    const QString reason = state == FileState::Newer ? u"newer"_s : u"damaged"_s;
    const QString stamp = QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
    QString aside = u"%1.%2-%3"_s.arg(path, reason, stamp);
    for (int n = 2; QFile::exists(aside); ++n)
        aside = u"%1.%2-%3-%4"_s.arg(path, reason, stamp).arg(n);
    if (!QFile::rename(path, aside)) {
        Logger() << "database " << path.toStdString() << " cannot be used (" << reason.toStdString()
                 << ") and cannot be moved aside";
        return false;
    }
    for (const char *suffix : Companions) {
        const QString companion = path + QLatin1StringView(suffix);
        if (QFile::exists(companion))
            QFile::rename(companion, aside + QLatin1StringView(suffix));
    }
    Logger() << "database " << path.toStdString()
             << (state == FileState::Newer ? " has a newer schema" : " cannot be read")
             << "; moved to " << aside.toStdString() << ", a new " << path.toStdString()
             << " is made and the subscriptions are fetched again";
    return true;
}

bool DatabaseHandler::transaction()
{
    return m_database.transaction();
}

bool DatabaseHandler::commit()
{
    return m_database.commit();
}

bool DatabaseHandler::rollback()
{
    return m_database.rollback();
}

bool DatabaseHandler::executeSql(const QString &statement, bool inTransaction)
{
    if (inTransaction)
        transaction();
    if (!m_query.exec(statement)) {
        rollback();
        return false;
    }
    if (inTransaction)
        commit();
    return true;
}

bool DatabaseHandler::executeSql(const QList<QString> &statements)
{
    if (!transaction())
        return false;
    for (const QString &statement : statements) {
        if (!m_query.exec(statement)) {
            rollback();
            return false;
        }
    }
    return commit();
}

float DatabaseHandler::getDatabaseVersion()
{
    if (!m_database.isOpen() || !m_query.exec(u"SELECT version FROM db_version LIMIT 1"_s)
        || !m_query.next())
        return 0;
    return m_query.value(0).toFloat();
}
