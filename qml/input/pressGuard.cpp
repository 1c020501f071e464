#include "pressGuard.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>
#include <QTouchEvent>
#include <QWindow>

#include <chrono>

namespace {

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

// This process's monotonic time in milliseconds, the same in every thread.
qint64 nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

PressGuard::PressGuard(QObject *parent) : QObject(parent)
{
    m_hold.setSingleShot(true);
    // Never before the interval has passed: a press after the hold is made after the interval.
    m_hold.setTimerType(Qt::PreciseTimer);
    connect(&m_hold, &QTimer::timeout, this, &PressGuard::endHold);
    m_openedHold.setSingleShot(true);
    m_openedHold.setTimerType(Qt::PreciseTimer);
    connect(&m_openedHold, &QTimer::timeout, this, &PressGuard::endOpenedHold);
    // Every window's input, before the window delivers it.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

PressGuard::~PressGuard()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void PressGuard::layerOpened(QQuickItem *layer)
{
    m_held |= m_down;
    m_inputOpened = true;
    if (!layer)
        return;
    m_secondPressFrom = pressJustMade() ? m_pressedAt : 0;
    m_secondPressWithin = doubleClickInterval();
    m_secondPressIn = layer;
    m_secondPressWindow = nullptr;
    m_opened = layer;
    m_openedHold.start(doubleClickInterval());
    // The click or tap that opened it, or changed it in its place.
    if (m_lastInput == Input::Click && m_pressWindow && m_sinceInput.isValid()
        && m_sinceInput.elapsed() <= doubleClickInterval() && m_pressWindow == layer->window())
        holdSecondClick(m_pressWindow);
    updateHolding();
}

void PressGuard::layerClosedIn(QWindow *window)
{
    m_held |= m_down;
    // A closing by the program after the press or click that opened a layer (a sheet that
    // closes as the payment overlay opens) is no double press's first half.
    const int interval = doubleClickInterval();
    if (m_inputOpened || !m_sinceInput.isValid() || m_sinceInput.elapsed() > interval)
        return;
    if (m_lastInput == Input::GuardedKey) {
        if (window && window != m_keyWindow)
            return;
        m_keysHeldBack = true;
        m_keysWindow = m_keyWindow;
        m_secondPressFrom = m_pressedAt;
        m_secondPressWithin = interval;
        m_secondPressIn = nullptr;
        m_secondPressWindow = m_keyWindow;
    } else if (m_lastInput == Input::Click && m_pressWindow
               && (!window || window == m_pressWindow)) {
        m_clickHeldBack = true;
        m_clickWindow = m_pressWindow;
        m_clickAt = m_pressAt;
        m_clickByTouch = m_pressByTouch;
        holdSecondClick(m_pressWindow);
    } else {
        return;
    }
    m_hold.start(interval);
    updateHolding();
}

void PressGuard::holdSecondClick(QWindow *window)
{
    m_secondClickFrom = m_pressStamp;
    m_secondClickWithin = doubleClickInterval();
    m_secondClickWindow = window;
    m_secondClickAt = m_pressAt;
    m_secondClickByTouch = m_pressByTouch;
}

bool PressGuard::moveKeyboard(QQuickItem *item)
{
    if (!item || !item->isVisible() || !item->isEnabled())
        return false;
    QQuickWindow *window = item->window();
    // Where it is already, nothing moves on screen; a window that draws nothing shows nothing.
    if (window && window->isExposed() && !item->hasActiveFocus()) {
        watchFrames(window);
        m_movedIn = window;
        m_movedTo = item;
        m_moveShownAt.store(-1);
        m_moveWindow.store(window);
        m_moveStage.store(Moved);
        window->update();
    }
    item->forceActiveFocus(Qt::OtherFocusReason);
    return true;
}

void PressGuard::focusMoved(QQuickWindow *window)
{
    if (window != m_movedIn || m_moveStage.load() == NoMove)
        return;
    // Moved on from where the view put it: the keys go where the keyboard is now.
    const QQuickItem *focus = window->activeFocusItem();
    if (!m_movedTo || !focus || (focus != m_movedTo && !m_movedTo->isAncestorOf(focus)))
        m_moveStage.store(NoMove);
}

void PressGuard::watchFrames(QQuickWindow *window)
{
    m_framesWatched.removeAll(nullptr);
    if (m_framesWatched.contains(window))
        return;
    m_framesWatched << window;
    connect(window, &QQuickWindow::activeFocusItemChanged, this,
            [this, window] { focusMoved(window); });
    // The first frame whose scene was taken after the move, once it is on screen.
    connect(
            window, &QQuickWindow::beforeSynchronizing, this,
            [this, window] {
                int moved = Moved;
                if (m_moveWindow.load() == window)
                    m_moveStage.compare_exchange_strong(moved, Synced);
            },
            Qt::DirectConnection);
    connect(
            window, &QQuickWindow::frameSwapped, this,
            [this, window] {
                if (m_moveWindow.load() != window || m_moveStage.load() != Synced)
                    return;
                m_moveShownAt.store(nowMs());
                int synced = Synced;
                m_moveStage.compare_exchange_strong(synced, Shown);
            },
            Qt::DirectConnection);
}

bool PressGuard::pressedBeforeShown(QObject *watched, quint64 stamp) const
{
    if (stamp == 0 || !m_movedIn || m_movedIn != watched || !m_movedIn->isExposed())
        return false;
    const int stage = m_moveStage.load();
    if (stage == NoMove)
        return false;
    // Handled before the frame: made before it too.
    if (stage != Shown)
        return true;
    return qint64(stamp) + m_keyStampLag < m_moveShownAt.load();
}

bool PressGuard::eventFilter(QObject *watched, QEvent *event)
{
    // Only what a window receives: the items it delivers to get the same events again.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return watched->isWindowType() && filterKey(watched, event);
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        return watched->isWindowType() && filterMouse(watched, event);
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return watched->isWindowType() && filterTouch(watched, event);
    case QEvent::WindowDeactivate:
        // The keys' releases now go to another window.
        if (watched->isWindowType()) {
            m_down = m_held = 0;
            m_secondPressFrom = 0;
        }
        return false;
    default:
        return false;
    }
}

bool PressGuard::filterKey(QObject *watched, QEvent *event)
{
    const auto *key = static_cast<QKeyEvent *>(event);
    // A key is received after it was made: the least delay seen is the closest to none. One an
    // hour later than that is no key so late: the platform's clock began anew (it wraps).
    if (key->timestamp() != 0) {
        const qint64 lag = nowMs() - qint64(key->timestamp());
        if (lag < m_keyStampLag || lag - m_keyStampLag > 3600 * 1000)
            m_keyStampLag = lag;
    }
    const int bit = keyBit(key->key());
    const bool press = event->type() == QEvent::KeyPress;
    const bool inOpened = inOpenedLayer(watched);
    if (bit == 0) {
        if (press) {
            noteInput(Input::OtherKey, true);
            // What follows another key in the layer is no double press, a space typed included.
            if (inOpened)
                endOpenedHold();
            if (m_keysHeldBack) {
                m_keysHeldBack = false;
                if (!m_clickHeldBack)
                    endHold();
            }
        }
        return false;
    }
    noteInput(Input::GuardedKey, press);
    if (press)
        m_keyWindow = static_cast<QWindow *>(watched);
    // Held back in the window whose layer closed only.
    const bool heldBack
            = inOpened || (m_keysHeldBack && m_hold.isActive() && m_keysWindow == watched);
    if (press) {
        m_down |= bit;
        // Handled after the hold, made within it: its repeats and release go with it.
        // Or made before the window drew where the view moved the keyboard on.
        if (lateSecondPress(watched, key->timestamp())
            || pressedBeforeShown(watched, key->timestamp()))
            m_held |= bit;
        m_pressedAt = key->timestamp();
        return (m_held & bit) != 0 || heldBack;
    }
    // A release the platform sends between repeats leaves the key down.
    if (key->isAutoRepeat())
        return (m_held & bit) != 0 || heldBack;
    m_down &= ~bit;
    if (m_held & bit) {
        m_held &= ~bit;
        return true;
    }
    return heldBack;
}

bool PressGuard::inOpenedLayer(QObject *watched) const
{
    if (!m_opened || !m_openedHold.isActive() || m_opened->window() != watched)
        return false;
    const QQuickItem *focus = m_opened->window()->activeFocusItem();
    return focus && (focus == m_opened || m_opened->isAncestorOf(focus));
}

bool PressGuard::nearHeldClick(QObject *watched, QPointF at, quint64 stamp, bool touch) const
{
    const auto near = [at](QPointF first, bool byTouch) {
        const QPointF offset = at - first;
        // A finger strays further between the taps of a double tap than a mouse between two
        // clicks.
        const QStyleHints *hints = QGuiApplication::styleHints();
        const int distance
                = byTouch ? hints->touchDoubleTapDistance() : hints->mouseDoubleClickDistance();
        return offset.x() * offset.x() + offset.y() * offset.y() <= qreal(distance) * distance;
    };
    if (m_clickHeldBack && m_hold.isActive() && watched == m_clickWindow
        && near(m_clickAt, m_clickByTouch))
        return true;
    // Handled after the hold, made within the interval of the first.
    if (m_secondClickFrom == 0 || watched != m_secondClickWindow || touch != m_secondClickByTouch
        || stamp < m_secondClickFrom || stamp - m_secondClickFrom >= quint64(m_secondClickWithin))
        return false;
    return near(m_secondClickAt, m_secondClickByTouch);
}

void PressGuard::notePress(QObject *watched, QPointF at, bool touch, quint64 stamp)
{
    m_pressWindow = static_cast<QWindow *>(watched);
    m_pressAt = at;
    m_pressByTouch = touch;
    m_pressStamp = stamp;
    // A press that passed is no double-click's second half: the one after it is measured anew.
    m_secondClickFrom = 0;
    noteInput(Input::Click, true);
    // A click elsewhere, as another key, ends the hold of Return, Enter and Space.
    if (m_keysHeldBack) {
        m_keysHeldBack = false;
        if (!m_clickHeldBack)
            endHold();
    }
}

bool PressGuard::filterMouse(QObject *watched, QEvent *event)
{
    const auto *mouse = static_cast<QMouseEvent *>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // A touch the platform also sends as a mouse press was seen as a touch.
        if (mouse->source() != Qt::MouseEventNotSynthesized && m_swallowingTouch)
            return true;
        const QPointingDevice *device = mouse->pointingDevice();
        const bool byTouch = mouse->source() != Qt::MouseEventNotSynthesized
                || (device && device->type() == QInputDevice::DeviceType::TouchScreen);
        if (nearHeldClick(watched, mouse->position(), mouse->timestamp(), byTouch)) {
            m_swallowingClick = true;
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress)
            notePress(watched, mouse->position(), byTouch, mouse->timestamp());
        return false;
    }
    case QEvent::MouseButtonRelease:
        if (m_swallowingClick) {
            m_swallowingClick = mouse->buttons() != Qt::NoButton;
            return true;
        }
        noteInput(Input::Click, false);
        return false;
    default:
        return m_swallowingClick;
    }
}

