#include "databaseHandler.h"

#include "core/programObjects.h"
#include "fileAccess.h"
#include "log.h"
#include "ownFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QThread>
#include <QThreadPool>

#include <atomic>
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
        // own-files: a schema script built into the program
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

// A statement the file's own content refused (a table of another shape, a constraint), as
// opposed to a passing failure of the disk or a lock: no later start could migrate the file.
bool isSchemaFault(const QSqlError &error)
{
    constexpr int Error = 1;
    constexpr int Constraint = 19;
    constexpr int Mismatch = 20;
    const int code = error.nativeErrorCode().toInt() & 0xff;
    return code == Error || code == Constraint || code == Mismatch;
}

// The journal files SQLite keeps beside a database; they belong to the file they sit beside.
constexpr const char *Companions[] = { "-journal", "-wal", "-shm" };

// A write-ahead log synced at checkpoints only: a store commits without waiting for the disk, and
// a killed process still loses nothing it committed (the log is in the system's cache). Set on a
// file known to be usable: it rewrites the file's header. The connection never checkpoints on
// commit (a large row would make that commit copy and sync it again); checkpointSoon does.
void useWriteAheadLog(QSqlQuery &query)
{
    query.exec(u"PRAGMA journal_mode = WAL"_s);
    query.exec(u"PRAGMA synchronous = NORMAL"_s);
    query.exec(u"PRAGMA wal_autocheckpoint = 0"_s);
    query.finish();
}

// The worker's state: one checkpoint at a time; a request while it runs makes it run again. Once
// the application goes, none starts (a database connection needs the application object).
std::atomic<bool> checkpointRunning = false;
std::atomic<bool> checkpointWanted = false;
std::atomic<bool> checkpointsEnded = false;

// Waits until no checkpoint runs: a file about to be reopened, moved or replaced is held by no
// other connection (which would also keep its log and shared-memory files beside it).
void waitForCheckpoint()
{
    while (checkpointRunning)
        QThread::msleep(1);
}

// Run as the application object goes, while it still exists.
void endCheckpoints()
{
    checkpointsEnded = true;
    waitForCheckpoint();
}

void checkpoint(const QString &path)
{
    const QString name = u"appclient-checkpoint"_s;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        // A file removed meanwhile is not made again.
        if (openDatabase(database, path, DatabaseOpen::Existing)) {
            QSqlQuery query(database);
            if (!query.exec(u"PRAGMA wal_checkpoint(PASSIVE)"_s))
                qWarning().noquote() << "Database checkpoint failed:" << query.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(name);
}

// A file of the client's own under path holding the bytes of the file with another name that was
// there, renamed over the client's name: the other name keeps its file, and SQLite's writes never
// reach it.
bool copyUnderOwnName(const QString &path, QString *reason)
{
    QFile source;
    if (!openToRead(source, path)) {
        *reason = source.errorString();
        return false;
    }
    return saveFile(
            path,
            [&source](QIODevice &copy) {
                constexpr qint64 ChunkSize = 1024 * 1024;
                while (!source.atEnd()) {
                    const QByteArray chunk = source.read(ChunkSize);
                    if (chunk.isEmpty() || copy.write(chunk) != chunk.size())
                        return false;
                }
                return true;
            },
            reason);
}

// Whether the file at path plainly is no database: it holds bytes, but not SQLite's header. Told
// without SQLite opening it, which would first replay or drop a journal left beside it.
bool lacksDatabaseHeader(const QString &path)
{
    QFile file;
    if (!openToRead(file, path))
        return false;
    const QByteArray start = file.read(16);
    return !start.isEmpty() && start != QByteArrayView("SQLite format 3\0", 16);
}

// The names a moved-aside database takes beside the one in use.
const QStringList AsidePatterns = { u"*.damaged-*"_s, u"*.newer-*"_s, u"*.unusable-*"_s };
} // namespace

DatabaseHandler::DatabaseHandler()
    : m_database(QSqlDatabase::addDatabase(u"QSQLITE"_s)), m_query(m_database)
{ }

