import QtQuick

// The one keyboard-focus indicator of the window: a two-tone ring inside the bounds of the item it
// fills, so it shows against the item's fill and its surroundings in both themes and is never
// clipped. Declared as the last child of a control; it follows the control's focus unless told,
// and shows only while the keyboard was used last: a click on the control shows no ring.
Rectangle {
    id: ring
    // The input's kind is read first: its watch starts with the first ring, before any click.
    property bool shown: InputModality.keyboard && ring.parent !== null && ring.parent.activeFocus
    // The outer line's width; an item drawn scaled down gives a wider one to keep it in sight.
    property real thickness: 2
    objectName: "focusRing"
    anchors.fill: parent
    radius: 8
    z: 100
    color: "transparent"
    border.width: ring.thickness
    border.color: Theme.focusRingColor
    visible: ring.shown

    Rectangle {
        anchors.fill: parent
        anchors.margins: ring.border.width
        radius: Math.max(0, ring.radius - ring.border.width)
        color: "transparent"
        border.width: Math.max(1, ring.thickness / 2)
        border.color: Theme.focusRingInnerColor
    }
}
