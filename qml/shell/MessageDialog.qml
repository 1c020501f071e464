import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// A notice with a title, a text and an OK button, centred in the window.
AppDialog {
    id: messageDialog

    property string messageTitle: Translations.t("notice")
    property string messageText: ""

    padding: 0
    anchors.centerIn: parent
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min((parent ? parent.width : 0) - 36, 340)
    height: messageLayout.implicitHeight
    background: DialogBackground {}
    title: messageDialog.messageTitle
    firstControl: messageCloseX

    contentItem: ColumnLayout {
        id: messageLayout
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 12
            Layout.topMargin: 16
            Layout.bottomMargin: 14
            spacing: 10

            Text {
                id: messageTitleText
                objectName: "messageTitleText"
                Accessible.role: Accessible.StaticText
                Accessible.name: messageTitleText.text
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                text: messageDialog.messageTitle
                textFormat: Text.PlainText
                color: Theme.textColor
                font.pixelSize: Theme.emphasisFontSize
                font.weight: Theme.emphasisFontWeight
                elide: Text.ElideRight
            }

            DialogCloseButton {
                id: messageCloseX
                objectName: "messageCloseX"
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                onClicked: messageDialog.close()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.dividerColor
        }

        Text {
            id: messageBodyText
            objectName: "messageBodyText"
            Accessible.role: Accessible.StaticText
            Accessible.name: messageBodyText.text
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 18
            Layout.bottomMargin: 18
            text: messageDialog.messageText
            textFormat: Text.PlainText
            color: Theme.mutedTextColor
            font.pixelSize: Theme.bodyFontSize
            lineHeight: 1.25
            wrapMode: Text.WordWrap
        }

        PrimaryButton {
            objectName: "messageOkButton"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.bottomMargin: 18
            Layout.preferredHeight: 44
            text: Translations.t("ok")
            pointerCursor: false
            onClicked: messageDialog.close()
        }
    }
}
