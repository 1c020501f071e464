#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

// Holds back Return, Enter and Space, pressed or released, while active and the keyboard focus
// is on item or inside it: the second press of the double press that opened a layer neither
// closes it nor acts in it. Every other key (Escape, Tab, typing) passes at once and ends the
// hold until it is active again: what follows it is no double press, a space typed included.
class KeyHold : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *item READ item WRITE setItem NOTIFY itemChanged FINAL)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged FINAL)

public:
    explicit KeyHold(QObject *parent = nullptr);
    ~KeyHold() override;

    QQuickItem *item() const { return m_item; }
    void setItem(QQuickItem *item);
    bool active() const { return m_active; }
    void setActive(bool active);

signals:
    void itemChanged();
    void activeChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Watches the item's window while active and holding, and no window otherwise.
    void watch();

    QPointer<QQuickItem> m_item;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_windowConnection;
    bool m_active = false;
    bool m_holding = false;
};
