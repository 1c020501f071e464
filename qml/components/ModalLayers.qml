pragma Singleton
import QtQuick

// The modal layers open over the window: dialogs, sheets and the payment overlay. While one is
// open, the pages and the menu behind it are disabled: out of the keyboard's reach and not offered
// to a screen reader as controls. Of the layers that show (these, the version gate and the
// start-up overlay), only the one drawn on top moves the keyboard focus and is offered to a screen
// reader: a layer that shows beneath another waits until that one goes (LayerOrder).
QtObject {
    id: layers

    property int openCount: 0
    readonly property bool anyOpen: layers.openCount > 0
    // The items of the layers that show.
    property list<Item> shown: []
    // The one of them drawn above the others; null while none shows.
    property Item top: null

    // The window came back (from the tray): the top layer takes the keyboard where it is nowhere
    // in that layer, the page where no layer shows.
    signal keyboardWanted

    // A layer showed (true) or stopped showing (false); each layer reports only its changes.
    function note(open: bool): void {
        layers.openCount = Math.max(0, layers.openCount + (open ? 1 : -1));
    }

    // A layer's item began (true) or stopped (false) showing.
    function place(layer: Item, shows: bool): void {
        const items = [];
        for (let i = 0; i < layers.shown.length; ++i) {
            const item = layers.shown[i];
            if (item !== null && item !== layer)
                items.push(item);
        }
        if (shows && layer !== null)
            items.push(layer);
        layers.shown = items;
        let top = null;
        for (let i = 0; i < items.length; ++i) {
            const item = items[i] as Item;
            if (top === null || layers.drawnAbove(item, top))
                top = item;
        }
        layers.top = top;
    }

    // The item's line of parents, from the window's root down to the item.
    function line(item: Item): list<Item> {
        const items = [];
        for (let at = item; at !== null; at = at.parent)
            items.unshift(at);
        return items;
    }

    // Whether a is drawn above b: where their lines from the window's root part, the item of
    // higher z, or of equal z the later child; an item lies above the item it is in.
    function drawnAbove(a: Item, b: Item): bool {
        const lineA = layers.line(a);
        const lineB = layers.line(b);
        let i = 0;
        while (i < lineA.length && i < lineB.length && lineA[i] === lineB[i])
            ++i;
        if (i === 0)
            return false;
        if (i === lineA.length || i === lineB.length)
            return i === lineB.length && i < lineA.length;
        const fromA = lineA[i] as Item;
        const fromB = lineB[i] as Item;
        if (fromA.z !== fromB.z)
            return fromA.z > fromB.z;
        const siblings = (lineA[i - 1] as Item).children;
        let indexA = -1;
        let indexB = -1;
        for (let j = 0; j < siblings.length; ++j) {
            if (siblings[j] === fromA)
                indexA = j;
            else if (siblings[j] === fromB)
                indexB = j;
        }
        return indexA > indexB;
    }
}
