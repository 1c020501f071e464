import QtQuick

// The cross at the right end of a dialog's header.
Item {
    id: closeButton

    property int iconSize: 22
    property bool animated: false
    signal clicked()

    implicitWidth: 40
    implicitHeight: 40

    Rectangle {
        anchors.fill: parent
        radius: Theme.menuItemRadius
        color: closeArea.pressed ? Theme.activeBackgroundColor
             : closeArea.containsMouse ? Theme.hoverBackgroundColor : "transparent"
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
