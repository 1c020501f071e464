#pragma once

// A program waiting to write into a pipe: its open returns only once something opens the pipe to
// read, so whether it was let through tells whether anything opened the pipe.

#include <QByteArray>
#include <QThread>

#include <atomic>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

class WaitingWriter
{
public:
    explicit WaitingWriter(const QByteArray &pipe)
        : m_pipe(pipe), m_thread(QThread::create([this] {
              const int fd = ::open(m_pipe.constData(), O_WRONLY | O_CLOEXEC);
              m_released = true;
              if (fd >= 0)
                  ::close(fd);
          }))
    {
        m_thread->start();
    }

    ~WaitingWriter() { letThrough(); }

    WaitingWriter(const WaitingWriter &) = delete;
    WaitingWriter &operator=(const WaitingWriter &) = delete;

    // Whether something opened the pipe to read before now; the writer is let through after it
    // is asked, by a read end this opens.
    bool wasLetThrough()
    {
        const bool released = m_released;
        letThrough();
        return released;
    }

private:
    void letThrough()
    {
        if (m_thread->isFinished())
            return;
        const int reader = ::open(m_pipe.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_thread->wait();
        if (reader >= 0)
            ::close(reader);
    }

    QByteArray m_pipe;
    std::atomic<bool> m_released = false;
    std::unique_ptr<QThread> m_thread;
};
