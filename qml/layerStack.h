#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// The layers that show over the window (dialogs, sheets, the payment overlay, the version gate,
// the start-up overlay), each by its item, and the one of them drawn on top: only that one moves
// the keyboard focus and is offered to a screen reader (LayerOrder).
class LayerStack : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QQuickItem *top READ top NOTIFY topChanged FINAL)

public:
    using QObject::QObject;

    QQuickItem *top() const { return m_top; }

    // A layer's item began (true) or stopped (false) showing.
    Q_INVOKABLE void place(QQuickItem *layer, bool shows);

    // Whether a is drawn above b: where their lines of parents part, the item of higher z, or of
    // equal z the later child; an item lies above the item it is in.
    static bool drawnAbove(const QQuickItem *a, const QQuickItem *b);

signals:
    void topChanged();
    // The window came back (from the tray): the top layer takes the keyboard where it is nowhere
    // in that layer, the page where no layer shows.
    void keyboardWanted();

private:
    void findTop();

    QList<QPointer<QQuickItem>> m_shown;
    QPointer<QQuickItem> m_top;
};
