import QtQuick
import QtQuick.Controls.Basic

// A button of the connection page that draws its own look: it takes the focus by Tab (a click
// leaves the focus where it is), acts on Space, on Return and on a screen reader's Press where a
// click would (LayerStack.press), and shows the focus ring.
AbstractButton {
    id: keyButton

    property alias focusRingRadius: ring.radius
    property alias focusRingThickness: ring.thickness
    // Tab (forward) or Shift+Tab leaves through the owner (leaving) instead of the focus chain.
    property bool leavesForward: false
    property bool leavesBackward: false

    signal leaving(forward: bool)

    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    padding: 0
    Accessible.role: Accessible.Button

    function accessiblePressAction(): void {
        LayerStack.press(keyButton);
    }

    Keys.onReturnPressed: LayerStack.press(keyButton)
    Keys.onEnterPressed: LayerStack.press(keyButton)
    Keys.onPressed: event => {
        const tab = event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab;
        const forward = event.key === Qt.Key_Tab && !(event.modifiers & Qt.ShiftModifier);
        event.accepted = tab && (forward ? keyButton.leavesForward : keyButton.leavesBackward);
        if (event.accepted)
            keyButton.leaving(forward);
    }

    HoverHandler {
        cursorShape: keyButton.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
    }

    FocusRing {
        id: ring
    }
}
