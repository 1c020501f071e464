import QtQuick

// Where no browser could be opened: says so and shows the link, with a button that copies it.
// A link refused for its kind is shown with that reason and no button. Hidden while url is empty.
Column {
    id: linkFallback

    property string url: ""
    property bool refused: false
    property bool copied: false
    // Its copy button, for a host that leads the keyboard through its own controls.
    readonly property alias copyButton: copyButton

    function copyLink(): void {
        linkText.selectAll();
        linkText.copy();
        linkText.deselect();
        linkFallback.copied = true;
    }

    objectName: "linkFallback"
    visible: url !== ""
    spacing: 8
    onUrlChanged: copied = false

    Text {
        id: linkFallbackMessage
        objectName: "linkFallbackMessage"
        Accessible.role: Accessible.StaticText
        Accessible.name: linkFallbackMessage.text
        width: linkFallback.width
        text: linkFallback.refused ? Translations.t("link_refused_kind") : Translations.t("link_open_failed")
        textFormat: Text.PlainText
        color: Theme.mutedTextColor
        font.pixelSize: Theme.metaFontSize
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }

    TextEdit {
        id: linkText
        objectName: "linkFallbackUrl"
        width: linkFallback.width
        text: linkFallback.url
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        activeFocusOnPress: false
        color: Theme.textColor
        selectionColor: Theme.accentColor
        selectedTextColor: Theme.accentForegroundColor
        font.pixelSize: Theme.metaFontSize
        horizontalAlignment: TextEdit.AlignHCenter
        wrapMode: TextEdit.WrapAnywhere
    }

    FocusableButton {
        id: copyButton
        objectName: "linkFallbackCopy"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: !linkFallback.refused
        height: 36
        hoverEnabled: true
        focusRadius: Theme.menuItemRadius
        text: linkFallback.copied ? Translations.t("link_copied") : Translations.t("copy_link")
        onClicked: linkFallback.copyLink()
        background: Rectangle {
            radius: Theme.menuItemRadius
            border.width: 1
            border.color: Theme.hairlineColor
            color: copyButton.down ? Theme.activeBackgroundColor : copyButton.hovered ? Theme.hoverBackgroundColor : "transparent"
        }
        contentItem: Text {
            text: copyButton.text
            color: Theme.textColor
            font.pixelSize: Theme.metaFontSize
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
}
