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
        powerHero.startConnectSweep()
    }

    // The connect did not get under way: back to idle at once.
    function abortConnectProgress(): void {
        subscriptionCard.connectInProgress = false
    }

    function handlePowerClick(): void {
        if (!subscriptionCard.auth.isLoggedIn) {
            subscriptionCard.page.loginRequested()
            return
        }
        if (subscriptionCard.connectInProgress || subscriptionCard.reconnectInProgress)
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
        page.connectWithPrivilegeCheck(url, function () {
            if (connection.isConnected) {
                connection.ToggleConnection()
                // The other subscription still runs: starting this one would fail or mix them.
                if (connection.isConnected) {
                    page.reportConnectFailure(index, "")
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
                onConnectSweepReleased: subscriptionCard.connectInProgress = false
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
                    subscriptionCard.page.takeQueuedProgress(subscriptionIndex)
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
        if (subscriptionCard.page.takeQueuedProgress(subscriptionCard.subscriptionIndex))
            subscriptionCard.startConnectProgressAnimation()
    }
}
