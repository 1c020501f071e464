#include "ownFiles.h"

#include "privilege.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <stdexcept>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {
#ifndef Q_OS_WIN
// A copy of the file at fd in a new file of mode 0600 renamed over path: the name alone changes.
bool replaceWithCopy(int fd, const QByteArray &path)
{
    QByteArray temporary = path + ".own-XXXXXX";
    const int copy = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (copy < 0)
        return false;
    char buffer[64 * 1024];
    bool copied = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            copied = n == 0;
            break;
        }
        if (!writeFully(copy, buffer, size_t(n))) {
            copied = false;
            break;
        }
    }
    copied = ::fsync(copy) == 0 && copied;
    copied = ::close(copy) == 0 && copied;
    if (copied && ::rename(temporary.constData(), path.constData()) == 0)
        return true;
    ::unlink(temporary.constData());
    return false;
}
#endif
} // namespace

#ifndef Q_OS_WIN
bool isOwnFile(const struct stat &info)
{
    return S_ISREG(info.st_mode) && info.st_nlink == 1 && info.st_uid == Privilege::fileUserId();
}

bool writeFully(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

#endif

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

#ifndef Q_OS_WIN
int openOwnFile(const QString &filePath, int flags)
{
    const int fd = ::open(QFile::encodeName(filePath).constData(),
                          flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, S_IRUSR | S_IWUSR);
    struct stat info;
    if (fd >= 0 && ::fstat(fd, &info) == 0 && isOwnFile(info))
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

bool replaceLink(const QString &filePath, LinkedBytes bytes)
{
    const QByteArray path = QFile::encodeName(filePath);
    struct stat info;
    if (::lstat(path.constData(), &info) != 0)
        return errno == ENOENT;
    if (!S_ISLNK(info.st_mode) && !(S_ISREG(info.st_mode) && info.st_nlink > 1))
        return S_ISREG(info.st_mode);
    if (bytes != LinkedBytes::Dropped) {
        // Read through the link (reading changes nothing), only from a file of the folder's owner.
        struct stat folder;
        struct stat linked;
        const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const bool copied = fd >= 0
                && ::stat(QFile::encodeName(QFileInfo(filePath).absolutePath()).constData(),
                          &folder)
                        == 0
                && ::fstat(fd, &linked) == 0 && S_ISREG(linked.st_mode)
                && linked.st_uid == folder.st_uid && replaceWithCopy(fd, path);
        if (fd >= 0)
            ::close(fd);
        if (copied)
            return true;
        if (bytes == LinkedBytes::CopiedOrKept)
            return false;
    }
    return ::unlink(path.constData()) == 0 || errno == ENOENT;
}

bool ensureOwnFile(const QString &filePath, LinkedBytes bytes)
{
    replaceLink(filePath, bytes);
    const int fd = openOwnFile(filePath, O_RDONLY | O_CREAT);
    if (fd < 0)
        return false;
    struct stat info;
    if (::fstat(fd, &info) == 0 && (info.st_mode & 077))
        ::fchmod(fd, S_IRUSR | S_IWUSR);
    ::close(fd);
    return true;
}

void restrictToOwner(const QString &filePath)
{
    const int fd = openOwnFile(filePath, O_RDONLY);
    if (fd < 0)
        return;
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    ::close(fd);
}
#else
bool replaceLink(const QString &filePath, LinkedBytes)
{
    return !QFileInfo(filePath).isSymLink() || QFile::remove(filePath);
}

bool ensureOwnFile(const QString &filePath, LinkedBytes bytes)
{
    if (!replaceLink(filePath, bytes))
        return false;
    QFile file(filePath);
    return file.exists() || file.open(QIODevice::WriteOnly);
}

void restrictToOwner(const QString &) { }
#endif
