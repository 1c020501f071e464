pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// One ticket as a conversation: the description and the user's replies on the right, the
// staff's on the left, a reply row while the ticket is open. The shown ticket is fetched again
// every 5 seconds while the page is on screen, the drawer open and the account signed in.
Drawer {
    id: detailDrawer

    // The item the drawer covers, at the window's right edge.
    required property Item host
    // The handler's last fetched ticket; the drawer shows it only when it is the one asked for.
    required property TicketMessageModel fetched
    // The page is on screen and the account signed in: the shown ticket is fetched again.
    required property bool pageActive
    required property bool signedIn

    // The ticket a reply of the signed-in account is being sent to; 0 when none.
    required property int replyingTicketId

    property int currentTicketId: 0
    // A reply to the shown ticket is on its way: its reply controls show the wait.
    readonly property bool replySending: replyingTicketId !== 0 && replyingTicketId === currentTicketId
    readonly property bool hasDetail: conversation.ticketId > 0
    readonly property bool isClosed: hasDetail && conversation.phase === TicketListModel.Closed
    // A reply goes to currentTicketId; it is offered only while that ticket is the one shown.
    readonly property bool showsCurrentTicket: hasDetail && conversation.ticketId === currentTicketId
    // One reply goes at a time: another ticket's reply is typed meanwhile and sent once it has gone.
    readonly property bool canReply: showsCurrentTicket && !isClosed && replyingTicketId === 0
    // The last fetch failed and the ticket asked for is not shown: its failure, with a retry.
    readonly property bool detailFailed: currentTicketId > 0 && !showsCurrentTicket && fetched.failed && !fetched.loading
    readonly property int controlHeight: 44
    readonly property int rowRadius: Theme.menuItemRadius

    readonly property alias conversation: conversation
    readonly property alias followsList: followsList
    readonly property alias replyInput: replyInput
    readonly property alias replyButton: replyButton
    readonly property alias refreshTimer: refreshTimer
    // Where the page's toast shows while the drawer covers the page.
    readonly property alias toastLayer: toastLayer

    // The user sends this reply to currentTicketId; the page answers with replySent() once it has gone.
    signal replySubmitted(text: string)
    // The ticket is wanted (again) from the backend.
    signal detailRequested(ticketId: int)
    // The user typed in the reply field: the draft of that ticket.
    signal draftEdited(ticketId: int, text: string)

    // A drawer places itself against the window's edge, so it lives in the window's overlay:
    // parented to the page it would be shifted by the page's offset and cut at the right.
    parent: host.Overlay.overlay
    edge: Qt.RightEdge
    modal: true
    // The keys go to the drawer while it is open: Tab stays in it, Escape closes it.
    focus: true
    width: host.width
    height: parent ? parent.height : host.height

    background: Rectangle {
        color: Theme.surfaceColor
    }

    // Takes the fetched ticket when it is the one asked for; a late reply for a ticket left
    // behind changes nothing and the current one is asked for again.
    function takeFetchedDetail(): void {
        if (fetched.ticketId === currentTicketId) {
            conversation.assign(fetched);
            return;
        }
        if (currentTicketId > 0)
            Qt.callLater(detailDrawer.fetchCurrent);
    }

    function fetchCurrent(): void {
        if (currentTicketId > 0 && !showsCurrentTicket && signedIn)
            detailRequested(currentTicketId);
    }

    // Everything of the account signed in before: the conversation, the typed reply, the drawer.
    function forget(): void {
        close();
        conversation.clear();
        currentTicketId = 0;
        replyInput.clear();
    }

    function sendReply(): void {
        const text = TextRules.trimmed(replyInput.text);
        if (text.length === 0 || !canReply)
            return;
        // The button turns off while the reply goes: the keyboard stays at the field.
        if (replyButton.activeFocus)
            replyInput.forceActiveFocus(Qt.TabFocusReason);
        replySubmitted(text);
    }

    // Shows another ticket, from its newest message, with draft (the reply typed for it) in the
    // reply field.
    function turnTo(ticketId: int, draft: string): void {
        followsList.atNewest = true;
        currentTicketId = ticketId;
        replyInput.text = draft;
    }

    // The reply to ticketId was sent: its draft is gone. A refused reply keeps the typed text.
    function replySent(ticketId: int): void {
        if (ticketId === currentTicketId)
            replyInput.clear();
    }

    // Opened by the keyboard: the back button has the focus, in sight.
    function focusByKeyboard(): void {
        drawerBackButton.forceActiveFocus(Qt.TabFocusReason);
        // It may have had the focus already, given by the drawer as it opened.
        drawerBackButton.focusReason = Qt.TabFocusReason;
    }

    function showNewest(): void {
        if (followsList.count === 0 || !followsList.atNewest)
            return;
        followsList.positionViewAtIndex(followsList.count - 1, ListView.End);
        followsList.atNewest = true;
    }

    function phaseColor(phase: int): color {
        if (phase === TicketListModel.Pending)
            return Theme.accentColor;
        if (phase === TicketListModel.Closed)
            return Theme.subtleTextColor;
        return Theme.mutedTextColor;
    }

    // The shown ticket with its conversation, taken together from one reply.
    TicketMessageModel {
        id: conversation
    }

    // A staff reply that arrives in the open ticket is read out; a ticket turned to is not.
    property int heardTicketId: 0

    Connections {
        target: conversation

        function onTicketChanged(): void {
            detailDrawer.heardTicketId = conversation.ticketId;
        }

        function onRowsInserted(parent: var, first: int, last: int): void {
            if (!detailDrawer.opened || conversation.ticketId !== detailDrawer.heardTicketId)
                return;
            const newest = conversation.index(last, 0);
            if (conversation.data(newest, TicketMessageModel.FromAdminRole) === true)
                replyAnnouncer.say(Translations.t("support_replied").arg(conversation.data(newest, TicketMessageModel.ContentRole)));
        }
    }

    Announcer {
        id: replyAnnouncer
    }

    Component.onCompleted: conversation.assign(fetched)

    // A closed ticket hides the reply row: its field must not keep the keys.
    onIsClosedChanged: {
        if (isClosed && replyInput.activeFocus)
            drawerBackButton.forceActiveFocus();
    }

    Timer {
        id: refreshTimer
        interval: 5000
        repeat: true
        running: detailDrawer.visible && !detailDrawer.isClosed && detailDrawer.pageActive && detailDrawer.signedIn
        onTriggered: {
            if (detailDrawer.currentTicketId > 0)
                detailDrawer.detailRequested(detailDrawer.currentTicketId);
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

            SupportButton {
                id: drawerBackButton
                objectName: "drawerBackButton"
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                padding: 0
                focus: true
                text: Translations.t("back_to_tickets")
                Accessible.name: drawerBackButton.text
                background: Rectangle {
                    radius: detailDrawer.rowRadius
                    color: drawerBackButton.hovered || drawerBackButton.down ? Theme.hoverBackgroundColor : Theme.hoverBackgroundTransparentColor
                }
                contentItem: Item {
                    AppIcon {
                        anchors.centerIn: parent
                        source: "qrc:/icons/arrow-left.svg"
                        tint: Theme.iconColor
                    }
                }
                onClicked: detailDrawer.close()
            }

            Item {
                Layout.fillWidth: true
            }

            Row {
                spacing: 6
                Layout.alignment: Qt.AlignVCenter
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8
                    height: 8
                    radius: 4
                    color: detailDrawer.phaseColor(conversation.phase)
                }
                Text {
                    objectName: "drawerStatus"
                    anchors.verticalCenter: parent.verticalCenter
                    text: Translations.t(conversation.statusKey)
                    textFormat: Text.PlainText
                    color: detailDrawer.phaseColor(conversation.phase)
                    font.pixelSize: Theme.metaFontSize
                    font.weight: Theme.emphasisFontWeight
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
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
                text: detailDrawer.hasDetail ? "#" + conversation.ticketId : ""
                textFormat: Text.PlainText
                // On the title's reading side.
                horizontalAlignment: drawerTitle.effectiveHorizontalAlignment
                color: Theme.mutedTextColor
                font.pixelSize: Theme.metaFontSize
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                id: drawerTitle
                objectName: "drawerTitle"
                Layout.fillWidth: true
                text: conversation.subject.length > 0 ? conversation.subject : detailDrawer.detailFailed ? "" : Translations.t("loading")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textColor
                font.pixelSize: 19
                font.weight: Theme.emphasisFontWeight
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.dividerColor
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: 24
            spacing: 12
            visible: detailDrawer.detailFailed

            Text {
                objectName: "detailFailedText"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: Translations.translateError(detailDrawer.fetched.failureText)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.dangerColor
                font.pixelSize: Theme.bodyFontSize
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            SupportButton {
                id: detailRetryButton
                objectName: "detailRetryButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredHeight: detailDrawer.controlHeight
                leftPadding: 16
                rightPadding: 16
                // Out of the focus chain while the failure is not shown.
                enabled: detailDrawer.detailFailed
                text: Translations.t("retry")
                Accessible.name: detailRetryButton.text
                background: Rectangle {
                    radius: detailDrawer.rowRadius
                    color: detailRetryButton.down || detailRetryButton.hovered ? Theme.accentStrongColor : Theme.accentColor
                }
                contentItem: Text {
                    text: detailRetryButton.text
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: Theme.bodyFontSize
                    font.weight: Theme.emphasisFontWeight
                    color: Theme.accentForegroundColor
                }
                onClicked: detailDrawer.detailRequested(detailDrawer.currentTicketId)
            }
        }

        ListView {
            id: followsList
            objectName: "followsList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 12
            model: conversation
            // True while the view rests at the newest message: messages differ in height, so the
            // content's height is an estimate that grows as they are laid out, and the view
            // follows it to the end; a change of the view's own height keeps it there too.
            property bool atNewest: true
            onCountChanged: {
                atNewest = true;
                Qt.callLater(detailDrawer.showNewest);
            }
            onContentYChanged: atNewest = atYEnd
            onContentHeightChanged: {
                if (atNewest)
                    Qt.callLater(detailDrawer.showNewest);
            }
            onHeightChanged: {
                if (atNewest)
                    Qt.callLater(detailDrawer.showNewest);
            }

            delegate: TicketMessageEntry {
                width: followsList.width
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
                Layout.preferredHeight: detailDrawer.controlHeight
                enabled: detailDrawer.showsCurrentTicket && !detailDrawer.isClosed
                readOnly: detailDrawer.replySending
                placeholderText: Translations.t("type_reply")
                placeholderTextColor: Theme.mutedTextColor
                color: Theme.textColor
                font.pixelSize: Theme.bodyFontSize
                selectByMouse: true
                leftPadding: 14
                rightPadding: 14
                topPadding: 0
                bottomPadding: 0
                verticalAlignment: TextInput.AlignVCenter
                background: Rectangle {
                    radius: detailDrawer.rowRadius
                    color: replyInput.activeFocus ? Theme.activeBackgroundColor : Theme.hoverBackgroundColor
                    Behavior on color {
                        ColorAnimation {
                            duration: 120
                        }
                    }
                }
                Accessible.role: Accessible.EditableText
                Accessible.name: placeholderText
                Keys.onReturnPressed: detailDrawer.sendReply()
                Keys.onEnterPressed: detailDrawer.sendReply()
                onTextEdited: detailDrawer.draftEdited(detailDrawer.currentTicketId, text)

                FocusRing {
                    radius: detailDrawer.rowRadius
                }
            }

            SupportButton {
                id: replyButton
                objectName: "replyButton"
                Layout.preferredWidth: 96
                Layout.preferredHeight: detailDrawer.controlHeight
                enabled: detailDrawer.canReply && TextRules.hasText(replyInput.text)
                text: Translations.t(detailDrawer.replySending ? "sending" : "reply")
                Accessible.name: replyButton.text
                background: Rectangle {
                    radius: detailDrawer.rowRadius
                    color: !replyButton.enabled ? Theme.hoverBackgroundColor : (replyButton.down || replyButton.hovered) ? Theme.accentStrongColor : Theme.accentColor
                    Behavior on color {
                        ColorAnimation {
                            duration: 120
                        }
                    }
                }
                contentItem: Text {
                    text: replyButton.text
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: Theme.bodyFontSize
                    font.weight: Theme.emphasisFontWeight
                    color: !replyButton.enabled ? Theme.subtleTextColor : Theme.accentForegroundColor
                }
                onClicked: detailDrawer.sendReply()
            }
        }

        Text {
            objectName: "closedNote"
            Layout.fillWidth: true
            visible: detailDrawer.isClosed
            horizontalAlignment: Text.AlignHCenter
            text: Translations.t("status_closed")
            textFormat: Text.PlainText
            color: Theme.subtleTextColor
            font.pixelSize: Theme.bodyFontSize
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    // Out of the accessibility tree while a layer above it shows.
    LayerOrder {
        id: layerOrder
        modal: true
        Component.onCompleted: layerOrder.popup = detailDrawer
    }

    PopupName {
        popup: detailDrawer
        name: drawerTitle.text !== "" ? drawerTitle.text : Translations.t("tickets")
    }
}
