pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

// The connection page: a card per subscription (or the empty state), the node picker, the
// loading of the account's subscriptions, the privilege path and the free-plan claim.
SubscriptionsPageBase {
    id: subscriptionsPage

    required property AuthHandler auth
    required property Service service
    required property SubscribeHandler subscribeHandler

    signal showMessage(string title, string text)
    signal openStoreRequested()
    signal connectProgressRequested(int subscriptionIndex)
    signal reconnectFlashRequested(int subscriptionIndex)
    // The connect steps stopped before the core was started; the card returns to idle.
    signal connectFailed(int subscriptionIndex)

    property bool pendingInitialSubscriptionLoad: false
    property bool manualRefreshInProgress: false
    property string fetchErrorMessage: ""
    readonly property bool showingSubscriptionLoadingState: subscriptionsPage.auth.isLoggedIn
        && (subscriptionsPage.auth.isInitializing || subscriptionsPage.manualRefreshInProgress
            || subscriptionsPage.pendingInitialSubscriptionLoad
            || (subscriptionsPage.subscribeHandler.isLoading && !subscriptionsPage.subscribeHandler.hasFetchedNodes))

    property var pendingConnectAction: null
    property string pendingResumeProgressSubscriptionUrl: ""
    // A resumed connection's card that has been found but may not exist yet (-1: none).
    property int queuedProgressIndex: -1
    // A granted claim arrived while another fetch ran: fetch once more when it ends.
    property bool refetchAfterFetch: false


    // Loading

    function ensureSubscriptionsLoaded(): void {
        if (!subscriptionsPage.auth.isLoggedIn || subscriptionsPage.auth.isInitializing
                || subscriptionsPage.subscribeHandler.hasFetchedNodes) {
            subscriptionsPage.pendingInitialSubscriptionLoad = false
            deferredSubscriptionRefreshTimer.stop()
            return
        }
        subscriptionsPage.pendingInitialSubscriptionLoad = true
        deferredSubscriptionRefreshTimer.restart()
    }

    function performSubscriptionRefresh(): void {
        if (!subscriptionsPage.auth.isLoggedIn) {
            subscriptionsPage.pendingInitialSubscriptionLoad = false
            return
        }
        subscriptionsPage.subscribeHandler.fetchNodes()
    }

    function manualRefreshSubscriptions(): void {
        if (!subscriptionsPage.auth.isLoggedIn || subscriptionsPage.manualRefreshInProgress)
            return
        subscriptionsPage.manualRefreshInProgress = true
        subscriptionsPage.pendingInitialSubscriptionLoad = false
        Qt.callLater(() => {
            if (!subscriptionsPage.manualRefreshInProgress)
                return
            if (!subscriptionsPage.subscribeHandler.fetchNodes())
                subscriptionsPage.manualRefreshInProgress = false
        })
    }

    function showFetchFailure(error: string): void {
        const key = Translations.errorKey(error)
        const message = key !== "" ? Translations.t(key) : Translations.translateError(error)
        if (key === "error_auth_expired") {
            subscriptionsPage.fetchErrorMessage = ""
            claimFlash.showError(Translations.t("error_auth_expired_title"), message)
            return
        }
        subscriptionsPage.fetchErrorMessage = message
    }

    function refetchIfClaimWaits(): void {
        if (!subscriptionsPage.refetchAfterFetch)
            return
        subscriptionsPage.refetchAfterFetch = false
        subscriptionsPage.subscribeHandler.fetchNodes()
    }

    function showConnectProgress(subscriptionIndex: int): void {
        subscriptionsPage.connectProgressRequested(subscriptionIndex)
    }

    function flashReconnect(subscriptionIndex: int): void {
        subscriptionsPage.reconnectFlashRequested(subscriptionIndex)
    }

    // True once: the card of this index was found for a resumed connection and not yet shown it.
    function takeQueuedProgress(subscriptionIndex: int): bool {
        if (subscriptionsPage.queuedProgressIndex !== subscriptionIndex)
            return false
        subscriptionsPage.queuedProgressIndex = -1
        return true
    }

    // Why the service's last write of the configuration or start of the core failed. The values
    // are put in at once: a "%2" inside a file name must stay as it is.
    function serviceFailureText(): string {
        const values = subscriptionsPage.service.failureArguments
        return Translations.t(subscriptionsPage.service.failure).replace(/%([1-9])/g,
            (placeholder, number) => values[Number(number) - 1] ?? placeholder)
    }

    function reportConnectFailure(subscriptionIndex: int, message: string): void {
        subscriptionsPage.connectFailed(subscriptionIndex)
        if (message !== "")
            claimFlash.showError(Translations.t("connection_failed_title"), message)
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
        }
    }

    // After an accepted password.
    function finishElevatedConnect(): void {
        const connection = subscriptionsPage.service
        const action = subscriptionsPage.pendingConnectAction
        subscriptionsPage.pendingConnectAction = null
        if (!connection.hasPrivileges)
            return
        connection.clearPendingConnection()
        subscriptionsPage.pendingConnectSubscriptionUrl = ""
        connection.tunEnabled = true
        if (action)
            action()
    }

    function cancelElevatedConnect(): void {
        subscriptionsPage.pendingConnectAction = null
        subscriptionsPage.pendingConnectSubscriptionUrl = ""
        subscriptionsPage.service.clearPendingConnection()
    }

    function showConnectProgressForSubscriptionUrl(subscriptionUrl: string): bool {
        if (subscriptionUrl === "")
            return false
        const count = subscriptionsPage.subscribeHandler.subscriptionCount
        for (let i = 0; i < count; ++i) {
            if (subscriptionsPage.subscribeHandler.getSubscription(i).url === subscriptionUrl) {
                subscriptionsPage.pendingResumeProgressSubscriptionUrl = ""
                // Kept until the card exists: the list may create it only after this turn.
                subscriptionsPage.queuedProgressIndex = i
                subscriptionsPage.showConnectProgress(i)
                return true
            }
        }
        subscriptionsPage.pendingResumeProgressSubscriptionUrl = subscriptionUrl
        return false
    }

    // Route entry and empty state

    function handleEmptyStateAction(): void {
        if (subscriptionsPage.showingSubscriptionLoadingState)
            return
        if (subscriptionsPage.auth.isLoggedIn)
            subscriptionsPage.openStoreRequested()
        else
            subscriptionsPage.loginRequested()
    }

    function claimFreePlan(): void {
        if (subscriptionsPage.claimFreeInProgress)
            return
        if (!subscriptionsPage.auth.isLoggedIn) {
            subscriptionsPage.loginRequested()
            return
        }
        subscriptionsPage.claimFreeInProgress = true
        if (!subscriptionsPage.subscribeHandler.claimFreeSubscription())
            subscriptionsPage.claimFreeInProgress = false
    }

    function formatClaimRemaining(seconds: var): string {
        const remaining = Math.max(0, Number(seconds) || 0)
        const totalMinutes = Math.max(1, Math.ceil(remaining / 60))
        const hours = Math.floor(totalMinutes / 60)
        const minutes = totalMinutes % 60
        if (hours > 0 && minutes === 0)
            return Translations.t("free_plan_claim_wait_hours_only").arg(hours)
        if (hours > 0)
            return Translations.t("free_plan_claim_wait_hours").arg(hours).arg(minutes)
        return Translations.t("free_plan_claim_wait_minutes").arg(minutes)
    }

    function showClaimFlash(success: bool, title: string, message: string): void {
        if (success)
            claimFlash.showSuccess(title, message)
        else
            claimFlash.showError(title, message)
    }

    // Node picker

    function openNodePicker(subscriptionIndex: int, subscriptionUrl: string): void {
        subscriptionsPage.nodePickerSubscriptionIndex = subscriptionIndex
        subscriptionsPage.nodePickerSubscriptionUrl = subscriptionUrl
        subscriptionsPage.nodePickerNodes = subscriptionsPage.subscribeHandler.getNodes(subscriptionIndex)
        subscriptionsPage.nodePickerOpen = true
    }

    function closeNodePicker(): void {
        subscriptionsPage.nodePickerOpen = false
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
        const subscriptionIndex = subscriptionsPage.nodePickerSubscriptionIndex
        if (!subscriptionsPage.stageNodePickerSelection(randomTag, autoRoute)) {
            subscriptionsPage.closeNodePicker()
            return
        }
        subscriptionsPage.closeNodePicker()
        subscriptionsPage.showConnectProgress(subscriptionIndex)
        const connection = subscriptionsPage.service
        subscriptionsPage.connectWithPrivilegeCheck(subUrl, function () {
            if (!connection.selectSubscription(subUrl)) {
                subscriptionsPage.reportConnectFailure(subscriptionIndex,
                                                       subscriptionsPage.serviceFailureText())
                return
            }
            if (!connection.isConnected) {
                connection.ToggleConnection()
                if (!connection.isConnected)
                    subscriptionsPage.reportConnectFailure(subscriptionIndex,
                                                           subscriptionsPage.serviceFailureText())
            }
        })
    }

    // A click on the auto row (autoRow) or on the row of cluster; rowActive: the row is marked.
    function chooseNodePickerRow(autoRow: bool, cluster: string, rowActive: bool): void {
        if (subscriptionsPage.nodePickerBusy)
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
        const index = subscriptionsPage.nodePickerSubscriptionIndex
        const tag = autoRow ? handler.randomTagForSubscription(index)
                            : handler.randomTagForCluster(index, cluster)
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
            subscriptionsPage.flashReconnect(index)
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

    ElevationDialog {
        id: elevationDialog
        page: subscriptionsPage
        service: subscriptionsPage.service
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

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

        Connections {
            target: subscriptionsPage.subscribeHandler

            function onNodesFetched(): void {
                subscriptionsPage.pendingInitialSubscriptionLoad = false
                subscriptionsPage.manualRefreshInProgress = false
                subscriptionsPage.fetchErrorMessage = ""
                subscriptionsPage.subscriptionDataRevision += 1
                subscriptionsPage.showConnectProgressForSubscriptionUrl(
                    subscriptionsPage.pendingResumeProgressSubscriptionUrl)
                subscriptionsPage.refetchIfClaimWaits()
            }

            function onFetchFailed(error: string): void {
                subscriptionsPage.pendingInitialSubscriptionLoad = false
                subscriptionsPage.manualRefreshInProgress = false
                subscriptionsPage.showFetchFailure(error)
                subscriptionsPage.refetchIfClaimWaits()
            }

            // A claim's outcome counts only while this page's claim waits for it: a sign-out
            // during the wait has already ended it.
            function onFreeSubscriptionClaimed(): void {
                if (!subscriptionsPage.claimFreeInProgress)
                    return
                subscriptionsPage.claimFreeInProgress = false
                // The handler's own refresh joins a running fetch, which may predate the grant.
                subscriptionsPage.refetchAfterFetch = subscriptionsPage.subscribeHandler.isLoading
                subscriptionsPage.showClaimFlash(true, Translations.t("free_plan_claimed_title"),
                                                 Translations.t("free_plan_claimed_message"))
            }

            function onFreeSubscriptionClaimUnavailable(remainingSeconds: var): void {
                if (!subscriptionsPage.claimFreeInProgress)
                    return
                subscriptionsPage.claimFreeInProgress = false
                subscriptionsPage.showClaimFlash(false, Translations.t("free_plan_claim_unavailable_title"),
                                                 remainingSeconds > 0
                                                 ? subscriptionsPage.formatClaimRemaining(remainingSeconds)
                                                 : Translations.t("free_plan_claim_unavailable"))
            }

            function onFreeSubscriptionClaimFailed(error: string): void {
                if (!subscriptionsPage.claimFreeInProgress)
                    return
                subscriptionsPage.claimFreeInProgress = false
                if (Translations.errorKey(error) === "error_auth_expired")
                    subscriptionsPage.showClaimFlash(false, Translations.t("error_auth_expired_title"),
                                                     Translations.t("error_auth_expired"))
                else
                    subscriptionsPage.showClaimFlash(false, Translations.t("free_plan_claim_failed_title"),
                                                     Translations.translateError(error))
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
            function onIsLoggedInChanged(): void {
                if (subscriptionsPage.auth.isLoggedIn)
                    return
                subscriptionsPage.pendingInitialSubscriptionLoad = false
                subscriptionsPage.manualRefreshInProgress = false
                subscriptionsPage.claimFreeInProgress = false
                subscriptionsPage.refetchAfterFetch = false
                subscriptionsPage.queuedProgressIndex = -1
                subscriptionsPage.fetchErrorMessage = ""
            }
        }

        ListView {
            id: subscriptionCardsList
            objectName: "subscriptionCardsList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: subscriptionsPage.subscribeHandler.subscriptionCount > 0
            model: subscriptionsPage.subscribeHandler.subscriptionCount
            clip: true
            spacing: 16

            delegate: SubscriptionCard {
                objectName: "subscriptionCard"
                page: subscriptionsPage
                auth: subscriptionsPage.auth
                service: subscriptionsPage.service
                subscribeHandler: subscriptionsPage.subscribeHandler
                list: subscriptionCardsList
            }
        }

        EmptyState {
            id: emptyStateFlickable
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: subscriptionsPage.subscribeHandler.subscriptionCount === 0
            page: subscriptionsPage
            auth: subscriptionsPage.auth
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
        page: subscriptionsPage
        service: subscriptionsPage.service
        subscribeHandler: subscriptionsPage.subscribeHandler
    }

    PullToRefresh {
        objectName: "pullToRefresh"
        targetFlickable: subscriptionsPage.subscribeHandler.subscriptionCount > 0
            ? subscriptionCardsList : emptyStateFlickable
        enabled: subscriptionsPage.active && subscriptionsPage.auth.isLoggedIn
            && !subscriptionsPage.nodePickerOpen && !subscriptionsPage.claimFreeInProgress
            && !subscriptionsPage.showingSubscriptionLoadingState
        refreshing: subscriptionsPage.manualRefreshInProgress && subscriptionsPage.subscribeHandler.isLoading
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

    PageLoadingOverlay {
        objectName: "subscriptionLoadingOverlay"
        active: subscriptionsPage.showingSubscriptionLoadingState
    }
}
