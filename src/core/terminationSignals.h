#pragma once

#include <QObject>

#include <thread>

class QSocketNotifier;

// While it lives, a request to end the process (SIGTERM, SIGINT, SIGHUP) ends the event loop as a
// quit from the window does, so that the program ends in its own order; afterwards such a signal
// acts as it did before. A second such signal, or one the event loop has not taken within
// kTakeBoundMs (the window's thread is stuck), ends the process at once with status 128 + its
// number: settings and data are saved as they change. Where the platform has no such signals,
// nothing.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    static constexpr int kTakeBoundMs = 3000;

    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

private:
    void quit();

    QSocketNotifier *m_notifier = nullptr;
    std::thread m_watchdog;
};
