/*
 * Keeps a list of the layers that show and works out which of them is drawn on top. place()
 * changes the list and findTop() reads it through drawnAbove(), which compares the items' lines of
 * parents; the order is worked out anew at each place() and when a layer is destroyed.
 */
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

void LayerStack::place(QQuickItem *layer, bool shows, bool waits)
{
    // Taking the layer out first leaves one entry for each item, with the newest value of waits.
    m_shown.removeIf([layer](const Layer &shown) { return !shown.item || shown.item == layer; });
    if (shows && layer) {
        m_shown.append({ layer, waits });
        // A layer that goes without saying so (destroyed) leaves the stack as well.
        connect(layer, &QObject::destroyed, this, &LayerStack::findTop, Qt::UniqueConnection);
    }
    findTop();
}

void LayerStack::findTop()
{
    QQuickItem *top = nullptr;
    QQuickItem *keyTop = nullptr;
    for (const Layer &shown : std::as_const(m_shown)) {
        if (!shown.item)
            continue;
        if (!top || drawnAbove(shown.item, top))
            top = shown.item;
        if (shown.waits && (!keyTop || drawnAbove(shown.item, keyTop)))
            keyTop = shown.item;
    }
    // Both members are set before either signal, so a slot of topChanged() already reads the new
    // keyTop.
    const bool topMoved = m_top != top;
    const bool keyTopMoved = m_keyTop != keyTop;
    m_top = top;
    m_keyTop = keyTop;
    if (topMoved)
        emit topChanged();
    if (keyTopMoved)
        emit keyTopChanged();
}

bool LayerStack::drawnAbove(const QQuickItem *a, const QQuickItem *b)
{
    const QList<const QQuickItem *> lineA = lineOf(a);
    const QList<const QQuickItem *> lineB = lineOf(b);
    qsizetype i = 0;
    while (i < lineA.size() && i < lineB.size() && lineA.at(i) == lineB.at(i))
        ++i;
    // Items with no common root have no order between them.
    if (i == 0)
        return false;
    // One line is the start of the other, so the longer one belongs to the item inside.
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
