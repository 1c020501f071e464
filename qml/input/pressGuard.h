#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <atomic>
#include <limits>

class QKeyEvent;
class QPointerEvent;
class QQuickWindow;
class QWindow;

// Keeps the press rule (docs/press-rule.md): input that continues the gesture which changed the
// layer on top is an echo and acts nowhere; nothing else is held. The layer stack calls changed().
//
// The gesture is the last press the window took within the platform's double-click interval before
// the change; its echo is a click within the double-click distance, a tap within the double-tap
// distance, or Return, Enter or Space in the layer that changed, until that interval is over. Any
// other press ends it. A Return, Enter or Space down at a change, or made before the window drew
// where moveKeyboard() put the keyboard, acts only once let go.
//
// Every decision is by when the platform says the input was made, turned into this process's
// time by one clock per kind of input; no timer holds anything.
class PressGuard : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit PressGuard(QObject *parent = nullptr);
    ~PressGuard() override;

    // The layer on top of window changed, or what layer shows changed in its place; layer null:
    // no layer is left on top.
    void changed(QWindow *window, QQuickItem *layer);
    // Whether a press made now could still be held: an echo, or a key made before the view's
    // move of the keyboard showed.
    Q_INVOKABLE bool holding() const;
    // The view moves the keyboard to item on its own, where item shows. Whether item shows.
    Q_INVOKABLE bool moveKeyboard(QQuickItem *item);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Kind { None, Key, Mouse, Touch };
    enum MoveStage { NoMove, Moved, Synced, Shown };

    // The stamps of one kind of input, turned into this process's milliseconds: the least delay
    // seen between an ordinary stamp and its arrival is the closest to none. An odd stamp (more
    // than a moment ahead of that, behind the last ordinary one, or an hour late) counts as made
    // on arrival and teaches nothing, unless the next stamp agrees with it: the platform's clock
    // began anew (it wrapped, or was set). A stamp equal to the last is taken at its word.
    struct InputClock
    {
        qint64 madeAt(quint64 stamp);
        qint64 lag = std::numeric_limits<qint64>::max();
        quint64 last = 0;
        // The last stamp if it was odd, and its delay.
        quint64 oddStamp = 0;
        qint64 oddLag = 0;
    };

    bool filterKey(QWindow *window, const QKeyEvent *key);
    bool filterPointer(QWindow *window, const QPointerEvent *event);
    bool isEcho(QWindow *window, Kind kind, QPointF at, qint64 madeAt) const;
    void pressed(QWindow *window, Kind kind, QPointF at, qint64 madeAt);
    bool madeBeforeMoveShowed(QWindow *window, qint64 madeAt) const;
    void watchFrames(QQuickWindow *window);

    // What a change needs to tell an echo from a press.
    struct Record
    {
        // The person's last press that acted (None: one that continues nothing, as Tab): its
        // window, where it was made, and when it was made and handled, in this process's
        // milliseconds.
        QPointer<QWindow> window;
        Kind kind = Kind::None;
        QPointF at;
        qint64 madeAt = 0;
        qint64 handledAt = 0;
        // Set by a change within the interval after that press: the layer that changed, and the
        // end of the echo (0: no change followed it).
        QPointer<QQuickItem> layer;
        qint64 until = 0;
        // Return, Enter and Space as bits: down now, and held until let go.
        int down = 0;
        int held = 0;
        // Where the view last moved the keyboard on its own, and how far its window has drawn
        // that (on the render thread), with when it showed.
        QPointer<QQuickItem> movedTo;
        std::atomic<QQuickWindow *> movedIn = nullptr;
        std::atomic<int> moveStage = NoMove;
        std::atomic<qint64> moveShownAt = 0;
    };

    Record m_record;
    // Keys, mouse buttons and touches, each stamped by a clock of its own.
    std::array<InputClock, 3> m_clocks;
    // A click or tap held as an echo: what follows it until it ends is held too.
    Kind m_swallowing = Kind::None;
    QList<QPointer<QQuickWindow>> m_framesWatched;
};
