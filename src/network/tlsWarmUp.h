#pragma once

#include <QObject>

#include <functional>

// Loads the TLS backend and the system's CA certificates on a worker thread, so that the first
// HTTPS request does not pay for them on the GUI thread. GUI thread only.
namespace TlsWarmUp {

// Announces a warm-up that start() begins later: requests wait from now on.
void hold();

// Starts the warm-up; a call while one runs does nothing.
void start();

// Runs the callback at once when no warm-up is held or running; otherwise once it is over, in the
// order of the calls, and not at all when the context has been destroyed by then.
void whenReady(QObject *context, std::function<void()> callback);

} // namespace TlsWarmUp