bool PressGuard::filterTouch(QObject *watched, QEvent *event)
{
    const auto *touch = static_cast<QTouchEvent *>(event);
    if (touch->points().isEmpty())
        return m_swallowingTouch;
    const QPointF at = touch->points().constFirst().position();
    switch (event->type()) {
    case QEvent::TouchBegin:
        // A tap is a click: the second tap of a double tap that closed a layer acts nowhere.
        if (nearHeldClick(watched, at, touch->timestamp(), true)) {
            m_swallowingTouch = true;
            return true;
        }
        m_swallowingTouch = false;
        notePress(watched, at, true, touch->timestamp());
        return false;
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        if (m_swallowingTouch) {
            m_swallowingTouch = false;
            return true;
        }
        noteInput(Input::Click, false);
        return false;
    default:
        return m_swallowingTouch;
    }
}

void PressGuard::noteInput(Input input, bool press)
{
    m_lastInput = input;
    if (press)
        m_inputOpened = false;
    // Another key or a click between two presses makes them no double press.
    if (press && input != Input::GuardedKey)
        m_secondPressFrom = 0;
    if (press && input != Input::Click)
        m_secondClickFrom = 0;
    m_sinceInput.start();
}

void PressGuard::updateHolding()
{
    const bool holding = (m_hold.isActive() && (m_keysHeldBack || m_clickHeldBack))
            || (m_openedHold.isActive() && m_opened);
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
    updateHolding();
}

void PressGuard::endOpenedHold()
{
    m_openedHold.stop();
    m_opened = nullptr;
    updateHolding();
}

bool PressGuard::pressJustMade() const
{
    return m_lastInput == Input::GuardedKey && m_sinceInput.isValid()
            && m_sinceInput.elapsed() <= doubleClickInterval();
}

bool PressGuard::lateSecondPress(QObject *watched, quint64 stamp) const
{
    if (m_secondPressFrom == 0 || stamp < m_secondPressFrom
        || stamp - m_secondPressFrom >= quint64(m_secondPressWithin))
        return false;
    if (!m_secondPressIn)
        return m_secondPressWindow && m_secondPressWindow == watched;
    const QQuickWindow *window = m_secondPressIn->window();
    const QQuickItem *focus = window && window == watched ? window->activeFocusItem() : nullptr;
    return focus && (focus == m_secondPressIn || m_secondPressIn->isAncestorOf(focus));
}
