import QtQuick
import QtQuick.Layouts

// The label above a field of an account view.
Text {
    required property string key
    Layout.fillWidth: true
    text: Translations.t(key)
    color: Theme.authTextColor
    font.pixelSize: 13
    font.weight: Theme.bodyFontWeight
    horizontalAlignment: Text.AlignLeft
}
