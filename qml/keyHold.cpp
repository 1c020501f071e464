/*
 * An event filter on the item's window swallows Return, Enter and Space while the hold lasts.
 * setItem() and setActive() change what the hold depends on and then call watch(), which moves the
 * filter to the right window or takes it away. The first press of another key ends the hold there
 * too, until active goes from false to true again.
 */
#include "keyHold.h"

#include <QKeyEvent>
#include <QQuickWindow>

KeyHold::KeyHold(QObject *parent) : QObject(parent) { }

KeyHold::~KeyHold()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

void KeyHold::setItem(QQuickItem *item)
{
    if (m_item == item)
        return;
    disconnect(m_windowConnection);
    m_item = item;
    if (item)
        m_windowConnection = connect(item, &QQuickItem::windowChanged, this, &KeyHold::watch);
    watch();
    emit itemChanged();
}

void KeyHold::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    m_holding = active;
    watch();
    emit activeChanged();
}

void KeyHold::watch()
{
    QQuickWindow *window = m_holding && m_item ? m_item->window() : nullptr;
    if (m_window == window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (window)
        window->installEventFilter(this);
}

bool KeyHold::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);
    QQuickItem *focus = m_window ? m_window->activeFocusItem() : nullptr;
    if (!m_item || !focus || (focus != m_item && !m_item->isAncestorOf(focus)))
        return false;
    switch (static_cast<QKeyEvent *>(event)->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        return true;
    default:
        // A release alone does not end the hold: it may belong to a key that went down before the
        // hold began.
        if (event->type() == QEvent::KeyPress) {
            m_holding = false;
            watch();
        }
        return false;
    }
}
