import QtQuick
import QtQuick.Templates as T

// A layer's place among the layers that show (LayerStack). While another is drawn above it, it
// is covered: out of the accessibility tree. While another that waits is above it, it waits
// too: it leaves the keyboard to that one. When it is on top again, or the window comes back from
// the tray, it is told (uncovered) to take the keyboard where the focus is not in it already.
// Given a popup, it follows the popup's showing by itself.
QtObject {
    id: order

    // The popup whose item is the layer; null for a layer that enters and leaves by itself.
    property QtObject popup: null
    readonly property T.Popup followed: order.popup as T.Popup

    // The layer's item while it shows (for a popup, its item in the window's overlay).
    property Item layer: null
    // Whether the layer waits for the keyboard while another is above it; a sheet takes it as it
    // opens (LayerStack).
    property bool waits: true
    // Whether the pages behind it take no keys while it shows (a dialog, a sheet, the payment
    // overlay): LayerStack.modalOpen.
    property bool modal: false
    readonly property bool covered: order.layer !== null && LayerStack.top !== order.layer
    readonly property bool waiting: order.layer !== null && order.waits && LayerStack.keyTop !== order.layer

    signal uncovered

    // The layer began showing.
    function enter(item: Item): void {
        if (order.layer === item)
            return;
        order.leave();
        LayerStack.place(item, true, order.waits, order.modal);
        order.layer = item;
    }

    // The layer stopped showing.
    function leave(): void {
        const item = order.layer;
        if (item === null)
            return;
        order.layer = null;
        LayerStack.place(item, false, order.waits, order.modal);
    }

    // Whether the keyboard focus is in the layer.
    function hasFocus(): bool {
        const item = order.layer;
        return item !== null && FocusChain.within(item.Window.activeFocusItem, item);
    }

    onWaitingChanged: if (!order.waiting && order.layer !== null && order.waits)
        order.uncovered()

    Component.onDestruction: order.leave()

    readonly property AccessibleGate gate: AccessibleGate {
        target: order.layer
        closed: order.covered
    }

    readonly property Connections showing: Connections {
        target: order.followed
        function onAboutToShow(): void {
            const content = order.followed.contentItem;
            if (content !== null)
                order.enter(content.parent);
        }
        // A closing popup is not offered to a screen reader while it slides away.
        function onAboutToHide(): void {
            order.leave();
        }
    }

    readonly property Connections windowBack: Connections {
        target: LayerStack
        function onKeyboardWanted(): void {
            if (order.layer !== null && order.waits && !order.waiting && !order.hasFocus())
                order.uncovered();
        }
    }
}
