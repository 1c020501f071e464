import QtQuick
import QtQuick.Controls.Basic

// A modal dialog of the window, a layer of the layer stack. It opens with the keyboard focus on
// its first control; when it closes, in any way, the layer stack gives the keyboard back to the
// item that had it when the dialog opened. A screen reader announces it by its name
// (Accessible.name). The second click of the double-click that opened it neither closes it nor
// acts inside it. Opened beneath a layer that shows (the close choice), it waits: the keyboard
// goes to its first control once it is on top.
Dialog {
    id: dialog

    // The control that has the focus as the dialog opens.
    property Item firstControl: null

    modal: true
    focus: true
    // Each dialog draws its own heading; the title only names it (PopupName).
    header: null
    onAboutToShow: {
        layerOrder.enter(dialog.contentItem.parent);
        dialog.focus = !layerOrder.waiting;
    }
    onOpened: {
        if (!layerOrder.waiting)
            FocusChain.giveBack(dialog.firstControl);
    }
    onClosed: layerOrder.leave()

    LayerOrder {
        id: layerOrder
        modal: true
        onUncovered: {
            dialog.focus = true;
            if (!layerOrder.hasFocus())
                FocusChain.giveBack(dialog.firstControl);
        }
    }
}
