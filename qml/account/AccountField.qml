import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// A text field of an account view; it takes no input while a request runs. The one that has the
// keyboard keeps it then (read-only, not disabled), so the focus does not fall out of the view.
NamedField {
    id: field
    required property string key
    required property bool busy
    Layout.fillWidth: true
    implicitHeight: 54
    font.pixelSize: 15
    placeholderText: Translations.t(key)
    placeholderTextColor: Theme.authPlaceholderColor
    enabled: !field.busy || field.activeFocus
    readOnly: field.busy
    color: Theme.authTextColor
    selectedTextColor: Theme.authButtonTextColor
    selectionColor: Theme.authAccentColor
    leftPadding: 16
    rightPadding: 16
    topPadding: 16
    bottomPadding: 16
    background: Rectangle {
        radius: 16
        color: field.enabled && !field.busy ? Theme.authFieldFillColor : Theme.authFieldDisabledFillColor
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? Theme.authAccentColor : Theme.authFieldBorderColor
    }
}
