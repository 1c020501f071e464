import QtQuick
import QtQuick.Controls.Basic

// A control of the support pages, drawn by its user (background, content): Tab reaches it;
// Space, Return, Enter or a screen reader's Press press it where a click would (LayerStack.press);
// the focus ring shows while the keyboard's focus is on it. A row of a role for which Qt lists no
// Press (a list item) lists it by its own Accessible.onPressAction.
AbstractButton {
    id: control

    property int focusRadius: Theme.menuItemRadius

    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: control.text
    hoverEnabled: enabled
    Keys.onReturnPressed: LayerStack.press(control)
    Keys.onEnterPressed: LayerStack.press(control)

    function accessiblePressAction(): void {
        LayerStack.press(control);
    }

    HoverHandler {
        enabled: control.enabled
        cursorShape: Qt.PointingHandCursor
    }

    FocusRing {
        radius: control.focusRadius
        shown: control.visualFocus
    }
}
