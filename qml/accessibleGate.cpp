#include "accessibleGate.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QQuickWindow>
#include <QSet>

namespace {

// The items whose gate is closed.
QSet<const QObject *> &closedItems()
{
    static QSet<const QObject *> items;
    return items;
}

// A closed item in the tree: an invisible pane without children.
class ClosedItem : public QAccessibleObject
{
public:
    explicit ClosedItem(QQuickItem *item) : QAccessibleObject(item) { }

    QWindow *window() const override { return item()->window(); }
    QAccessible::Role role() const override { return QAccessible::Pane; }
    QString text(QAccessible::Text) const override { return {}; }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = true;
        return state;
    }

    // The nearest item above that is in the tree, or the window.
    QAccessibleInterface *parent() const override
    {
        QQuickWindow *window = item()->window();
        for (QQuickItem *at = item()->parentItem(); at; at = at->parentItem()) {
            if (window && at == window->contentItem())
                return QAccessible::queryAccessibleInterface(window);
            if (QAccessibleInterface *node = QAccessible::queryAccessibleInterface(at))
                return node;
        }
        return nullptr;
    }

private:
    QQuickItem *item() const { return static_cast<QQuickItem *>(object()); }
};

// A closed item gets the interface above (asked first by its own class); any other the one Qt
// Quick gives it.
QAccessibleInterface *closedItemFactory(const QString &className, QObject *object)
{
    if (!closedItems().contains(object)
        || className != QLatin1StringView(object->metaObject()->className()))
        return nullptr;
    return new ClosedItem(static_cast<QQuickItem *>(object));
}

void installClosedItemFactory()
{
    QAccessible::installFactory(closedItemFactory);
}

// Drops the item's interface made for its state before; the next query makes the one for now.
void dropInterface(QQuickItem *item)
{
    if (QAccessibleInterface *before = QAccessible::queryAccessibleInterface(item))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(before));
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(installClosedItemFactory)

AccessibleGate::AccessibleGate(QObject *parent) : QObject(parent) { }

AccessibleGate::~AccessibleGate()
{
    apply(false);
}

void AccessibleGate::setTarget(QQuickItem *target)
{
    if (m_target == target)
        return;
    apply(false);
    m_target = target;
    apply(m_closed);
    emit targetChanged();
}

void AccessibleGate::setClosed(bool closed)
{
    if (m_closed == closed)
        return;
    m_closed = closed;
    apply(closed);
    emit closedChanged();
}

void AccessibleGate::apply(bool closed)
{
    QQuickItem *item = m_target;
    if (!item || closedItems().contains(item) == closed)
        return;
    if (closed) {
        closedItems().insert(item);
        connect(item, &QObject::destroyed, this, [](QObject *gone) { closedItems().remove(gone); });
    } else {
        closedItems().remove(item);
    }
    dropInterface(item);
    QAccessibleEvent changed(item, closed ? QAccessible::ObjectHide : QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&changed);
}
