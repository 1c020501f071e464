#pragma once

#include <QObject>

class QSocketNotifier;

// While it lives, a request to end the process (SIGTERM, SIGINT, SIGHUP) ends the event loop as a
// quit from the window does, so that the program ends in its own order; afterwards such a signal
// acts as it did before. Where the platform has no such signals, nothing.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

private:
    void quit();

    QSocketNotifier *m_notifier = nullptr;
};
