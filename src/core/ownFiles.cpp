#include "ownFiles.h"

#include "privilege.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <stdexcept>

#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {
#ifndef Q_OS_WIN
// Whether the file user may use path in the way mode asks (R_OK, W_OK, X_OK). The system's
// check uses the real user, which in the elevated copy is root: there the modes are compared.
bool allowed(const QByteArray &path, int mode)
{
    if (::getuid() == uid_t(Privilege::fileUserId()))
        return ::access(path.constData(), mode) == 0;
    struct stat info;
    if (::stat(path.constData(), &info) != 0)
        return false;
    const int shift = info.st_uid == uid_t(Privilege::fileUserId()) ? 6 : 0;
    const int bits = ((mode & R_OK) ? 4 : 0) | ((mode & W_OK) ? 2 : 0) | ((mode & X_OK) ? 1 : 0);
    return ((int(info.st_mode) >> shift) & bits) == bits;
}

bool onReadOnlyDisk(const QByteArray &path)
{
    struct statvfs info;
    return ::statvfs(path.constData(), &info) == 0 && (info.f_flag & ST_RDONLY);
}

// Where a symbolic link leads, every link on the way followed (as QSaveFile follows them), also
// when the last one names nothing.
QString linkTarget(const QString &path)
{
    QFileInfo file(path);
    for (int depth = 0; depth < 40 && file.isSymLink(); ++depth)
        file.setFile(file.symLinkTarget());
    return file.absoluteFilePath();
}

// Why the file user cannot read and save the file at target (a regular file) or make it there.
FilePlace::Why whyNotUsable(const QString &target, bool exists)
{
    const QByteArray file = QFile::encodeName(target);
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    if (!exists && !QFileInfo(QFileInfo(target).absolutePath()).isDir())
        return FilePlace::NotThere;
    // A save writes a new file in the folder and renames it over the file.
    const bool usable = allowed(folder, W_OK | X_OK) && (!exists || allowed(file, R_OK | W_OK));
    if (usable && !onReadOnlyDisk(folder))
        return FilePlace::Usable;
    return onReadOnlyDisk(folder) ? FilePlace::ReadOnlyDisk : FilePlace::NoAccess;
}
#endif
} // namespace

#ifndef Q_OS_WIN
bool isOwnFile(const struct stat &info)
{
    return S_ISREG(info.st_mode) && info.st_nlink == 1 && info.st_uid == Privilege::fileUserId();
}

FilePlace examinePlace(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    FilePlace place;
    struct stat info;
    if (::lstat(native.constData(), &info) != 0) {
        // A folder on the way that cannot be entered, or is none, is told by the folder check.
        if (errno != ENOENT)
            place.why = FilePlace::NoAccess;
        return place;
    }
    place.owner = uint(info.st_uid);
    if (S_ISREG(info.st_mode)) {
        place.kind = info.st_nlink == 1 ? FilePlace::Own : FilePlace::SecondName;
        return place;
    }
    if (!S_ISLNK(info.st_mode)) {
        place.kind = FilePlace::NotAFile;
        place.why = FilePlace::NotRegular;
        return place;
    }
    place.target = linkTarget(path);
    struct stat target;
    const bool exists = ::stat(native.constData(), &target) == 0;
    if (exists)
        place.owner = uint(target.st_uid);
    if (exists && !S_ISREG(target.st_mode))
        place.why = FilePlace::NotRegular;
    else if (!exists && errno != ENOENT)
        place.why = FilePlace::NoAccess;
    else
        place.why = whyNotUsable(place.target, exists);
    place.kind = place.why == FilePlace::Usable ? FilePlace::Linked : FilePlace::Unusable;
    return place;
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

int openOwnFile(const QString &filePath, int flags)
{
    const int fd
            = ::open(QFile::encodeName(filePath).constData(),
                     (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, S_IRUSR | S_IWUSR);
    struct stat info;
    if (fd >= 0 && ::fstat(fd, &info) == 0 && isOwnFile(info)
        && (!(flags & O_TRUNC) || ::ftruncate(fd, 0) == 0))
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

bool ensureOwnFile(const QString &filePath)
{
    const FilePlace place = examinePlace(filePath);
    if (place.kind != FilePlace::Missing && place.kind != FilePlace::Own)
        return false;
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
FilePlace examinePlace(const QString &path)
{
    const QFileInfo file(path);
    if (file.isSymLink())
        return { FilePlace::Linked, FilePlace::Usable, file.symLinkTarget(), 0 };
    if (!file.exists())
        return {};
    return { file.isFile() ? FilePlace::Own : FilePlace::NotAFile,
             file.isFile() ? FilePlace::Usable : FilePlace::NotRegular, QString(), 0 };
}

bool ensureOwnFile(const QString &filePath)
{
    QFile file(filePath);
    return file.exists() || file.open(QIODevice::WriteOnly);
}

void restrictToOwner(const QString &) { }
#endif

bool saveFile(const QString &filePath, QByteArrayView bytes, QString *reason)
{
    const FilePlace place = examinePlace(filePath);
    if (place.kind == FilePlace::Unusable || place.kind == FilePlace::NotAFile) {
        if (reason)
            *reason = u"cannot be used"_s;
        return false;
    }
    QSaveFile file(filePath);
    // Never written in place: a second name would receive the bytes.
    file.setDirectWriteFallback(false);
    bool saved = file.open(QIODevice::WriteOnly);
    // What a link names keeps its mode; a file of the client's holds credentials.
    if (saved && place.kind != FilePlace::Linked)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    saved = saved && file.write(bytes.data(), bytes.size()) == bytes.size() && file.commit();
    if (!saved && reason)
        *reason = file.errorString();
    return saved;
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
