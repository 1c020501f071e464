import QtQuick
import QtQuick.Layouts

// A boxed message of an account view: an error unless given other colours.
Rectangle {
    id: notice
    property alias text: noticeText.text
    property color textColor: Theme.authErrorTextColor
    Layout.fillWidth: true
    radius: 16
    color: Theme.authErrorBackgroundColor
    border.color: Theme.authErrorBorderColor
    border.width: 1
    implicitHeight: noticeText.implicitHeight + 22

    Text {
        id: noticeText
        Accessible.role: Accessible.StaticText
        Accessible.name: noticeText.text
        anchors.fill: parent
        anchors.margins: 11
        color: notice.textColor
        wrapMode: Text.WordWrap
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
    }
}
