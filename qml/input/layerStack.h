#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

class PressGuard;

// The layers that show over the window (dialogs, sheets, the side menu, the node picker, the
// payment overlay, the version gate, the start-up overlay), each by its item, and the one of them
// drawn on top: only that one is offered to a screen reader (LayerOrder). A layer tells this
// object, and only it, of its opening and closing; it tells the window's press guard (PressGuard)
// of each change of the layer on top, and keeps the keyboard's place: where the keyboard was when a
// layer opened is where it goes back when the layer closes, in any way. A closed layer holds
// nothing: where that place cannot take the keyboard (disabled, hidden, gone, or in a layer that
// closed), it goes at once to the layer's opener, else to the layer now on top or the page, and
// back to the place should it show again before the person moved it on; a layer that has the
// keyboard and no place to give it back to (the start-up overlay) has them take it before it
// hides, never the window's root.
// Of the layers that wait for the keyboard while another is above them, only the top one moves
// it (keyTop); a sheet takes the keyboard as it opens and gives way to what its own action opens
// beneath it (the payment overlay), so it is not one of them. While a modal layer shows (a
// dialog, a sheet, the close choice, the payment overlay: modalOpen), the pages behind it take
// no keys and are out of a screen reader's reach, and nothing beneath the top one takes the
// keyboard: whatever moves it there (a view shown or made beneath, a field told to take it), it
// goes back to where it was in that layer. A layer whose page does not show (a picker left open
// on a page the user left) counts for none of this until its page shows again.
class LayerStack : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QQuickItem *top READ top NOTIFY topChanged FINAL)
    Q_PROPERTY(QQuickItem *keyTop READ keyTop NOTIFY keyTopChanged FINAL)
    // A layer closed and the keyboard is still to go back to its place: nothing else moves it.
    Q_PROPERTY(bool returning READ returning NOTIFY returningChanged FINAL)
    // A modal layer shows.
    Q_PROPERTY(bool modalOpen READ modalOpen NOTIFY modalOpenChanged FINAL)

public:
    explicit LayerStack(QQmlEngine *engine = nullptr, QObject *parent = nullptr);
    static LayerStack *create(QQmlEngine *engine, QJSEngine *);

    QQuickItem *top() const { return m_top; }
    QQuickItem *keyTop() const { return m_keyTop; }
    bool returning() const { return m_returnWindow != nullptr; }
    bool modalOpen() const { return m_modalOpen; }

    // A layer's item began (true) or stopped (false) showing; waits whether it is one of the
    // layers that wait for the keyboard, modal whether the pages behind it are closed to keys,
    // opener the control that opens it, which takes the keyboard where its place cannot.
    Q_INVOKABLE void place(QQuickItem *layer, bool shows, bool waits, bool modal = false,
                           QQuickItem *opener = nullptr);
    // The page under the layer switched: it gives the keyboard back to none of the old places,
    // nor to its opener.
    Q_INVOKABLE void dropPlaces(QQuickItem *layer);
    // What an item shows changed in its place (a layer's or the page's other page or state): the
    // press guard hears of it as of a change of the layer on top. Beneath a shown layer it is no
    // change of what the keys and clicks reach.
    Q_INVOKABLE void changedInPlace(QQuickItem *item);
    // Whether a control may act now, on a reader's Press, a key or a click: it shows (its window
    // shown, itself visible) and is enabled, lies beneath no modal layer and in no
    // layer that is closing. Every control's action asks here, through press().
    Q_INVOKABLE bool mayAct(QQuickItem *control) const;
    // Acts on control as a click does (its click()), where it may act now; whether it acted.
    Q_INVOKABLE bool press(QQuickItem *control);

    // Whether a is drawn above b: where their lines of parents part, the item of higher z, or of
    // equal z the later child; an item lies above the item it is in.
    static bool drawnAbove(const QQuickItem *a, const QQuickItem *b);

signals:
    void topChanged();
    void keyTopChanged();
    void returningChanged();
    void modalOpenChanged();
    // The window came back (from the tray), or a closed layer's place went: the top layer takes
    // the keyboard where it is nowhere in that layer, the page where no layer shows.
    void keyboardWanted();

private:
    struct Layer
    {
        QPointer<QQuickItem> item;
        bool waits = true;
        bool modal = false;
        // Where the keyboard goes back to when the layer closes, the first that shows.
        QList<QPointer<QQuickItem>> returnTo;
        QPointer<QQuickWindow> window;
        // Where the keyboard was last in the layer.
        QPointer<QQuickItem> focusIn;
        QPointer<QQuickItem> opener;
    };

    // Finds the layer on top; a change there is told to the press guard as one of window.
    void findTop(QWindow *window);
    void visibilityChanged();
    void layerDestroyed();
    PressGuard *pressGuard() const;
    QList<QPointer<QQuickItem>> placesOf(QQuickItem *layer) const;
    bool inShownLayer(const QQuickItem *item) const;
    bool shows(const QQuickItem *item) const;
    // Whether the layer is among those that show: its page shows.
    static bool counts(const Layer &layer);
    const Layer *topModalIn(const QQuickWindow *window) const;
    // Whether the item lies beneath the window's top modal layer: in neither that layer nor one
    // drawn above it.
    bool coveredByModal(const QQuickWindow *window, const QQuickItem *item) const;
    // Whether the item (or the window's root, where the keyboard is on no control) lies beneath
    // the window's top modal layer.
    bool beneathModal(const QQuickWindow *window, const QQuickItem *item) const;
    void focusMoved();
    // Puts the keyboard back into the top modal layer when it went beneath.
    void keepInLayer(QQuickWindow *window);
    // Gives the keyboard back after a closing once its place shows and the keyboard is nowhere,
    // after what the closing does in the same turn (a popup's own hand-back to the window).
    void settle();
    void settleNow();
    void setReturn(QQuickItem *closed, QQuickWindow *window,
                   const QList<QPointer<QQuickItem>> &places, QQuickItem *opener = nullptr);
    void watchReturn(bool watching);
    // Whether the item is where the keyboard can go back now: it shows, beneath no other layer.
    bool canTake(const QQuickItem *item) const;
    // A place given up at a closing takes the keyboard back should it show again while the
    // keyboard still rests where the closing put it.
    void setLater(QQuickWindow *window, const QList<QPointer<QQuickItem>> &places);
    void laterMoved();
    void laterShows();

    QPointer<QQmlEngine> m_engine;
    QList<Layer> m_shown;
    // Layers that stopped showing and still slide or fade away: nothing in them acts.
    QList<QPointer<QQuickItem>> m_closing;
    QPointer<QQuickItem> m_top;
    QPointer<QQuickItem> m_keyTop;
    bool m_modalOpen = false;

    // A closing whose keyboard is still to be given back.
    QPointer<QQuickItem> m_closed;
    QPointer<QQuickWindow> m_returnWindow;
    QList<QPointer<QQuickItem>> m_returnTo;
    QPointer<QQuickItem> m_opener;
    QList<QMetaObject::Connection> m_returnWatch;
    bool m_settleQueued = false;
    // Windows whose keyboard is to go back into their top modal layer.
    QList<QPointer<QQuickWindow>> m_keepQueued;
    // A place given up at a closing, while the keyboard rests where the closing put it.
    QPointer<QQuickWindow> m_laterWindow;
    QList<QPointer<QQuickItem>> m_laterTo;
    QPointer<QQuickItem> m_laterRest;
    QList<QMetaObject::Connection> m_laterWatch;
    // For a second: a control that stays disabled longer is given up.
    QTimer m_giveUp;
};
