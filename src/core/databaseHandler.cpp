#include "databaseHandler.h"

#include "log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    // A new file gets 64 KiB pages (an existing one keeps its own; the format is the same): a
    // stored configuration of several megabytes is then read, journaled and written with a few
    // hundred calls instead of thousands.
    m_query.exec(u"PRAGMA page_size = 65536"_s);

    if (getDatabaseVersion() >= m_schemaVersion)
        return true;

    const std::optional<QList<QString>> statements = readScripts(m_scriptFolder);
    if (!statements)
        return false;
    return executeSql(*statements);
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
