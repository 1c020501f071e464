// Mouse input that QtTest makes carries the stamps of QtTest's own counter, which leaps a
// double-click interval ahead at each click; a platform stamps input by a clock. Restamped here
// by the process's monotonic clock in whole milliseconds, as the press guard reads time, a press
// made now is read as made now, and one made a moment after another as a moment after it.
#pragma once

#include <QEvent>
#include <QInputEvent>
#include <QMouseEvent>
#include <QObject>
#include <QWindow>

#include <chrono>

namespace RealTimeStamps {

inline qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Stamps the event as made now, on a clock that began at startMs (never 0: no stamp at all).
inline void stampNow(QInputEvent *event, qint64 startMs)
{
    event->setTimestamp(quint64(steadyMs() - startMs) + 1);
}

// Restamps the mouse input every window receives, once installed on the application after the
// filters that read the stamps (the last installed sees an event first).
class MouseFilter : public QObject
{
public:
    explicit MouseFilter(QObject *parent = nullptr) : QObject(parent), m_startMs(steadyMs()) { }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            if (watched->isWindowType()
                && static_cast<QMouseEvent *>(event)->source() == Qt::MouseEventNotSynthesized)
                stampNow(static_cast<QInputEvent *>(event), m_startMs);
            return false;
        default:
            return false;
        }
    }

private:
    qint64 m_startMs;
};

} // namespace RealTimeStamps
