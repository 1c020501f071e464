import QtQuick
import QtQuick.Templates as T

// The support section: the user's tickets under Pending and Closed tabs, the new-ticket dialog
// and the conversation drawer. Every failure of a ticket call shows in the page's one toast.
Item {
    id: ticketPage

    required property AuthHandler auth
    required property TicketHandler ticket

    property bool active: false
    // The tab: -2 for every ticket not closed, 4 for the closed ones.
    property int statusFilter: -2
    property bool pendingPageRefresh: false
    property bool manualRefreshInProgress: false
    // The list says its own load state; the rows come from the list model.
    readonly property TicketListModel tickets: ticket.ticketModel
    // The handler's cache has no change signal of its own: computed again on every change of the
    // list's load state (a load, a change of account) and on every tab switch.
    readonly property bool currentTicketFilterFetched: tickets.loadState !== KeyedListModel.Idle && ticket.hasFetchedTickets(backendTicketStatus(), 1, 50)
    readonly property bool showingPageLoading: manualRefreshInProgress || (pendingPageRefresh && !currentTicketFilterFetched) || (tickets.loading && !currentTicketFilterFetched && !detailDrawer.visible)

    readonly property alias visibleTickets: visibleTickets
    readonly property alias ticketList: ticketList
    readonly property alias createTicketDialog: createTicketDialog
    readonly property alias detailDrawer: detailDrawer
    readonly property alias ticketFlash: ticketFlash
    readonly property alias ticketPullToRefresh: ticketPullToRefresh
    readonly property alias deferredTicketsRefreshTimer: deferredTicketsRefreshTimer
    // Nothing covers the list: a pull or F5 (Ctrl+R) refreshes it.
    readonly property bool canRefreshByHand: active && auth.isLoggedIn && !detailDrawer.visible && !createTicketDialog.visible && !showingPageLoading

    function backendTicketStatus(): int {
        return statusFilter === 4 ? 4 : -1;
    }

    // The handler's cache holds the selected tab's list.
    function tabFetched(): bool {
        return ticket.hasFetchedTickets(backendTicketStatus(), 1, 50);
    }

    function ensureTicketsLoaded(): void {
        if (!auth.isLoggedIn) {
            pendingPageRefresh = false;
            return;
        }
        if (tabFetched()) {
            pendingPageRefresh = false;
            ticket.ensureTickets(1, 50, backendTicketStatus());
            return;
        }
        pendingPageRefresh = true;
        deferredTicketsRefreshTimer.restart();
    }

    function refreshTickets(): void {
        pendingPageRefresh = false;
        ticket.fetchTickets(1, 50, backendTicketStatus());
    }

    function retryTickets(): void {
        if (ticket.isLoading)
            return;
        refreshTickets();
    }

    function manualRefreshTickets(): void {
        if (!auth.isLoggedIn || manualRefreshInProgress)
            return;
        manualRefreshInProgress = true;
        pendingPageRefresh = false;
        Qt.callLater(() => {
            if (!ticketPage.manualRefreshInProgress)
                return;
            ticketPage.ticket.fetchTickets(1, 50, ticketPage.backendTicketStatus());
            // A call that sent nothing (another ticket call was running) ends in no signal.
            ticketPage.manualRefreshInProgress = false;
        });
    }

    function showTicketFailure(error: string, kind: int): void {
        if (kind === Failure.ExpiredLogin) {
            createTicketDialog.close();
            detailDrawer.close();
            ticketFlash.showError(Translations.t("error_auth_expired_title"), Translations.t("error_auth_expired"));
            return;
        }
        ticketFlash.showError(Translations.t("ticket_operation_failed_title"), Translations.translateError(error));
    }

    // Whether the keyboard had brought the focus to what opened the drawer or the dialog.
    property bool openedByKeyboard: false

    function noteOpener(): void {
        const control = ticketPage.Window.activeFocusItem as T.Control;
        openedByKeyboard = control !== null && control.visualFocus;
    }

    // The drawer or the dialog closed: the focus goes back to what opened it, the ticket's row
    // (found by its number) or the New button (also when the row is gone), unless the page was
    // left meanwhile.
    function focusBack(toCreateButton: bool): void {
        if (!active || !visible || !auth.isLoggedIn)
            return;
        const reason = openedByKeyboard ? Qt.TabFocusReason : Qt.OtherFocusReason;
        if (!toCreateButton)
            ticketList.rowFocusWanted(detailDrawer.currentTicketId, reason);
        if (!ticketList.activeFocus)
            ticketList.createButtonFocusWanted(reason);
    }

    function openCreateDialog(): void {
        noteOpener();
        createTicketDialog.open();
    }

    function openTicket(ticketId: int): void {
        noteOpener();
        // Another ticket comes with the reply typed for it, if any.
        if (detailDrawer.currentTicketId !== ticketId)
            detailDrawer.turnTo(ticketId, ticket.replyDraft(ticketId));
        detailDrawer.open();
        // Opened by the keyboard: the back button has the focus, in sight, as the slide starts,
        // so that keys pressed during the slide stay where they went when it ends.
        if (ticketPage.openedByKeyboard)
            detailDrawer.focusByKeyboard();
        // Fetched from the event loop, not inside the click that asked for it.
        Qt.callLater(() => {
            if (detailDrawer.currentTicketId === ticketId && ticketPage.auth.isLoggedIn)
                ticketPage.ticket.fetchTicketDetail(ticketId);
        });
    }

    onActiveChanged: {
        if (active) {
            if (auth.isLoggedIn)
                ensureTicketsLoaded();
        } else {
            deferredTicketsRefreshTimer.stop();
            pendingPageRefresh = false;
            manualRefreshInProgress = false;
        }
    }

    onStatusFilterChanged: {
        if (active)
            ensureTicketsLoaded();
    }

    Connections {
        target: ticketPage.auth
        function onIsLoggedInChanged() {
            // Nothing of the account signed in before stays: its conversation, the typed reply
            // and ticket, the drawer and the dialog, a refresh asked for.
            detailDrawer.forget();
            createTicketDialog.forget();
            ticketPage.pendingPageRefresh = false;
            ticketPage.manualRefreshInProgress = false;
            if (ticketPage.auth.isLoggedIn && ticketPage.active)
                ticketPage.ensureTicketsLoaded();
        }
    }

    Connections {
        target: ticketPage.ticket
        function onTicketsChanged() {
            ticketPage.pendingPageRefresh = false;
            ticketPage.manualRefreshInProgress = false;
        }
        function onOperationFailed(error: string, kind: int) {
            ticketPage.pendingPageRefresh = false;
            ticketPage.manualRefreshInProgress = false;
            ticketPage.showTicketFailure(error, kind);
        }
        function onTicketCreated(ticketId: int) {
            createTicketDialog.clearInputs();
            ticketPage.refreshTickets();
        }
        function onTicketDetailFetched() {
            detailDrawer.takeFetchedDetail();
        }
        function onFollowCreated() {
            ticketPage.ticket.fetchTicketDetail(detailDrawer.currentTicketId);
        }
    }

    Timer {
        id: deferredTicketsRefreshTimer
        interval: 280
        repeat: false
        onTriggered: {
            if (!ticketPage.active) {
                ticketPage.pendingPageRefresh = false;
                return;
            }
            const status = ticketPage.backendTicketStatus();
            if (ticketPage.ticket.isLoading && !ticketPage.tabFetched()) {
                restart();
                return;
            }
            ticketPage.ticket.ensureTickets(1, 50, status);
            ticketPage.pendingPageRefresh = false;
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
        loading: ticketPage.tickets.loading
        loadFailed: ticketPage.tickets.failed
        failureText: Translations.translateError(ticketPage.tickets.failureText)
        onStatusFilterChosen: status => ticketPage.statusFilter = status
        onTicketOpened: ticketId => ticketPage.openTicket(ticketId)
        onCreateRequested: ticketPage.openCreateDialog()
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
        enabled: ticketPage.canRefreshByHand
        refreshing: ticketPage.manualRefreshInProgress && ticketPage.tickets.loading
        onRefreshRequested: ticketPage.manualRefreshTickets()
    }

    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        enabled: ticketPage.canRefreshByHand
        onActivated: ticketPage.manualRefreshTickets()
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
        submitting: ticketPage.ticket.creatingTicket
        onTicketSubmitted: (subject, message) => ticketPage.ticket.createTicket(subject, message)
        onClosed: ticketPage.focusBack(true)
    }

    TicketDetailDrawer {
        id: detailDrawer
        host: ticketPage
        fetched: ticketPage.ticket.detailModel
        pageActive: ticketPage.active
        signedIn: ticketPage.auth.isLoggedIn
        replyingTicketId: ticketPage.ticket.replyingTicketId
        onReplySubmitted: text => {
            const ticketId = detailDrawer.currentTicketId;
            if (ticketPage.ticket.createFollow(ticketId, text))
                detailDrawer.replySent(ticketId);
        }
        onDraftEdited: (ticketId, text) => ticketPage.ticket.setReplyDraft(ticketId, text)
        onDetailRequested: ticketId => ticketPage.ticket.fetchTicketDetail(ticketId)
        onClosed: ticketPage.focusBack(false)
    }
}
