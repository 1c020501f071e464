#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Takes an item and all inside it out of the accessibility tree while closed: a screen reader
// meets nothing behind a layer that covers it or holds the keyboard. Open, the item is in the
// tree as before, but says it is focused only while it has the keyboard focus itself. The item
// needs an Accessible property (a role), so that the tree has it as a node of its own; its node
// is made once, however often the gate opens and closes.
class AccessibleGate : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged FINAL)
    Q_PROPERTY(bool closed READ closed WRITE setClosed NOTIFY closedChanged FINAL)

public:
    explicit AccessibleGate(QObject *parent = nullptr);
    ~AccessibleGate() override;

    QQuickItem *target() const { return m_target; }
    void setTarget(QQuickItem *target);
    bool closed() const { return m_closed; }
    void setClosed(bool closed);

signals:
    void targetChanged();
    void closedChanged();

private:
    void hold(bool closed);

    QPointer<QQuickItem> m_target;
    bool m_closed = false;
    // Whether this gate counts among those that hold its target closed.
    bool m_holding = false;
};
