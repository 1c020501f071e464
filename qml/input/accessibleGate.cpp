#include "accessibleGate.h"

#include "core/programObjects.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QHash>
#include <QQuickWindow>

namespace {

// The items a gate has taken, each with the number of gates that hold it closed. An item stays
// until it is destroyed: its node in the tree is made once, and opening or closing the gate
// changes only what the node says.
QHash<const QObject *, int> &gatedItems()
{
    static QHash<const QObject *, int> items;
    return items;
}

// Forgets a gated item as it is destroyed: one connection per item, made when a gate first
// takes it.
class GatedItemsWatcher : public QObject
{
public:
    static GatedItemsWatcher *instance()
    {
        return ProgramObjects::one<GatedItemsWatcher>([] { return new GatedItemsWatcher; });
    }

    void forget(QObject *item) { gatedItems().remove(item); }
};

// The item's Accessible properties (a role, a name), or null where it has none.
QObject *accessibleProperties(const QQuickItem *item)
{
    const QObjectList children = item->children();
    for (QObject *child : children) {
        if (child->inherits("QQuickAccessibleAttached"))
            return child;
    }
    return nullptr;
}

// Whether Qt Quick gives the item a node of its own: it has Accessible properties and is not
// ignored.
bool isNode(const QQuickItem *item)
{
    const QObject *properties = accessibleProperties(item);
    return properties && !properties->property("ignored").toBool();
}

// The nodes inside item as Qt Quick finds them: each child that is a node, else the nodes inside
// that child.
void collectNodes(const QQuickItem *item, QList<QQuickItem *> &nodes)
{
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        if (isNode(child))
            nodes << child;
        else
            collectNodes(child, nodes);
    }
}

// A gated item in the tree. Open, it is the item as Qt Quick shows it: its role and name, and the
// nodes inside it. Closed, it is an invisible pane without children. Either way it says it is
// focused only while it has the keyboard focus itself, not while an item inside it has.
class GatedItem : public QAccessibleObject
{
public:
    explicit GatedItem(QQuickItem *item) : QAccessibleObject(item) { }

    QWindow *window() const override { return item()->window(); }

    QAccessible::Role role() const override
    {
        const QObject *properties = closed() ? nullptr : accessibleProperties(item());
        const int role = properties ? properties->property("role").toInt() : 0;
        return role != QAccessible::NoRole ? QAccessible::Role(role) : QAccessible::Pane;
    }

    QString text(QAccessible::Text which) const override
    {
        const QObject *properties = closed() ? nullptr : accessibleProperties(item());
        if (!properties)
            return {};
        if (which == QAccessible::Name)
            return properties->property("name").toString();
        if (which == QAccessible::Description)
            return properties->property("description").toString();
        return {};
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        const QQuickItem *at = item();
        const QQuickWindow *shownIn = at->window();
        if (closed() || !shownIn || !shownIn->isVisible() || !at->isVisible()
            || qFuzzyIsNull(at->opacity()))
            state.invisible = true;
        if (!at->isEnabled())
            state.disabled = true;
        if (shownIn && shownIn->activeFocusItem() == at)
            state.focused = true;
        return state;
    }

    QRect rect() const override
    {
        const QQuickItem *at = item();
        if (!at->window())
            return {};
        const QRectF scene = at->mapRectToScene(QRectF(0, 0, at->width(), at->height()));
        return QRect(at->window()->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
    }

    int childCount() const override { return int(nodes().size()); }

    QAccessibleInterface *child(int index) const override
    {
        const QList<QQuickItem *> inside = nodes();
        if (index < 0 || index >= inside.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(inside.at(index));
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        return int(nodes().indexOf(qobject_cast<QQuickItem *>(child->object())));
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QList<QQuickItem *> inside = nodes();
        for (auto at = inside.crbegin(); at != inside.crend(); ++at) {
            QAccessibleInterface *node = QAccessible::queryAccessibleInterface(*at);
            if (node && !node->state().invisible && node->rect().contains(x, y))
                return node;
        }
        return nullptr;
    }

    // The nearest item above that is in the tree, or the window.
    QAccessibleInterface *parent() const override
    {
        QQuickWindow *shownIn = item()->window();
        for (QQuickItem *at = item()->parentItem(); at; at = at->parentItem()) {
            if (shownIn && at == shownIn->contentItem())
                return QAccessible::queryAccessibleInterface(shownIn);
            if (isNode(at) || gatedItems().contains(at))
                return QAccessible::queryAccessibleInterface(at);
        }
        return nullptr;
    }

private:
    QQuickItem *item() const { return static_cast<QQuickItem *>(object()); }
    bool closed() const { return gatedItems().value(object()) > 0; }

    QList<QQuickItem *> nodes() const
    {
        QList<QQuickItem *> inside;
        if (!closed())
            collectNodes(item(), inside);
        return inside;
    }
};

// A gated item gets the node above (asked first by its own class); any other the one Qt Quick
// gives it.
QAccessibleInterface *gatedItemFactory(const QString &className, QObject *object)
{
    if (!gatedItems().contains(object)
        || className != QLatin1StringView(object->metaObject()->className()))
        return nullptr;
    return new GatedItem(static_cast<QQuickItem *>(object));
}

void installGatedItemFactory()
{
    QAccessible::installFactory(gatedItemFactory);
}

// A gate takes the item: from now on its node is a GatedItem. A node Qt Quick made for it
// before goes, once.
void adopt(QQuickItem *item)
{
    if (gatedItems().contains(item))
        return;
    gatedItems().insert(item, 0);
    QObject::connect(item, &QObject::destroyed, GatedItemsWatcher::instance(),
                     &GatedItemsWatcher::forget);
    QAccessibleInterface *before = QAccessible::queryAccessibleInterface(item);
    if (before && !dynamic_cast<GatedItem *>(before))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(before));
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(installGatedItemFactory)

AccessibleGate::AccessibleGate(QObject *parent) : QObject(parent) { }

AccessibleGate::~AccessibleGate()
{
    hold(false);
}

void AccessibleGate::setTarget(QQuickItem *target)
{
    if (m_target == target)
        return;
    hold(false);
    m_target = target;
    if (target)
        adopt(target);
    hold(m_closed);
    emit targetChanged();
}

void AccessibleGate::setClosed(bool closed)
{
    if (m_closed == closed)
        return;
    m_closed = closed;
    hold(closed);
    emit closedChanged();
}

// This gate holds its target closed (true) or lets go of it; the node tells a screen reader when
// that closes or opens the item.
void AccessibleGate::hold(bool closed)
{
    closed = closed && m_target;
    if (m_holding == closed)
        return;
    m_holding = closed;
    QQuickItem *item = m_target;
    if (!item || !gatedItems().contains(item))
        return;
    int &closers = gatedItems()[item];
    closers = qMax(0, closers + (closed ? 1 : -1));
    if (closers > (closed ? 1 : 0))
        return;
    QAccessibleEvent changed(item, closed ? QAccessible::ObjectHide : QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&changed);
}
