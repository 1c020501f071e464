import QtQuick

// The support section: the user's tickets under Pending and Closed tabs, the new-ticket dialog
// and the conversation drawer. Every failure of a ticket call shows in the page's one toast.
Item {
    id: ticketPage

    required property AuthHandler auth
    required property TicketHandler ticket

    property bool active: false
    // The tab: -2 for every ticket not closed, 4 for the closed ones.
    property int statusFilter: -2
    // The last load of the current tab's list failed; its text, for the retry in the list.
    property bool listLoadFailed: false
    property string listFailureText: ""
    property bool pendingPageRefresh: false
    property bool manualRefreshInProgress: false
    // A list call of this page waits for its reply: a failure reported meanwhile is the list's.
    property bool listCallRunning: false
    // The handler's cache has no change signal: computed at creation and on every tab switch.
    readonly property bool currentTicketFilterFetched: ticket.hasFetchedTickets(backendTicketStatus(), 1, 50)
    readonly property bool showingPageLoading: manualRefreshInProgress
        || (pendingPageRefresh && !currentTicketFilterFetched)
        || (ticket.isLoading && !currentTicketFilterFetched && !detailDrawer.visible)

    readonly property alias visibleTickets: visibleTickets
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
        loadList(true)
    }

    function retryTickets(): void {
        if (ticket.isLoading)
            return
        refreshTickets()
    }

    function loadList(fresh: bool): void {
        const outer = listCallRunning
        listCallRunning = true
        if (fresh)
            ticket.fetchTickets(1, 50, backendTicketStatus())
        else
            ticket.ensureTickets(1, 50, backendTicketStatus())
        listCallRunning = outer
    }

    function manualRefreshTickets(): void {
        if (!auth.isLoggedIn || manualRefreshInProgress)
            return
        manualRefreshInProgress = true
        pendingPageRefresh = false
        Qt.callLater(() => {
            if (!ticketPage.manualRefreshInProgress)
                return
            ticketPage.loadList(true)
            // A call that sent nothing (another ticket call was running) ends in no signal.
            ticketPage.manualRefreshInProgress = false
        })
    }

    function showTicketFailure(error: string, kind: int): void {
        if (kind === Failure.ExpiredLogin) {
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
        if (detailDrawer.currentTicketId !== ticketId)
            detailDrawer.followsList.atNewest = true
        detailDrawer.currentTicketId = ticketId
        detailDrawer.open()
        // Fetched from the event loop, not inside the click that asked for it.
        Qt.callLater(() => {
            if (detailDrawer.currentTicketId === ticketId && ticketPage.auth.isLoggedIn)
                ticketPage.ticket.fetchTicketDetail(ticketId)
        })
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
        listLoadFailed = false
        if (active)
            ensureTicketsLoaded()
    }

    Connections {
        target: ticketPage.auth
        function onIsLoggedInChanged() {
            // Nothing of the account signed in before stays: its conversation, the typed reply
            // and ticket, the drawer and the dialog, a failed load.
            detailDrawer.forget()
            createTicketDialog.forget()
            ticketPage.listLoadFailed = false
            ticketPage.listFailureText = ""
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
            ticketPage.listLoadFailed = false
            ticketPage.pendingPageRefresh = false
            ticketPage.manualRefreshInProgress = false
        }
        function onOperationFailed(error: string, kind: int) {
            if (ticketPage.listCallRunning) {
                ticketPage.listLoadFailed = true
                ticketPage.listFailureText = Translations.translateError(error)
            }
            ticketPage.pendingPageRefresh = false
            ticketPage.manualRefreshInProgress = false
            ticketPage.showTicketFailure(error, kind)
        }
        function onTicketCreated(ticketId: int) {
            ticketPage.refreshTickets()
        }
        function onTicketDetailFetched() {
            detailDrawer.takeFetchedDetail()
        }
        function onFollowCreated() {
            ticketPage.ticket.fetchTicketDetail(detailDrawer.currentTicketId)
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
            ticketPage.loadList(false)
            ticketPage.pendingPageRefresh = false
        }
    }

    TicketFilterModel {
        id: visibleTickets
        sourceModel: ticketPage.ticket.ticketModel
        statusFilter: ticketPage.statusFilter
    }

    TicketList {
        id: ticketList
        anchors.fill: parent
        model: visibleTickets
        statusFilter: ticketPage.statusFilter
        loading: ticketPage.ticket.isLoading
        loadFailed: ticketPage.listLoadFailed
        failureText: ticketPage.listFailureText
        onStatusFilterChosen: status => ticketPage.statusFilter = status
        onTicketOpened: ticketId => ticketPage.openTicket(ticketId)
        onCreateRequested: createTicketDialog.open()
        onRetryRequested: ticketPage.retryTickets()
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
        host: ticketPage
        onTicketSubmitted: (subject, message) => {
            createTicketDialog.finish(ticketPage.ticket.createTicket(subject, message))
        }
    }

    TicketDetailDrawer {
        id: detailDrawer
        host: ticketPage
        fetched: ticketPage.ticket.detailModel
        pageActive: ticketPage.active
        signedIn: ticketPage.auth.isLoggedIn
        onReplySubmitted: text => {
            detailDrawer.finishReply(ticketPage.ticket.createFollow(detailDrawer.currentTicketId, text))
        }
        onDetailRequested: ticketId => ticketPage.ticket.fetchTicketDetail(ticketId)
    }
}
