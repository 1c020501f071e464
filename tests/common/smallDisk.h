#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

// A small tmpfs mounted on a folder for the life of the object, in a mount namespace of this
// process's own where it can make one, so that a test meets a real full or read-only disk. Needs
// root (or root of a user namespace, as the test runner provides); where the mount is refused,
// isMounted() is false and error() says why, and the test skips.
class SmallDisk
{
public:
    explicit SmallDisk(const QString &folder, qint64 bytes = 256 * 1024)
        : m_folder(QDir(folder).absolutePath()), m_native(QFile::encodeName(m_folder))
    {
#ifdef Q_OS_LINUX
        QDir().mkpath(m_folder);
        static const bool ownNamespace = [] {
            return ::unshare(CLONE_NEWNS) == 0
                    && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        }();
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        if (::mount("tmpfs", m_native.constData(), "tmpfs", 0, options.constData()) != 0) {
            m_error = QStringLiteral("tmpfs not mounted%1: %2")
                              .arg(ownNamespace ? QString()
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
            ::umount2(m_native.constData(), MNT_DETACH);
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
        return ::mount(nullptr, m_native.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr)
                == 0;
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
