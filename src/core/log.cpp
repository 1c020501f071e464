#include "log.h"

#include "ownFiles.h"

#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <cerrno>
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
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The full log goes to log.txt.1: by renaming a name of the client's, or, where either name is a
// link, by saving its bytes there first and only then an empty log.txt, both through the links.
void rotate(const QString &path, FilePlace::Kind kind)
{
    const QString earlier = Logger::earlierFilePath(path);
    const FilePlace::Kind earlierKind = examinePlace(earlier).kind;
    const bool names = kind == FilePlace::Own || kind == FilePlace::SecondName;
    if (names
        && (earlierKind == FilePlace::Missing || earlierKind == FilePlace::Own
            || earlierKind == FilePlace::SecondName)) {
        renameOver(path, earlier);
        return;
    }
    if (saveFile(earlier, readPlace(path)))
        saveFile(path, QByteArrayView());
}

// Adds line to the log at path. A file with another name is never appended to: a new file with
// what it held and the line is renamed over the client's name. A link to what cannot be used
// (said at start) is not written.
void writeLine(const QString &path, const QByteArray &line)
{
    FilePlace place = examinePlace(path);
    if (!place.readable() && place.kind != FilePlace::Missing)
        return;
    struct stat info;
    if (place.kind != FilePlace::Missing && ::stat(QFile::encodeName(path).constData(), &info) == 0
        && info.st_size > 0 && info.st_size + line.size() > Logger::RotationSize) {
        rotate(path, place.kind);
        place = examinePlace(path);
    }
    if (place.kind == FilePlace::SecondName) {
        saveFile(path, readPlace(path) + line);
        return;
    }
    const int fd = openToAppend(path, place);
    if (fd >= 0) {
        writeFully(fd, line.constData(), size_t(line.size()));
        ::close(fd);
    }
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
    if (m_filePath.isEmpty())
        return;
    try {
        const QByteArray line = formatMessage().toUtf8() + '\n';
        const QMutexLocker locker(&logMutex);
#ifndef Q_OS_WIN
        writeLine(m_filePath, line);
#else
        const qint64 size = QFileInfo(m_filePath).size();
        if (size > 0 && size + line.size() > RotationSize)
            renameOver(m_filePath, earlierFilePath(m_filePath));
        appendToFile(m_filePath, line);
#endif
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
