pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

// The connection page: a card per subscription (or the empty state), the node picker, the
// loading of the account's subscriptions, the start of a connection and the free-plan claim.
Item {
    id: subscriptionsPage

    required property AuthHandler auth
    required property Service service
    required property SubscribeHandler subscribeHandler

    signal showMessage(string title, string text)
    signal openStoreRequested
    signal loginRequested

    property bool active: false
    property alias claimFreeInProgress: freeClaim.inProgress
    // The account's subscriptions with their load state.
    readonly property SubscriptionListModel subscriptionList: subscriptionsPage.subscribeHandler.subscriptionModel
    // A connect that waits for the frame, its start or the rights (ConnectStarter).
    property alias connectStarting: connectStarter.starting
    property alias pendingConnectSubscriptionUrl: connectStarter.pendingSubscriptionUrl
    property alias pendingConnectAction: connectStarter.pendingAction
    // The picker, made the first time it opens; whether it shows, the subscription it shows, and
    // a choice being applied (NodePicker).
    readonly property NodePicker nodePicker: nodePickerLoader.item as NodePicker
    readonly property bool nodePickerOpen: nodePicker !== null && nodePicker.open
    // What the picker covers takes no keys and is out of the accessibility tree (NodePicker).
    property bool nodePickerCovers: false
    readonly property string nodePickerSubscriptionUrl: nodePicker !== null ? nodePicker.subscriptionUrl : ""
    readonly property bool nodePickerBusy: nodePicker !== null && nodePicker.busy
    // The sweeps of resumed connections that wait for their cards (SubscriptionCardList).
    property alias pendingResumeProgressSubscriptionUrl: subscriptionCardsList.pendingResumeUrl
    property alias queuedProgressSubscriptionUrl: subscriptionCardsList.queuedProgressUrl
    property bool pendingInitialSubscriptionLoad: false
    // The list's failure, shown above the cards; an expired login shows as a flash instead.
    readonly property string fetchErrorMessage: subscriptionsPage.auth.isLoggedIn && subscriptionsPage.subscriptionList.failed && subscriptionsPage.subscriptionList.failureKind !== Failure.ExpiredLogin ? subscriptionsPage.fetchFailureText(subscriptionsPage.subscriptionList.failureText) : ""
    // A load of a list that has none to show yet, or any load while the page shows.
    readonly property bool showingSubscriptionLoadingState: subscriptionsPage.auth.isLoggedIn && (subscriptionsPage.auth.isInitializing || subscriptionsPage.pendingInitialSubscriptionLoad || (subscriptionsPage.subscriptionList.loading && (!subscriptionsPage.subscriptionList.loaded || subscriptionsPage.active)))
    // Connected to a subscription that has no card (its list failed to load, or a stop failed):
    // the page still shows what runs and a control that stops it.
    readonly property bool connectedWithoutCard: subscriptionsPage.service.isConnected && subscriptionsPage.subscriptionList.count >= 0 && !subscriptionsPage.listed(subscriptionsPage.service.selectedSubscription)

    // The account whose subscriptions the page shows ("" while signed out).
    property string shownAccount: ""

    // Loading

    // The handler lists the subscriptions at sign-in; this asks only when nothing was asked yet
    // (a failed list offers Retry instead).
    function ensureSubscriptionsLoaded(): void {
        if (!subscriptionsPage.auth.isLoggedIn || subscriptionsPage.auth.isInitializing || subscriptionsPage.subscriptionList.loadState !== KeyedListModel.Idle) {
            subscriptionsPage.pendingInitialSubscriptionLoad = false;
            deferredSubscriptionRefreshTimer.stop();
            return;
        }
        subscriptionsPage.pendingInitialSubscriptionLoad = true;
        deferredSubscriptionRefreshTimer.restart();
    }

    // A load was asked for while the deferral ran (the handler's at sign-in): nothing to ask.
    function performSubscriptionRefresh(): void {
        if (subscriptionsPage.subscriptionList.loadState !== KeyedListModel.Idle)
            subscriptionsPage.pendingInitialSubscriptionLoad = false;
        else
            subscriptionsPage.fetchList();
    }

    function manualRefreshSubscriptions(): void {
        deferredSubscriptionRefreshTimer.stop();
        subscriptionsPage.fetchList();
    }

    function fetchList(): void {
        if (subscriptionsPage.auth.isLoggedIn)
            subscriptionsPage.subscribeHandler.fetchNodes();
        else
            subscriptionsPage.pendingInitialSubscriptionLoad = false;
    }

    // The subscription has a card.
    function listed(subscriptionUrl: string): bool {
        return subscriptionsPage.subscriptionList.indexOfUrl(subscriptionUrl) >= 0;
    }

    // The text shown for a failure of the list.
    function fetchFailureText(error: string): string {
        const key = Translations.errorKey(error);
        return key !== "" ? Translations.t(key) : Translations.translateError(error);
    }

    function cardFor(subscriptionUrl: string): SubscriptionCard {
        return subscriptionCardsList.cardFor(subscriptionUrl);
    }

    // The cards replace the empty state: the keyboard it held goes straight to the first card,
    // once the list shows (the two change in either order), laid out at once so that it makes
    // that card; where no card can take it, to the list, which hands it to one once made.
    function cardsReplaceEmptyState(): void {
        if (!subscriptionCardsList.visible || !FocusChain.within(emptyStateFlickable.Window.activeFocusItem, emptyStateFlickable))
            return;
        pageContent.ensurePolished();
        if (!subscriptionCardsList.focusFirstCard())
            subscriptionCardsList.forceActiveFocus();
    }

    // A change of account: nothing the page showed or kept waiting for the previous one stays.
    function forgetShownAccount(): void {
        deferredSubscriptionRefreshTimer.stop();
        subscriptionsPage.pendingInitialSubscriptionLoad = false;
        subscriptionsPage.claimFreeInProgress = false;
        subscriptionCardsList.forgetProgress();
        if (subscriptionsPage.nodePicker !== null)
            subscriptionsPage.nodePicker.reset();
        else
            subscriptionsPage.subscribeHandler.showClusters("");
        connectStarter.reset();
        claimFlash.active = false;
    }

    // The connection the elevated restart resumed did not start: told as a click's failure is,
    // also where the page was made after it, and once.
    function tellResumeFailure(): void {
        const subscriptionUrl = subscriptionsPage.service.resumeFailed;
        if (subscriptionUrl === "")
            return;
        subscriptionsPage.service.resumeFailed = "";
        subscriptionsPage.reportConnectFailure(subscriptionUrl, connectStarter.failureText());
    }

    // The connect steps stopped before the core was started; the card returns to idle.
    function reportConnectFailure(subscriptionUrl: string, message: string): void {
        subscriptionCardsList.abortConnect(subscriptionUrl);
        if (message !== "")
            claimFlash.showLasting(Translations.t("connection_failed_title"), message);
    }

    // Route entry and empty state

    function handleEmptyStateAction(): void {
        if (subscriptionsPage.showingSubscriptionLoadingState)
            return;
        if (!subscriptionsPage.auth.isLoggedIn)
            subscriptionsPage.loginRequested();
        else if (subscriptionsPage.subscriptionList.failed)
            subscriptionsPage.manualRefreshSubscriptions();
        else
            subscriptionsPage.openStoreRequested();
    }

    function claimFreePlan(): void {
        freeClaim.claim();
    }

    function formatClaimRemaining(seconds: var): string {
        return freeClaim.formatRemaining(seconds);
    }

    // Node picker

    function openNodePicker(subscriptionUrl: string): void {
        nodePickerLoader.pendingUrl = subscriptionUrl;
        nodePickerLoader.pending = true;
        nodePickerLoader.active = true;
        nodePickerLoader.openPending();
    }

    function closeNodePicker(): void {
        if (subscriptionsPage.nodePicker !== null)
            subscriptionsPage.nodePicker.close();
    }

    onActiveChanged: {
        if (subscriptionsPage.active) {
            // At creation the handlers may not be set yet; the host asks for the first load.
            if (subscriptionsPage.auth && subscriptionsPage.auth.isLoggedIn && !subscriptionsPage.auth.isInitializing)
                subscriptionsPage.ensureSubscriptionsLoaded();
        } else {
            deferredSubscriptionRefreshTimer.stop();
            subscriptionsPage.pendingInitialSubscriptionLoad = false;
        }
    }

    ConnectStarter {
        id: connectStarter
        anchors.fill: parent
        service: subscriptionsPage.service
        onFailed: (subscriptionUrl, message) => subscriptionsPage.reportConnectFailure(subscriptionUrl, message)
        onStartReturned: subscriptionUrl => subscriptionCardsList.connectStartReturned(subscriptionUrl)
        onFocusReturnRequested: subscriptionUrl => subscriptionCardsList.focusCard(subscriptionUrl, false)
    }

    // F5, and Ctrl+R where the platform uses it, refresh as a pull does.
    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        enabled: pullToRefresh.enabled && subscriptionsPage.visible && subscriptionsPage.enabled
        onActivated: subscriptionsPage.manualRefreshSubscriptions()
    }

    // Under the open picker nothing takes the keyboard or reaches a screen reader: neither the
    // cards nor the marker beside them.
    AccessibleGate {
        target: pageContent
        closed: subscriptionsPage.nodePickerCovers
    }
    AccessibleGate {
        target: cardPositionMarker
        closed: subscriptionsPage.nodePickerCovers
    }

    ColumnLayout {
        id: pageContent
        Accessible.role: Accessible.Pane
        anchors.fill: parent
        spacing: 12
        enabled: !subscriptionsPage.nodePickerCovers

        // The list's failure; above the cards also its Retry (the empty state offers its own).
        RowLayout {
            Layout.fillWidth: true
            visible: subscriptionsPage.fetchErrorMessage !== ""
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

                Announcer {
                    text: fetchErrorText.text
                }
            }

            PrimaryButton {
                objectName: "fetchRetryButton"
                Layout.preferredHeight: 40
                visible: subscriptionsPage.subscribeHandler.subscriptionCount > 0
                enabled: !subscriptionsPage.subscriptionList.loading
                text: Translations.t("retry")
                Accessible.name: text
                onClicked: subscriptionsPage.manualRefreshSubscriptions()
            }
        }

        // The connection stopped by itself (its subscription left the list): why.
        Text {
            objectName: "connectionStoppedText"
            Layout.fillWidth: true
            visible: text !== ""
            text: subscriptionsPage.service.stopReason !== "" ? Translations.t(subscriptionsPage.service.stopReason) : ""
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
                subscriptionsPage.pendingInitialSubscriptionLoad = false;
                deferredSubscriptionRefreshTimer.stop();
                subscriptionCardsList.resumeProgress(subscriptionCardsList.pendingResumeUrl);
            }

            function onFetchFailed(error: string, kind: int): void {
                subscriptionsPage.pendingInitialSubscriptionLoad = false;
                if (kind === Failure.ExpiredLogin)
                    claimFlash.showError(Translations.t("error_auth_expired_title"), subscriptionsPage.fetchFailureText(error));
            }
        }

        Connections {
            target: subscriptionsPage.service
            function onPendingConnectionResumeStarted(subscriptionUrl: string): void {
                subscriptionCardsList.resumeProgress(subscriptionUrl);
            }
            function onResumeFailedChanged(): void {
                subscriptionsPage.tellResumeFailure();
            }
        }

        Connections {
            target: subscriptionsPage.auth
            // A sign-out, or a sign-in as someone else without one.
            function onIsLoggedInChanged(): void {
                const auth = subscriptionsPage.auth;
                const account = auth.isLoggedIn ? TextRules.lower(auth.userEmail) : "";
                const previous = subscriptionsPage.shownAccount;
                subscriptionsPage.shownAccount = account;
                if (account === "" || (previous !== "" && previous !== account))
                    subscriptionsPage.forgetShownAccount();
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
            onLoginRequested: subscriptionsPage.loginRequested()
            onConnectRequested: subscriptionUrl => connectStarter.connectSubscription(subscriptionUrl)
            onNodePickerRequested: subscriptionUrl => subscriptionsPage.openNodePicker(subscriptionUrl)
            onVisibleChanged: subscriptionsPage.cardsReplaceEmptyState()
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
            onVisibleChanged: subscriptionsPage.cardsReplaceEmptyState()
        }
    }

    // Over the list's top right corner: which card shows, of how many.
    CardPositionMarker {
        id: cardPositionMarker
        objectName: "cardPositionMarker"
        Accessible.role: Accessible.Pane
        x: subscriptionCardsList.x + subscriptionCardsList.width - width - 12
        y: subscriptionCardsList.y + 12
        row: subscriptionCardsList.shownRow
        count: subscriptionCardsList.visible ? subscriptionCardsList.count : 0
        name: subscriptionCardsList.shownName
        // Half the list's width at most: clear of the card's own controls.
        maximumWidth: Math.max(96, subscriptionCardsList.width / 2 - 12)
    }

    FreeClaim {
        id: freeClaim
        auth: subscriptionsPage.auth
        subscribeHandler: subscriptionsPage.subscribeHandler
        onLoginRequested: subscriptionsPage.loginRequested()
        onFlash: (success, title, message) => {
            if (success)
                claimFlash.showSuccess(title, message);
            else
                claimFlash.showError(title, message);
        }
    }

    FlashMessage {
        id: claimFlash
        objectName: "claimFlash"
        anchors.horizontalCenter: parent.horizontalCenter
        z: 80
    }

    // The picker covers the page; most sessions never open it.
    // While this page is still being made off the frame (a loaded machine shows it half made),
    // Qt makes the picker later too: it opens once made.
    Loader {
        id: nodePickerLoader

        // Whether the picker opens once made, and on which subscription.
        property bool pending: false
        property string pendingUrl: ""

        function openPending(): void {
            const picker = nodePickerLoader.item as NodePicker;
            if (picker === null || !nodePickerLoader.pending)
                return;
            nodePickerLoader.pending = false;
            picker.show(nodePickerLoader.pendingUrl);
        }

        objectName: "nodePickerLoader"
        anchors.fill: parent
        active: false
        onLoaded: nodePickerLoader.openPending()

        sourceComponent: NodePicker {
            id: picker
            clusters: subscriptionsPage.subscribeHandler.clusterModel
            service: subscriptionsPage.service
            subscribeHandler: subscriptionsPage.subscribeHandler
            connectStarting: subscriptionsPage.connectStarting
            onDifferentSubscriptionChosen: subscriptionsPage.showMessage(Translations.t("different_subscription"), Translations.t("different_subscription_msg"))
            onRouteSwitched: subscriptionUrl => subscriptionCardsList.flashReconnect(subscriptionUrl)
            onRouteStaged: subscriptionUrl => {
                subscriptionCardsList.showProgress(subscriptionUrl);
                connectStarter.connectSubscription(subscriptionUrl);
            }
            onFocusReturnRequested: subscriptionUrl => subscriptionCardsList.focusCard(subscriptionUrl, true)
            onCoveringChanged: subscriptionsPage.nodePickerCovers = picker.covering
        }
    }

    PullToRefresh {
        id: pullToRefresh
        objectName: "pullToRefresh"
        targetFlickable: subscriptionsPage.subscribeHandler.subscriptionCount > 0 ? subscriptionCardsList : emptyStateFlickable
        enabled: subscriptionsPage.active && subscriptionsPage.auth.isLoggedIn && !subscriptionsPage.nodePickerOpen && !subscriptionsPage.claimFreeInProgress && !subscriptionsPage.showingSubscriptionLoadingState
        refreshing: subscriptionsPage.subscriptionList.loading
        onRefreshRequested: subscriptionsPage.manualRefreshSubscriptions()
    }

    Timer {
        id: deferredSubscriptionRefreshTimer
        interval: 280
        repeat: false
        onTriggered: {
            if (subscriptionsPage.active)
                subscriptionsPage.performSubscriptionRefresh();
            else
                subscriptionsPage.pendingInitialSubscriptionLoad = false;
        }
    }

    Component.onCompleted: {
        if (subscriptionsPage.auth && subscriptionsPage.auth.isLoggedIn)
            subscriptionsPage.shownAccount = TextRules.lower(subscriptionsPage.auth.userEmail);
        subscriptionsPage.tellResumeFailure();
    }

    PageLoadingOverlay {
        objectName: "subscriptionLoadingOverlay"
        active: subscriptionsPage.showingSubscriptionLoadingState
    }
}
