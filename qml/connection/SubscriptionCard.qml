import QtQuick
import QtQuick.Layouts

// One subscription: the power hero with its status line and the route entry button. While a
// connect sweep or a reconnect flash runs the card keeps the not-connected look and ignores
// clicks on its power button.
Rectangle {
    id: subscriptionCard

    // Its subscription's key.
    required property string url
    required property string name
    required property int index
    // A connect sweep runs for its subscription. The holder keeps it by key, so that a card made
    // again while it runs (the list re-creates cards out of sight) goes on with it.
    required property bool connectInProgress
    required property bool signedIn
    // The page's connect start is under way: clicks wait, and the sweep's end is held.
    required property bool connectStarting
    // The page that holds the card is the current one.
    required property bool pageActive
    required property Service service
    required property SubscribeHandler subscribeHandler
    // How many cards the list holds.
    required property int cardCount

    signal loginRequested
    // The power button while this subscription is not the connected one; the sweep runs.
    signal connectRequested
    // The power button while this subscription is connected.
    signal disconnectRequested
    signal nodePickerRequested
    // The connect sweep of its subscription starts or ends.
    signal connectProgressSet(inProgress: bool)
    // One of its controls took the keyboard focus (onRoute: the route button).
    signal controlFocused(onRoute: bool)
    // Tab left its route button, or Shift+Tab its power button.
    signal focusLeaving(forward: bool)

    readonly property string subscriptionUrl: subscriptionCard.url
    property bool isActiveSubscription: subscriptionCard.service.isConnected && subscriptionCard.service.selectedSubscription === subscriptionCard.subscriptionUrl
    // The sweep ended while the page's connect start ran: the card shows its state once it is done.
    property bool sweepEndedDuringStart: false
    property bool frozenConnectionState: false
    property bool reconnectInProgress: false
    readonly property bool displayedConnected: subscriptionCard.connectInProgress ? subscriptionCard.frozenConnectionState : (subscriptionCard.reconnectInProgress ? false : subscriptionCard.isActiveSubscription)
    readonly property int selectionMemoryRevision: subscriptionCard.subscribeHandler.rememberedSelectionRevision
    readonly property bool isAutoSelected: subscriptionCard.isActiveSubscription ? subscriptionCard.service.autoRoute : (subscriptionCard.selectionMemoryRevision >= 0 && subscriptionCard.subscribeHandler.rememberedAutoForSubscription(subscriptionCard.subscriptionUrl))
    readonly property string selectedCluster: {
        if (subscriptionCard.isAutoSelected)
            return "";
        if (subscriptionCard.isActiveSubscription)
            return subscriptionCard.subscribeHandler.clusterForTag(subscriptionCard.subscriptionUrl, subscriptionCard.service.selectedProxy);
        return subscriptionCard.selectionMemoryRevision >= 0 ? subscriptionCard.subscribeHandler.rememberedClusterForSubscription(subscriptionCard.subscriptionUrl) : "";
    }
    readonly property string statusText: subscriptionCard.connectInProgress || subscriptionCard.reconnectInProgress ? Translations.t("connecting_status") : Translations.t(subscriptionCard.displayedConnected ? "connected_status" : "tap_connect")
    readonly property string nodeSummary: {
        if (subscriptionCard.isAutoSelected || subscriptionCard.selectedCluster === "")
            return Translations.t("auto_route");
        return subscriptionCard.subscribeHandler.clusterDisplayName(subscriptionCard.selectedCluster, Translations.currentLanguage);
    }

    // What a screen reader is told as the connection and the route change.
    readonly property string spokenStatus: subscriptionCard.connectInProgress || subscriptionCard.reconnectInProgress ? Translations.t("connecting_status") : Translations.t(subscriptionCard.displayedConnected ? "connected_status" : "disconnected_status")
    // A new route is said; the steps a connection's start goes through within one pass are not.
    Announcer {
        text: Translations.t("route_named").arg(subscriptionCard.name).arg(subscriptionCard.nodeSummary)
    }

    Announcer {
        text: subscriptionCard.spokenStatus
    }

    function startConnectProgressAnimation(): void {
        if (subscriptionCard.connectInProgress || subscriptionCard.reconnectInProgress)
            return;
        subscriptionCard.frozenConnectionState = false;
        subscriptionCard.reconnectInProgress = false;
        subscriptionCard.connectProgressSet(true);
        subscriptionCard.sweepEndedDuringStart = false;
        powerHero.startConnectSweep();
    }

    // The connect did not get under way: back to idle at once, ring included.
    function abortConnectProgress(): void {
        subscriptionCard.connectProgressSet(false);
        subscriptionCard.sweepEndedDuringStart = false;
        powerHero.stopConnectSweep();
    }

    function endConnectSweep(): void {
        if (subscriptionCard.connectStarting)
            subscriptionCard.sweepEndedDuringStart = true;
        else
            subscriptionCard.connectProgressSet(false);
    }

    // The keyboard focus to its power button, or to its route button.
    function focusControl(onRoute: bool): void {
        if (onRoute)
            nodeSelectorButton.forceActiveFocus(Qt.TabFocusReason);
        else
            powerHero.focusButton();
    }

    // The power button as a screen reader names it: what it does, to which subscription.
    readonly property string powerActionName: Translations.t(subscriptionCard.displayedConnected ? "disconnect_named" : "connect_named").arg(subscriptionCard.name)

    function handlePowerClick(): void {
        if (!subscriptionCard.signedIn) {
            subscriptionCard.loginRequested();
            return;
        }
        // A click that arrives while a start runs or just after it (held up by the start) waits.
        if (subscriptionCard.connectInProgress || subscriptionCard.reconnectInProgress || subscriptionCard.connectStarting)
            return;
        powerHero.pulse();
        // The second click of a double-click on the power button does not undo the first.
        LayerStack.changedInPlace(subscriptionCard);
        if (subscriptionCard.isActiveSubscription) {
            subscriptionCard.disconnectRequested();
            return;
        }
        subscriptionCard.startConnectProgressAnimation();
        subscriptionCard.connectRequested();
    }

    function startReconnectFlash(): void {
        powerHero.startReconnectFlash();
    }

    // The start may have held the window past the sweep's end: clicks made meanwhile are
    // delivered now, and the sweep runs again so that they cannot undo it.
    function connectStartReturned(): void {
        if (!subscriptionCard.connectInProgress)
            return;
        subscriptionCard.sweepEndedDuringStart = false;
        powerHero.startConnectSweep();
    }

    onConnectStartingChanged: {
        if (!subscriptionCard.connectStarting && subscriptionCard.sweepEndedDuringStart) {
            subscriptionCard.sweepEndedDuringStart = false;
            subscriptionCard.connectProgressSet(false);
        }
    }

    // Made again while its subscription's sweep runs: the sweep goes on.
    Component.onCompleted: {
        if (subscriptionCard.connectInProgress)
            powerHero.startConnectSweep();
    }

    // Named for a screen reader by its subscription and which card of how many it is: the cards
    // look alike.
    Accessible.role: Accessible.Grouping
    Accessible.name: Translations.t("subscription_card_named").arg(subscriptionCard.name).arg(subscriptionCard.index + 1).arg(subscriptionCard.cardCount)

    implicitHeight: cardLayout.implicitHeight + 28
    // The least height that shows every control: the hero at its smallest.
    readonly property int minimumHeight: powerHero.minimumPanelHeight + powerHero.clusterLift + nodeSelectorButton.Layout.preferredHeight + nodeSelectorButton.Layout.topMargin + 3 * cardLayout.spacing + 28
    color: "transparent"

    ColumnLayout {
        id: cardLayout
        objectName: "cardLayout"
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: 2
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: powerHero.clusterLift
            spacing: 12

            PowerHero {
                id: powerHero
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredHeight: powerHero.panelHeight
                Layout.maximumHeight: powerHero.panelHeight
                Layout.minimumHeight: powerHero.minimumPanelHeight
                pageActive: subscriptionCard.pageActive
                connectedLook: subscriptionCard.displayedConnected
                sweepActive: subscriptionCard.connectInProgress || subscriptionCard.reconnectInProgress
                statusText: subscriptionCard.statusText
                actionName: subscriptionCard.powerActionName
                ownBacktab: true
                onClicked: subscriptionCard.handlePowerClick()
                onButtonFocused: subscriptionCard.controlFocused(false)
                onButtonBacktab: subscriptionCard.focusLeaving(false)
                onConnectSweepReleased: subscriptionCard.endConnectSweep()
                onReconnectFlashStarted: {
                    subscriptionCard.connectProgressSet(false);
                    subscriptionCard.frozenConnectionState = false;
                    subscriptionCard.reconnectInProgress = true;
                }
                onReconnectFlashReleased: subscriptionCard.reconnectInProgress = false
            }
        }

        RouteButton {
            id: nodeSelectorButton
            objectName: "nodeSelectorButton"
            // Whose route it is: the cards' buttons would all say "Auto" otherwise.
            Accessible.name: Translations.t("route_named").arg(subscriptionCard.name).arg(subscriptionCard.nodeSummary)
            Accessible.description: Translations.t("choose_country")
            onActiveFocusChanged: {
                if (nodeSelectorButton.activeFocus)
                    subscriptionCard.controlFocused(true);
            }
            leavesForward: true
            onLeaving: subscriptionCard.focusLeaving(true)

            readonly property string clusterFlagIcon: subscriptionCard.subscribeHandler.clusterFlagIconPath(subscriptionCard.selectedCluster)
            readonly property bool hasFlag: nodeSelectorButton.clusterFlagIcon !== ""
            readonly property bool hasSelection: subscriptionCard.selectedCluster !== ""

            label: subscriptionCard.nodeSummary
            showFlag: !subscriptionCard.isAutoSelected && nodeSelectorButton.hasSelection && nodeSelectorButton.hasFlag
            flagSource: nodeSelectorButton.clusterFlagIcon
            iconSource: subscriptionCard.isAutoSelected ? "qrc:/icons/shuffle.svg" : (nodeSelectorButton.hasSelection ? "qrc:/icons/globe.svg" : "qrc:/icons/pin.svg")
            onClicked: subscriptionCard.nodePickerRequested()
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: 3
        }
    }
}
