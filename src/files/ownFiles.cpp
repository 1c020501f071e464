#include "ownFiles.h"

#include "appinfo.h"
#include "core/privilege.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <stdexcept>

#ifndef Q_OS_WIN
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>
#else
#include <windows.h>
#endif

using namespace Qt::StringLiterals;

QString reasonName(PlaceReason reason)
{
    static constexpr const char *names[]
            = { "",        "notThere", "notAFile", "readOnly",   "noAccess", "loop",
                "damaged", "journal",  "mounted",  "secondName", "immutable" };
    static_assert(std::size(names) == size_t(PlaceReason::Immutable) + 1);
    return QString::fromLatin1(names[size_t(reason)]);
}

QList<PlaceReason> placeReasons()
{
    QList<PlaceReason> reasons;
    for (int reason = int(PlaceReason::None) + 1; reason <= int(PlaceReason::Immutable); ++reason)
        reasons.append(PlaceReason(reason));
    return reasons;
}

QString linkTarget(const QString &path)
{
    if (const QString real = QFileInfo(path).canonicalFilePath(); !real.isEmpty())
        return real;
    QFileInfo file(path);
    for (int depth = 0; depth < 40 && file.isSymLink(); ++depth)
        file.setFile(file.symLinkTarget());
    return file.absoluteFilePath();
}

#ifndef Q_OS_WIN
namespace {
// Why the file user cannot read and save the file at target (a regular file) or make it there.
PlaceReason whyNotUsable(const QString &target, bool exists)
{
    const QString folder = QFileInfo(target).absolutePath();
    if (!exists && !QFileInfo(folder).isDir())
        return PlaceReason::NotThere;
    // A save writes a new file in the folder and renames it over the file.
    if (const PlaceReason refusal = folderRefusal(folder); refusal != PlaceReason::None)
        return refusal;
    if (!exists || mayUse(target, R_OK | W_OK))
        return PlaceReason::None;
    return fileMarks(target).immutable ? PlaceReason::Immutable : PlaceReason::NoAccess;
}

// File systems that keep no owners: their mount options give every file the same one.
bool keepsNoOwners(const QString &folder)
{
    constexpr decltype(statfs::f_type) MsDos = 0x4d44;
    constexpr decltype(statfs::f_type) ExFat = 0x2011bab0;
    struct statfs info;
    return ::statfs(QFile::encodeName(folder).constData(), &info) == 0
            && (info.f_type == MsDos || info.f_type == ExFat);
}

// The start of the name of a probe of owners (ownersCount) made under a name: the program's own.
QByteArray probePrefix()
{
    return QByteArrayLiteral(".") + AppInfo::ApplicationName + "-owner-";
}

// The name of a probe of process pid with number: every number in decimal, without a sign or a
// leading zero. The one form that the sweep takes as the program's own.
QByteArray probeName(qint64 pid, quint32 number)
{
    return probePrefix() + QByteArray::number(pid) + '-' + QByteArray::number(number);
}

// The process whose probe name is exactly probeName's form: 0 for any other name.
pid_t probeProcess(const QByteArray &name)
{
    const QByteArray prefix = probePrefix();
    if (!name.startsWith(prefix))
        return 0;
    const QList<QByteArray> parts = name.mid(prefix.size()).split('-');
    if (parts.size() != 2)
        return 0;
    bool pidOk = false;
    bool numberOk = false;
    const qint64 pid = parts[0].toLongLong(&pidOk);
    const qulonglong number = parts[1].toULongLong(&numberOk);
    // Read back, the name must be written as the program writes it: no sign, space or leading
    // zero, nothing after it, a number of the size it gives.
    if (!pidOk || !numberOk || pid <= 0 || pid != qint64(pid_t(pid)) || number > 0xffffffffu
        || probeName(pid, quint32(number)) != name)
        return 0;
    return pid_t(pid);
}

// A new file in folder to see what owner it shows: one without a name where the file system makes
// such files, so that a kill leaves nothing; else one named for the program and this run
// (*named), removed by its maker or, should the run be killed, by a later run.
int makeProbe(const QByteArray &folder, QByteArray *named)
{
    const int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0)
        return fd;
    *named = folder + '/' + probeName(::getpid(), QRandomGenerator::system()->generate());
    return ::open(named->constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  S_IRUSR | S_IWUSR);
}

