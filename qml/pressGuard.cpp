/*
 * Filters the input of the application's windows so that the second half of a double press does
 * not act after a layer closed. filterKey() and filterMouse() record the last input through
 * noteInput(); layerClosed() reads that record to decide whether to start m_hold, and the filters
 * then hold back matching input until endHold(). Keys that are down at a change are kept apart, in
 * m_held, and wait for their release instead of the timer.
 */
#include "pressGuard.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWindow>

namespace {

// One bit for each key lets m_down and m_held follow them separately: Return and Space down
// together give 5. Zero means the key is not guarded.
int keyBit(int key)
{
    switch (key) {
    case Qt::Key_Return:
        return 1;
    case Qt::Key_Enter:
        return 2;
    case Qt::Key_Space:
        return 4;
    default:
        return 0;
    }
}

int doubleClickInterval()
{
    return QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

} // namespace

PressGuard::PressGuard(QObject *parent) : QObject(parent)
{
    m_hold.setSingleShot(true);
    connect(&m_hold, &QTimer::timeout, this, &PressGuard::endHold);
    // Every window's input, before the window delivers it.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

PressGuard::~PressGuard()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void PressGuard::layerOpened()
{
    m_held |= m_down;
    // Until the next press, this keeps layerClosed() from starting a hold.
    m_inputOpened = true;
}

void PressGuard::layerClosed()
{
    m_held |= m_down;
    // A closing by the program after the press or click that opened a layer (a sheet that
    // closes as the payment overlay opens) is no double press's first half.
    const int interval = doubleClickInterval();
    // With an interval of 400 ms, a layer that closes 450 ms after the last input starts no hold.
    if (m_inputOpened || !m_sinceInput.isValid() || m_sinceInput.elapsed() > interval)
        return;
    if (m_lastInput == Input::GuardedKey) {
        m_keysHeldBack = true;
    } else if (m_lastInput == Input::Click && m_pressWindow) {
        m_clickHeldBack = true;
        m_clickWindow = m_pressWindow;
        m_clickAt = m_pressAt;
    } else {
        return;
    }
    m_hold.start(interval);
    setHolding(true);
}

bool PressGuard::eventFilter(QObject *watched, QEvent *event)
{
    // Only what a window receives: the items it delivers to get the same events again.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return watched->isWindowType() && filterKey(event);
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        return watched->isWindowType() && filterMouse(watched, event);
    case QEvent::WindowDeactivate:
        // The keys' releases now go to another window.
        if (watched->isWindowType())
            m_down = m_held = 0;
        return false;
    default:
        return false;
    }
}

bool PressGuard::filterKey(QEvent *event)
{
    const auto *key = static_cast<QKeyEvent *>(event);
    const int bit = keyBit(key->key());
    const bool press = event->type() == QEvent::KeyPress;
    if (bit == 0) {
        if (press) {
            noteInput(Input::OtherKey, true);
            if (m_keysHeldBack) {
                m_keysHeldBack = false;
                // A click held back at the same time still needs the timer, so only the keys' part
                // ends.
                if (!m_clickHeldBack)
                    endHold();
            }
        }
        return false;
    }
    // A release restarts the time as well, so a layer that closes on release counts its interval
    // from there.
    noteInput(Input::GuardedKey, press);
    const bool heldBack = m_keysHeldBack && m_hold.isActive();
    if (press) {
        m_down |= bit;
        return (m_held & bit) != 0 || heldBack;
    }
    // A release the platform sends between repeats leaves the key down.
    if (key->isAutoRepeat())
        return (m_held & bit) != 0 || heldBack;
    m_down &= ~bit;
    // The release that ends the key's hold is swallowed too, or a button could act on it.
    if (m_held & bit) {
        m_held &= ~bit;
        return true;
    }
    return heldBack;
}

bool PressGuard::filterMouse(QObject *watched, QEvent *event)
{
    const auto *mouse = static_cast<QMouseEvent *>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // The squares are compared: with a distance of 5, an offset of (3, 4) gives 25 and is held
        // back, (4, 4) gives 32 and passes.
        if (m_clickHeldBack && m_hold.isActive() && watched == m_clickWindow) {
            const QPointF offset = mouse->position() - m_clickAt;
            const int distance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
            if (offset.x() * offset.x() + offset.y() * offset.y() <= qreal(distance) * distance) {
                m_swallowingClick = true;
                return true;
            }
        }
        if (event->type() == QEvent::MouseButtonPress) {
            m_pressWindow = static_cast<QWindow *>(watched);
            m_pressAt = mouse->position();
            noteInput(Input::Click, true);
        }
        return false;
    }
    case QEvent::MouseButtonRelease:
        if (m_swallowingClick) {
            // buttons() no longer counts the button just let go, so swallowing lasts until the
            // last one is up.
            m_swallowingClick = mouse->buttons() != Qt::NoButton;
            return true;
        }
        noteInput(Input::Click, false);
        return false;
    default:
        // Moves between a swallowed press and its release go the same way.
        return m_swallowingClick;
    }
}

void PressGuard::noteInput(Input input, bool press)
{
    m_lastInput = input;
    if (press)
        m_inputOpened = false;
    m_sinceInput.start();
}

void PressGuard::setHolding(bool holding)
{
    if (m_holding == holding)
        return;
    m_holding = holding;
    emit holdingChanged();
}

void PressGuard::endHold()
{
    m_hold.stop();
    m_keysHeldBack = false;
    m_clickHeldBack = false;
    setHolding(false);
}
