#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#endif

// A small tmpfs mounted on a folder, in a mount namespace of this process's own, so that a test
// meets a real full disk. Needs the right to make a mount namespace (root, or root of a user
// namespace, as the test runner provides); error() says why when it cannot be had.
class SmallDisk
{
public:
    SmallDisk(const QString &folder, qint64 bytes) : m_folder(folder)
    {
#ifdef Q_OS_LINUX
        QDir().mkpath(folder);
        static const bool ownNamespace = [] {
            return ::unshare(CLONE_NEWNS) == 0
                    && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        }();
        if (!ownNamespace) {
            m_error = QStringLiteral("no mount namespace: %1")
                              .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData())
            != 0) {
            m_error = QStringLiteral("tmpfs not mounted: %1")
                              .arg(QString::fromLocal8Bit(std::strerror(errno)));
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
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
#endif
    }

    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isMounted() const { return m_mounted; }
    QString error() const { return m_error; }

    // Takes every free byte of the disk with a file in it.
    bool fill() const
    {
        QFile filler(m_folder + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) { }
        // The last part of a block.
        while (filler.write(block.constData(), 1) == 1) { }
        return true;
    }

    // Gives the space taken by fill() back.
    void release() const { QFile::remove(m_folder + QStringLiteral("/filler")); }

private:
    QString m_folder;
    QString m_error;
    bool m_mounted = false;
};
