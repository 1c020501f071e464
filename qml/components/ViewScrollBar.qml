import QtQuick
import QtQuick.Controls.Basic

// The vertical scroll bar of a ScrollView, there while its content is longer than its room and
// drawn as the content scrolls. A screen reader meets it only while it is drawn, named by what it
// scrolls.
DrawnScrollBar {
    id: bar

    required property ScrollView view
    // Drawn whenever the content scrolls, not only while it moves: says that there is more.
    property bool alwaysShown: false

    parent: bar.view
    x: bar.view.mirrored ? 0 : bar.view.width - bar.width
    y: bar.view.topPadding
    height: bar.view.availableHeight
    policy: bar.view.contentHeight <= bar.view.availableHeight ? ScrollBar.AlwaysOff : bar.alwaysShown ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
}
