import QtQuick

// The accent-filled confirm button shared by the dialogs, the version gate and the close choice.
FocusableButton {
    id: primaryButton

    property bool pointerCursor: true
    property bool pointerHovered: false
    readonly property bool lit: down || (pointerCursor ? pointerHovered : hovered)

    hoverEnabled: true
    focusRadius: Theme.menuItemRadius

    HoverHandler {
        enabled: primaryButton.pointerCursor
        cursorShape: Qt.PointingHandCursor
        onHoveredChanged: primaryButton.pointerHovered = hovered
    }

    background: Rectangle {
        radius: Theme.menuItemRadius
        color: primaryButton.lit ? Theme.accentStrongColor : Theme.accentColor
        Behavior on color {
            ColorAnimation {
                duration: 120
            }
        }
    }

    contentItem: Text {
        text: primaryButton.text
        color: Theme.accentForegroundColor
        font.pixelSize: Theme.bodyFontSize
        font.weight: Theme.emphasisFontWeight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
