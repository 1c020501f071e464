#include "pressGuard.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QQuickWindow>
#include <QStyleHints>
#include <QTouchEvent>

#include <chrono>

namespace {

// Return, Enter and Space as bits; 0 for any other key.
int activationBit(int key)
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

// How much sooner than it was made a stamp of whole milliseconds may be read as made.
constexpr qint64 kStampGrainMs = 2;

// How far ahead of the delay seen so far a stamp may come, and how much later, before it is odd.
constexpr qint64 kStampAheadMs = 100;
constexpr qint64 kStampLateMs = 3600 * 1000;

// This process's monotonic time in milliseconds, the same in every thread.
qint64 nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Whether the key of bit types where window's keyboard is: Space in a field that takes text,
// Return and Enter in one that takes many lines.
bool typesWhereFocused(QWindow *window, int bit)
{
    const auto *quickWindow = qobject_cast<QQuickWindow *>(window);
    const QQuickItem *item = quickWindow ? quickWindow->activeFocusItem() : nullptr;
    if (!item || !(item->flags() & QQuickItem::ItemAcceptsInputMethod)
        || !item->inputMethodQuery(Qt::ImEnabled).toBool())
        return false;
    const auto hints = Qt::InputMethodHints(item->inputMethodQuery(Qt::ImHints).toInt());
    return bit == activationBit(Qt::Key_Space) || hints.testFlag(Qt::ImhMultiLine);
}

bool inScope(const QQuickItem *item, const QQuickItem *scope)
{
    return item && scope && (item == scope || scope->isAncestorOf(item));
}

} // namespace

qint64 PressGuard::InputClock::madeAt(quint64 stamp)
{
    const qint64 now = nowMs();
    if (stamp == 0)
        return now;
    const qint64 seen = now - qint64(stamp);
    const bool ordinary = lag == std::numeric_limits<qint64>::max()
            || (stamp >= last && seen >= lag - kStampAheadMs && seen - lag <= kStampLateMs);
    // One that agrees with the odd stamp before it, where it is not on time by the delay seen so
    // far: the platform's clock began anew.
    const bool agrees = oddStamp != 0 && stamp >= oddStamp && qAbs(seen - oddLag) <= kStampAheadMs
            && (!ordinary || seen - lag > kStampAheadMs);
    if (agrees) {
        lag = std::min(seen, oddLag);
    } else if (ordinary) {
        lag = std::min(lag, seen);
    } else {
        oddStamp = stamp;
        oddLag = seen;
        return now;
    }
    oddStamp = 0;
    last = stamp;
    return qint64(stamp) + lag;
}

PressGuard::PressGuard(QObject *parent) : QObject(parent)
{
    // Every window's input, before the window delivers it.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

PressGuard::~PressGuard()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void PressGuard::changed(QWindow *window, QQuickItem *layer)
{
    Record &record = m_record;
    record.held |= record.down;
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    // No press of the person's handled within the interval before: the program's own change.
    if (record.kind == Kind::None || !window || record.window != window
        || nowMs() - record.handledAt > interval)
        return;
    auto *quickWindow = qobject_cast<QQuickWindow *>(window);
    record.layer = layer || !quickWindow ? layer : quickWindow->contentItem();
    record.until = record.madeAt + interval;
}

bool PressGuard::holding() const
{
    const QQuickItem *movedTo = m_record.movedTo;
    QWindow *movedIn = movedTo ? movedTo->window() : nullptr;
    // A press made now may be read as made a little sooner: its stamp and this clock each count
    // whole milliseconds, and so does the least delay between them.
    const qint64 madeNow = nowMs() - kStampGrainMs;
    return m_record.until > madeNow || (movedIn && madeBeforeMoveShowed(movedIn, madeNow));
}

bool PressGuard::isEcho(QWindow *window, Kind kind, QPointF at, qint64 madeAt) const
{
    const Record &record = m_record;
    if (kind != record.kind || window != record.window || madeAt >= record.until)
        return false;
    if (kind == Kind::Key) {
        const auto *quickWindow = qobject_cast<QQuickWindow *>(window);
        return quickWindow && inScope(quickWindow->activeFocusItem(), record.layer);
    }
    // A finger strays further between the taps of a double tap than a mouse between two clicks.
    const QStyleHints *hints = QGuiApplication::styleHints();
    const qreal near = kind == Kind::Touch ? hints->touchDoubleTapDistance()
                                           : hints->mouseDoubleClickDistance();
    const QPointF offset = at - record.at;
    return QPointF::dotProduct(offset, offset) <= near * near;
}

bool PressGuard::eventFilter(QObject *watched, QEvent *event)
{
    // Only what a window receives: the items it delivers to get the same events again.
    if (!watched->isWindowType())
        return false;
    auto *window = static_cast<QWindow *>(watched);
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return filterKey(window, static_cast<QKeyEvent *>(event));
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return filterPointer(window, static_cast<QPointerEvent *>(event));
    case QEvent::WindowDeactivate:
        // The keys' releases and next presses go to another window.
        m_record.down = m_record.held = 0;
        if (m_record.kind == Kind::Key)
            m_record.until = 0;
        return false;
    default:
        return false;
    }
}

