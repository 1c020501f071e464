import QtQuick
import QtQuick.Controls.Basic

// A scrim with a busy indicator that covers the window (or only the parent) and takes every
// pointer event while active, and every key where it holds the keyboard.
Item {
    id: overlay

    property bool active: false
    property color backgroundColor: Theme.contentBackgroundColor
    property bool coverWindow: true
    readonly property Item overlayParent: overlay.coverWindow && overlay.Window.window ? overlay.Window.window.contentItem : overlay.parent
    readonly property Item focusedItem: overlay.Window.activeFocusItem
    // Where the keyboard focus goes when the layer goes: where it was, or where something moved
    // it while the layer showed.
    property Item returnFocusTo: null
    // Whether the layer also holds the keyboard (the window's start-up layer does).
    property bool holdsKeyboard: false

    // Whether the item is a layer or in a popup, which shows above every layer.
    function aboveCovered(item: Item): bool {
        for (let at = item; at !== null; at = at.parent) {
            if (at.objectName === "overlayLayer" || at === overlay.Overlay.overlay)
                return true;
        }
        return false;
    }

    // While the layer shows, the keyboard focus stays on it, so no key reaches what it covers. A
    // layer above it keeps the keyboard (a dialog, a sheet, the version gate), also one that took
    // it before the window was active (the start-up notice).
    function holdKeyboard(): void {
        const focused = overlay.focusedItem;
        if (!overlay.holdsKeyboard || !overlayLayer.visible || layerOrder.waiting || overlay.aboveCovered(focused) || LayerStack.modalOpen)
            return;
        if (focused !== null && focused !== overlay.overlayParent)
            overlay.returnFocusTo = focused;
        overlayLayer.forceActiveFocus();
    }

    function releaseKeyboard(): void {
        if (!overlay.holdsKeyboard)
            return;
        const back = overlay.returnFocusTo;
        overlay.returnFocusTo = null;
        const focused = overlay.focusedItem;
        const onLayer = focused === null || focused === overlayLayer || focused === overlay.overlayParent;
        if (!(onLayer && FocusChain.giveBack(back)) && overlayLayer.activeFocus)
            overlayLayer.focus = false;
    }

    onFocusedItemChanged: if (overlayLayer.visible)
        holdTimer.restart()

    // A layer that holds the keyboard is among the window's layers while it shows. It leaves
    // them before it hides, so that what shows then takes the keyboard from it, not the window.
    function place(): void {
        if (overlay.holdsKeyboard && overlay.active)
            layerOrder.enter(overlayLayer);
        else
            layerOrder.leave();
    }

    onActiveChanged: overlay.place()

    LayerOrder {
        id: layerOrder
        onUncovered: overlay.holdKeyboard()
    }

    // A layer that holds the keyboard is out of a screen reader's tree while it shows: until the
    // first control takes the keyboard, a reader hears nothing focused, not an unnamed layer.
    AccessibleGate {
        target: overlay.holdsKeyboard ? overlayLayer : null
        closed: overlay.holdsKeyboard && overlayLayer.visible
    }

    // Takes the focus back on the next turn of the event loop, not inside a change of focus.
    Timer {
        id: holdTimer
        interval: 0
        onTriggered: overlay.holdKeyboard()
    }

    z: 95

    Item {
        id: overlayLayer
        objectName: "overlayLayer"
        Accessible.role: Accessible.Pane
        parent: overlay.overlayParent
        anchors.fill: parent
        visible: overlay.active
        z: overlay.z
        onVisibleChanged: {
            overlay.place();
            if (overlayLayer.visible)
                overlay.holdKeyboard();
            else
                overlay.releaseKeyboard();
        }
        Component.onCompleted: {
            overlay.place();
            if (overlayLayer.visible)
                holdTimer.restart();
        }
        Keys.onPressed: event => event.accepted = true

        Rectangle {
            anchors.fill: parent
            color: overlay.backgroundColor
            opacity: Theme.darkMode ? 0.56 : 0.62
        }

        MouseArea {
            anchors.fill: parent
            enabled: overlayLayer.visible
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            preventStealing: true
        }

        BusyIndicator {
            anchors.centerIn: parent
            implicitWidth: 72
            implicitHeight: 72
            // The Basic style draws the dots in palette.dark, which vanishes on a dark scrim.
            palette.dark: Theme.iconColor
            running: overlayLayer.visible
            Accessible.name: Translations.t("loading")
        }
    }
}
