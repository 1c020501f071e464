import QtQuick
import QtQuick.Controls.Basic

// The keyboard focus of a link: a ring around its text, declared beside the text.
Rectangle {
    id: ring
    required property Item target
    required property bool shown
    objectName: "focusRing"
    x: ring.target.x - 4
    y: ring.target.y - 4
    width: ring.target.width + 8
    height: ring.target.height + 8
    radius: 8
    color: "transparent"
    border.width: 2
    border.color: Theme.authAccentColor
    visible: ring.shown
}
