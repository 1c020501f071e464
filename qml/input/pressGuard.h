#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <limits>

class QQuickWindow;
class QWindow;

// The window's guard of a layer's opening and closing, told by the layer stack. A Return, Enter
// or Space already down when a layer opens or closes acts only after that key was let go (its
// repeats and its release are held back). For the double-click interval after a layer opened,
// Return, Enter and Space, pressed or released while the keyboard focus is in it, are held back
// until another key is pressed there. For the interval after a layer closed by a double press's
// first press, they are held back until another key is pressed; after one closed by a click, a
// press near that click is. Escape, Tab and typing pass at once, and a click elsewhere ends the
// hold of keys after a closing as another key does; a tap counts as a click, near the first one
// within the platform's double-tap distance (a click within its double-click distance). Keys down
// are followed from the presses and releases the window receives (a release the platform marks as
// a repeat leaves its key down), never from a press's repeat flag. A busy machine hands input over
// late: a second press or click is told by when the platform says it was made, and so is a key
// pressed before the window drew where the view moved the keyboard on its own.
class PressGuard : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Within the interval after an opening or a closing, while a press is held back.
    Q_PROPERTY(bool holding READ holding NOTIFY holdingChanged FINAL)

public:
    explicit PressGuard(QObject *parent = nullptr);
    ~PressGuard() override;

    bool holding() const { return m_holding; }

    // A layer opened, or what it shows changed in its place: the keys down now act in it only
    // once let go, and Return, Enter and Space pressed in it act nowhere until the interval
    // ended or another key was pressed in it.
    Q_INVOKABLE void layerOpened(QQuickItem *layer = nullptr);
    // A layer closed: as an opening, and the second press or click of the double press or
    // double-click whose first one closed it does nothing.
    Q_INVOKABLE void layerClosed() { layerClosedIn(nullptr); }
    // As layerClosed, for a layer of the given window: only a press or click that window took
    // can be the first half of a double press that closed it.
    void layerClosedIn(QWindow *window);
    // The view moves the keyboard to item on its own (no key or click of the user's moved it),
    // where item shows: Return, Enter and Space pressed in its window before the window drew the
    // focus there act nowhere, their repeats and release neither, unless the keyboard moved on
    // from there meanwhile (the user's own Tab or click). Whether item shows.
    Q_INVOKABLE bool moveKeyboard(QQuickItem *item);

signals:
    void holdingChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Input { None, GuardedKey, OtherKey, Click };

    bool filterKey(QObject *watched, QEvent *event);
    // Whether the keyboard focus of the window is in the layer that opened last, within the
    // interval since.
    bool inOpenedLayer(QObject *watched) const;
    // Whether the last input was a Return, Enter or Space within the interval.
    bool pressJustMade() const;
    // Whether a press of Return, Enter or Space, made at stamp, is the second of a double press
    // whose first opened or closed a layer, in that layer or window. Told by when the platform
    // says the presses were made: a busy machine handles the second one late, after the hold.
    bool lateSecondPress(QObject *watched, quint64 stamp) const;
    // Whether a press of Return, Enter or Space, made at stamp, was made before the window drew
    // where the view last moved the keyboard.
    bool pressedBeforeShown(QObject *watched, quint64 stamp) const;
    // Follows the frames and the keyboard of a window the view moved the keyboard in.
    void watchFrames(QQuickWindow *window);
    void focusMoved(QQuickWindow *window);
    bool filterMouse(QObject *watched, QEvent *event);
    bool filterTouch(QObject *watched, QEvent *event);
    // Whether a press at a point of the window, made at stamp, is the second click or tap of a
    // double-click whose first opened or closed a layer: within the hold, or made within the
    // interval of the first (a busy machine hands it over after the hold).
    bool nearHeldClick(QObject *watched, QPointF at, quint64 stamp, bool touch) const;
    // touch: a tap (a touch, or a mouse press the platform made of one), not a mouse's click.
    void notePress(QObject *watched, QPointF at, bool touch, quint64 stamp);
    // The click or tap just made opened or closed a layer of the window: a second one near it,
    // made within the interval, is held back however late it comes.
    void holdSecondClick(QWindow *window);
    void noteInput(Input input, bool press);
    void updateHolding();
    void endHold();
    void endOpenedHold();

    // Return, Enter and Space as bits.
    int m_down = 0;
    int m_held = 0;

    Input m_lastInput = Input::None;
    QElapsedTimer m_sinceInput;
    // A layer opened since the last press.
    bool m_inputOpened = false;
    QPointer<QWindow> m_pressWindow;
    QPointer<QWindow> m_keyWindow;
    QPointF m_pressAt;
    bool m_pressByTouch = false;
    quint64 m_pressStamp = 0;

    QTimer m_hold;
    bool m_keysHeldBack = false;
    QPointer<QWindow> m_keysWindow;
    bool m_clickHeldBack = false;
    QPointer<QWindow> m_clickWindow;
    QPointF m_clickAt;
    bool m_clickByTouch = false;
    // A press was held back: its moves and release are too.
    bool m_swallowingClick = false;
    // A touch was held back: its updates and end are too, and the mouse presses made of it.
    bool m_swallowingTouch = false;

    // When the platform says the last Return, Enter or Space was pressed; the press whose opening
    // (in m_secondPressIn) or closing (in m_secondPressWindow) holds back a second one, 0 if none.
    quint64 m_pressedAt = 0;
    quint64 m_secondPressFrom = 0;
    // The interval as it was then, as long as that hold.
    int m_secondPressWithin = 0;
    QPointer<QQuickItem> m_secondPressIn;
    QPointer<QWindow> m_secondPressWindow;

    // When the platform says the click or tap whose opening or closing holds back a second one
    // was made (0 if none), where, and the interval as it was then. Touches and mouse presses are
    // stamped by clocks of their own: each is measured against its own kind.
    quint64 m_secondClickFrom = 0;
    int m_secondClickWithin = 0;
    QPointer<QWindow> m_secondClickWindow;
    QPointF m_secondClickAt;
    bool m_secondClickByTouch = false;

    // The window where the view last moved the keyboard on its own, and when its next frame after
    // that was drawn (in this process's monotonic milliseconds; -1 not yet). The frames are drawn
    // on the window's render thread.
    QPointer<QQuickWindow> m_movedIn;
    QPointer<QQuickItem> m_movedTo;
    std::atomic<QQuickWindow *> m_moveWindow = nullptr;
    enum MoveStage { NoMove, Moved, Synced, Shown };
    std::atomic<int> m_moveStage = NoMove;
    std::atomic<qint64> m_moveShownAt = -1;
    QList<QPointer<QQuickWindow>> m_framesWatched;
    // The least delay seen between when the platform stamped a key and when the window received
    // it: turns a key's stamp into this process's time.
    qint64 m_keyStampLag = std::numeric_limits<qint64>::max();

    // The layer that opened last, while its keys are held back.
    QPointer<QQuickItem> m_opened;
    QTimer m_openedHold;
    bool m_holding = false;
};
