import QtQuick
import QtQuick.Controls.Basic

// A modal dialog of the window. It takes the keyboard focus while open and, when it closes, by a
// button or by Escape, gives it back to the item that had it when the dialog opened. The second
// click of the double-click that opened it neither closes it nor acts inside it.
Dialog {
    id: dialog

    // Where the focus goes back to; set as the dialog opens.
    property Item returnFocusTo: null

    modal: true
    focus: true
    onAboutToShow: {
        const host = dialog.parent;
        const focused = host !== null ? host.Window.activeFocusItem : null;
        if (focused !== null && focused !== host.Window.contentItem)
            dialog.returnFocusTo = focused;
    }
    onClosed: {
        const back = dialog.returnFocusTo;
        dialog.returnFocusTo = null;
        FocusChain.giveBack(back);
    }

    ClickGuard {
        id: clickGuard
        // Set once made: a binding here would be left to the interpreter.
        Component.onCompleted: clickGuard.popup = dialog
    }
}
