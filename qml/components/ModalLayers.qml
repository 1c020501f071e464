pragma Singleton
import QtQuick

// The modal layers open over the window: dialogs, sheets and the payment overlay. While one is
// open, the pages and the menu behind it are disabled: out of the keyboard's reach and not offered
// to a screen reader as controls.
QtObject {
    id: layers

    property var held: []
    readonly property bool anyOpen: layers.held.length > 0

    // A layer opened or closed; a layer that goes away is noted as closed.
    function note(layer: QtObject, open: bool): void {
        const at = layers.held.indexOf(layer);
        if (open && at < 0)
            layers.held = layers.held.concat([layer]);
        else if (!open && at >= 0)
            layers.held = layers.held.filter(other => other !== layer);
    }
}
