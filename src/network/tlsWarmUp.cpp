#include "tlsWarmUp.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThreadPool>

#include <utility>

namespace {
struct Waiting
{
    QPointer<QObject> context;
    std::function<void()> callback;
};

// Held: announced (requests wait) but not started yet.
enum class State { Idle, Held, Running };
State state = State::Idle;
QList<Waiting> waiting;

void finish()
{
    state = State::Idle;
    const QList<Waiting> ready = std::exchange(waiting, {});
    for (const Waiting &entry : ready) {
        if (entry.context)
            entry.callback();
    }
}
} // namespace

void TlsWarmUp::hold()
{
    if (state == State::Idle)
        state = State::Held;
}

void TlsWarmUp::start()
{
    if (state == State::Running)
        return;
    state = State::Running;
    // The application object waits for the global pool when it goes, so an early exit never
    // leaves the worker running; the queued finish is then dropped with the application.
    QThreadPool::globalInstance()->start([] {
        QSslSocket::supportsSsl();
        QSslConfiguration::defaultConfiguration();
        QMetaObject::invokeMethod(QCoreApplication::instance(), finish, Qt::QueuedConnection);
    });
}

void TlsWarmUp::whenReady(QObject *context, std::function<void()> callback)
{
    if (state == State::Idle) {
        callback();
        return;
    }
    waiting.append({ context, std::move(callback) });
}
