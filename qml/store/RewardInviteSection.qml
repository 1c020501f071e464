import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The invitation code with its copy button; signed out, a sign-in hint and a log-in button.
ColumnLayout {
    id: section

    required property RewardPageBase page

    spacing: 12

    Text {
        objectName: "inviteTitle"
        Layout.fillWidth: true
        Layout.leftMargin: 4
        text: section.page.auth.isLoggedIn ? Translations.t("my_invite_code") : Translations.t("please_login")
        color: Theme.textColor
        font.pixelSize: section.page.sectionTitleSize
        font.weight: Theme.emphasisFontWeight
    }

    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 88
        radius: section.page.rowRadius
        color: Theme.hoverBackgroundColor

        Text {
            objectName: "inviteCodeText"
            anchors.centerIn: parent
            width: parent.width - 32
            visible: section.page.auth.isLoggedIn
            text: section.page.inviteCode !== "" ? section.page.inviteCode : Translations.t("invite_code_missing")
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            color: section.page.inviteCode !== "" ? Theme.textColor : Theme.mutedTextColor
            font.pixelSize: section.page.inviteCode !== "" ? 26 : section.page.bodySize
            font.weight: section.page.inviteCode !== "" ? Theme.strongFontWeight : Theme.bodyFontWeight
        }

        Text {
            objectName: "inviteLoginHint"
            anchors.centerIn: parent
            width: parent.width - 32
            visible: !section.page.auth.isLoggedIn
            text: Translations.t("reward_login_hint")
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            color: Theme.mutedTextColor
            font.pixelSize: section.page.metaSize
        }
    }

    Button {
        id: inviteActionButton
        objectName: "inviteActionButton"
        Layout.fillWidth: true
        Layout.preferredHeight: section.page.controlHeight
        enabled: section.page.auth.isLoggedIn ? section.page.inviteCode !== "" : true
        hoverEnabled: enabled
        text: section.page.inviteCopied ? Translations.t("copied")
            : section.page.auth.isLoggedIn ? Translations.t("share_invite_now") : Translations.t("login_now")
        onClicked: {
            if (section.page.auth.isLoggedIn)
                section.page.copyInviteCode();
            else
                section.page.loginRequested();
        }

        HoverHandler { cursorShape: inviteActionButton.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }

        background: Rectangle {
            radius: section.page.rowRadius
            color: !inviteActionButton.enabled ? Theme.hoverBackgroundColor
                 : section.page.inviteCopied ? Theme.successColor
                 : inviteActionButton.down || inviteActionButton.hovered ? Theme.accentStrongColor
                 : Theme.accentColor
            Behavior on color { ColorAnimation { duration: 120 } }
        }
        contentItem: Text {
            text: inviteActionButton.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: section.page.bodySize
            font.weight: Theme.emphasisFontWeight
            color: !inviteActionButton.enabled ? Theme.subtleTextColor : Theme.accentForegroundColor
        }
    }
}
