pragma Singleton
import QtQuick

// Keyboard focus rules: whether an item shows, and the Tab order of the account views where it
// differs from the order of the items.
QtObject {
    id: chain

    // Whether an item shows: it and every item above it visible and enabled.
    function shows(item: Item): bool {
        for (let at = item; at !== null; at = at.parent) {
            if (!at.visible || !at.enabled)
                return false;
        }
        return true;
    }

    // Gives the keyboard focus back to an item that still shows; false when it does not.
    function giveBack(item: Item): bool {
        if (item === null || !chain.shows(item))
            return false;
        item.forceActiveFocus();
        return true;
    }

    // Whether item lies inside scope (or is scope).
    function within(item: Item, scope: Item): bool {
        for (let at = item; at !== null; at = at.parent) {
            if (at === scope)
                return true;
        }
        return false;
    }

    // Tab and Shift+Tab to the first of the given items that can take the focus; with none given,
    // the window's own chain goes on.
    function moveFocus(event: KeyEvent, forward: list<Item>, backward: list<Item>): void {
        if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier))
            return;
        const back = event.key === Qt.Key_Backtab || (event.key === Qt.Key_Tab && (event.modifiers & Qt.ShiftModifier));
        if (!back && event.key !== Qt.Key_Tab)
            return;
        const items = back ? backward : forward;
        for (let i = 0; i < items.length; ++i) {
            const item = items[i];
            if (item.visible && item.enabled) {
                item.forceActiveFocus(back ? Qt.BacktabFocusReason : Qt.TabFocusReason);
                event.accepted = true;
                return;
            }
        }
    }
}
