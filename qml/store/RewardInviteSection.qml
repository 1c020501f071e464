import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The invitation code with its copy button; signed out, a sign-in hint and a log-in button.
ColumnLayout {
    id: section

    required property bool signedIn
    required property string inviteCode
    // The code was just copied: the button says so for a moment.
    required property bool copied

    readonly property int rowRadius: Theme.menuItemRadius

    signal copyRequested
    signal loginRequested

    spacing: 12

    StoreText {
        objectName: "inviteTitle"
        Layout.fillWidth: true
        Layout.leftMargin: 4
        text: section.signedIn ? Translations.t("my_invite_code") : Translations.t("please_login")
        color: Theme.textColor
        font.pixelSize: Theme.emphasisFontSize
        font.weight: Theme.emphasisFontWeight
    }

    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 88
        radius: section.rowRadius
        color: Theme.hoverBackgroundColor

        StoreText {
            objectName: "inviteCodeText"
            anchors.centerIn: parent
            width: parent.width - 32
            visible: section.signedIn
            text: section.inviteCode !== "" ? section.inviteCode : Translations.t("invite_code_missing")
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            color: section.inviteCode !== "" ? Theme.textColor : Theme.mutedTextColor
            font.pixelSize: section.inviteCode !== "" ? 26 : Theme.bodyFontSize
            font.weight: section.inviteCode !== "" ? Theme.strongFontWeight : Theme.bodyFontWeight
        }

        StoreText {
            objectName: "inviteLoginHint"
            anchors.centerIn: parent
            width: parent.width - 32
            visible: !section.signedIn
            text: Translations.t("reward_login_hint")
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            color: Theme.mutedTextColor
            font.pixelSize: Theme.metaFontSize
        }
    }

    FocusableButton {
        id: inviteActionButton
        objectName: "inviteActionButton"
        Layout.fillWidth: true
        Layout.preferredHeight: 48
        enabled: section.signedIn ? section.inviteCode !== "" : true
        hoverEnabled: enabled
        focusRadius: section.rowRadius
        text: section.copied ? Translations.t("copied") : section.signedIn ? Translations.t("share_invite_now") : Translations.t("login_now")
        onClicked: {
            if (section.signedIn)
                section.copyRequested();
            else
                section.loginRequested();
        }

        HoverHandler {
            cursorShape: inviteActionButton.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        }

        background: Rectangle {
            radius: section.rowRadius
            color: !inviteActionButton.enabled ? Theme.hoverBackgroundColor : section.copied ? Theme.successColor : inviteActionButton.down || inviteActionButton.hovered ? Theme.accentStrongColor : Theme.accentColor
            Behavior on color {
                ColorAnimation {
                    duration: 120
                }
            }
        }
        contentItem: Text {
            text: inviteActionButton.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: Theme.bodyFontSize
            font.weight: Theme.emphasisFontWeight
            color: !inviteActionButton.enabled ? Theme.subtleTextColor : Theme.accentForegroundColor
        }
    }
}
