#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace SmallDiskSetUp {

// Sets the rights this thread acts with: none, or only that of mounting (and alsoRight, where
// given). The others stay permitted but unused, so that files are opened as the user opens them.
inline bool mayMount(bool on, int alsoRight = -1)
{
    __user_cap_header_struct header{ _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    for (auto &word : data)
        word.effective = 0;
    if (on)
        data[CAP_TO_INDEX(CAP_SYS_ADMIN)].effective = CAP_TO_MASK(CAP_SYS_ADMIN);
    if (on && alsoRight >= 0)
        data[CAP_TO_INDEX(alsoRight)].effective |= CAP_TO_MASK(alsoRight);
    return ::syscall(SYS_capset, &header, data) == 0;
}

inline bool writeFile(const char *path, const QByteArray &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return written;
}

struct Namespaces
{
    bool mount = false; // a mount namespace of the process's own
    bool user = false; // in a user namespace of its own, whose rights it takes up only to mount
};

// A mount namespace of the process's own. A user that may not make one (anyone but root) first
// enters a user namespace of its own that maps only its own ids, so it stays the same user to
// every file. Done before main, while the process has one thread, as the kernel asks.
inline Namespaces enterOwnNamespaces()
{
    Namespaces entered;
    if (::unshare(CLONE_NEWNS) != 0) {
        const QByteArray uid = QByteArray::number(::geteuid());
        const QByteArray gid = QByteArray::number(::getegid());
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0
            || !writeFile("/proc/self/uid_map", uid + ' ' + uid + " 1")
            || !writeFile("/proc/self/setgroups", "deny")
            || !writeFile("/proc/self/gid_map", gid + ' ' + gid + " 1"))
            return entered;
        entered.user = true;
    }
    entered.mount = ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    if (entered.user)
        mayMount(false);
    return entered;
}

inline const Namespaces ownNamespaces = enterOwnNamespaces();

// Mounts or unmounts, with the user namespace's right to (and alsoRight) while it lasts.
template<typename Act>
bool mounting(Act act, int alsoRight = -1)
{
    if (ownNamespaces.user)
        mayMount(true, alsoRight);
    const bool done = act();
    const int error = errno;
    if (ownNamespaces.user)
        mayMount(false);
    errno = error;
    return done;
}

} // namespace SmallDiskSetUp
#endif

// A small tmpfs mounted on a folder for the life of the object, in a mount namespace of this
// process's own, so that a test meets a real full or read-only disk. A normal user gets it inside
// a user namespace of the process's own (where the system allows unprivileged user namespaces);
// where the mount is refused, isMounted() is false and error() says why, and the test skips.
class SmallDisk
{
public:
    explicit SmallDisk(const QString &folder, qint64 bytes = 256 * 1024)
        : m_folder(QDir(folder).absolutePath()), m_native(QFile::encodeName(m_folder))
    {
#ifdef Q_OS_LINUX
        QDir().mkpath(m_folder);
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        if (!SmallDiskSetUp::mounting([&] {
                return ::mount("tmpfs", m_native.constData(), "tmpfs", 0, options.constData()) == 0;
            })) {
            m_error = QStringLiteral("tmpfs not mounted%1: %2")
                              .arg(SmallDiskSetUp::ownNamespaces.mount
                                           ? QString()
                                           : QStringLiteral(" (no mount namespace)"),
                                   QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_mounted = true;
#else
        Q_UNUSED(bytes);
        m_error = QStringLiteral("tmpfs is a Linux facility");
#endif
    }

    ~SmallDisk()
    {
#ifdef Q_OS_LINUX
        if (m_mounted)
            SmallDiskSetUp::mounting(
                    [&] { return ::umount2(m_native.constData(), MNT_DETACH) == 0; });
#endif
    }

    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isMounted() const { return m_mounted; }
    QString error() const { return m_error; }

    // Takes every free byte of the disk with a file in it; true when the disk then is full.
    bool fill() const
    {
#ifdef Q_OS_LINUX
        const int fd = ::open(QFile::encodeName(fillerPath()).constData(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'f');
        ssize_t n = 0;
        while ((n = ::write(fd, block.constData(), size_t(block.size()))) > 0) { }
        const bool full = n < 0 && errno == ENOSPC;
        // The last part of a block.
        while (full && ::write(fd, block.constData(), 1) > 0) { }
        ::close(fd);
        return full;
#else
        return false;
#endif
    }

    // Gives the space taken by fill() back.
    void release() const { QFile::remove(fillerPath()); }

    bool makeReadOnly() const
    {
#ifdef Q_OS_LINUX
        return SmallDiskSetUp::mounting([&] {
            return ::mount(nullptr, m_native.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr)
                    == 0;
        });
#else
        return false;
#endif
    }

private:
    QString fillerPath() const { return m_folder + QStringLiteral("/filler"); }

    QString m_folder;
    QByteArray m_native;
    QString m_error;
    bool m_mounted = false;
};
