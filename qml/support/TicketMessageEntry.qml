import QtQuick

// One message of a ticket's conversation: who wrote it over its bubble, the staff's on the left,
// the user's on the right. Read as one text: the writer, then the message.
Item {
    id: messageEntry

    required property string content
    required property bool fromAdmin

    readonly property real maxBubbleWidth: Math.max(140, messageEntry.width * 0.78)

    height: nameLabel.height + bubble.height + 6
    Accessible.role: Accessible.StaticText
    Accessible.name: nameLabel.text + ": " + messageEntry.content

    Text {
        id: nameLabel
        objectName: "nameLabel"
        anchors.top: parent.top
        x: messageEntry.fromAdmin ? 4 : messageEntry.width - width - 4
        text: Translations.t(messageEntry.fromAdmin ? "admin" : "you")
        textFormat: Text.PlainText
        color: messageEntry.fromAdmin ? Theme.accentColor : Theme.mutedTextColor
        font.pixelSize: Theme.metaFontSize
        font.weight: Theme.emphasisFontWeight
    }

    Rectangle {
        id: bubble
        objectName: "bubble"
        anchors.top: nameLabel.bottom
        anchors.topMargin: 4
        x: messageEntry.fromAdmin ? 0 : messageEntry.width - width
        width: bubbleText.width + 28
        height: bubbleText.contentHeight + 20
        radius: Theme.menuItemRadius
        color: messageEntry.fromAdmin ? Theme.otherBubbleColor : Theme.ownBubbleColor

        Text {
            id: bubbleText
            objectName: "bubbleText"
            x: 14
            y: 10
            // As wide as the text, so that a right-to-left paragraph lines up with the bubble's
            // right edge instead of a wider box's.
            width: Math.min(Math.ceil(implicitWidth), messageEntry.maxBubbleWidth - 28)
            text: messageEntry.content
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.textColor
            font.pixelSize: Theme.bodyFontSize
        }
    }
}
