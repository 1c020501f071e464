#include "terminationSignals.h"

#include "logCategories.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

#ifdef Q_OS_UNIX
namespace {
constexpr std::array kSignals{ SIGTERM, SIGINT, SIGHUP };
// The handler tells the event loop and the watchdog through pipes: writing is all it may do.
int pipeEnds[2] = { -1, -1 };
int watchdogEnds[2] = { -1, -1 };
struct sigaction before[kSignals.size()];
// The first signal's number, until the event loop has taken it.
volatile sig_atomic_t received = 0;
std::atomic<bool> taken = false;

[[noreturn]] void endAtOnce(int number)
{
    ::_exit(128 + number);
}

void told(int number)
{
    if (received != 0)
        endAtOnce(number);
    received = number;
    const int saved = errno;
    const char byte = char(number);
    [[maybe_unused]] ssize_t written = ::write(pipeEnds[1], &byte, 1);
    written = ::write(watchdogEnds[1], &byte, 1);
    errno = saved;
}

// Waits for a signal (a byte of its number; 0 ends the watch), then for the event loop to take it.
void watch()
{
    char number = 0;
    for (;;) {
        pollfd wait{ watchdogEnds[0], POLLIN, 0 };
        if (::poll(&wait, 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (::read(watchdogEnds[0], &number, 1) == 1)
            break;
    }
    if (number == 0)
        return;
    pollfd stop{ watchdogEnds[0], POLLIN, 0 };
    int left = TerminationSignals::kTakeBoundMs;
    constexpr int kStepMs = 20;
    while (left > 0 && !taken) {
        // The watch ends (a byte 0) once the program's own end is done.
        if (::poll(&stop, 1, kStepMs) > 0)
            return;
        left -= kStepMs;
    }
    if (taken)
        return;
    // No lock: the window's thread, stuck, may hold any.
    static const char said[]
            = "[Main] A termination signal was not taken in time; ending at once\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, said, sizeof said - 1);
    endAtOnce(number);
}
} // namespace
#endif

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
#ifdef Q_OS_UNIX
    if (::pipe(pipeEnds) != 0 || ::pipe(watchdogEnds) != 0) {
        qCWarning(lcApp) << "[Main] Cannot watch for termination signals";
        return;
    }
    for (const int end : { pipeEnds[0], pipeEnds[1], watchdogEnds[0], watchdogEnds[1] }) {
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
        ::fcntl(end, F_SETFL, O_NONBLOCK);
    }
    received = 0;
    taken = false;
    m_watchdog = std::thread(watch);
    m_notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::quit);
    struct sigaction action = {};
    action.sa_handler = told;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &before[i]);
#endif
}

TerminationSignals::~TerminationSignals()
{
#ifdef Q_OS_UNIX
    if (!m_notifier)
        return;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &before[i], nullptr);
    const char stop = 0;
    [[maybe_unused]] const ssize_t written = ::write(watchdogEnds[1], &stop, 1);
    m_watchdog.join();
    delete m_notifier;
    for (int *ends : { pipeEnds, watchdogEnds }) {
        ::close(ends[0]);
        ::close(ends[1]);
        ends[0] = ends[1] = -1;
    }
#endif
}

void TerminationSignals::quit()
{
#ifdef Q_OS_UNIX
    char number = 0;
    while (::read(pipeEnds[0], &number, 1) == 1) { }
    taken = true;
    qCDebug(lcApp) << "[Main] Ending on a termination signal" << int(number);
#endif
    QCoreApplication::quit();
}
