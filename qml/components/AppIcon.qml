import QtQuick

// A monochrome icon drawn in any colour.
Item {
    id: appIcon

    property url source
    property color tint: Theme.iconColor

    implicitWidth: 22
    implicitHeight: 22

    Image {
        id: img
        objectName: "iconImage"
        anchors.fill: parent
        fillMode: Image.PreserveAspectFit
        smooth: true
        sourceSize.width: Math.trunc(appIcon.width * 2)
        sourceSize.height: Math.trunc(appIcon.height * 2)
        source: IconTint.url(appIcon.source, appIcon.tint)
    }
}
