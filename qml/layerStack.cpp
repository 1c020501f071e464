#include "layerStack.h"

namespace {

// The item's line of parents, from the window's root down to the item.
QList<const QQuickItem *> lineOf(const QQuickItem *item)
{
    QList<const QQuickItem *> line;
    for (const QQuickItem *at = item; at; at = at->parentItem())
        line.prepend(at);
    return line;
}

} // namespace

void LayerStack::place(QQuickItem *layer, bool shows)
{
    m_shown.removeIf([layer](const QPointer<QQuickItem> &item) { return !item || item == layer; });
    if (shows && layer) {
        m_shown.append(layer);
        // A layer that goes without saying so (destroyed) leaves the stack as well.
        connect(layer, &QObject::destroyed, this, &LayerStack::findTop, Qt::UniqueConnection);
    }
    findTop();
}

void LayerStack::findTop()
{
    QQuickItem *top = nullptr;
    for (const QPointer<QQuickItem> &item : std::as_const(m_shown)) {
        if (item && (!top || drawnAbove(item, top)))
            top = item;
    }
    if (m_top == top)
        return;
    m_top = top;
    emit topChanged();
}

bool LayerStack::drawnAbove(const QQuickItem *a, const QQuickItem *b)
{
    const QList<const QQuickItem *> lineA = lineOf(a);
    const QList<const QQuickItem *> lineB = lineOf(b);
    qsizetype i = 0;
    while (i < lineA.size() && i < lineB.size() && lineA.at(i) == lineB.at(i))
        ++i;
    if (i == 0)
        return false;
    if (i == lineA.size() || i == lineB.size())
        return i == lineB.size() && i < lineA.size();
    const QQuickItem *fromA = lineA.at(i);
    const QQuickItem *fromB = lineB.at(i);
    if (fromA->z() != fromB->z())
        return fromA->z() > fromB->z();
    const QList<QQuickItem *> siblings = lineA.at(i - 1)->childItems();
    return siblings.indexOf(const_cast<QQuickItem *>(fromA))
            > siblings.indexOf(const_cast<QQuickItem *>(fromB));
}
