pragma Singleton
import QtQuick

// The modal layers open over the window: dialogs, sheets and the payment overlay. While one is
// open, the pages and the menu behind it are disabled: out of the keyboard's reach and not offered
// to a screen reader as controls.
QtObject {
    id: layers

    property int openCount: 0
    readonly property bool anyOpen: layers.openCount > 0

    // A layer showed (true) or stopped showing (false); each layer reports only its changes.
    // (The press guard hears of it from the layer stack.)
    function note(open: bool): void {
        layers.openCount = Math.max(0, layers.openCount + (open ? 1 : -1));
    }
}
