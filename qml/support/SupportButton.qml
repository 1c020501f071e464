import QtQuick
import QtQuick.Controls.Basic

// A control of the support pages, drawn by its user (background, content): Tab reaches it;
// Space, Return, Enter or a screen reader's Press press it; the focus ring shows while the keyboard's focus is on it.
AbstractButton {
    id: control

    property int focusRadius: Theme.menuItemRadius

    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: control.text
    Accessible.onPressAction: control.clicked()
    hoverEnabled: enabled
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    HoverHandler {
        enabled: control.enabled
        cursorShape: Qt.PointingHandCursor
    }

    FocusRing {
        radius: control.focusRadius
        shown: control.visualFocus
    }
}
