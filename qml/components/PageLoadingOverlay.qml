import QtQuick
import QtQuick.Controls.Basic

// A scrim with a busy indicator that covers the window (or only the parent) and takes every
// pointer event while active.
Item {
    id: overlay

    property bool active: false
    property color backgroundColor: Theme.contentBackgroundColor
    property bool coverWindow: true
    readonly property Item overlayParent: overlay.coverWindow && overlay.Window.window
        ? overlay.Window.window.contentItem : overlay.parent

    z: 95

    Item {
        id: overlayLayer
        objectName: "overlayLayer"
        parent: overlay.overlayParent
        anchors.fill: parent
        visible: overlay.active
        z: overlay.z

        Rectangle {
            anchors.fill: parent
            color: overlay.backgroundColor
            opacity: Theme.darkMode ? 0.56 : 0.62
        }

        MouseArea {
            anchors.fill: parent
            enabled: overlayLayer.visible
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            preventStealing: true
        }

        BusyIndicator {
            anchors.centerIn: parent
            implicitWidth: 72
            implicitHeight: 72
            // The Basic style draws the dots in palette.dark, which vanishes on a dark scrim.
            palette.dark: Theme.iconColor
            running: overlayLayer.visible
        }
    }
}
