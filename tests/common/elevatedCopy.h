#pragma once

// Plays the elevated copy in this process: root whose file work has a user's rights (setfsuid, as
// Privilege::actForInvokingUser sets it), for the thread that asks, on folders the user can reach.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace ElevatedCopy {

// A user id no account of the test machine has.
constexpr uid_t User = 4242;

// Whether this process is root of the machine (not of a user namespace, where another user's id
// cannot be taken).
inline bool rootOfTheMachine()
{
    QFile map(QStringLiteral("/proc/self/uid_map"));
    return ::geteuid() == 0 && map.open(QIODevice::ReadOnly)
            && map.readAll().simplified() == "0 0 4294967295";
}

// The calling thread works with files as User (and its group) while this lives.
class FileRights
{
public:
    FileRights()
    {
        ::setfsgid(gid_t(User));
        ::setfsuid(User);
    }
    ~FileRights()
    {
        ::setfsuid(0);
        ::setfsgid(0);
    }
    FileRights(const FileRights &) = delete;
    FileRights &operator=(const FileRights &) = delete;
};

// Every folder above path (and path itself) may be passed through by others while this lives,
// as a user's home is; their modes come back afterwards. An empty path changes nothing.
class OpenWay
{
public:
    explicit OpenWay(const QString &path)
    {
        if (path.isEmpty())
            return;
        for (QString folder = QDir::cleanPath(path); folder != QDir::rootPath();
             folder = QFileInfo(folder).absolutePath()) {
            struct stat info;
            const QByteArray native = QFile::encodeName(folder);
            if (::stat(native.constData(), &info) == 0 && !(info.st_mode & S_IXOTH)
                && ::chmod(native.constData(), (info.st_mode & 07777) | S_IXOTH) == 0)
                m_changed.append({ native, info.st_mode & 07777 });
        }
    }
    ~OpenWay()
    {
        for (const auto &[folder, mode] : std::as_const(m_changed))
            ::chmod(folder.constData(), mode);
    }
    OpenWay(const OpenWay &) = delete;
    OpenWay &operator=(const OpenWay &) = delete;

private:
    QList<std::pair<QByteArray, mode_t>> m_changed;
};

} // namespace ElevatedCopy
