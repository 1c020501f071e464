#include "log.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>
#include <QFileInfo>

#include <stdexcept>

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

// Moves a full log.txt to the earlier file (replacing it), so the log starts again.
void rotateWhenFull(const QString &filePath, qint64 lineSize)
{
    const qint64 size = QFileInfo(filePath).size();
    if (size == 0 || size + lineSize <= Logger::RotationSize)
        return;
    const QString earlier = Logger::earlierFilePath(filePath);
    QFile::remove(earlier);
    QFile::rename(filePath, earlier);
}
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
        rotateWhenFull(m_filePath, line.size());
        // A link named log.txt would have the lines appended to whatever it names.
        if (!removeLink(m_filePath))
            return;
        const bool existed = QFile::exists(m_filePath);
        QFile file(m_filePath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            return;
        if (!existed)
            restrictToOwner(m_filePath);
        file.write(line);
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

QString ensureAppDataDir()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir dir(path);
    if (!dir.exists() && (path.isEmpty() || !dir.mkpath(u"."_s)))
        throw std::runtime_error("Failed to create app data directory");
#ifndef Q_OS_WIN
    // Also a folder that an older version (or the user) left open to others.
    constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
            | QFileDevice::ExeOther;
    if (QFile::permissions(path) & others)
        QFile::setPermissions(
                path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
#endif
    return path;
}

bool removeLink(const QString &filePath)
{
    return !QFileInfo(filePath).isSymLink() || QFile::remove(filePath);
}

void restrictToOwner(const QString &filePath)
{
#ifndef Q_OS_WIN
    QFile::setPermissions(filePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#else
    Q_UNUSED(filePath);
#endif
}
