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
// log.txt opened for appending as a file of the client's own, never through a link.
int openLog(const QString &filePath)
{
    constexpr int flags = O_WRONLY | O_APPEND | O_CREAT;
    int fd = openOwnFile(filePath, flags);
    if (fd < 0 && replaceLink(filePath))
        fd = openOwnFile(filePath, flags);
    struct stat info;
    if (fd >= 0 && ::fstat(fd, &info) == 0 && (info.st_mode & 077))
        ::fchmod(fd, S_IRUSR | S_IWUSR);
    return fd;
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
        // A link named log.txt would have the lines appended to whatever it names.
        int fd = openLog(m_filePath);
        struct stat info;
        if (fd >= 0 && ::fstat(fd, &info) == 0 && info.st_size > 0
            && info.st_size + line.size() > RotationSize) {
            // The full file moves to the earlier name, replacing whatever had that name.
            ::close(fd);
            ::rename(QFile::encodeName(m_filePath).constData(),
                     QFile::encodeName(earlierFilePath(m_filePath)).constData());
            fd = openLog(m_filePath);
        }
        if (fd >= 0) {
            writeFully(fd, line.constData(), size_t(line.size()));
            ::close(fd);
        }
#else
        const qint64 size = QFileInfo(m_filePath).size();
        if (size > 0 && size + line.size() > RotationSize) {
            QFile::remove(earlierFilePath(m_filePath));
            QFile::rename(m_filePath, earlierFilePath(m_filePath));
        }
        QFile file(m_filePath);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            file.write(line);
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
