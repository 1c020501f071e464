import QtQuick

// A Flickable that keeps the control with the keyboard focus in sight: when the focus moves onto
// an item inside its content, the content scrolls just enough to show it whole with a margin (its
// top when it is taller than the view). An item inside a scrolling part of its own (a text area
// in a scroll view) is shown by that part's bounds. Its host can scroll it by keys (scrollByKey).
Flickable {
    id: view

    // Room kept between the item and the view's edge, for the focus ring drawn around it.
    property real focusMargin: 8
    // How far Up and Down scroll: a line of the text it shows.
    property real lineStep: 20
    readonly property Item focusedItem: view.Window.activeFocusItem

    // True while a focus move waits for the layout that came with it: each frame shows the
    // control again, until one finds nothing to move.
    property bool revealPending: false

    // Scrolls by a key: a line by Up and Down, a view by Page Up and Page Down, to the start or
    // the end by Home and End. False for other keys.
    function scrollByKey(key: int): bool {
        const line = Math.max(1, view.lineStep);
        const page = Math.max(line, view.height - line);
        const end = Math.max(view.originY, view.originY + view.contentHeight - view.height);
        let y = view.contentY;
        switch (key) {
        case Qt.Key_Down:
            y += line;
            break;
        case Qt.Key_Up:
            y -= line;
            break;
        case Qt.Key_PageDown:
            y += page;
            break;
        case Qt.Key_PageUp:
            y -= page;
            break;
        case Qt.Key_Home:
            y = view.originY;
            break;
        case Qt.Key_End:
            y = end;
            break;
        default:
            return false;
        }
        view.cancelFlick();
        view.revealPending = false;
        view.contentY = Math.max(view.originY, Math.min(end, y));
        return true;
    }

    // The item to show for the focused one: itself, or the outermost scrolling part inside the
    // content that holds it; null when it is not in the content.
    function shownPart(item: Item): Item {
        let part = item;
        for (let at = item; at !== null; at = at.parent) {
            if (at === view.contentItem)
                return part;
            if ((at as Flickable) !== null)
                part = at;
        }
        return null;
    }

    // Shows the focused control; whether the content moved.
    function revealFocus(): bool {
        const item = view.focusedItem === null ? null : view.shownPart(view.focusedItem);
        if (item === null)
            return false;
        // Where the item lies in the view, and how far the content moves to show it.
        let top = view.contentItem.y;
        for (let at = item; at !== view.contentItem; at = at.parent)
            top += at.y;
        const below = top + item.height + view.focusMargin - view.height;
        const above = top - view.focusMargin;
        const shift = below > 0 && above > 0 ? Math.min(below, above) : Math.min(0, above);
        if (shift === 0)
            return false;
        const end = Math.max(view.originY, view.originY + view.contentHeight - view.height);
        const y = Math.max(view.originY, Math.min(end, view.contentY + shift));
        if (y === view.contentY)
            return false;
        view.contentY = y;
        return true;
    }

    // Once the layout that came with the focus change has settled: the next turn, and after the
    // frames that lay out what changed in the same turn (a machine that draws late).
    onFocusedItemChanged: {
        view.revealPending = true;
        revealTimer.restart();
    }
    // The user's own scrolling wins.
    onMovementStarted: view.revealPending = false

    Connections {
        target: view.Window.window
        enabled: view.revealPending

        // On the window's thread, after the frame's layout.
        function onAfterAnimating(): void {
            view.revealPending = view.revealFocus();
        }
    }

    Timer {
        id: revealTimer
        interval: 0
        onTriggered: view.revealFocus()
    }
}
