#include "programEnd.h"

#include "logCategories.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#if QT_CONFIG(xcb) || defined(__GLIBC__)
#include <dlfcn.h>
#endif

namespace ProgramEnd {

namespace {
enum class State { NotWatching, Running, Ending, Ended };

std::atomic<State> state = State::NotWatching;
// The process that began watching: a child started with a clone that shares its memory (as
// QProcess starts one) sees the same state until its exec, but is not the program.
std::atomic<qint64> watcher = 0;
std::thread::id windowThread;
std::function<void()> &lastSteps()
{
    static std::function<void()> steps;
    return steps;
}
std::atomic<bool> leaving = false;
std::atomic<int> leavingStatus = 0;
std::atomic<bool> stepsTaken = false;

[[noreturn]] void leaveNow(int status)
{
#ifdef Q_OS_UNIX
    ::_exit(status);
#else
    std::quick_exit(status);
#endif
}

#ifdef __GLIBC__
using Exit = void (*)(int);
std::atomic<Exit> libraryExit = nullptr;

// libc's own exit(), looked up once in the process that watches, before a child could ask.
Exit libcExit()
{
    Exit found = libraryExit;
    if (!found) {
        found = reinterpret_cast<Exit>(dlsym(RTLD_NEXT, "exit"));
        libraryExit = found;
    }
    return found;
}
#endif

// Who leaves by an exit() now: the program while it runs, a child of it (started with a clone that
// shares its memory until its exec, as QProcess starts one, or forked from its threads), or a
// process that is not watched (before the watch and after main's own end).
enum class Leaver { Unwatched, Program, Child };

Leaver leaver()
{
    const State now = state;
    if (now != State::Running && now != State::Ending)
        return Leaver::Unwatched;
    return QCoreApplication::applicationPid() == watcher ? Leaver::Program : Leaver::Child;
}

// An exit() while the program runs: the status it was asked for, through leave(). A child's
// leaves at once: libc's exit would run the program's exit hooks and static destructors on the
// memory the child shares with it until its exec (and a child forked from threads may call
// nothing more).
void onExit(int status, void *)
{
    switch (leaver()) {
    case Leaver::Program:
        leave(status, "exit() was called while the program ran");
    case Leaver::Child:
        leaveNow(status);
    case Leaver::Unwatched:
        return;
    }
}

#if QT_CONFIG(xcb)
// Xlib's types, without its headers: the client does not link libX11; the platform plugin
// loaded it.
using IoErrorHandler = int (*)(Display *);
using IoErrorExitHandler = void (*)(Display *, void *);

int onDisplayLost(Display *)
{
    leave(1, "the display's connection was lost");
}

void onDisplayLostExit(Display *display, void *)
{
    onDisplayLost(display);
}

// Xlib's handlers, where the window is on an X11 display: Xlib calls them on whichever thread
// met the lost connection (the render thread, most often) and would otherwise exit() there.
void watchTheDisplay()
{
    const auto *x11
            = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display())
        return;
    void *library = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        return;
    using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
    using SetIoErrorExitHandler = void (*)(Display *, IoErrorExitHandler, void *);
    if (const auto set = reinterpret_cast<SetIoErrorHandler>(dlsym(library, "XSetIOErrorHandler")))
        set(onDisplayLost);
    // libX11 1.7 and later: what runs instead of exit() once the handler above returned.
    if (const auto setExit
        = reinterpret_cast<SetIoErrorExitHandler>(dlsym(library, "XSetIOErrorExitHandler")))
        setExit(x11->display(), onDisplayLostExit, nullptr);
    dlclose(library);
}
#endif
} // namespace

void watch(std::function<void()> steps)
{
    if (state == State::NotWatching) {
        watcher = QCoreApplication::applicationPid();
#ifdef __GLIBC__
        libcExit();
#endif
        windowThread = std::this_thread::get_id();
        lastSteps() = std::move(steps);
#if QT_CONFIG(xcb)
        watchTheDisplay();
#endif
        state = State::Running;
    }
    // The exit hooks run the last registered first, before the static destructors registered
    // before it.
#ifdef __GLIBC__
    on_exit(onExit, nullptr);
#else
    std::atexit([] { onExit(EXIT_FAILURE, nullptr); });
#endif
}

void ending()
{
    state = State::Ending;
}

void ended()
{
    state = State::Ended;
}

void leave(int status, const char *why)
{
    if (!leaving.exchange(true))
        leavingStatus = status;
    status = leavingStatus;
    const State now = state;
    if (std::this_thread::get_id() == windowThread) {
        qCWarning(lcApp).noquote() << "[Main] Leaving:" << why;
        // Only while the program runs: main's own end takes them in its order.
        if (now == State::Running && !stepsTaken.exchange(true) && lastSteps())
            lastSteps()();
        qCDebug(lcApp) << "[Main] Ended with status" << status;
        leaveNow(status);
    }
    qCWarning(lcApp).noquote() << "[Main] Leaving:" << why << "(on another thread)";
    if (now == State::Running || now == State::Ending) {
        if (auto *application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                    application, [status, why] { leave(status, why); }, Qt::QueuedConnection);
    }
    // The window's thread leaves once it has taken the last steps; where it cannot (it waits for
    // this thread, or is stuck), this thread leaves past the bound.
    std::this_thread::sleep_for(std::chrono::milliseconds(kLeaveBoundMs));
    qCWarning(lcApp) << "[Main] The window's thread did not end the program in time; leaving";
    leaveNow(status);
}

} // namespace ProgramEnd

#ifdef __GLIBC__
// exit() as every library of the process calls it (the executable's own comes before libc's):
// Qt's X11 plugin on the window's thread once the display's connection broke, Xlib, Qt's fatal
// paths. While the program runs, the process leaves through leave() before any static destructor
// could run under a thread that still works, and a child of it (before its exec) at once, running
// nothing of the program's; else libc's own exit. main's return reaches libc's exit without this
// one.
void exit(int status) noexcept
{
    using ProgramEnd::Leaver;
    if (const Leaver who = ProgramEnd::leaver(); who == Leaver::Program)
        ProgramEnd::leave(status, "exit() was called while the program ran");
    else if (who == Leaver::Child)
        ProgramEnd::leaveNow(status);
    ProgramEnd::libcExit()(status);
    __builtin_unreachable();
}
#endif
