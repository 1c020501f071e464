pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// One ticket as a conversation: the description and the user's replies on the right, the
// staff's on the left, a reply row while the ticket is open. The shown ticket is fetched again
// every 5 seconds while the page is on screen, the drawer open and the account signed in.
Drawer {
    id: detailDrawer

    required property TicketPageBase page

    property int currentTicketId: 0
    // The shown ticket with its conversation under "follows", taken together from one reply.
    property var detail: fetchedDetail()
    // A reply is on its way: the reply controls show the wait and send nothing more.
    property bool replySending: false
    readonly property bool hasDetail: detail.id !== undefined && detail.id > 0
    readonly property bool isClosed: hasDetail && detail.status === 4
    // A reply goes to currentTicketId; it is offered only while that ticket is the one shown.
    readonly property bool showsCurrentTicket: hasDetail && detail.id === currentTicketId
    readonly property bool canReply: showsCurrentTicket && !isClosed && !replySending
    readonly property var messages: buildMessages(detail)

    readonly property alias followsList: followsList
    readonly property alias replyInput: replyInput
    readonly property alias replyButton: replyButton
    readonly property alias refreshTimer: refreshTimer
    // Where the page's toast shows while the drawer covers the page.
    readonly property alias toastLayer: toastLayer

    // A drawer places itself against the window's edge, so it lives in the window's overlay:
    // parented to the page it would be shifted by the page's offset and cut at the right.
    parent: page.Overlay.overlay
    edge: Qt.RightEdge
    modal: true
    width: page.width
    height: parent ? parent.height : page.height

    background: Rectangle { color: Theme.surfaceColor }

    function fetchedDetail(): var {
        const fetched = page.ticket.getDetailTicket()
        if (fetched.id !== undefined)
            fetched.follows = page.ticket.getFollows()
        return fetched
    }

    function buildMessages(shown: var): var {
        const result = []
        if (typeof shown.content === "string" && shown.content.length > 0)
            result.push({ is_admin: false, content: shown.content })
        if (shown.id !== undefined && shown.id > 0 && shown.follows !== undefined)
            return result.concat(shown.follows)
        return result
    }

    // Takes the handler's ticket when it is the one asked for; a late reply for a ticket left
    // behind changes nothing and the current one is asked for again.
    function takeFetchedDetail(): void {
        const fetched = fetchedDetail()
        if (fetched.id === currentTicketId) {
            detail = fetched
            return
        }
        if (currentTicketId > 0)
            Qt.callLater(detailDrawer.fetchCurrent)
    }

    function fetchCurrent(): void {
        if (currentTicketId > 0 && !showsCurrentTicket && page.auth.isLoggedIn)
            page.ticket.fetchTicketDetail(currentTicketId)
    }

    function clearDetail(): void {
        detail = {}
    }

    // Everything of the account signed in before: the conversation, the typed reply, the drawer.
    function forget(): void {
        close()
        clearDetail()
        currentTicketId = 0
        replyInput.clear()
    }

    function sendReply(): void {
        const text = replyInput.text.trim()
        if (text.length === 0 || !canReply)
            return
        replySending = true
        const sent = page.ticket.createFollow(currentTicketId, text)
        replySending = false
        // The typed text stays when the reply was refused.
        if (sent)
            replyInput.clear()
    }

    function showNewest(): void {
        if (followsList.count === 0 || !followsList.atNewest)
            return
        followsList.positionViewAtIndex(followsList.count - 1, ListView.End)
        followsList.atNewest = true
    }

    // A closed ticket hides the reply row: its field must not keep the keys.
    onIsClosedChanged: {
        if (isClosed && replyInput.activeFocus)
            drawerBackButton.forceActiveFocus()
    }

    Timer {
        id: refreshTimer
        interval: 5000
        repeat: true
        running: detailDrawer.visible && !detailDrawer.isClosed && detailDrawer.page.active
                 && detailDrawer.page.auth.isLoggedIn
        onTriggered: {
            if (detailDrawer.currentTicketId > 0)
                detailDrawer.page.ticket.fetchTicketDetail(detailDrawer.currentTicketId)
        }
    }

    Item {
        id: toastLayer
        anchors.fill: parent
        z: 80
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Button {
                id: drawerBackButton
                objectName: "drawerBackButton"
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                padding: 0
                hoverEnabled: true
                background: Rectangle {
                    radius: detailDrawer.page.rowRadius
                    color: detailDrawer.page.rowBackground(false, drawerBackButton.hovered, drawerBackButton.down)
                }
                contentItem: Item {
                    AppIcon {
                        anchors.centerIn: parent
                        source: "qrc:/icons/arrow-left.svg"
                        tint: Theme.iconColor
                    }
                }
                onClicked: detailDrawer.close()
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }

            Item { Layout.fillWidth: true }

            Row {
                spacing: 6
                Layout.alignment: Qt.AlignVCenter
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8
                    height: 8
                    radius: 4
                    color: detailDrawer.page.statusColor(detailDrawer.detail.status)
                }
                Text {
                    objectName: "drawerStatus"
                    anchors.verticalCenter: parent.verticalCenter
                    text: detailDrawer.page.statusText(detailDrawer.detail.status)
                    textFormat: Text.PlainText
                    color: detailDrawer.page.statusColor(detailDrawer.detail.status)
                    font.pixelSize: detailDrawer.page.metaFontSize
                    font.weight: Theme.emphasisFontWeight
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 4
            Layout.rightMargin: 4
            spacing: 4
            Text {
                objectName: "drawerTicketNumber"
                Layout.fillWidth: true
                text: detailDrawer.hasDetail ? "#" + detailDrawer.detail.id : ""
                textFormat: Text.PlainText
                // On the title's reading side.
                horizontalAlignment: drawerTitle.effectiveHorizontalAlignment
                color: Theme.mutedTextColor
                font.pixelSize: detailDrawer.page.metaFontSize
            }
            Text {
                id: drawerTitle
                objectName: "drawerTitle"
                Layout.fillWidth: true
                text: detailDrawer.detail.subject ? detailDrawer.detail.subject : Translations.t("loading")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textColor
                font.pixelSize: detailDrawer.page.heroFontSize
                font.weight: Theme.emphasisFontWeight
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.dividerColor
        }

        ListView {
            id: followsList
            objectName: "followsList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 12
            model: detailDrawer.messages
            // True while the view rests at the newest message: messages differ in height, so the
            // content's height is an estimate that grows as they are laid out, and the view
            // follows it to the end; a change of the view's own height keeps it there too.
            property bool atNewest: true
            onCountChanged: {
                atNewest = true
                Qt.callLater(detailDrawer.showNewest)
            }
            onContentYChanged: atNewest = atYEnd
            onContentHeightChanged: {
                if (atNewest)
                    Qt.callLater(detailDrawer.showNewest)
            }
            onHeightChanged: {
                if (atNewest)
                    Qt.callLater(detailDrawer.showNewest)
            }

            delegate: Item {
                id: messageEntry
                required property var modelData
                readonly property bool fromAdmin: modelData.is_admin === true
                readonly property real maxBubbleWidth: Math.max(140, followsList.width * 0.78)
                width: followsList.width
                height: nameLabel.height + bubble.height + 6

                Text {
                    id: nameLabel
                    objectName: "nameLabel"
                    anchors.top: parent.top
                    anchors.left: messageEntry.fromAdmin ? parent.left : undefined
                    anchors.right: messageEntry.fromAdmin ? undefined : parent.right
                    anchors.leftMargin: 4
                    anchors.rightMargin: 4
                    text: Translations.t(messageEntry.fromAdmin ? "admin" : "you")
                    textFormat: Text.PlainText
                    color: messageEntry.fromAdmin ? Theme.accentColor : Theme.mutedTextColor
                    font.pixelSize: detailDrawer.page.metaFontSize
                    font.weight: Theme.emphasisFontWeight
                }

                Rectangle {
                    id: bubble
                    objectName: "bubble"
                    anchors.top: nameLabel.bottom
                    anchors.topMargin: 4
                    anchors.left: messageEntry.fromAdmin ? parent.left : undefined
                    anchors.right: messageEntry.fromAdmin ? undefined : parent.right
                    width: bubbleText.width + 28
                    height: bubbleText.contentHeight + 20
                    radius: detailDrawer.page.rowRadius
                    color: messageEntry.fromAdmin ? Theme.otherBubbleColor : Theme.ownBubbleColor

                    Text {
                        id: bubbleText
                        objectName: "bubbleText"
                        x: 14
                        y: 10
                        // As wide as the text, so that a right-to-left paragraph lines up
                        // with the bubble's right edge instead of a wider box's.
                        width: Math.min(Math.ceil(implicitWidth), messageEntry.maxBubbleWidth - 28)
                        text: messageEntry.modelData.content ?? ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.textColor
                        font.pixelSize: detailDrawer.page.bodyFontSize
                    }
                }
            }
        }

        RowLayout {
            objectName: "replyRow"
            Layout.fillWidth: true
            spacing: 10
            visible: !detailDrawer.isClosed

            TextField {
                id: replyInput
                objectName: "replyInput"
                Layout.fillWidth: true
                Layout.preferredHeight: detailDrawer.page.controlHeight
                enabled: detailDrawer.showsCurrentTicket && !detailDrawer.isClosed
                readOnly: detailDrawer.replySending
                placeholderText: Translations.t("type_reply")
                placeholderTextColor: Theme.mutedTextColor
                color: Theme.textColor
                font.pixelSize: detailDrawer.page.bodyFontSize
                selectByMouse: true
                leftPadding: 14
                rightPadding: 14
                topPadding: 0
                bottomPadding: 0
                verticalAlignment: TextInput.AlignVCenter
                background: Rectangle {
                    radius: detailDrawer.page.rowRadius
                    color: replyInput.activeFocus ? Theme.activeBackgroundColor : Theme.hoverBackgroundColor
                    Behavior on color { ColorAnimation { duration: 120 } }
                }
                Keys.onReturnPressed: detailDrawer.sendReply()
                Keys.onEnterPressed: detailDrawer.sendReply()
            }

            Button {
                id: replyButton
                objectName: "replyButton"
                Layout.preferredWidth: 96
                Layout.preferredHeight: detailDrawer.page.controlHeight
                enabled: detailDrawer.canReply && replyInput.text.trim().length > 0
                hoverEnabled: enabled
                text: Translations.t(detailDrawer.replySending ? "sending" : "reply")
                background: Rectangle {
                    radius: detailDrawer.page.rowRadius
                    color: !replyButton.enabled ? Theme.hoverBackgroundColor
                         : (replyButton.down || replyButton.hovered) ? Theme.accentStrongColor : Theme.accentColor
                    Behavior on color { ColorAnimation { duration: 120 } }
                }
                contentItem: Text {
                    text: replyButton.text
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: detailDrawer.page.bodyFontSize
                    font.weight: Theme.emphasisFontWeight
                    color: !replyButton.enabled ? Theme.subtleTextColor : Theme.accentForegroundColor
                }
                onClicked: detailDrawer.sendReply()
                HoverHandler {
                    enabled: replyButton.enabled
                    cursorShape: Qt.PointingHandCursor
                }
            }
        }

        Text {
            objectName: "closedNote"
            Layout.fillWidth: true
            visible: detailDrawer.isClosed
            horizontalAlignment: Text.AlignHCenter
            text: Translations.t("status_closed")
            textFormat: Text.PlainText
            color: detailDrawer.page.statusClosedColor
            font.pixelSize: detailDrawer.page.bodyFontSize
        }
    }
}