bool PressGuard::filterKey(QWindow *window, const QKeyEvent *key)
{
    Record &record = m_record;
    const int bit = activationBit(key->key());
    const int held = record.held & bit;
    // A repeat of Return, Enter or Space, and a release the platform sends between repeats,
    // reaches no control: a held key acts once. Where the key types, its repeats type.
    const bool repeatHeld = bit && !typesWhereFocused(window, bit);
    if (key->type() == QEvent::KeyRelease) {
        if (key->isAutoRepeat())
            return held || repeatHeld;
        record.down &= ~bit;
        record.held &= ~bit;
        return held;
    }
    // A repeat: the key is down already. Keys down are followed from the presses and releases,
    // not from a press's repeat flag, which not every platform sets.
    if ((record.down & bit) || key->isAutoRepeat())
        return held || repeatHeld;
    record.down |= bit;
    // Only a key's first press tells when it was made: a release or a repeat of a key stamped
    // oddly would seem to agree with it.
    const qint64 madeAt = m_clocks[0].madeAt(key->timestamp());
    const Kind kind = bit ? Kind::Key : Kind::None;
    if (bit && (isEcho(window, kind, {}, madeAt) || madeBeforeMoveShowed(window, madeAt))) {
        record.held |= bit;
        return true;
    }
    pressed(window, kind, {}, madeAt);
    return false;
}

bool PressGuard::filterPointer(QWindow *window, const QPointerEvent *event)
{
    const QEvent::Type type = event->type();
    const auto *mouse
            = event->isSinglePointEvent() ? static_cast<const QMouseEvent *>(event) : nullptr;
    // A touch the platform also sends as mouse input follows its touch.
    const bool madeOfTouch = mouse && mouse->source() != Qt::MouseEventNotSynthesized;
    const Kind kind = !mouse || madeOfTouch
                    || event->device()->type() == QInputDevice::DeviceType::TouchScreen
            ? Kind::Touch
            : Kind::Mouse;
    if (type != QEvent::TouchBegin && (type != QEvent::MouseButtonPress || madeOfTouch)) {
        const bool held = m_swallowing == kind;
        if (type == QEvent::TouchEnd || type == QEvent::TouchCancel
            || (type == QEvent::MouseButtonRelease && mouse->buttons() == Qt::NoButton))
            m_swallowing = Kind::None;
        return held;
    }
    const QPointF at = event->points().constFirst().position();
    const qint64 madeAt = m_clocks[int(kind) - 1].madeAt(event->timestamp());
    m_swallowing = isEcho(window, kind, at, madeAt) ? kind : Kind::None;
    if (m_swallowing != Kind::None)
        return true;
    pressed(window, kind, at, madeAt);
    return false;
}

void PressGuard::pressed(QWindow *window, Kind kind, QPointF at, qint64 madeAt)
{
    // Any press but an echo ends the echo.
    Record &record = m_record;
    record.window = window;
    record.kind = kind;
    record.at = at;
    record.madeAt = madeAt;
    record.handledAt = nowMs();
    record.until = 0;
}

bool PressGuard::moveKeyboard(QQuickItem *item)
{
    if (!item || !item->isVisible() || !item->isEnabled())
        return false;
    QQuickWindow *window = item->window();
    // Where it is already, nothing moves on screen; a window that draws nothing shows nothing.
    if (window && window->isExposed() && !item->hasActiveFocus()) {
        watchFrames(window);
        m_record.movedTo = item;
        m_record.movedIn.store(window);
        m_record.moveStage.store(Moved);
        window->update();
    }
    item->forceActiveFocus(Qt::OtherFocusReason);
    return true;
}

bool PressGuard::madeBeforeMoveShowed(QWindow *window, qint64 madeAt) const
{
    const Record &record = m_record;
    const int stage = record.moveStage.load();
    if (stage == NoMove || record.movedIn.load() != window || !window->isExposed())
        return false;
    // Handled before the frame: made before it too.
    return stage != Shown || madeAt < record.moveShownAt.load();
}

void PressGuard::watchFrames(QQuickWindow *window)
{
    m_framesWatched.removeAll(nullptr);
    if (m_framesWatched.contains(window))
        return;
    m_framesWatched << window;
    // Moved on from where the view put it (the person's Tab or click): the keys go where the
    // keyboard is now.
    connect(window, &QQuickWindow::activeFocusItemChanged, this, [this, window] {
        if (m_record.movedIn.load() == window
            && !inScope(window->activeFocusItem(), m_record.movedTo))
            m_record.moveStage.store(NoMove);
    });
    // The first frame whose scene was taken after the move, once it is on screen.
    connect(
            window, &QQuickWindow::beforeSynchronizing, this,
            [this, window] {
                int moved = Moved;
                if (m_record.movedIn.load() == window)
                    m_record.moveStage.compare_exchange_strong(moved, Synced);
            },
            Qt::DirectConnection);
    connect(
            window, &QQuickWindow::frameSwapped, this,
            [this, window] {
                if (m_record.movedIn.load() != window || m_record.moveStage.load() != Synced)
                    return;
                m_record.moveShownAt.store(nowMs());
                int synced = Synced;
                m_record.moveStage.compare_exchange_strong(synced, Shown);
            },
            Qt::DirectConnection);
}
