import QtQuick

// The cross at the right end of a dialog's header. Tab reaches it; Space, Return or Enter
// press it.
FocusableButton {
    id: closeButton

    property int iconSize: 22
    property bool animated: false

    implicitWidth: 40
    implicitHeight: 40
    padding: 0
    hoverEnabled: true
    focusRadius: Theme.menuItemRadius
    text: Translations.t("close")

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    background: Rectangle {
        radius: Theme.menuItemRadius
        color: closeButton.pressed ? Theme.activeBackgroundColor : closeButton.hovered ? Theme.hoverBackgroundColor : "transparent"
        Behavior on color {
            enabled: closeButton.animated
            ColorAnimation {
                duration: 120
            }
        }
    }

    contentItem: Item {
        AppIcon {
            anchors.centerIn: parent
            implicitWidth: closeButton.iconSize
            implicitHeight: closeButton.iconSize
            source: "qrc:/icons/close.svg"
            tint: Theme.iconColor
        }
    }
}
