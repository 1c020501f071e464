pragma ComponentBehavior: Bound
import QtQuick

// The ticket list of the support page: tabs and the New button in the header, one row per
// ticket of the selected tab, the empty state in the footer.
ListView {
    id: ticketList

    // The selected tab: -2 for every ticket not closed, 4 for the closed ones.
    required property int statusFilter
    required property bool loading
    // The last load of the tab failed: its text, with a retry, instead of the empty state.
    required property bool loadFailed
    required property string failureText

    readonly property int rowRadius: Theme.menuItemRadius
    readonly property int rowHeight: 64
    readonly property int controlHeight: 44
    readonly property list<int> tabs: [-2, 4]
    property real headerHeight: controlHeight + 13

    // The New button, in the header.
    property Item createButton: null
    // Why the next row to take the focus takes it.
    property int rowFocusReason: Qt.OtherFocusReason

    // The row of ticketId, or the New button, is to take the focus (back) for reason.
    signal rowFocusWanted(ticketId: int, reason: int)
    signal createButtonFocusWanted(reason: int)

    signal statusFilterChosen(status: int)
    signal ticketOpened(ticketId: int)
    signal createRequested
    signal retryRequested

    // The focus moves from the row at index to the next or previous row, in the rows' order (the
    // view makes and orders their items as it scrolls); whether there is one.
    function focusNextRow(index: int, forward: bool): bool {
        const next = index + (forward ? 1 : -1);
        if (next < 0 || next >= ticketList.count)
            return false;
        rowFocusReason = forward ? Qt.TabFocusReason : Qt.BacktabFocusReason;
        ticketList.positionViewAtIndex(next, ListView.Contain);
        // The view hands the focus to its current row; it keeps none, so that no change of the
        // rows takes the focus away.
        ticketList.currentIndex = next;
        ticketList.currentIndex = -1;
        rowFocusReason = Qt.OtherFocusReason;
        return true;
    }

    function rowBackground(isActive: bool, isHovered: bool, isDown: bool): color {
        if (isActive)
            return Theme.activeBackgroundColor;
        if (isDown || isHovered)
            return Theme.hoverBackgroundColor;
        return Theme.hoverBackgroundTransparentColor;
    }

    function phaseColor(phase: int): color {
        if (phase === TicketListModel.Pending)
            return Theme.accentColor;
        if (phase === TicketListModel.Closed)
            return Theme.subtleTextColor;
        return Theme.mutedTextColor;
    }

    clip: true
    spacing: 4
    // No current row: the view would hand the focus to it whenever the rows change, away from
    // the tab or row the keyboard is on.
    currentIndex: -1
    boundsBehavior: Flickable.DragOverBounds

    header: Item {
        id: ticketToolbarHeader
        objectName: "ticketToolbarHeader"
        width: ticketList.width
        height: ticketToolbar.height + 13
        Component.onCompleted: ticketList.headerHeight = height
        onHeightChanged: ticketList.headerHeight = height

        Flow {
            id: ticketToolbar
            objectName: "ticketToolbar"
            width: parent.width
            spacing: 8

            Repeater {
                model: ticketList.tabs

                delegate: SupportButton {
                    id: filterButton
                    required property int modelData
                    readonly property bool selected: ticketList.statusFilter === modelData
                    objectName: "filterButton" + modelData
                    width: 96
                    height: ticketList.controlHeight
                    leftPadding: 14
                    rightPadding: 14
                    text: Translations.t(modelData === 4 ? "status_closed" : "status_pending")
                    Accessible.role: Accessible.PageTab
                    Accessible.name: filterButton.text
                    // A tab: Qt lists no Press of its own for it.
                    Accessible.onPressAction: LayerStack.press(filterButton)
                    Accessible.selectable: true
                    Accessible.selected: filterButton.selected

                    background: Rectangle {
                        radius: ticketList.rowRadius
                        color: ticketList.rowBackground(filterButton.selected, filterButton.hovered, filterButton.down)
                        Behavior on color {
                            ColorAnimation {
                                duration: 140
                            }
                        }
                    }
                    contentItem: Text {
                        text: filterButton.text
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        font.pixelSize: Theme.bodyFontSize
                        font.weight: filterButton.selected ? Theme.emphasisFontWeight : Theme.bodyFontWeight
                        color: filterButton.selected ? Theme.accentColor : Theme.mutedTextColor
                    }
                    onClicked: ticketList.statusFilterChosen(filterButton.modelData)
                }
            }

            SupportButton {
                id: createTicketButton
                objectName: "createTicketButton"
                height: ticketList.controlHeight
                leftPadding: 14
                rightPadding: 16
                width: Math.min(implicitWidth, ticketToolbar.width)
                text: Translations.t("create_ticket")
                Accessible.name: createTicketButton.text
                Component.onCompleted: ticketList.createButton = createTicketButton

                Connections {
                    target: ticketList
                    function onCreateButtonFocusWanted(reason: int) {
                        createTicketButton.forceActiveFocus(reason);
                    }
                }

                readonly property color foreground: Theme.accentForegroundColor

                background: Rectangle {
                    radius: ticketList.rowRadius
                    color: createTicketButton.down || createTicketButton.hovered ? Theme.accentStrongColor : Theme.accentColor
                    Behavior on color {
                        ColorAnimation {
                            duration: 140
                        }
                    }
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
                        width: Math.min(implicitWidth, ticketToolbar.width - createTicketButton.leftPadding - createTicketButton.rightPadding - 24)
                        text: createTicketButton.text
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: Theme.bodyFontSize
                        font.weight: Theme.emphasisFontWeight
                        color: createTicketButton.foreground
                    }
                }
                onClicked: ticketList.createRequested()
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

    delegate: SupportButton {
        id: ticketRow
        required property int index
        required property int ticketId
        required property string subject
        required property int phase
        required property string statusKey
        readonly property string statusText: Translations.t(statusKey)
        objectName: "ticketRow" + index
        width: ticketList.width
        height: ticketList.rowHeight
        focusRadius: ticketList.rowRadius
        text: subject
        Accessible.role: Accessible.ListItem
        Accessible.name: ticketRow.subject
        // A list item: Qt lists no Press of its own for it.
        Accessible.onPressAction: LayerStack.press(ticketRow)
        Accessible.description: ticketRow.statusText + ", #" + ticketRow.ticketId

        // A row the keyboard reaches below or above the view's edge is scrolled into view.
        onActiveFocusChanged: {
            if (!activeFocus)
                return;
            if (ticketList.rowFocusReason !== Qt.OtherFocusReason)
                ticketRow.focusReason = ticketList.rowFocusReason;
            ticketList.positionViewAtIndex(index, ListView.Contain);
        }
        onClicked: ticketList.ticketOpened(ticketRow.ticketId)

        Connections {
            target: ticketList
            function onRowFocusWanted(ticketId: int, reason: int) {
                if (ticketId === ticketRow.ticketId)
                    ticketRow.forceActiveFocus(reason);
            }
        }
        // Past the last row Tab goes on as usual; before the first it goes back to the New button.
        KeyNavigation.backtab: ticketRow.index === 0 ? ticketList.createButton : null
        Keys.onTabPressed: event => {
            event.accepted = ticketList.focusNextRow(ticketRow.index, true);
        }
        Keys.onBacktabPressed: event => {
            event.accepted = ticketList.focusNextRow(ticketRow.index, false);
        }
        Keys.onDownPressed: event => {
            event.accepted = ticketList.focusNextRow(ticketRow.index, true);
        }
        Keys.onUpPressed: event => {
            event.accepted = ticketList.focusNextRow(ticketRow.index, false);
        }

        background: Rectangle {
            radius: ticketList.rowRadius
            color: ticketList.rowBackground(false, ticketRow.hovered, ticketRow.down)
        }

        contentItem: Row {
            id: rowContent
            leftPadding: 16
            rightPadding: 16
            spacing: 12

            Column {
                width: rowContent.width - statusRow.width - rowContent.spacing - 32
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    id: ticketSubject
                    objectName: "ticketSubject"
                    width: parent.width
                    text: ticketRow.subject
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.textColor
                    font.pixelSize: Theme.bodyFontSize
                    font.weight: Theme.emphasisFontWeight
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    objectName: "ticketNumber"
                    width: parent.width
                    text: "#" + ticketRow.ticketId
                    textFormat: Text.PlainText
                    // On the subject's reading side.
                    horizontalAlignment: ticketSubject.effectiveHorizontalAlignment
                    color: Theme.mutedTextColor
                    font.pixelSize: Theme.metaFontSize
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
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
                    color: ticketList.phaseColor(ticketRow.phase)
                }
                Text {
                    objectName: "ticketStatus"
                    anchors.verticalCenter: parent.verticalCenter
                    text: ticketRow.statusText
                    textFormat: Text.PlainText
                    color: ticketList.phaseColor(ticketRow.phase)
                    font.pixelSize: Theme.metaFontSize
                    font.weight: Theme.emphasisFontWeight
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }

    footer: Item {
        id: ticketFooter
        objectName: "ticketFooter"
        readonly property bool noRows: ticketList.count === 0 && !ticketList.loading
        // A failed load is not an empty list: it shows its failure and a retry instead.
        readonly property bool showFailure: noRows && ticketList.loadFailed
        readonly property bool showEmpty: noRows && !ticketList.loadFailed
        width: ticketList.width
        height: noRows ? Math.max(160, ticketList.height - ticketList.headerHeight + 1) : 0

        Text {
            objectName: "noTicketsText"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            anchors.centerIn: parent
            anchors.verticalCenterOffset: 28
            visible: ticketFooter.showEmpty
            text: Translations.t("no_tickets")
            textFormat: Text.PlainText
            color: Theme.mutedTextColor
            font.pixelSize: Theme.bodyFontSize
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
                text: ticketList.failureText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.dangerColor
                font.pixelSize: Theme.bodyFontSize
            }

            SupportButton {
                id: retryButton
                objectName: "ticketRetryButton"
                anchors.horizontalCenter: parent.horizontalCenter
                height: ticketList.controlHeight
                leftPadding: 16
                rightPadding: 16
                // Out of the focus chain while the failure is not shown.
                enabled: ticketFooter.showFailure
                text: Translations.t("retry")
                Accessible.name: retryButton.text
                background: Rectangle {
                    radius: ticketList.rowRadius
                    color: retryButton.down || retryButton.hovered ? Theme.accentStrongColor : Theme.accentColor
                }
                contentItem: Text {
                    text: retryButton.text
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: Theme.bodyFontSize
                    font.weight: Theme.emphasisFontWeight
                    color: Theme.accentForegroundColor
                }
                onClicked: ticketList.retryRequested()
            }
        }
    }
}
