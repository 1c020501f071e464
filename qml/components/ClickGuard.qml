import QtQuick
import QtQuick.Templates as T

// Keeps the second click of a double-click from what the first one opened: for the platform's
// double-click interval after arm() it takes every press and release over the layer it lies on;
// the popup it guards closes by no click outside. The window's PressGuard hears of the layer's
// opening and closing from the layer stack (LayerStack), and of what changed in place from
// rearm(): it holds the second press of a double press that opened the layer (Return, Enter and
// Space while the keyboard focus is in it, until another key is pressed), keeps a key held down
// from acting in what opened, and the second press or click of the one that closed the layer
// from what took the keyboard back or lay under it.
// On a layer: lies over its parent, armed by the layer as it opens; shown follows the layer, which
// it places in the layer stack. In a popup (popup set): lies over the whole popup and arms itself
// each time the popup is about to show (the popup's LayerOrder places it).
MouseArea {
    id: guard

    // The guarded popup; null for a layer of items.
    property QtObject popup: null
    readonly property T.Popup guarded: guard.popup as T.Popup
    // Within the interval since the layer opened.
    readonly property bool holding: hold.running
    // For a layer of items: whether it shows, and its item (the guard's parent when null).
    property bool shown: false
    property Item layerItem: null
    // The window's press guard, made with the first layer: it follows the keys from then on.
    readonly property QtObject pressGuard: PressGuard

    function arm(): void {
        hold.restart();
    }

    // What the layer shows changed in its place (another page, another state). The layer stack
    // tells the press guard only where no other layer lies above it.
    function rearm(): void {
        hold.restart();
        LayerStack.changedInPlace(guard.parent);
    }

    function placeLayer(): void {
        const item = guard.layerItem !== null ? guard.layerItem : guard.parent;
        if (item !== null)
            LayerStack.place(item, guard.shown, false);
    }

    objectName: "clickGuard"
    // Sized, not anchored: a popup's content item may be a layout, where it starts out.
    width: guard.parent ? guard.parent.width : 0
    height: guard.parent ? guard.parent.height : 0
    z: 1000
    visible: guard.holding
    enabled: guard.holding
    acceptedButtons: Qt.AllButtons
    preventStealing: true
    onShownChanged: guard.placeLayer()

    // The popup item, which holds the popup's frame, header, content and footer.
    Binding on parent {
        when: guard.guarded !== null
        value: guard.guarded !== null && guard.guarded.contentItem !== null ? guard.guarded.contentItem.parent : null
    }

    Binding {
        target: guard.guarded
        property: "closePolicy"
        when: guard.guarded !== null && guard.holding
        value: T.Popup.CloseOnEscape
    }

    Connections {
        target: guard.guarded
        function onAboutToShow(): void {
            guard.arm();
        }
    }

    Timer {
        id: hold
        interval: Application.styleHints.mouseDoubleClickInterval
    }
}
