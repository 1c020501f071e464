import QtQuick
import QtQuick.Layouts

// One subscription: the power hero with its status line and the route entry button. While a
// connect sweep or a reconnect flash runs the card keeps the not-connected look and ignores
// clicks on its power button.
Rectangle {
    id: subscriptionCard

    required property int index
    // The connection page.
    required property SubscriptionsPageBase page
    required property AuthHandler auth
    required property Service service
    required property SubscribeHandler subscribeHandler
    required property ListView list

    readonly property int subscriptionIndex: subscriptionCard.index
    // Read again after every completed fetch (the page raises subscriptionDataRevision).
    property var subData: subscriptionCard.page.subscriptionDataRevision >= 0
        ? subscriptionCard.subscribeHandler.getSubscription(subscriptionCard.subscriptionIndex) : ({})
    readonly property string subscriptionUrl: subscriptionCard.subData && subscriptionCard.subData.url
        ? subscriptionCard.subData.url : ""
    property bool isActiveSubscription: subscriptionCard.service.isConnected
        && subscriptionCard.service.selectedSubscription === subscriptionCard.subscriptionUrl
    property bool connectInProgress: false
    // The sweep ended while the page's connect start ran: the card shows its state once it is done.
    property bool sweepEndedDuringStart: false
    property bool frozenConnectionState: false
    property bool reconnectInProgress: false
    readonly property bool displayedConnected: subscriptionCard.connectInProgress
        ? subscriptionCard.frozenConnectionState
        : (subscriptionCard.reconnectInProgress ? false : subscriptionCard.isActiveSubscription)
    readonly property int selectionMemoryRevision: subscriptionCard.subscribeHandler.rememberedSelectionRevision
    readonly property bool isAutoSelected: subscriptionCard.isActiveSubscription
        ? subscriptionCard.service.autoRoute
        : (subscriptionCard.selectionMemoryRevision >= 0
           && subscriptionCard.subscribeHandler.rememberedAutoForSubscription(subscriptionCard.subscriptionUrl))
    readonly property string selectedCluster: {
        if (subscriptionCard.isAutoSelected)
            return ""
        if (subscriptionCard.isActiveSubscription)
            return subscriptionCard.subscribeHandler.clusterForTag(subscriptionCard.subscriptionIndex,
                                                                   subscriptionCard.service.selectedProxy)
        return subscriptionCard.selectionMemoryRevision >= 0
            ? subscriptionCard.subscribeHandler.rememberedClusterForSubscription(subscriptionCard.subscriptionUrl)
            : ""
    }
    readonly property string statusText: subscriptionCard.connectInProgress || subscriptionCard.reconnectInProgress
        ? Translations.t("connecting_status")
        : Translations.t(subscriptionCard.displayedConnected ? "connected_status" : "tap_connect")
    readonly property string nodeSummary: {
        if (subscriptionCard.isAutoSelected || subscriptionCard.selectedCluster === "")
            return Translations.t("auto_route")
        return subscriptionCard.subscribeHandler.clusterDisplayName(subscriptionCard.selectedCluster,
                                                                    Translations.currentLanguage)
    }

    function startConnectProgressAnimation(): void {
        if (subscriptionCard.connectInProgress || subscriptionCard.reconnectInProgress)
            return
        subscriptionCard.frozenConnectionState = false
        subscriptionCard.reconnectInProgress = false
        subscriptionCard.connectInProgress = true
        subscriptionCard.sweepEndedDuringStart = false
        powerHero.startConnectSweep()
    }

    // The connect did not get under way: back to idle at once, ring included.
    function abortConnectProgress(): void {
        subscriptionCard.connectInProgress = false
        subscriptionCard.sweepEndedDuringStart = false
        powerHero.stopConnectSweep()
    }

    function endConnectSweep(): void {
        if (subscriptionCard.page.connectStarting)
            subscriptionCard.sweepEndedDuringStart = true
        else
            subscriptionCard.connectInProgress = false
    }

    function handlePowerClick(): void {
        if (!subscriptionCard.auth.isLoggedIn) {
            subscriptionCard.page.loginRequested()
            return
        }
        // A click that arrives while a start runs or just after it (held up by the start) waits.
        if (subscriptionCard.connectInProgress || subscriptionCard.reconnectInProgress
                || subscriptionCard.page.connectStarting)
            return
        powerHero.pulse()
        if (subscriptionCard.isActiveSubscription) {
            subscriptionCard.service.ToggleConnection()
            return
        }
        subscriptionCard.startConnectProgressAnimation()
        const url = subscriptionCard.subscriptionUrl
        const index = subscriptionCard.subscriptionIndex
        const page = subscriptionCard.page
        const connection = subscriptionCard.service
        page.startConnectAfterFrame(index, url, function () {
            if (connection.isConnected) {
                connection.ToggleConnection()
                // The other subscription still runs: starting this one would fail or mix them.
                if (connection.isConnected) {
                    page.reportConnectFailure(index, Translations.t("connection_stop_failed"))
                    return
                }
            }
            if (!connection.selectSubscription(url)) {
                page.reportConnectFailure(index, page.serviceFailureText())
                return
            }
            connection.ToggleConnection()
            if (!connection.isConnected)
                page.reportConnectFailure(index, page.serviceFailureText())
        })
    }

    width: subscriptionCard.list.width
    height: Math.max(subscriptionCard.list.height, cardLayout.implicitHeight + 28)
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
            Layout.topMargin: subscriptionCard.page.heroClusterLift
            spacing: 12

            PowerHero {
                id: powerHero
                Layout.fillWidth: true
                Layout.preferredHeight: subscriptionCard.page.heroPanelHeight
                page: subscriptionCard.page
                connectedLook: subscriptionCard.displayedConnected
                sweepActive: subscriptionCard.connectInProgress || subscriptionCard.reconnectInProgress
                statusText: subscriptionCard.statusText
                onClicked: subscriptionCard.handlePowerClick()
                onConnectSweepReleased: subscriptionCard.endConnectSweep()
                onReconnectFlashStarted: {
                    subscriptionCard.connectInProgress = false
                    subscriptionCard.frozenConnectionState = false
                    subscriptionCard.reconnectInProgress = true
                }
                onReconnectFlashReleased: subscriptionCard.reconnectInProgress = false
            }

            Connections {
                target: subscriptionCard.page
                function onConnectProgressRequested(subscriptionIndex: int): void {
                    if (subscriptionIndex !== subscriptionCard.subscriptionIndex)
                        return
                    subscriptionCard.page.takeQueuedProgress(subscriptionCard.subscriptionUrl)
                    subscriptionCard.startConnectProgressAnimation()
                }
                function onReconnectFlashRequested(subscriptionIndex: int): void {
                    if (subscriptionIndex === subscriptionCard.subscriptionIndex)
                        powerHero.startReconnectFlash()
                }
                function onConnectFailed(subscriptionIndex: int): void {
                    if (subscriptionIndex === subscriptionCard.subscriptionIndex)
                        subscriptionCard.abortConnectProgress()
                }
                // The start may have held the window past the sweep's end: clicks made meanwhile
                // are delivered now, and the sweep runs again so that they cannot undo it.
                function onConnectStartReturned(subscriptionIndex: int): void {
                    if (subscriptionIndex === subscriptionCard.subscriptionIndex
                            && subscriptionCard.connectInProgress) {
                        subscriptionCard.sweepEndedDuringStart = false
                        powerHero.startConnectSweep()
                    }
                }
                function onConnectStartingChanged(): void {
                    if (!subscriptionCard.page.connectStarting && subscriptionCard.sweepEndedDuringStart) {
                        subscriptionCard.sweepEndedDuringStart = false
                        subscriptionCard.connectInProgress = false
                    }
                }
            }
        }

        RouteButton {
            id: nodeSelectorButton
            objectName: "nodeSelectorButton"
            areaName: "nodeSelectorArea"

            readonly property string clusterFlagIcon:
                subscriptionCard.subscribeHandler.clusterFlagIconPath(subscriptionCard.selectedCluster)
            readonly property bool hasFlag: nodeSelectorButton.clusterFlagIcon !== ""
            readonly property bool hasSelection: subscriptionCard.selectedCluster !== ""

            label: subscriptionCard.nodeSummary
            showFlag: !subscriptionCard.isAutoSelected && nodeSelectorButton.hasSelection
                      && nodeSelectorButton.hasFlag
            flagSource: nodeSelectorButton.clusterFlagIcon
            iconSource: subscriptionCard.isAutoSelected ? "qrc:/icons/shuffle.svg"
                : (nodeSelectorButton.hasSelection ? "qrc:/icons/globe.svg" : "qrc:/icons/pin.svg")
            onClicked: subscriptionCard.page.openNodePicker(subscriptionCard.subscriptionIndex,
                                                            subscriptionCard.subscriptionUrl)
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: 3
        }
    }

    Component.onCompleted: {
        if (subscriptionCard.page.takeQueuedProgress(subscriptionCard.subscriptionUrl))
            subscriptionCard.startConnectProgressAnimation()
    }
}
