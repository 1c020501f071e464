import QtQuick
import QtQuick.Controls.Basic

// A button of the window: Tab reaches it, Space, Return and Enter press it, and it shows the one
// focus ring while it has the keyboard focus. Its text is its name for a screen reader, and a
// screen reader's Press presses it where a click would (LayerStack.press). A row of a role for
// which Qt lists no Press (a list item) lists it by its own Accessible.onPressAction.
Button {
    id: button

    // The corner radius of the focus ring; the background's own by default.
    property alias focusRadius: ring.radius

    Accessible.name: button.text

    function accessiblePressAction(): void {
        LayerStack.press(button);
    }

    // A reader's Toggle of a check box or radio button role chooses as a click does; left to Qt,
    // it would set checked itself, whatever may act.
    function accessibleToggleAction(): void {
        LayerStack.press(button);
    }

    Keys.onReturnPressed: LayerStack.press(button)
    Keys.onEnterPressed: LayerStack.press(button)

    FocusRing {
        id: ring
    }
}
