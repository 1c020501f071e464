pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic

// The ticket list of the support page: tabs and the New button in the header, one row per
// ticket of the selected tab, the empty state in the footer.
ListView {
    id: ticketList

    required property TicketPageBase page

    clip: true
    spacing: 4
    boundsBehavior: Flickable.DragOverBounds
    model: page.visibleTickets

    header: Item {
        id: ticketToolbarHeader
        objectName: "ticketToolbarHeader"
        width: ticketList.width
        height: ticketToolbar.height + 13
        Component.onCompleted: ticketList.page.ticketHeaderHeight = height
        onHeightChanged: ticketList.page.ticketHeaderHeight = height

        Flow {
            id: ticketToolbar
            objectName: "ticketToolbar"
            width: parent.width
            spacing: 8

            Repeater {
                model: [{ status: -2, key: "status_pending" }, { status: 4, key: "status_closed" }]

                delegate: Button {
                    id: filterButton
                    required property var modelData
                    readonly property bool selected: ticketList.page.statusFilter === modelData.status
                    objectName: "filterButton" + modelData.status
                    width: 96
                    height: ticketList.page.controlHeight
                    leftPadding: 14
                    rightPadding: 14
                    hoverEnabled: true
                    text: Translations.t(modelData.key)

                    background: Rectangle {
                        radius: ticketList.page.rowRadius
                        color: ticketList.page.rowBackground(filterButton.selected, filterButton.hovered,
                                                             filterButton.down)
                        Behavior on color { ColorAnimation { duration: 140 } }
                    }
                    contentItem: Text {
                        text: filterButton.text
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        font.pixelSize: ticketList.page.bodyFontSize
                        font.weight: filterButton.selected ? Theme.emphasisFontWeight : Theme.bodyFontWeight
                        color: filterButton.selected ? Theme.accentColor : Theme.mutedTextColor
                    }
                    onClicked: ticketList.page.statusFilter = filterButton.modelData.status

                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
            }

            Button {
                id: createTicketButton
                objectName: "createTicketButton"
                height: ticketList.page.controlHeight
                leftPadding: 14
                rightPadding: 16
                width: Math.min(implicitWidth, ticketToolbar.width)
                hoverEnabled: true
                text: Translations.t("create_ticket")

                readonly property color foreground: Theme.accentForegroundColor

                background: Rectangle {
                    radius: ticketList.page.rowRadius
                    color: createTicketButton.down || createTicketButton.hovered
                           ? Theme.accentStrongColor : Theme.accentColor
                    Behavior on color { ColorAnimation { duration: 140 } }
                }
                contentItem: Row {
                    spacing: 8
                    AppIcon {
                        width: 16
                        height: 16
                        anchors.verticalCenter: parent.verticalCenter
                        source: "qrc:/icons/plus.svg"
                        tint: createTicketButton.foreground
                    }
                    Text {
                        objectName: "createTicketLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        // Bounded by the toolbar, not by the button, whose width follows this text.
                        width: Math.min(implicitWidth, ticketToolbar.width - createTicketButton.leftPadding
                                        - createTicketButton.rightPadding - 24)
                        text: createTicketButton.text
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: ticketList.page.bodyFontSize
                        font.weight: Theme.emphasisFontWeight
                        color: createTicketButton.foreground
                    }
                }
                onClicked: ticketList.page.openCreateTicketDialog()

                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }
        }

        Rectangle {
            objectName: "ticketToolbarDivider"
            y: ticketToolbar.height + 12
            width: parent.width
            height: 1
            color: Theme.dividerColor
        }
    }

    delegate: Item {
        id: ticketRow
        required property int index
        readonly property var ticketData: ticketList.page.visibleTickets[index] ?? ({})
        objectName: "ticketRow" + index
        width: ticketList.width
        height: ticketList.page.rowHeight

        Rectangle {
            id: rowBg
            anchors.fill: parent
            radius: ticketList.page.rowRadius
            color: ticketList.page.rowBackground(false, ticketMouseArea.containsMouse, ticketMouseArea.pressed)
        }

        Row {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 12

            Column {
                width: parent.width - statusRow.width - parent.spacing
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    id: ticketSubject
                    objectName: "ticketSubject"
                    width: parent.width
                    text: ticketRow.ticketData.subject ?? ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.textColor
                    font.pixelSize: ticketList.page.bodyFontSize
                    font.weight: Theme.emphasisFontWeight
                }
                Text {
                    objectName: "ticketNumber"
                    width: parent.width
                    text: "#" + (ticketRow.ticketData.id ?? "")
                    textFormat: Text.PlainText
                    // On the subject's reading side.
                    horizontalAlignment: ticketSubject.effectiveHorizontalAlignment
                    color: Theme.mutedTextColor
                    font.pixelSize: ticketList.page.metaFontSize
                }
            }

            Row {
                id: statusRow
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8
                    height: 8
                    radius: 4
                    color: ticketList.page.statusColor(ticketRow.ticketData.status)
                }
                Text {
                    objectName: "ticketStatus"
                    anchors.verticalCenter: parent.verticalCenter
                    text: ticketList.page.statusText(ticketRow.ticketData.status)
                    textFormat: Text.PlainText
                    color: ticketList.page.statusColor(ticketRow.ticketData.status)
                    font.pixelSize: ticketList.page.metaFontSize
                    font.weight: Theme.emphasisFontWeight
                }
            }
        }

        MouseArea {
            id: ticketMouseArea
            objectName: "ticketMouseArea"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: ticketList.page.openTicket(ticketRow.ticketData.id)
        }
    }

    footer: Item {
        id: ticketFooter
        objectName: "ticketFooter"
        readonly property bool noRows: ticketList.page.visibleTickets.length === 0
                                       && !ticketList.page.ticket.isLoading
        // A failed load is not an empty list: it shows its failure and a retry instead.
        readonly property bool showFailure: noRows && ticketList.page.listLoadFailed
        readonly property bool showEmpty: noRows && !ticketList.page.listLoadFailed
        width: ticketList.width
        height: noRows ? Math.max(160, ticketList.height - ticketList.page.ticketHeaderHeight + 1) : 0

        Text {
            objectName: "noTicketsText"
            anchors.centerIn: parent
            anchors.verticalCenterOffset: 28
            visible: ticketFooter.showEmpty
            text: Translations.t("no_tickets")
            textFormat: Text.PlainText
            color: Theme.mutedTextColor
            font.pixelSize: ticketList.page.bodyFontSize
        }

        Column {
            anchors.centerIn: parent
            anchors.verticalCenterOffset: 28
            width: parent.width - 32
            spacing: 12
            visible: ticketFooter.showFailure

            Text {
                objectName: "ticketLoadFailedText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: ticketList.page.listFailureText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.dangerColor
                font.pixelSize: ticketList.page.bodyFontSize
            }

            Button {
                id: retryButton
                objectName: "ticketRetryButton"
                anchors.horizontalCenter: parent.horizontalCenter
                height: ticketList.page.controlHeight
                leftPadding: 16
                rightPadding: 16
                // Out of the focus chain while the failure is not shown.
                enabled: ticketFooter.showFailure
                hoverEnabled: enabled
                text: Translations.t("retry")
                background: Rectangle {
                    radius: ticketList.page.rowRadius
                    color: retryButton.down || retryButton.hovered ? Theme.accentStrongColor : Theme.accentColor
                }
                contentItem: Text {
                    text: retryButton.text
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: ticketList.page.bodyFontSize
                    font.weight: Theme.emphasisFontWeight
                    color: Theme.accentForegroundColor
                }
                onClicked: ticketList.page.retryTickets()
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }
        }
    }
}
