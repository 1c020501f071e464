import QtQuick
import QtQuick.Layouts

// One title of the page host's header: shown only in its state, and then it takes the remaining
// width.
Text {
    required property string key
    required property bool shown

    objectName: "headerTitle_" + key
    Accessible.role: Accessible.Heading
    Accessible.name: text
    Layout.fillWidth: true
    Layout.alignment: Qt.AlignVCenter
    visible: shown
    text: Translations.t(key)
    color: Theme.textColor
    font.pixelSize: Theme.mobile ? 20 : 24
    font.weight: Theme.emphasisFontWeight
    horizontalAlignment: Text.AlignLeft
    verticalAlignment: Text.AlignVCenter
    elide: Text.ElideRight
}
