import QtQuick

// The support section: the user's tickets under Pending and Closed tabs, the new-ticket dialog
// and the conversation drawer. Every failure of a ticket call shows in the page's one toast.
TicketPageBase {
    id: ticketPage

    property bool pendingPageRefresh: false
    property bool manualRefreshInProgress: false
    // The handler's cache has no change signal: computed at creation and on every tab switch.
    readonly property bool currentTicketFilterFetched: ticket.hasFetchedTickets(backendTicketStatus(), 1, 50)
    readonly property bool showingPageLoading: manualRefreshInProgress
        || (pendingPageRefresh && !currentTicketFilterFetched)
        || (ticket.isLoading && !currentTicketFilterFetched && !detailDrawer.visible)

    readonly property alias ticketList: ticketList
    readonly property alias createTicketDialog: createTicketDialog
    readonly property alias detailDrawer: detailDrawer
    readonly property alias ticketFlash: ticketFlash
    readonly property alias ticketPullToRefresh: ticketPullToRefresh
    readonly property alias deferredTicketsRefreshTimer: deferredTicketsRefreshTimer

    function backendTicketStatus(): int {
        return statusFilter === 4 ? 4 : -1
    }

    function ensureTicketsLoaded(): void {
        if (!auth.isLoggedIn) {
            pendingPageRefresh = false
            return
        }
        if (ticket.hasFetchedTickets(backendTicketStatus(), 1, 50)) {
            pendingPageRefresh = false
            ticket.ensureTickets(1, 50, backendTicketStatus())
            return
        }
        pendingPageRefresh = true
        deferredTicketsRefreshTimer.restart()
    }

    function refreshTickets(): void {
        pendingPageRefresh = false
        ticket.fetchTickets(1, 50, backendTicketStatus())
    }

    function manualRefreshTickets(): void {
        if (!auth.isLoggedIn || manualRefreshInProgress)
            return
        manualRefreshInProgress = true
        pendingPageRefresh = false
        Qt.callLater(() => {
            if (!ticketPage.manualRefreshInProgress)
                return
            ticket.fetchTickets(1, 50, ticketPage.backendTicketStatus())
            // A call that sent nothing (another ticket call was running) ends in no signal.
            ticketPage.manualRefreshInProgress = false
        })
    }

    function showTicketFailure(error: var): void {
        if (Translations.errorKey(error) === "error_auth_expired") {
            createTicketDialog.close()
            detailDrawer.close()
            ticketFlash.showError(Translations.t("error_auth_expired_title"),
                                  Translations.t("error_auth_expired"))
            return
        }
        ticketFlash.showError(Translations.t("ticket_operation_failed_title"),
                              Translations.translateError(error))
    }

    function openTicket(ticketId: int): void {
        detailDrawer.currentTicketId = ticketId
        ticket.fetchTicketDetail(ticketId)
        detailDrawer.open()
    }

    function openCreateTicketDialog(): void {
        createTicketDialog.open()
    }

    onActiveChanged: {
        if (active) {
            if (auth.isLoggedIn)
                ensureTicketsLoaded()
        } else {
            deferredTicketsRefreshTimer.stop()
            pendingPageRefresh = false
            manualRefreshInProgress = false
        }
    }

    onStatusFilterChanged: {
        if (active)
            ensureTicketsLoaded()
    }

    Connections {
        target: ticketPage.auth
        function onIsLoggedInChanged() {
            // Nobody sees the conversation of the account that was signed in before.
            ticketPage.detailDrawer.clearDetail()
            if (ticketPage.auth.isLoggedIn) {
                if (ticketPage.active)
                    ticketPage.ensureTicketsLoaded()
            } else {
                ticketPage.pendingPageRefresh = false
                ticketPage.manualRefreshInProgress = false
            }
        }
    }

    Connections {
        target: ticketPage.ticket
        function onTicketsChanged() {
            ticketPage.pendingPageRefresh = false
            ticketPage.manualRefreshInProgress = false
            ticketPage.listRevision += 1
        }
        function onOperationFailed(error: string) {
            ticketPage.pendingPageRefresh = false
            ticketPage.manualRefreshInProgress = false
            ticketPage.showTicketFailure(error)
        }
        function onTicketCreated(ticketId: int) {
            ticketPage.refreshTickets()
        }
        function onTicketDetailFetched() {
            ticketPage.detailDrawer.detail = ticketPage.ticket.getDetailTicket()
        }
        function onFollowCreated() {
            ticketPage.ticket.fetchTicketDetail(ticketPage.detailDrawer.currentTicketId)
        }
    }

    Timer {
        id: deferredTicketsRefreshTimer
        interval: 280
        repeat: false
        onTriggered: {
            if (!ticketPage.active) {
                ticketPage.pendingPageRefresh = false
                return
            }
            const status = ticketPage.backendTicketStatus()
            if (ticketPage.ticket.isLoading && !ticketPage.ticket.hasFetchedTickets(status, 1, 50)) {
                restart()
                return
            }
            ticketPage.ticket.ensureTickets(1, 50, status)
            ticketPage.pendingPageRefresh = false
        }
    }

    TicketList {
        id: ticketList
        page: ticketPage
        anchors.fill: parent
    }

    PageLoadingOverlay {
        objectName: "ticketLoadingOverlay"
        active: ticketPage.showingPageLoading
    }

    PullToRefresh {
        id: ticketPullToRefresh
        anchors.fill: parent
        targetFlickable: ticketList
        enabled: ticketPage.active && ticketPage.auth.isLoggedIn && !detailDrawer.visible
                 && !createTicketDialog.opened && !ticketPage.showingPageLoading
        refreshing: ticketPage.manualRefreshInProgress && ticketPage.ticket.isLoading
        onRefreshRequested: ticketPage.manualRefreshTickets()
    }

    FlashMessage {
        id: ticketFlash
        // Over the drawer while it is shown: its failures would be hidden under it otherwise.
        parent: detailDrawer.visible ? detailDrawer.toastLayer : ticketPage
        anchors.horizontalCenter: parent.horizontalCenter
        z: 80
    }

    CreateTicketDialog {
        id: createTicketDialog
        page: ticketPage
    }

    TicketDetailDrawer {
        id: detailDrawer
        page: ticketPage
    }
}
