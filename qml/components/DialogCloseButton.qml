import QtQuick

// The cross at the right end of a dialog's header. Tab reaches it; Space, Return or Enter
// press it.
Item {
    id: closeButton

    property int iconSize: 22
    property bool animated: false
    signal clicked()

    implicitWidth: 40
    implicitHeight: 40
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.onPressAction: closeButton.clicked()
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            closeButton.clicked()
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: Theme.menuItemRadius
        color: closeArea.pressed ? Theme.activeBackgroundColor
             : closeArea.containsMouse || closeButton.activeFocus ? Theme.hoverBackgroundColor : "transparent"
        border.width: closeButton.activeFocus ? 2 : 0
        border.color: Theme.accentColor
        Behavior on color {
            enabled: closeButton.animated
            ColorAnimation { duration: 120 }
        }
    }

    AppIcon {
        anchors.centerIn: parent
        implicitWidth: closeButton.iconSize
        implicitHeight: closeButton.iconSize
        source: "qrc:/icons/close.svg"
        tint: Theme.iconColor
    }

    MouseArea {
        id: closeArea
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: closeButton.clicked()
    }
}