// Removes the probes that runs killed while probing left in folder: a name of exactly the form of
// the program's own probes (probeProcess) whose run is gone, an empty regular file of the user's
// own with that one name. Anything else of a like name stays. The names are read as the bytes
// they are, so that none is matched by a decoded or case-blind likeness.
void sweepProbes(const QByteArray &folder)
{
    DIR *entries = ::opendir(folder.constData());
    if (!entries)
        return;
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(entries)) {
        if (probeProcess(QByteArray(entry->d_name)))
            names.append(QByteArray(entry->d_name));
    }
    ::closedir(entries);
    for (const QByteArray &name : std::as_const(names)) {
        const pid_t pid = probeProcess(name);
        // A run that is there (also another user's: EPERM) still probes.
        if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        const QByteArray path = folder + '/' + name;
        struct stat info;
        if (::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0
            && info.st_nlink == 1 && info.st_uid == uid_t(Privilege::fileUserId()))
            ::unlink(path.constData());
    }
}
} // namespace

void removeLeftProbes(const QString &folder)
{
    sweepProbes(QFile::encodeName(folder));
}

bool mayUse(const QString &path, int mode)
{
    // The system's own check with the rights the file work has (the elevated copy's are the
    // user's), as the file system itself answers it: modes, access lists, a read-only disk, a
    // FUSE file system's own rules.
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), mode, AT_EACCESS) == 0;
}

PlaceReason folderRefusal(const QString &folder)
{
    if (onReadOnlyDisk(folder))
        return PlaceReason::ReadOnly;
    if (mayUse(folder, W_OK | X_OK))
        return PlaceReason::None;
    return fileMarks(folder).immutable ? PlaceReason::Immutable : PlaceReason::NoAccess;
}

FileMarks fileMarks(const QString &path)
{
    struct statx info;
    FileMarks marks;
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_BASIC_STATS, &info) != 0)
        return marks;
    const auto marked = [&info](quint64 attribute) {
        return (info.stx_attributes_mask & attribute) && (info.stx_attributes & attribute);
    };
    marks.immutable = marked(STATX_ATTR_IMMUTABLE);
    marks.appendOnly = marked(STATX_ATTR_APPEND);
    return marks;
}

bool ownersCount(const QString &folder)
{
    struct stat info;
    const QByteArray native = QFile::encodeName(folder);
    if (::stat(native.constData(), &info) != 0)
        return true;
    static QMutex mutex;
    static QHash<dev_t, bool> answers;
    static QSet<QByteArray> swept;
    const QMutexLocker lock(&mutex);
    if (!swept.contains(native)) {
        swept.insert(native);
        sweepProbes(native);
    }
    if (const auto known = answers.constFind(info.st_dev); known != answers.cend())
        return *known;
    bool count = !keepsNoOwners(folder);
    if (count) {
        // What a file the client makes here shows as its owner.
        QByteArray named;
        const int fd = makeProbe(native, &named);
        if (fd < 0)
            return true;
        struct stat made;
        count = ::fstat(fd, &made) != 0 || made.st_uid == uid_t(Privilege::fileUserId());
        ::close(fd);
        if (!named.isEmpty())
            ::unlink(named.constData());
    }
    answers.insert(info.st_dev, count);
    return count;
}

