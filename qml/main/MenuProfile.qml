import QtQuick
import QtQuick.Layouts

// The side menu's account summary: the e-mail and the validity line while signed in; signed out,
// a prompt that is a button and asks for sign-in.
Item {
    id: profile

    required property bool isLoggedIn
    required property string userEmail
    // The line under the e-mail: until when the account's plan runs, or that it has none.
    required property string validityLine

    signal loginRequested

    implicitHeight: profileInfoColumn.implicitHeight + 4

    ColumnLayout {
        id: profileInfoColumn
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        Text {
            id: emailText
            objectName: "emailText"
            Accessible.role: Accessible.StaticText
            Accessible.name: emailText.text
            Layout.fillWidth: true
            visible: profile.isLoggedIn
            text: profile.userEmail
            textFormat: Text.PlainText
            color: Theme.textColor
            font.pixelSize: Theme.emphasisFontSize
            font.weight: Theme.emphasisFontWeight
            elide: Text.ElideRight
        }

        Text {
            id: validityText
            objectName: "validityText"
            Accessible.role: Accessible.StaticText
            Accessible.name: validityText.text
            Layout.fillWidth: true
            visible: profile.isLoggedIn
            text: profile.validityLine
            textFormat: Text.PlainText
            color: Theme.mutedTextColor
            font.pixelSize: Theme.metaFontSize
            elide: Text.ElideRight
        }

        Text {
            objectName: "signInTitle"
            Layout.fillWidth: true
            visible: !profile.isLoggedIn
            text: Translations.t("please_login")
            color: Theme.accentColor
            font.pixelSize: Theme.emphasisFontSize
            font.weight: Theme.emphasisFontWeight
        }

        Text {
            objectName: "signInHint"
            Layout.fillWidth: true
            visible: !profile.isLoggedIn
            text: Translations.t("click_to_login")
            color: Theme.mutedTextColor
            font.pixelSize: Theme.metaFontSize
            wrapMode: Text.WordWrap
        }
    }

    // Signed out, the block is a button that opens sign-in.
    FocusableButton {
        objectName: "profileArea"
        anchors.fill: parent
        visible: !profile.isLoggedIn
        enabled: !profile.isLoggedIn
        focusRadius: 8
        text: Translations.t("please_login")
        Accessible.description: Translations.t("click_to_login")
        background: null
        contentItem: null
        onClicked: profile.loginRequested()

        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }
    }
}