DatabaseHandler::~DatabaseHandler()
{
    close();
    const QString name = m_database.connectionName();
    m_query = QSqlQuery();
    m_database = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

DatabaseHandler *DatabaseHandler::getInstance()
{
    return ProgramObjects::one<DatabaseHandler>([] { return new DatabaseHandler; });
}

bool DatabaseHandler::initializeDatabase()
{
    QString path;
    try {
        path = ensureAppDataDir() + u"/db/"_s + m_databaseFileName;
    } catch (const std::exception &) {
        return false;
    }

    m_problems.clear();
    m_companionsFound.clear();
    const FilePlace place = examinePlace(path);
    // A journal goes only with its database, once SQLite has read it. One SQLite would reach
    // through a link (which it never opens), or write in place where another name shares it (a
    // hard link), or that is no file, waits with its database, unread and left as it is: this
    // run keeps the servers in memory. The start's check tells a link at a journal and another
    // owner's file; the rest is told here.
    bool companionsWait = false;
    for (const char *suffix : Companions) {
        const QString companion = path + QLatin1StringView(suffix);
        const FilePlace found = examinePlace(companion);
        if (found.kind == FilePlace::Missing)
            continue;
        if (found.kind == FilePlace::Own) {
            m_companionsFound.append(QLatin1StringView(suffix));
            continue;
        }
        companionsWait = true;
        const bool linkedJournal
                = (found.kind == FilePlace::Linked || found.kind == FilePlace::Unusable)
                && QLatin1StringView(suffix) != "-shm"_L1;
        if (!linkedJournal && found.kind != FilePlace::Foreign)
            tellWaitingCompanion(companion, found);
    }
    // Another owner's database (told at start) is never opened: SQLite would write in place.
    if (place.kind == FilePlace::Foreign)
        Logger() << "database " << path.toStdString()
                 << " is another owner's file: it is left as it is, and this run keeps the servers"
                    " in memory";
    if (place.kind == FilePlace::Unusable || place.kind == FilePlace::Foreign || companionsWait)
        return openInMemory();
    QString copyFailure;
    if (place.kind == FilePlace::SecondName && !copyUnderOwnName(path, &copyFailure)) {
        Logger() << "database " << path.toStdString()
                 << " has another name and cannot be given one of its own ("
                 << copyFailure.toStdString() << "): not opened";
        return false;
    }
    const bool linked = place.kind == FilePlace::Linked;
    // What would go aside behind a link is the user's file: it stays as it is.
    const auto leaveLinked = [&](const QString &what) {
        Logger() << "database " << path.toStdString() << " (a link to "
                 << place.target.toStdString() << ") " << what.toStdString()
                 << "; it is left as it is and this run keeps the servers in memory";
        FileAccess::Problem problem = FileAccess::placeProblem(path, PlaceReason::Damaged);
        problem.stops = u"servers"_s;
        m_problems.append(problem);
        closeLeavingFile();
        return openInMemory();
    };

    FileState state = lacksDatabaseHeader(path) ? FileState::Damaged : FileState::Usable;
    if (state == FileState::Usable) {
        if (!open(path))
            return false;
        state = inspect();
    }
    if (state != FileState::Usable) {
        if (linked)
            return leaveLinked(u"cannot be read as written"_s);
        if (!moveAside(path, state) || !open(path))
            return false;
    }

    const std::optional<QList<QString>> statements = readScripts(m_scriptFolder);
    if (!statements)
        return false;
    // The log is switched on only once the file is known to be usable: the switch rewrites the
    // header, and a file moved aside keeps its bytes.
    if (migrate(*statements)) {
        useWriteAheadLog(m_query);
        m_writeAheadLog = true;
        return true;
    }
    const QSqlError error
            = m_query.lastError().isValid() ? m_query.lastError() : m_database.lastError();
    // Damage that only the migration's writes ran into, or content no migration can bring up
    // to date (a table of another shape): the file goes aside and a new one is made.
    state = FileState::Usable;
    if (isDamage(error))
        state = FileState::Damaged;
    else if (isSchemaFault(error))
        state = FileState::Unusable;
    if (state == FileState::Usable) {
        Logger() << "database " << path.toStdString()
                 << " cannot be brought up to date: " << error.text().toStdString();
        return false;
    }
    if (linked)
        return leaveLinked(u"cannot be brought up to date"_s);
    if (!moveAside(path, state, error.text()) || !open(path) || !migrate(*statements))
        return false;
    useWriteAheadLog(m_query);
    m_writeAheadLog = true;
    return true;
}

bool DatabaseHandler::migrate(const QList<QString> &statements)
{
    if (getDatabaseVersion() < m_schemaVersion && !executeSql(statements))
        return false;
    // The tables the stored subscriptions need, in the shape they are read and written in.
    if (!m_query.exec(u"SELECT id, name, content FROM subscriptions LIMIT 0"_s))
        return false;
    m_query.finish();
    return true;
}

QStringList DatabaseHandler::movedAsideCopies()
{
    QString folder;
    try {
        folder = ensureAppDataDir() + u"/db"_s;
    } catch (const std::exception &) {
        return {};
    }
    const QDir dir(folder);
    QStringList patterns;
    for (const QString &pattern : AsidePatterns)
        patterns.append(m_databaseFileName + pattern.mid(1));
    QStringList copies;
    // Only what the client can have made: a link named like a copy, or another owner's file, is
    // the user's.
    for (const QString &name :
         dir.entryList(patterns, QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        if (examinePlace(dir.filePath(name)).kind != FilePlace::Foreign)
            copies.append(dir.filePath(name));
    }
    return copies;
}

void DatabaseHandler::removeMovedAside()
{
    for (const QString &file : movedAsideCopies()) {
        // What the account stored is overwritten before the name goes; a link named like a copy
        // is removed without touching what it names.
        if (eraseOwnFile(file))
            Logger() << "database copy " << file.toStdString() << " removed with the account";
        else
            Logger() << "database copy " << file.toStdString() << " cannot be removed";
    }
}

bool DatabaseHandler::openInMemory()
{
    waitForCheckpoint();
    m_writeAheadLog = false;
    if (!openDatabase(m_database, u":memory:"_s))
        return false;
    m_query = QSqlQuery(m_database);
    const std::optional<QList<QString>> statements = readScripts(m_scriptFolder);
    return statements && migrate(*statements);
}

bool DatabaseHandler::open(const QString &path)
{
    waitForCheckpoint();
    m_writeAheadLog = false;
    // A new database is a file of the client's own; SQLite works where a link leads, and reads
    // the journals beside the file as they are (they go only with their database).
    if (makeFolder(QFileInfo(path).absolutePath()))
        ensureOwnFile(path);

    if (!openDatabase(m_database, path))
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

void DatabaseHandler::tellWaitingCompanion(const QString &companion, const FilePlace &found)
{
    FileAccess::Problem problem;
    QString why;
    if (found.kind == FilePlace::SecondName) {
        problem = FileAccess::placeProblem(companion, PlaceReason::SecondName);
        why = u"has another name elsewhere (a hard link), so SQLite would change it in place"_s;
    } else if (found.kind == FilePlace::NotAFile) {
        problem = FileAccess::unusable(companion, PlaceReason::NotAFile,
                                       FileAccess::ownerOf(companion));
        why = u"is no file"_s;
    } else {
        // A link at the log's shared-memory index, which SQLite never opens through a link.
        problem = FileAccess::placeProblem(
                companion, found.kind == FilePlace::Linked ? PlaceReason::Journal : found.why);
        why = u"is a link to "_s + found.target + u", which SQLite never opens"_s;
    }
    problem.stops = u"servers"_s;
    m_problems.append(problem);
    Logger() << "database journal " << companion.toStdString() << ' ' << why.toStdString()
             << ": it is left as it is with its database, and this run keeps the servers in "
                "memory";
}

void DatabaseHandler::close()
{
    if (!m_writeAheadLog) {
        closeLeavingFile();
        return;
    }
    // No checkpoint's connection stays: the last to close copies the log into the file and
    // removes it and its shared-memory file.
    waitForCheckpoint();
    m_query.finish();
    m_database.close();
    m_writeAheadLog = false;
}

void DatabaseHandler::closeLeavingFile()
{
    waitForCheckpoint();
    m_query.finish();
    const QString path = m_database.databaseName();
    if (!m_database.isOpen() || path.isEmpty() || path == u":memory:"_s) {
        m_database.close();
        return;
    }
    // The last connection to close a file in write-ahead mode copies the log into it and removes
    // the log. A read-only connection that has read the file keeps this one from being the last,
    // and closes last without writing: the file and its log stay as they were found.
    const QString name = u"appclient-holder"_s;
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        if (openDatabase(holder, path, DatabaseOpen::ReadOnly))
            QSqlQuery(u"SELECT count(*) FROM sqlite_master"_s, holder).finish();
        m_database.close();
        holder.close();
    }
    QSqlDatabase::removeDatabase(name);
}

bool DatabaseHandler::moveAside(const QString &path, FileState state, const QString &cause)
{
    closeLeavingFile();
    QString reason = u"damaged"_s;
    QString what = u" cannot be read"_s;
    if (state == FileState::Newer) {
        reason = u"newer"_s;
        what = u" has a newer schema"_s;
    } else if (state == FileState::Unusable) {
        reason = u"unusable"_s;
        what = u" cannot be brought up to date"_s;
    }
    if (!cause.isEmpty())
        what += u" ("_s + cause + u')';
    const QString stamp = QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
    QString aside = u"%1.%2-%3"_s.arg(path, reason, stamp);
    for (int n = 2; QFile::exists(aside); ++n)
        aside = u"%1.%2-%3-%4"_s.arg(path, reason, stamp).arg(n);
    if (!::moveAside(path, aside)) {
        Logger() << "database " << path.toStdString() << what.toStdString()
                 << " and cannot be moved aside";
        return false;
    }
    // What was beside the file goes with it; what SQLite made beside it while reading it this
    // run (an empty log, its shared-memory index) is the client's own and goes.
    for (const char *suffix : Companions) {
        const QString companion = path + QLatin1StringView(suffix);
        if (!QFile::exists(companion))
            continue;
        if (m_companionsFound.contains(QLatin1StringView(suffix)))
            ::moveAside(companion, aside + QLatin1StringView(suffix));
        else
            eraseOwnFile(companion);
    }
    m_companionsFound.clear();
    Logger() << "database " << path.toStdString() << what.toStdString() << "; moved to "
             << aside.toStdString() << ", a new " << path.toStdString()
             << " is made and the subscriptions are fetched again";
    return true;
}

bool DatabaseHandler::transaction()
{
    return m_database.transaction();
}

bool DatabaseHandler::commit()
{
    if (!m_database.commit())
        return false;
    // Only a file in write-ahead mode: a checkpoint's connection would hold up the switch to it.
    if (m_writeAheadLog)
        checkpointSoon();
    return true;
}

bool DatabaseHandler::truncateLog()
{
    waitForCheckpoint();
    return executeSql(u"PRAGMA wal_checkpoint(TRUNCATE)"_s, false);
}

void DatabaseHandler::checkpointSoon()
{
    const QString path = m_database.databaseName();
    if (path.isEmpty() || checkpointsEnded || !QCoreApplication::instance())
        return;
    static const bool ending = [] {
        qAddPostRoutine(endCheckpoints);
        return true;
    }();
    Q_UNUSED(ending);
    checkpointWanted = true;
    if (checkpointRunning.exchange(true))
        return;
    // The application waits for the global pool when it goes, so no checkpoint outlives it.
    // At the pool's own priority: an idle-class thread starves on a busy machine while callers
    // wait for it (waitForCheckpoint, the application's end), and on Linux it would keep that
    // class for the pool's next tasks.
    QThreadPool::globalInstance()->start([path] {
        for (;;) {
            checkpointWanted = false;
            if (!checkpointsEnded)
                checkpoint(path);
            checkpointRunning = false;
            // Asked again meanwhile, and no other run took it up.
            if (!checkpointWanted || checkpointRunning.exchange(true))
                return;
        }
    });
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
    if (inTransaction && !commit()) {
        rollback();
        return false;
    }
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

DatabaseHandler::Fault DatabaseHandler::describe(const QSqlError &error) const
{
    constexpr int Busy = 5;
    constexpr int Locked = 6;
    constexpr int ReadOnly = 8;
    constexpr int Full = 13;
    const QString path = filePath();
    const QString reason = error.text().isEmpty() ? u"unknown error"_s : error.text();
    Fault fault;
    switch (error.nativeErrorCode().toInt() & 0xff) {
    case Busy:
    case Locked:
        fault.cause = Fault::Locked;
        fault.holder = FileAccess::lockHolder({ path, path + QLatin1StringView(Companions[1]),
                                                path + QLatin1StringView(Companions[2]) });
        fault.text = u"another program "_s
                + (fault.holder.isEmpty() ? QString() : u'(' + fault.holder + u") "_s)
                + u"is using "_s + path + u" ("_s + reason + u')';
        return fault;
    case ReadOnly:
        fault.cause = Fault::ReadOnly;
        fault.text = path + u" is read-only ("_s + reason + u')';
        return fault;
    case Full:
        fault.cause = Fault::Full;
        fault.text = u"the disk of "_s + path + u" is full ("_s + reason + u')';
        return fault;
    default:
        // A write refused by the disk itself (a read-only mount) comes back as an I/O error.
        if (!path.isEmpty() && folderRefusal(QFileInfo(path).absolutePath()) != PlaceReason::None) {
            fault.cause = Fault::ReadOnly;
            fault.text = path + u" is read-only ("_s + reason + u')';
            return fault;
        }
        fault.text = reason;
        return fault;
    }
}

int DatabaseHandler::storedRowCount()
{
    if (!m_database.isOpen() || !m_query.exec(u"SELECT COUNT(*) FROM subscriptions"_s)
        || !m_query.next())
        return -1;
    const int rows = m_query.value(0).toInt();
    m_query.finish();
    return rows;
}

float DatabaseHandler::getDatabaseVersion()
{
    if (!m_database.isOpen() || !m_query.exec(u"SELECT version FROM db_version LIMIT 1"_s)
        || !m_query.next())
        return 0;
    return m_query.value(0).toFloat();
}
