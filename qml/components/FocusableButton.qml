import QtQuick
import QtQuick.Controls.Basic

// A button of the window: Tab reaches it, Space, Return and Enter press it, and it shows the one
// focus ring while it has the keyboard focus. Its text is its name for a screen reader, and a
// screen reader's Press presses it.
Button {
    id: button

    // The corner radius of the focus ring; the background's own by default.
    property alias focusRadius: ring.radius

    Accessible.name: button.text
    // A screen reader's Press acts as a key does, whatever role the button takes.
    Accessible.onPressAction: button.click()

    Keys.onReturnPressed: button.click()
    Keys.onEnterPressed: button.click()

    FocusRing {
        id: ring
    }
}
