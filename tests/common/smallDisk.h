#pragma once

// A small tmpfs mounted over a folder for the life of the object, to meet a full or read-only
// disk for real. Mounting needs root (in the tests' own mount namespace); where it is refused,
// mounted() is false and the test skips.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

class SmallDisk
{
public:
    SmallDisk(const QString &folder, int kilobytes = 256)
        : m_folder(QDir(folder).absolutePath()), m_native(QFile::encodeName(m_folder))
    {
        QDir().mkpath(m_folder);
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0700";
        m_mounted = ::mount("appclient-test", m_native.constData(), "tmpfs", 0, options.constData())
                == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_native.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }

    // Writes a filler file until the disk refuses another byte.
    bool fill()
    {
        const int fd = ::open(QFile::encodeName(fillerPath()).constData(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'f');
        ssize_t n = 0;
        while ((n = ::write(fd, block.constData(), size_t(block.size()))) > 0) { }
        const bool full = n < 0 && errno == ENOSPC;
        while (full && ::write(fd, block.constData(), 1) > 0) { }
        ::close(fd);
        return full;
    }

    bool makeReadOnly()
    {
        return ::mount(nullptr, m_native.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr)
                == 0;
    }

private:
    QString fillerPath() const { return m_folder + QStringLiteral("/filler"); }

    QString m_folder;
    QByteArray m_native;
    bool m_mounted = false;
};
