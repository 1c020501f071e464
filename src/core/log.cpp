#include "log.h"

#include "ownFiles.h"

#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {
// Lines are written and the file rotated by one thread at a time.
Q_CONSTINIT QMutex logMutex;

// A source file's name without the folders of the machine that built it.
QString fileName(const char *path)
{
    const QString file = QString::fromUtf8(path);
    return file.mid(qMax(file.lastIndexOf(u'/'), file.lastIndexOf(u'\\')) + 1);
}

#ifndef Q_OS_WIN
// What a file holds, read only once its place showed a regular file there.
QByteArray readPlace(const QString &path)
{
    QFile file;
    return openToRead(file, path) ? file.readAll() : QByteArray();
}

// Paths whose save failed in this run: not tried again for each line, which would read the
// whole log every time.
QStringList &refusedSaves()
{
    static QStringList refused;
    return refused;
}

bool saveOnce(const QString &path, QByteArrayView bytes, QString *reason = nullptr)
{
    if (refusedSaves().contains(path)) {
        if (reason)
            *reason = u"an earlier save of it failed in this run"_s;
        return false;
    }
    if (saveFile(path, bytes, reason))
        return true;
    refusedSaves().append(path);
    return false;
}

// The line that starts a log whose earlier part log.txt.1 could not take.
QByteArray droppedNote(const QString &earlier)
{
    struct Note : BaseStream
    {
        Note() : BaseStream(std::source_location::current()) { }
    } note;
    note << "the earlier log was dropped: " << earlier.toStdString()
         << " cannot take it, and the log stays within its size";
    return note.formatMessage().toUtf8() + '\n';
}

// The full log goes to log.txt.1: by renaming a name of the client's, or, where either name is a
// link, by saving its bytes there first and only then an empty log.txt, both through the links.
// Where log.txt.1 cannot take it (a link to /dev/null, to a folder or to what the client may
// not change, something other than a file there), the earlier log is dropped: log.txt is saved
// anew with a line that says so, never emptied in place. False when log.txt stays full, with the
// reason.
bool rotate(const QString &path, FilePlace::Kind kind, QString *reason)
{
    const QString earlier = Logger::earlierFilePath(path);
    const FilePlace::Kind earlierKind = examinePlace(earlier).kind;
    const bool names = kind == FilePlace::Own || kind == FilePlace::SecondName;
    const bool takes = earlierKind == FilePlace::Missing || earlierKind == FilePlace::Own
            || earlierKind == FilePlace::SecondName;
    if (names && takes && renameOver(path, earlier))
        return true;
    if ((takes || earlierKind == FilePlace::Linked) && !refusedSaves().contains(earlier)
        && saveOnce(earlier, readPlace(path)))
        return saveFile(path, QByteArrayView(), reason);
    return saveFile(path, droppedNote(earlier), reason);
}

// Adds line to the log at path, rotating it first where the line would take it past its size;
// a log that cannot be rotated takes no more lines. A file with another name (log.txt's own, or
// the one its link names) is never appended to: a new file with what it held and the line is
// renamed over the name, once. A link to what cannot be used and another owner's file (said at
// start) are not written, rotated nor replaced. A line the file takes only in part (a full disk)
// is taken back, so the log keeps whole lines. Empty when the line was written, else the reason.
QString writeLine(const QString &path, const QByteArray &line)
{
    FilePlace place = examinePlace(path);
    if ((!place.readable() && place.kind != FilePlace::Missing) || place.kind == FilePlace::Foreign)
        return u"a file the app leaves as it is"_s;
    QString reason;
    struct stat info;
    const bool exists = place.kind != FilePlace::Missing
            && ::stat(QFile::encodeName(path).constData(), &info) == 0;
    if (exists && info.st_size > 0 && info.st_size + line.size() > Logger::RotationSize) {
        if (!rotate(path, place.kind, &reason))
            return u"it could not be rotated ("_s + reason + u')';
        place = examinePlace(path);
    } else if (exists && info.st_nlink > 1) {
        return saveOnce(path, readPlace(path) + line, &reason) ? QString() : reason;
    }
    const int fd = openToAppend(path, place);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (!appendWhole(fd, line))
        reason = QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return reason;
}
#endif
} // namespace

QString BaseStream::formatMessage() const
{
    return u"[%1:%2] [%3]: %4"_s.arg(fileName(m_location.file_name()))
            .arg(m_location.line())
            .arg(QString::fromUtf8(m_location.function_name()))
            .arg(QString::fromStdString(m_text.str()));
}

Logger::Logger(const std::source_location &location) : BaseStream(location)
{
    try {
        m_filePath = ensureAppDataDir() + u"/log.txt"_s;
    } catch (...) {
        m_filePath.clear();
    }
}

Logger::~Logger()
{
    try {
        const QString message = formatMessage();
        QString reason = u"there is no data folder"_s;
        if (!m_filePath.isEmpty()) {
            const QByteArray line = message.toUtf8() + '\n';
            const QMutexLocker locker(&logMutex);
#ifndef Q_OS_WIN
            reason = writeLine(m_filePath, line);
#else
            const qint64 size = QFileInfo(m_filePath).size();
            if (size > 0 && size + line.size() > RotationSize)
                renameOver(m_filePath, earlierFilePath(m_filePath));
            reason = appendToFile(m_filePath, line) ? QString() : u"it cannot be written"_s;
#endif
        }
        // What log.txt cannot take goes to the debug output, so that no reason is lost.
        if (!reason.isEmpty())
            qWarning().noquote().nospace()
                    << "[Logger] not in log.txt (" << reason << "): " << message;
    } catch (...) { }
}

QString Logger::earlierFilePath(const QString &filePath)
{
    return filePath + u".1"_s;
}

Debugger::~Debugger()
{
    qDebug().noquote() << formatMessage();
}
