#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// The layers that show over the window (dialogs, sheets, the payment overlay, the version gate,
// the start-up overlay), each by its item, and the one of them drawn on top: only that one is
// offered to a screen reader (LayerOrder). Of the layers that wait for the keyboard while another
// is above them, only the top one moves it (keyTop); a sheet takes the keyboard as it opens and
// gives way to what its own action opens beneath it (the payment overlay), so it is not one of
// them.
class LayerStack : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QQuickItem *top READ top NOTIFY topChanged FINAL)
    Q_PROPERTY(QQuickItem *keyTop READ keyTop NOTIFY keyTopChanged FINAL)

public:
    using QObject::QObject;

    QQuickItem *top() const { return m_top; }
    QQuickItem *keyTop() const { return m_keyTop; }

    // A layer's item began (true) or stopped (false) showing; waits whether it is one of the
    // layers that wait for the keyboard.
    Q_INVOKABLE void place(QQuickItem *layer, bool shows, bool waits);

    // Whether a is drawn above b: where their lines of parents part, the item of higher z, or of
    // equal z the later child; an item lies above the item it is in.
    static bool drawnAbove(const QQuickItem *a, const QQuickItem *b);

signals:
    void topChanged();
    void keyTopChanged();
    // The window came back (from the tray): the top layer takes the keyboard where it is nowhere
    // in that layer, the page where no layer shows.
    void keyboardWanted();

private:
    void findTop();

    struct Layer
    {
        QPointer<QQuickItem> item;
        bool waits = true;
    };
    QList<Layer> m_shown;
    QPointer<QQuickItem> m_top;
    QPointer<QQuickItem> m_keyTop;
};
