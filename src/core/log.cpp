#include "log.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTextStream>

#include <stdexcept>

using namespace Qt::StringLiterals;

QString BaseStream::formatMessage() const
{
    return u"[%1:%2] [%3]: %4"_s.arg(QString::fromUtf8(m_location.file_name()))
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
        const bool existed = QFile::exists(m_filePath);
        QFile file(m_filePath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            return;
        if (!existed)
            restrictToOwner(m_filePath);
        QTextStream out(&file);
        out << formatMessage() << '\n';
    } catch (...) { }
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

void restrictToOwner(const QString &filePath)
{
#ifndef Q_OS_WIN
    QFile::setPermissions(filePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#else
    Q_UNUSED(filePath);
#endif
}