bool keepsOwnersAndModes(const QString &path)
{
    // Local file systems that store owners and modes themselves.
    static constexpr decltype(statfs::f_type) local[] = {
        0xEF53, // ext2, ext3, ext4
        0x58465342, // xfs
        0x9123683E, // btrfs
        0x01021994, // tmpfs
        0x858458F6, // ramfs
        0xF2F52010, // f2fs
        0x2FC12FC1, // zfs
        0x794C7630, // overlayfs
        0x52654973, // reiserfs
        0x3153464A, // jfs
        0xCA451A4E, // bcachefs
    };
    struct statfs info;
    if (::statfs(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return std::find(std::begin(local), std::end(local), info.f_type) != std::end(local);
}

bool isReadableFile(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode)
            && mayUse(path, R_OK);
}

int openToRead(const QString &filePath, bool followLinks)
{
    const QByteArray native = QFile::encodeName(filePath);
    // Looked at before anything is opened: opening a pipe, even without waiting, lets its writer
    // through, and opening a device can act on it.
    struct stat before;
    if ((followLinks ? ::stat(native.constData(), &before) : ::lstat(native.constData(), &before))
        != 0)
        return -1;
    if (!S_ISREG(before.st_mode)) {
        errno = S_ISLNK(before.st_mode) ? ELOOP : EINVAL;
        return -1;
    }
    // Without waiting, should something else have taken the name meanwhile.
    const int fd
            = ::open(native.constData(),
                     O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return -1;
    struct stat opened;
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev
        || opened.st_ino != before.st_ino || flags < 0
        || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

QString readRefusal(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (S_ISFIFO(info.st_mode))
        return u"a pipe"_s;
    if (S_ISDIR(info.st_mode))
        return u"a folder"_s;
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return u"a device"_s;
    if (S_ISSOCK(info.st_mode))
        return u"a socket"_s;
    if (!S_ISREG(info.st_mode))
        return u"not a file"_s;
    return mayUse(path, R_OK) ? QString() : QString::fromLocal8Bit(std::strerror(EACCES));
}

bool onReadOnlyDisk(const QString &path)
{
    struct statvfs info;
    return ::statvfs(QFile::encodeName(path).constData(), &info) == 0 && (info.f_flag & ST_RDONLY);
}

bool isMountPoint(const QString &path)
{
    struct statx info;
    return ::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_BASIC_STATS, &info) == 0
            && (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
            && (info.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

bool isOwnName(const struct stat &info, const QString &path)
{
    return S_ISREG(info.st_mode)
            && (info.st_uid == uid_t(Privilege::fileUserId())
                || !ownersCount(QFileInfo(path).absolutePath()));
}

bool isOwnFile(const struct stat &info, const QString &path)
{
    return isOwnName(info, path) && info.st_nlink == 1;
}

FilePlace examinePlace(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    FilePlace place;
    struct stat info;
    if (::lstat(native.constData(), &info) != 0) {
        // A folder on the way that cannot be entered, or is none, is told by the folder check.
        if (errno != ENOENT)
            place.why = PlaceReason::NoAccess;
        return place;
    }
    place.owner = uint(info.st_uid);
    if (S_ISREG(info.st_mode)) {
        place.kind = !isOwnName(info, path) ? FilePlace::Foreign
                : info.st_nlink == 1        ? FilePlace::Own
                                            : FilePlace::SecondName;
        if (place.kind == FilePlace::Foreign)
            place.why = PlaceReason::NoAccess;
        return place;
    }
    if (!S_ISLNK(info.st_mode)) {
        place.kind = FilePlace::NotAFile;
        place.why = PlaceReason::NotAFile;
        return place;
    }
    place.target = linkTarget(path);
    struct stat target;
    const bool exists = ::stat(native.constData(), &target) == 0;
    const int error = exists ? 0 : errno;
    if (exists)
        place.owner = uint(target.st_uid);
    if (exists && !S_ISREG(target.st_mode))
        place.why = PlaceReason::NotAFile;
    // Another owner's file, whatever its mode: a save renames a new file of the user's over it.
    else if (exists && !isOwnName(target, place.target))
        place.why = PlaceReason::NoAccess;
    else if (error == ELOOP)
        place.why = PlaceReason::Loop;
    else if (!exists && error != ENOENT)
        place.why = PlaceReason::NoAccess;
    else
        place.why = whyNotUsable(place.target, exists);
    place.kind = place.why == PlaceReason::None ? FilePlace::Linked : FilePlace::Unusable;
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
    if (fd >= 0 && ::fstat(fd, &info) == 0 && isOwnFile(info, filePath)
        && (!(flags & O_TRUNC) || ::ftruncate(fd, 0) == 0))
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

bool overwriteOwnFile(const QString &filePath, QByteArrayView bytes)
{
    const int fd = openOwnFile(filePath, O_WRONLY);
    if (fd < 0)
        return false;
    const bool written = writeFully(fd, bytes.data(), size_t(bytes.size()));
    return ::close(fd) == 0 && written;
}

bool keepToOwner(int fd, const QString &path)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return false;
    if (!isOwnFile(info, path) || !(info.st_mode & 077) || ::fchmod(fd, S_IRUSR | S_IWUSR) == 0)
        return true;
    // Where owners mean nothing, the mount gives every file its mode.
    return !ownersCount(QFileInfo(path).absolutePath());
}

bool ensureOwnFile(const QString &filePath)
{
    const FilePlace place = examinePlace(filePath);
    if (place.kind == FilePlace::Linked && !QFileInfo::exists(place.target)) {
        // Made where the link leads, as every file the client makes: owner-only.
        const int fd = ::open(QFile::encodeName(place.target).constData(),
                              O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                              S_IRUSR | S_IWUSR);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    if (place.kind != FilePlace::Missing && place.kind != FilePlace::Own)
        return false;
    const int fd = openOwnFile(filePath, O_RDONLY | O_CREAT);
    if (fd < 0)
        return false;
    keepToOwner(fd, filePath);
    ::close(fd);
    return true;
}

void restrictToOwner(const QString &filePath)
{
    const int fd = openOwnFile(filePath, O_RDONLY);
    if (fd < 0)
        return;
    keepToOwner(fd, filePath);
    ::close(fd);
}

bool makeFolder(const QString &path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(clean).isDir())
        return true;
    const QString parent = QFileInfo(clean).absolutePath();
    if (parent == clean || !makeFolder(parent))
        return false;
    return (::mkdir(QFile::encodeName(clean).constData(), S_IRWXU) == 0 || errno == EEXIST)
            && QFileInfo(clean).isDir();
}

bool removeOwnName(const QString &filePath)
{
    const QByteArray native = QFile::encodeName(filePath);
    struct stat info;
    if (::lstat(native.constData(), &info) != 0)
        return errno == ENOENT;
    return isOwnName(info, filePath) && ::unlink(native.constData()) == 0;
}

bool moveAside(const QString &from, const QString &to)
{
    struct stat info;
    if (::lstat(QFile::encodeName(from).constData(), &info) != 0 || !isOwnName(info, from)
        || ::lstat(QFile::encodeName(to).constData(), &info) == 0 || errno != ENOENT)
        return false;
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool renameOver(const QString &from, const QString &to)
{
    struct stat info;
    if (::lstat(QFile::encodeName(from).constData(), &info) != 0 || !isOwnName(info, from))
        return false;
    if (::lstat(QFile::encodeName(to).constData(), &info) == 0 ? !isOwnName(info, to)
                                                               : errno != ENOENT)
        return false;
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool eraseOwnFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info;
    if (::lstat(native.constData(), &info) != 0)
        return errno == ENOENT;
    if (!isOwnName(info, path))
        return false;
    // Opened without following a link put there meanwhile; overwritten only while it is the one
    // name of the same file.
    const int fd = ::open(native.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat opened;
    if (fd >= 0 && ::fstat(fd, &opened) == 0 && isOwnFile(opened, path)
        && opened.st_dev == info.st_dev && opened.st_ino == info.st_ino) {
        static const char zeros[64 * 1024] = {};
        for (off_t left = opened.st_size; left > 0;) {
            const ssize_t written = ::write(fd, zeros, size_t(qMin<off_t>(left, sizeof zeros)));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                break;
            left -= written;
        }
        ::fsync(fd);
    }
    if (fd >= 0)
        ::close(fd);
    return ::unlink(native.constData()) == 0;
}

bool placeNewFile(const QString &filePath, QByteArrayView bytes, bool replace)
{
    const QByteArray path = QFile::encodeName(filePath);
    const QByteArray temporary = path + ".new." + QByteArray::number(::getpid()) + '.'
            + QByteArray::number(QRandomGenerator::system()->generate());
    const int fd = ::open(temporary.constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    bool ok = writeFully(fd, bytes.data(), size_t(bytes.size())) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && replace) {
        // Only over one of the client's names, never over a link or what it names.
        struct stat info;
        ok = (::lstat(path.constData(), &info) != 0 ? errno == ENOENT : isOwnName(info, filePath))
                && ::rename(temporary.constData(), path.constData()) == 0;
        if (ok)
            return true;
    } else if (ok && ::link(temporary.constData(), path.constData()) != 0 && errno != EEXIST) {
        ok = false;
    }
    ::unlink(temporary.constData());
    return ok;
}

int openToAppend(const QString &filePath, const FilePlace &place)
{
    constexpr int flags = O_WRONLY | O_APPEND | O_CREAT;
    if (place.kind == FilePlace::Linked) {
        const int fd = ::open(QFile::encodeName(filePath).constData(),
                              flags | O_NONBLOCK | O_CLOEXEC, S_IRUSR | S_IWUSR);
        struct stat info;
        if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1)
            return fd;
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    const int fd = openOwnFile(filePath, flags);
    if (fd >= 0)
        keepToOwner(fd, filePath);
    return fd;
}

bool appendWhole(int fd, QByteArrayView bytes)
{
    struct stat before;
    const bool measured = ::fstat(fd, &before) == 0;
    if (writeFully(fd, bytes.data(), size_t(bytes.size())))
        return true;
    const int error = errno;
    if (measured)
        static_cast<void>(::ftruncate(fd, before.st_size));
    errno = error;
    return false;
}
#else
bool mayUse(const QString &path, int)
{
    return QFileInfo::exists(path);
}

PlaceReason folderRefusal(const QString &)
{
    return PlaceReason::None;
}

FileMarks fileMarks(const QString &)
{
    return {};
}

bool ownersCount(const QString &)
{
    return false;
}

bool isReadableFile(const QString &path)
{
    const QFileInfo file(path);
    return file.isFile() && file.isReadable();
}

bool onReadOnlyDisk(const QString &)
{
    return false;
}

bool keepsOwnersAndModes(const QString &)
{
    return false;
}

void removeLeftProbes(const QString &) { }

int openToRead(const QString &, bool)
{
    return -1;
}

QString readRefusal(const QString &path)
{
    const QFileInfo file(path);
    if (!file.exists())
        return u"not there"_s;
    if (file.isDir())
        return u"a folder"_s;
    return file.isFile() ? QString() : u"not a file"_s;
}

bool isMountPoint(const QString &)
{
    return false;
}

FilePlace examinePlace(const QString &path)
{
    const QFileInfo file(path);
    if (file.isSymLink())
        return { FilePlace::Linked, PlaceReason::None, file.symLinkTarget(), 0 };
    if (!file.exists())
        return {};
    return { file.isFile() ? FilePlace::Own : FilePlace::NotAFile,
             file.isFile() ? PlaceReason::None : PlaceReason::NotAFile, QString(), 0 };
}

bool ensureOwnFile(const QString &filePath)
{
    QFile file(filePath);
    return file.exists() || file.open(QIODevice::WriteOnly);
}

void restrictToOwner(const QString &) { }

bool makeFolder(const QString &path)
{
    return QDir().mkpath(path);
}

bool removeOwnName(const QString &filePath)
{
    const QFileInfo file(filePath);
    if (file.isSymLink())
        return false;
    return !file.exists() || (file.isFile() && QFile::remove(filePath));
}

bool moveAside(const QString &from, const QString &to)
{
    return !QFileInfo(from).isSymLink() && QFile::rename(from, to);
}

bool renameOver(const QString &from, const QString &to)
{
    if (QFileInfo(from).isSymLink() || QFileInfo(to).isSymLink())
        return false;
    // One step: the old file stays whole until the new one takes its name.
    const QString source = QDir::toNativeSeparators(from);
    const QString target = QDir::toNativeSeparators(to);
    return ::MoveFileExW(reinterpret_cast<LPCWSTR>(source.utf16()),
                         reinterpret_cast<LPCWSTR>(target.utf16()),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
            != 0;
}

bool overwriteOwnFile(const QString &filePath, QByteArrayView bytes)
{
    QFile file(filePath);
    return !QFileInfo(filePath).isSymLink() && file.open(QIODevice::ReadWrite)
            && file.write(bytes.data(), bytes.size()) == bytes.size() && file.flush();
}

bool appendToFile(const QString &filePath, QByteArrayView bytes)
{
    QFile file(filePath);
    return file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)
            && file.write(bytes.data(), bytes.size()) == bytes.size();
}

bool eraseOwnFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.symLinkTarget().isEmpty() || !QFileInfo(path).isFile())
        return false;
    if (file.open(QIODevice::ReadWrite)) {
        const QByteArray zeros(64 * 1024, '\0');
        for (qint64 left = file.size(); left > 0; left -= zeros.size())
            file.write(zeros.constData(), qMin<qint64>(left, zeros.size()));
        file.close();
    }
    return file.remove();
}
#endif

bool saveFile(const QString &filePath, const std::function<bool(QIODevice &)> &write,
              QString *reason)
{
    const FilePlace place = examinePlace(filePath);
    if (place.kind == FilePlace::Unusable || place.kind == FilePlace::NotAFile
        || place.kind == FilePlace::Foreign) {
        if (reason) {
            *reason = place.kind == FilePlace::NotAFile ? u"not a file"_s
                    : place.kind == FilePlace::Foreign
                    ? u"another owner's file, which the app leaves as it is"_s
                    : u"a link to %1, which the app leaves as it is (%2)"_s.arg(
                              place.target, reasonName(place.why));
        }
        return false;
    }
    // A file of the client's own, and one it makes where a link leads, is kept to its owner; what
    // a link names keeps its mode.
    // (The "user" bits say what this process may do, not the mode.)
    constexpr QFileDevice::Permissions process
            = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (place.kind == FilePlace::Linked && QFileInfo::exists(place.target))
        mode = QFile::permissions(place.target) & ~process;
    QSaveFile file(filePath);
    // Never written in place: a second name would receive the bytes.
    file.setDirectWriteFallback(false);
    // Unbuffered, so that a refused write keeps the system's reason ("No space left on device").
    bool saved = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (saved)
        file.setPermissions(mode);
    saved = saved && write(file) && file.commit();
    if (!saved) {
        if (reason)
            *reason = file.errorString();
        file.cancelWriting();
        return false;
    }
    // The new file has the mode asked for, also where Qt's temporary file could not take it
    // before it had its name.
    const QString savedAt = place.kind == FilePlace::Linked ? linkTarget(filePath) : filePath;
    if ((QFile::permissions(savedAt) & ~process) != mode)
        QFile::setPermissions(savedAt, mode);
    return true;
}

bool saveFile(const QString &filePath, QByteArrayView bytes, QString *reason)
{
    return saveFile(
            filePath,
            [bytes](QIODevice &device) {
                return device.write(bytes.data(), bytes.size()) == bytes.size();
            },
            reason);
}

QString saveRefusalText(const QString &filePath)
{
    const QString folder = QFileInfo(linkTarget(filePath)).absolutePath();
    int error = 0;
    switch (folderRefusal(folder)) {
    case PlaceReason::ReadOnly:
        error = EROFS;
        break;
    case PlaceReason::NoAccess:
        error = EACCES;
        break;
    case PlaceReason::Immutable:
        error = EPERM;
        break;
    default: {
        // A marked file takes no new copy over it.
        if (fileMarks(linkTarget(filePath)).immutable) {
            error = EPERM;
            break;
        }
        // A save writes a new copy beside the file before it takes the name.
        const QStorageInfo disk(folder);
        const qint64 block = qMax(disk.blockSize(), 1);
        if (disk.isValid() && disk.bytesAvailable() < QFileInfo(filePath).size() + block)
            error = ENOSPC;
    }
    }
    return error ? QString::fromLocal8Bit(std::strerror(error)) : QString();
}

bool openToRead(QFile &file, const QString &filePath)
{
    file.setFileName(filePath);
#ifndef Q_OS_WIN
    const int fd = openToRead(filePath);
    if (fd < 0)
        return false;
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    ::close(fd);
    return false;
#else
    return QFileInfo(filePath).isFile() && file.open(QIODevice::ReadOnly);
#endif
}

QString ensureAppDataDir()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // A folder made here is owner-only; one that is there keeps the mode it has.
    if (path.isEmpty() || !makeFolder(path))
        throw std::runtime_error("Failed to create app data directory");
    return path;
}

QString qtRuntimeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}
