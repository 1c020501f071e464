pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

// The connection page: a card per subscription (or the empty state), the node picker, the
// loading of the account's subscriptions, the privilege path and the free-plan claim.
Item {
    id: subscriptionsPage

    required property AuthHandler auth
    required property Service service
    required property SubscribeHandler subscribeHandler

    signal showMessage(string title, string text)
    signal openStoreRequested()
    signal loginRequested()

    property bool active: false
    property alias claimFreeInProgress: freeClaim.inProgress
    // The account's subscriptions with their load state.
    readonly property SubscriptionListModel subscriptionList: subscriptionsPage.subscribeHandler.subscriptionModel
    property string pendingConnectSubscriptionUrl: ""
    property bool nodePickerOpen: false
    // The subscription the picker shows, by its key.
    property string nodePickerSubscriptionUrl: ""
    // A choice in the picker is being applied (the core's control API is called synchronously).
    property bool nodePickerBusy: false
    // A connect waits for the frame that shows its sweep, or its start runs: no second one.
    property bool connectStarting: false
    property bool pendingInitialSubscriptionLoad: false
    // The list's failure, shown above the cards; an expired login shows as a flash instead.
    readonly property string fetchErrorMessage: subscriptionsPage.auth.isLoggedIn
        && subscriptionsPage.subscriptionList.failed
        && subscriptionsPage.subscriptionList.failureKind !== Failure.ExpiredLogin
        ? subscriptionsPage.fetchFailureText(subscriptionsPage.subscriptionList.failureText) : ""
    // A load of a list that has none to show yet, or any load while the page shows.
    readonly property bool showingSubscriptionLoadingState: subscriptionsPage.auth.isLoggedIn
        && (subscriptionsPage.auth.isInitializing || subscriptionsPage.pendingInitialSubscriptionLoad
            || (subscriptionsPage.subscriptionList.loading
                && (!subscriptionsPage.subscriptionList.loaded || subscriptionsPage.active)))
    // Connected to a subscription that has no card (its list failed to load, or a stop failed):
    // the page still shows what runs and a control that stops it.
    readonly property bool connectedWithoutCard: subscriptionsPage.service.isConnected
        && subscriptionsPage.subscriptionList.count >= 0
        && !subscriptionsPage.listed(subscriptionsPage.service.selectedSubscription)

    property var pendingConnectAction: null
    property string pendingResumeProgressSubscriptionUrl: ""
    // The subscription of a resumed connection whose card may not exist yet; its card takes the
    // sweep only while the sweep would still run ("": none).
    property string queuedProgressSubscriptionUrl: ""
    // The connect that waits for the frame showing its sweep (startConnectAfterFrame); null: none.
    property var queuedConnectStart: null
    // The account whose subscriptions the page shows ("" while signed out).
    property string shownAccount: ""

    // Loading

    // The handler lists the subscriptions at sign-in; this asks only when nothing was asked yet
    // (a failed list offers Retry instead).
    function ensureSubscriptionsLoaded(): void {
        if (!subscriptionsPage.auth.isLoggedIn || subscriptionsPage.auth.isInitializing
                || subscriptionsPage.subscriptionList.loadState !== KeyedListModel.Idle) {
            subscriptionsPage.pendingInitialSubscriptionLoad = false
            deferredSubscriptionRefreshTimer.stop()
            return
        }
        subscriptionsPage.pendingInitialSubscriptionLoad = true
        deferredSubscriptionRefreshTimer.restart()
    }

    // A load was asked for while the deferral ran (the handler's at sign-in): nothing to ask.
    function performSubscriptionRefresh(): void {
        if (subscriptionsPage.subscriptionList.loadState !== KeyedListModel.Idle)
            subscriptionsPage.pendingInitialSubscriptionLoad = false
        else
            subscriptionsPage.fetchList()
    }

    function manualRefreshSubscriptions(): void {
        deferredSubscriptionRefreshTimer.stop()
        subscriptionsPage.fetchList()
    }

    function fetchList(): void {
        if (subscriptionsPage.auth.isLoggedIn)
            subscriptionsPage.subscribeHandler.fetchNodes()
        else
            subscriptionsPage.pendingInitialSubscriptionLoad = false
    }

    // The subscription has a card.
    function listed(subscriptionUrl: string): bool {
        return subscriptionsPage.rowOf(subscriptionUrl) >= 0
    }

    // The card's row in the list (-1: none).
    function rowOf(subscriptionUrl: string): int {
        return subscriptionsPage.subscriptionList.indexOfUrl(subscriptionUrl)
    }

    // The text shown for a failure of the list.
    function fetchFailureText(error: string): string {
        const key = Translations.errorKey(error)
        return key !== "" ? Translations.t(key) : Translations.translateError(error)
    }

    function cardFor(subscriptionUrl: string): SubscriptionCard {
        return subscriptionCardsList.cardFor(subscriptionUrl)
    }

    function showConnectProgress(subscriptionUrl: string): void {
        const card = subscriptionsPage.cardFor(subscriptionUrl)
        if (!card)
            return
        subscriptionsPage.takeQueuedProgress(subscriptionUrl)
        card.startConnectProgressAnimation()
    }

    function flashReconnect(subscriptionUrl: string): void {
        const card = subscriptionsPage.cardFor(subscriptionUrl)
        if (card)
            card.startReconnectFlash()
    }

    // True once: the card of this subscription was found for a resumed connection and has not
    // shown it yet, and the sweep would still run.
    function takeQueuedProgress(subscriptionUrl: string): bool {
        if (subscriptionUrl === "" || subscriptionsPage.queuedProgressSubscriptionUrl !== subscriptionUrl)
            return false
        subscriptionsPage.queuedProgressSubscriptionUrl = ""
        queuedProgressTimer.stop()
        return true
    }

    // The core's start blocks the window for as long as it takes: it runs once the frame that
    // shows the sweep has been drawn (or soon after, should no frame come). Until it has returned
    // no other connect starts.
    function startConnectAfterFrame(subUrl: string, connectAction: var): void {
        if (subscriptionsPage.connectStarting)
            return
        subscriptionsPage.connectStarting = true
        subscriptionsPage.queuedConnectStart = function () {
            subscriptionsPage.connectWithPrivilegeCheck(subUrl, function () {
                connectAction()
                const card = subscriptionsPage.cardFor(subUrl)
                if (card)
                    card.connectStartReturned()
            })
        }
        connectStartFallbackTimer.restart()
    }

    function runQueuedConnectStart(): void {
        const run = subscriptionsPage.queuedConnectStart
        subscriptionsPage.queuedConnectStart = null
        connectStartFallbackTimer.stop()
        if (!run)
            return
        try {
            run()
        } finally {
            subscriptionsPage.connectStarting = false
        }
    }

    // A change of account: nothing the page showed or kept waiting for the previous one stays.
    function forgetShownAccount(): void {
        deferredSubscriptionRefreshTimer.stop()
        subscriptionsPage.pendingInitialSubscriptionLoad = false
        subscriptionsPage.claimFreeInProgress = false
        subscriptionsPage.queuedProgressSubscriptionUrl = ""
        queuedProgressTimer.stop()
        subscriptionsPage.pendingResumeProgressSubscriptionUrl = ""
        subscriptionsPage.queuedConnectStart = null
        connectStartFallbackTimer.stop()
        subscriptionsPage.connectStarting = false
        subscriptionCardsList.connectingUrl = ""
        subscriptionsPage.nodePickerOpen = false
        subscriptionsPage.nodePickerBusy = false
        subscriptionsPage.nodePickerSubscriptionUrl = ""
        subscriptionsPage.subscribeHandler.showClusters("")
        subscriptionsPage.pendingConnectAction = null
        subscriptionsPage.pendingConnectSubscriptionUrl = ""
        elevationDialog.close()
        rootRequiredDialog.close()
        claimFlash.active = false
    }

    // Why the service's last write of the configuration or start of the core failed. The values
    // are put in at once: a "%2" inside a file name must stay as it is.
    function serviceFailureText(): string {
        const values = subscriptionsPage.service.failureArguments
        return Translations.t(subscriptionsPage.service.failure).replace(/%([1-9])/g,
            (placeholder, number) => values[Number(number) - 1] ?? placeholder)
    }

    // The connect steps stopped before the core was started; the card returns to idle.
    function reportConnectFailure(subscriptionUrl: string, message: string): void {
        subscriptionCardsList.abortConnect(subscriptionUrl)
        if (message !== "")
            claimFlash.showError(Translations.t("connection_failed_title"), message)
    }

    // The card's power button on a subscription that is not the connected one.
    function connectCard(url: string): void {
        const connection = subscriptionsPage.service
        subscriptionsPage.startConnectAfterFrame(url, function () {
            if (connection.isConnected) {
                connection.ToggleConnection()
                // The other subscription still runs: starting this one would fail or mix them.
                if (connection.isConnected) {
                    subscriptionsPage.reportConnectFailure(url,
                                                           Translations.t("connection_stop_failed"))
                    return
                }
            }
            if (!connection.selectSubscription(url)) {
                subscriptionsPage.reportConnectFailure(url,
                                                       subscriptionsPage.serviceFailureText())
                return
            }
            connection.ToggleConnection()
            if (!connection.isConnected)
                subscriptionsPage.reportConnectFailure(url,
                                                       subscriptionsPage.serviceFailureText())
        })
    }

    // Privilege path

    function connectWithPrivilegeCheck(subUrl: string, connectAction: var): void {
        const connection = subscriptionsPage.service
        if (connection.hasPrivileges) {
            connection.clearPendingConnection()
            connection.tunEnabled = true
            connectAction()
            return
        }
        subscriptionsPage.pendingConnectSubscriptionUrl = subUrl
        if (connection.requiresPasswordInput) {
            subscriptionsPage.pendingConnectAction = connectAction
            elevationDialog.open()
            return
        }
        connection.preparePendingConnection(subUrl)
        const ok = connection.requestPrivileges()
        if (ok && connection.hasPrivileges) {
            connection.clearPendingConnection()
            subscriptionsPage.pendingConnectSubscriptionUrl = ""
            connection.tunEnabled = true
            connectAction()
        } else if (!ok) {
            subscriptionsPage.pendingConnectSubscriptionUrl = ""
            connection.clearPendingConnection()
            subscriptionsPage.reportConnectFailure(subUrl, "")
            // Nothing here can grant the rights: say so, and how to start with them, until the
            // user has read it.
            if (!connection.canRequestPrivileges)
                rootRequiredDialog.open()
        }
    }

    // After an accepted password.
    function finishElevatedConnect(): void {
        const connection = subscriptionsPage.service
        const action = subscriptionsPage.pendingConnectAction
        subscriptionsPage.pendingConnectAction = null
        subscriptionsPage.focusCard(subscriptionsPage.pendingConnectSubscriptionUrl, false)
        if (!connection.hasPrivileges)
            return
        connection.clearPendingConnection()
        subscriptionsPage.pendingConnectSubscriptionUrl = ""
        connection.tunEnabled = true
        if (action)
            action()
    }

    function cancelElevatedConnect(): void {
        subscriptionsPage.focusCard(subscriptionsPage.pendingConnectSubscriptionUrl, false)
        subscriptionsPage.pendingConnectAction = null
        subscriptionsPage.pendingConnectSubscriptionUrl = ""
        subscriptionsPage.service.clearPendingConnection()
    }

    function showConnectProgressForSubscriptionUrl(subscriptionUrl: string): bool {
        if (subscriptionUrl === "")
            return false
        if (!subscriptionsPage.listed(subscriptionUrl)) {
            subscriptionsPage.pendingResumeProgressSubscriptionUrl = subscriptionUrl
            return false
        }
        subscriptionsPage.pendingResumeProgressSubscriptionUrl = ""
        // Kept for the sweep's time: the list may create the card only after this turn.
        subscriptionsPage.queuedProgressSubscriptionUrl = subscriptionUrl
        queuedProgressTimer.restart()
        subscriptionsPage.showConnectProgress(subscriptionUrl)
        return true
    }

    // Route entry and empty state

    function handleEmptyStateAction(): void {
        if (subscriptionsPage.showingSubscriptionLoadingState)
            return
        if (!subscriptionsPage.auth.isLoggedIn)
            subscriptionsPage.loginRequested()
        else if (subscriptionsPage.subscriptionList.failed)
            subscriptionsPage.manualRefreshSubscriptions()
        else
            subscriptionsPage.openStoreRequested()
    }

    function claimFreePlan(): void {
        freeClaim.claim()
    }

    function formatClaimRemaining(seconds: var): string {
        return freeClaim.formatRemaining(seconds)
    }

    // Node picker

    function openNodePicker(subscriptionUrl: string): void {
        subscriptionsPage.nodePickerSubscriptionUrl = subscriptionUrl
        subscriptionsPage.subscribeHandler.showClusters(subscriptionUrl)
        subscriptionsPage.nodePickerOpen = true
    }

    // The picker follows its subscription through a refresh, and closes when it leaves.
    function followNodePickerSubscription(): void {
        if (subscriptionsPage.nodePickerOpen
                && !subscriptionsPage.listed(subscriptionsPage.nodePickerSubscriptionUrl))
            subscriptionsPage.closeNodePicker()
    }

    // The keyboard focus back to a card's route button or power button (what opened the
    // picker or asked for the password).
    function focusCard(subscriptionUrl: string, onRoute: bool): void {
        const row = subscriptionsPage.rowOf(subscriptionUrl)
        if (row < 0)
            return
        subscriptionCardsList.positionViewAtIndex(row, ListView.Beginning)
        subscriptionCardsList.focusRequested(row, onRoute)
    }

    // Focus that was in the picker goes back to the route button that opened it.
    function closeNodePicker(): void {
        const pickerHadFocus = nodePickerPage.activeFocus
        subscriptionsPage.nodePickerOpen = false
        if (!pickerHadFocus)
            return
        subscriptionsPage.focusCard(subscriptionsPage.nodePickerSubscriptionUrl, true)
    }

    function stageNodePickerSelection(randomTag: string, autoRoute: bool): bool {
        if (randomTag === "" || subscriptionsPage.nodePickerSubscriptionUrl === "")
            return false
        subscriptionsPage.service.selectSubscription(subscriptionsPage.nodePickerSubscriptionUrl)
        return autoRoute ? subscriptionsPage.service.selectProxyAuto(randomTag)
                         : subscriptionsPage.service.selectProxy(randomTag)
    }

    function startNodePickerSelection(randomTag: string, autoRoute: bool): void {
        const subUrl = subscriptionsPage.nodePickerSubscriptionUrl
        if (!subscriptionsPage.stageNodePickerSelection(randomTag, autoRoute)) {
            subscriptionsPage.closeNodePicker()
            return
        }
        subscriptionsPage.closeNodePicker()
        subscriptionsPage.showConnectProgress(subUrl)
        const connection = subscriptionsPage.service
        subscriptionsPage.startConnectAfterFrame(subUrl, function () {
            if (!connection.selectSubscription(subUrl)) {
                subscriptionsPage.reportConnectFailure(subUrl, subscriptionsPage.serviceFailureText())
                return
            }
            if (!connection.isConnected) {
                connection.ToggleConnection()
                if (!connection.isConnected)
                    subscriptionsPage.reportConnectFailure(subUrl, subscriptionsPage.serviceFailureText())
            }
        })
    }

    // A click on the auto row (autoRow) or on the row of cluster; rowActive: the row is marked.
    function chooseNodePickerRow(autoRow: bool, cluster: string, rowActive: bool): void {
        if (subscriptionsPage.nodePickerBusy || subscriptionsPage.connectStarting)
            return
        const connection = subscriptionsPage.service
        if (connection.isConnected
                && connection.selectedSubscription !== subscriptionsPage.nodePickerSubscriptionUrl) {
            subscriptionsPage.showMessage(Translations.t("different_subscription"),
                                          Translations.t("different_subscription_msg"))
            return
        }
        if (rowActive) {
            subscriptionsPage.closeNodePicker()
            return
        }
        const handler = subscriptionsPage.subscribeHandler
        const subUrl = subscriptionsPage.nodePickerSubscriptionUrl
        const tag = autoRow ? handler.randomTagForSubscription(subUrl)
                            : handler.randomTagForCluster(subUrl, cluster)
        if (tag === "") {
            subscriptionsPage.closeNodePicker()
            return
        }
        subscriptionsPage.nodePickerBusy = true
        if (connection.isConnected) {
            if (autoRow)
                connection.selectProxyAuto(tag)
            else
                connection.selectProxy(tag)
            subscriptionsPage.flashReconnect(subUrl)
            subscriptionsPage.closeNodePicker()
        } else {
            subscriptionsPage.startNodePickerSelection(tag, autoRow)
        }
        subscriptionsPage.nodePickerBusy = false
    }

    onActiveChanged: {
        if (subscriptionsPage.active) {
            // At creation the handlers may not be set yet; the host asks for the first load.
            if (subscriptionsPage.auth && subscriptionsPage.auth.isLoggedIn && !subscriptionsPage.auth.isInitializing)
                subscriptionsPage.ensureSubscriptionsLoaded()
        } else {
            deferredSubscriptionRefreshTimer.stop()
            subscriptionsPage.pendingInitialSubscriptionLoad = false
        }
    }

    MessageDialog {
        id: rootRequiredDialog
        objectName: "rootRequiredDialog"
        messageTitle: Translations.t("admin_privileges_required")
        messageText: Translations.t("tun_needs_root")
    }

    ElevationDialog {
        id: elevationDialog
        service: subscriptionsPage.service
        pendingSubscriptionUrl: subscriptionsPage.pendingConnectSubscriptionUrl
        onPrivilegesGranted: subscriptionsPage.finishElevatedConnect()
        onConnectCancelled: subscriptionsPage.cancelElevatedConnect()
    }

    // F5, and Ctrl+R where the platform uses it, refresh as a pull does.
    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        enabled: pullToRefresh.enabled && subscriptionsPage.visible && subscriptionsPage.enabled
        onActivated: subscriptionsPage.manualRefreshSubscriptions()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12
        // Under the open picker nothing takes the keyboard.
        enabled: !subscriptionsPage.nodePickerOpen

        Text {
            id: fetchErrorText
            objectName: "fetchErrorText"
            Layout.fillWidth: true
            visible: text !== ""
            text: subscriptionsPage.fetchErrorMessage
            textFormat: Text.PlainText
            color: Theme.dangerColor
            wrapMode: Text.WordWrap
        }

        // The connection stopped by itself (its subscription left the list): why.
        Text {
            objectName: "connectionStoppedText"
            Layout.fillWidth: true
            visible: text !== ""
            text: subscriptionsPage.service.stopReason !== ""
                ? Translations.t(subscriptionsPage.service.stopReason) : ""
            textFormat: Text.PlainText
            color: Theme.dangerColor
            wrapMode: Text.WordWrap
        }

        // A connection runs whose subscription has no card: what it runs, and its stop.
        RowLayout {
            objectName: "unlistedConnectionBar"
            Layout.fillWidth: true
            visible: subscriptionsPage.connectedWithoutCard
            spacing: 12

            Text {
                objectName: "unlistedConnectionText"
                Layout.fillWidth: true
                text: Translations.t("connected_unlisted").arg(subscriptionsPage.service.selectedProxy)
                textFormat: Text.PlainText
                color: Theme.textColor
                wrapMode: Text.WordWrap
            }

            PrimaryButton {
                objectName: "unlistedDisconnectButton"
                Layout.preferredHeight: 40
                text: Translations.t("disconnect")
                Accessible.name: text
                onClicked: subscriptionsPage.service.ToggleConnection()
            }
        }

        Connections {
            target: subscriptionsPage.subscribeHandler

            function onNodesFetched(): void {
                subscriptionsPage.pendingInitialSubscriptionLoad = false
                deferredSubscriptionRefreshTimer.stop()
                subscriptionsPage.showConnectProgressForSubscriptionUrl(
                    subscriptionsPage.pendingResumeProgressSubscriptionUrl)
            }

            function onFetchFailed(error: string, kind: int): void {
                subscriptionsPage.pendingInitialSubscriptionLoad = false
                if (kind === Failure.ExpiredLogin)
                    claimFlash.showError(Translations.t("error_auth_expired_title"),
                                         subscriptionsPage.fetchFailureText(error))
            }

            function onSubscriptionsChanged(): void {
                subscriptionsPage.followNodePickerSubscription()
            }
        }

        Connections {
            target: subscriptionsPage.service
            function onPendingConnectionResumeStarted(subscriptionUrl: string): void {
                subscriptionsPage.showConnectProgressForSubscriptionUrl(subscriptionUrl)
            }
        }

        Connections {
            target: subscriptionsPage.auth
            // A sign-out, or a sign-in as someone else without one.
            function onIsLoggedInChanged(): void {
                const auth = subscriptionsPage.auth
                const account = auth.isLoggedIn ? TextRules.lower(auth.userEmail) : ""
                const previous = subscriptionsPage.shownAccount
                subscriptionsPage.shownAccount = account
                if (account === "" || (previous !== "" && previous !== account))
                    subscriptionsPage.forgetShownAccount()
            }
        }

        Connections {
            target: subscriptionsPage.Window.window
            enabled: subscriptionsPage.queuedConnectStart !== null
            // Animations have advanced for the next frame; the start runs once it is drawn.
            function onAfterAnimating(): void {
                Qt.callLater(subscriptionsPage.runQueuedConnectStart)
            }
        }

        SubscriptionCardList {
            id: subscriptionCardsList
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: subscriptionsPage.subscribeHandler.subscriptionCount > 0
            subscribeHandler: subscriptionsPage.subscribeHandler
            service: subscriptionsPage.service
            signedIn: subscriptionsPage.auth.isLoggedIn
            connectStarting: subscriptionsPage.connectStarting
            pageActive: subscriptionsPage.active
            queuedProgressUrl: subscriptionsPage.queuedProgressSubscriptionUrl
            onLoginRequested: subscriptionsPage.loginRequested()
            onConnectRequested: subscriptionUrl => subscriptionsPage.connectCard(subscriptionUrl)
            onNodePickerRequested: subscriptionUrl => subscriptionsPage.openNodePicker(subscriptionUrl)
            onQueuedProgressTaken: subscriptionsPage.takeQueuedProgress(subscriptionsPage.queuedProgressSubscriptionUrl)
        }

        EmptyState {
            id: emptyStateFlickable
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: subscriptionsPage.subscribeHandler.subscriptionCount === 0
            signedIn: subscriptionsPage.auth.isLoggedIn
            pageActive: subscriptionsPage.active
            claimInProgress: subscriptionsPage.claimFreeInProgress
            loadFailed: subscriptionsPage.subscriptionList.failed
            onClaimFreeRequested: subscriptionsPage.claimFreePlan()
            onActionRequested: subscriptionsPage.handleEmptyStateAction()
        }
    }

    FreeClaim {
        id: freeClaim
        auth: subscriptionsPage.auth
        subscribeHandler: subscriptionsPage.subscribeHandler
        onLoginRequested: subscriptionsPage.loginRequested()
        onFlash: (success, title, message) => {
            if (success)
                claimFlash.showSuccess(title, message)
            else
                claimFlash.showError(title, message)
        }
    }

    FlashMessage {
        id: claimFlash
        objectName: "claimFlash"
        anchors.horizontalCenter: parent.horizontalCenter
        z: 80
    }

    NodePicker {
        id: nodePickerPage
        anchors.fill: parent
        open: subscriptionsPage.nodePickerOpen
        clusters: subscriptionsPage.subscribeHandler.clusterModel
        subscriptionUrl: subscriptionsPage.nodePickerSubscriptionUrl
        busy: subscriptionsPage.nodePickerBusy
        service: subscriptionsPage.service
        subscribeHandler: subscriptionsPage.subscribeHandler
        onCloseRequested: subscriptionsPage.closeNodePicker()
        onAutoChosen: rowActive => subscriptionsPage.chooseNodePickerRow(true, "", rowActive)
        onClusterChosen: (cluster, rowActive) => subscriptionsPage.chooseNodePickerRow(false, cluster, rowActive)
    }

    PullToRefresh {
        id: pullToRefresh
        objectName: "pullToRefresh"
        targetFlickable: subscriptionsPage.subscribeHandler.subscriptionCount > 0
            ? subscriptionCardsList : emptyStateFlickable
        enabled: subscriptionsPage.active && subscriptionsPage.auth.isLoggedIn
            && !subscriptionsPage.nodePickerOpen && !subscriptionsPage.claimFreeInProgress
            && !subscriptionsPage.showingSubscriptionLoadingState
        refreshing: subscriptionsPage.subscriptionList.loading
        onRefreshRequested: subscriptionsPage.manualRefreshSubscriptions()
    }

    Timer {
        id: deferredSubscriptionRefreshTimer
        interval: 280
        repeat: false
        onTriggered: {
            if (subscriptionsPage.active)
                subscriptionsPage.performSubscriptionRefresh()
            else
                subscriptionsPage.pendingInitialSubscriptionLoad = false
        }
    }

    Timer {
        id: queuedProgressTimer
        interval: 1500
        repeat: false
        onTriggered: subscriptionsPage.queuedProgressSubscriptionUrl = ""
    }

    // No frame comes (a hidden window): the start runs all the same.
    Timer {
        id: connectStartFallbackTimer
        interval: 250
        repeat: false
        onTriggered: subscriptionsPage.runQueuedConnectStart()
    }

    Component.onCompleted: {
        if (subscriptionsPage.auth && subscriptionsPage.auth.isLoggedIn)
            subscriptionsPage.shownAccount = TextRules.lower(subscriptionsPage.auth.userEmail)
    }

    PageLoadingOverlay {
        objectName: "subscriptionLoadingOverlay"
        active: subscriptionsPage.showingSubscriptionLoadingState
    }
}
