import QtQuick
import QtQuick.Controls.Basic

// A scroll bar that a screen reader meets only while it is drawn (shown, with something to
// scroll and its handle not faded out), named by what it scrolls.
ScrollBar {
    id: bar

    required property string name

    readonly property bool drawn: bar.visible && bar.size < 1 && bar.contentItem !== null && bar.contentItem.opacity > 0

    Accessible.name: bar.name
    Accessible.ignored: !bar.drawn
}
