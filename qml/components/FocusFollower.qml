import QtQuick

// Keeps the control with the keyboard focus in sight in a scrolling layer: when the focus moves
// onto an item inside the flickable's content, the content scrolls just enough to show it whole
// with a margin (its top when it is taller than the view). An item inside a scrolling part of
// its own (a text area in a scroll view) is shown by that part's bounds.
Item {
    id: follower

    required property Flickable flickable
    // Room kept between the item and the view's edge, for the focus ring drawn around it.
    property real margin: 8
    readonly property Item focusedItem: follower.Window.activeFocusItem

    // The item to show for the focused one: itself, or the outermost scrolling part inside the
    // layer that holds it; null when it is not in the layer.
    function shownPart(item: Item): Item {
        let part = item;
        for (let at = item; at !== null; at = at.parent) {
            if (at === follower.flickable.contentItem)
                return part;
            if (at instanceof Flickable)
                part = at;
        }
        return null;
    }

    function reveal(): void {
        const item = follower.focusedItem === null ? null : follower.shownPart(follower.focusedItem);
        if (item === null)
            return;
        const view = follower.flickable;
        const top = item.mapToItem(view.contentItem, 0, 0).y;
        const first = view.originY - view.topMargin;
        const last = Math.max(first, view.originY + view.contentHeight + view.bottomMargin - view.height);
        let y = view.contentY;
        if (top + item.height + follower.margin > y + view.height)
            y = top + item.height + follower.margin - view.height;
        if (top - follower.margin < y)
            y = top - follower.margin;
        y = Math.max(first, Math.min(last, y));
        if (y !== view.contentY)
            view.contentY = y;
    }

    // Once the layout that came with the focus change has settled.
    onFocusedItemChanged: Qt.callLater(follower.reveal)
}
