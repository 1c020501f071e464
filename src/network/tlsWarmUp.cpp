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

bool running = false;
QList<Waiting> waiting;

void finish()
{
    running = false;
    const QList<Waiting> ready = std::exchange(waiting, {});
    for (const Waiting &entry : ready) {
        if (entry.context)
            entry.callback();
    }
}
} // namespace

void TlsWarmUp::start()
{
    if (running)
        return;
    running = true;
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
    if (!running) {
        callback();
        return;
    }
    waiting.append({ context, std::move(callback) });
}
