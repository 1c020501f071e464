import QtQuick

// A layer's place among the layers that show (LayerStack). While another is drawn above it, it
// is covered: it leaves the keyboard to that one and is out of the accessibility tree. When it
// is on top again, or the window comes back from the tray, it is told (uncovered) to take the
// keyboard where the focus is not in it already.
QtObject {
    id: order

    // The layer's item while it shows (for a popup, its item in the window's overlay).
    property Item layer: null
    readonly property bool covered: order.layer !== null && LayerStack.top !== order.layer

    signal uncovered

    // The layer began showing.
    function enter(item: Item): void {
        if (order.layer === item)
            return;
        order.leave();
        LayerStack.place(item, true);
        order.layer = item;
    }

    // The layer stopped showing.
    function leave(): void {
        const item = order.layer;
        if (item === null)
            return;
        order.layer = null;
        LayerStack.place(item, false);
    }

    // Whether the keyboard focus is in the layer.
    function hasFocus(): bool {
        const item = order.layer;
        return item !== null && FocusChain.within(item.Window.activeFocusItem, item);
    }

    onCoveredChanged: if (!order.covered && order.layer !== null)
        order.uncovered()

    Component.onDestruction: order.leave()

    readonly property AccessibleGate gate: AccessibleGate {
        target: order.layer
        closed: order.covered
    }

    readonly property Connections windowBack: Connections {
        target: LayerStack
        function onKeyboardWanted(): void {
            if (order.layer !== null && !order.covered && !order.hasFocus())
                order.uncovered();
        }
    }
}
