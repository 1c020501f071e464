import QtQuick
import QtQuick.Effects

// A monochrome SVG icon drawn in any colour.
Item {
    id: appIcon

    property alias source: img.source
    property color tint: Theme.iconColor

    implicitWidth: 22
    implicitHeight: 22

    Image {
        id: img
        objectName: "iconImage"
        anchors.fill: parent
        visible: false
        fillMode: Image.PreserveAspectFit
        smooth: true
        sourceSize.width: Math.trunc(appIcon.width * 2)
        sourceSize.height: Math.trunc(appIcon.height * 2)
    }

    MultiEffect {
        anchors.fill: img
        source: img
        brightness: 1.0
        colorization: 1.0
        colorizationColor: appIcon.tint
    }
}
