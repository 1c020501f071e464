import QtQuick

// The end of a node picker row: a check mark on the current choice, a chevron on the others.
Item {
    id: trailing

    required property bool active

    implicitWidth: 18
    implicitHeight: 18

    AppIcon {
        objectName: "checkIcon"
        anchors.centerIn: parent
        width: 18
        height: 18
        visible: trailing.active
        source: "qrc:/icons/check.svg"
        tint: Theme.accentColor
    }
    AppIcon {
        objectName: "chevronIcon"
        anchors.centerIn: parent
        width: 16
        height: 16
        visible: !trailing.active
        source: "qrc:/icons/chevron-right.svg"
        tint: Theme.mutedTextColor
    }
}
