pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The node picker layer of the connection page: the automatic choice and one row per country
// cluster of one subscription, and what a choice does. A focus scope: it holds the keyboard
// while open.
FocusScope {
    id: nodePickerPage

    required property ClusterListModel clusters
    required property Service service
    required property SubscribeHandler subscribeHandler
    // A connect of the page waits for its frame or runs: no choice starts another.
    required property bool connectStarting
    readonly property SubscriptionListModel subscriptionList: nodePickerPage.subscribeHandler.subscriptionModel

    property bool open: false
    // The open picker covers the page: set once it took the keyboard, cleared before it gives it
    // back, so that the focus goes straight between the page's controls and the picker's rows.
    property bool covering: false
    // The subscription the picker shows, by its key.
    property string subscriptionUrl: ""
    // The running core is asked to switch to a route chosen on the shown subscription; the
    // subscription list keeps this per subscription.
    readonly property bool waiting: nodePickerPage.subscriptionList.pendingSwitches.includes(nodePickerPage.subscriptionUrl)
    // A row's choice is asked for and runs once the row's handler has returned, if the picker
    // still shows the subscription it was asked on.
    property bool choicePending: false
    property string askedSubscription: ""
    // A choice on the shown subscription is asked for or waits: its rows stay but take none.
    // Another subscription's picker takes its choice meanwhile.
    readonly property bool busy: nodePickerPage.waiting || (nodePickerPage.choicePending && nodePickerPage.askedSubscription === nodePickerPage.subscriptionUrl)
    // Counts the picker's openings: a choice's outcome closes only the opening it was made in.
    property int opening: 0

    // A route was chosen on a subscription other than the connected one.
    signal differentSubscriptionChosen
    // The running connection of the subscription switched to the chosen route.
    signal routeSwitched(subscriptionUrl: string)
    // The chosen route is set on the subscription (remembered, for a running connection that
    // cannot switch to it): it is to start, again if it runs.
    signal routeStaged(subscriptionUrl: string)
    // The picker closed while it had the keyboard: the focus goes back to the route button of
    // the subscription.
    signal focusReturnRequested(subscriptionUrl: string)

    // The auto row (in the list's header) is to take the keyboard focus.
    signal autoRowFocusRequested

    function show(subscriptionUrl: string): void {
        nodePickerPage.subscriptionUrl = subscriptionUrl;
        nodePickerPage.subscribeHandler.showClusters(subscriptionUrl);
        nodePickerPage.opening += 1;
        const opens = !nodePickerPage.open;
        nodePickerPage.open = true;
        // Opened: the focus moves in from what the picker covers.
        if (opens)
            nodePickerPage.focusCurrentChoice();
        nodePickerPage.covering = true;
    }

    function close(): void {
        const hadFocus = nodePickerPage.activeFocus;
        nodePickerPage.covering = false;
        if (hadFocus)
            nodePickerPage.focusReturnRequested(nodePickerPage.subscriptionUrl);
        nodePickerPage.open = false;
    }

    // A change of account: the picker closes and shows no subscription.
    function reset(): void {
        nodePickerPage.covering = false;
        nodePickerPage.open = false;
        nodePickerPage.choicePending = false;
        choiceTimer.stop();
        nodePickerPage.subscriptionUrl = "";
        nodePickerPage.subscribeHandler.showClusters("");
    }

    function selectRoute(randomTag: string, autoRoute: bool): bool {
        return autoRoute ? nodePickerPage.service.selectProxyAuto(randomTag) : nodePickerPage.service.selectProxy(randomTag);
    }

    // The chosen route set on the picker's subscription; false when there is none to set.
    function stageChoice(randomTag: string, autoRoute: bool): bool {
        if (randomTag === "" || nodePickerPage.subscriptionUrl === "")
            return false;
        nodePickerPage.service.selectSubscription(nodePickerPage.subscriptionUrl);
        return nodePickerPage.selectRoute(randomTag, autoRoute);
    }

    // A row's click or key. The choice runs once the row's handler has returned: switching a
    // running core waits for its answer, and a refresh meanwhile can remove the row.
    function requestChoice(autoRow: bool, cluster: string, rowActive: bool): void {
        if (nodePickerPage.busy || nodePickerPage.connectStarting)
            return;
        // A choice still asked for on another subscription is one its picker no longer shows.
        nodePickerPage.askedSubscription = nodePickerPage.subscriptionUrl;
        nodePickerPage.choicePending = true;
        choiceTimer.autoRow = autoRow;
        choiceTimer.cluster = cluster;
        choiceTimer.rowActive = rowActive;
        choiceTimer.restart();
    }

    // Makes a requested choice, only while the picker still shows the subscription it was made in.
    Timer {
        id: choiceTimer
        property bool autoRow
        property string cluster
        property bool rowActive
        interval: 0
        onTriggered: {
            if (!nodePickerPage.choicePending)
                return;
            nodePickerPage.choicePending = false;
            if (nodePickerPage.open && nodePickerPage.subscriptionUrl === nodePickerPage.askedSubscription)
                nodePickerPage.choose(choiceTimer.autoRow, choiceTimer.cluster, choiceTimer.rowActive);
        }
    }

    // A click on the auto row (autoRow) or on the row of cluster; rowActive: the row is marked.
    function choose(autoRow: bool, cluster: string, rowActive: bool): void {
        if (nodePickerPage.waiting || nodePickerPage.connectStarting)
            return;
        const connection = nodePickerPage.service;
        if (connection.isConnected && connection.selectedSubscription !== nodePickerPage.subscriptionUrl) {
            nodePickerPage.differentSubscriptionChosen();
            return;
        }
        if (rowActive) {
            nodePickerPage.close();
            return;
        }
        const handler = nodePickerPage.subscribeHandler;
        const subUrl = nodePickerPage.subscriptionUrl;
        const tag = autoRow ? handler.randomTagForSubscription(subUrl) : handler.randomTagForCluster(subUrl, cluster);
        if (tag === "") {
            nodePickerPage.close();
            return;
        }
        const opening = nodePickerPage.opening;
        if (connection.isConnected) {
            // The running core switches when it has the chosen server. After a refresh that
            // changed the servers (or when the core does not answer) the choice is remembered
            // and the connection starts again on the stored servers. A stop that came while the
            // core was asked (the user's, a sign-out) stands: the choice waits for the next start.
            // A picker opened meanwhile (another card's, or this one's again) stays open.
            const switched = connection.switchProxy(tag, autoRow);
            if (nodePickerPage.opening === opening)
                nodePickerPage.close();
            if (switched)
                nodePickerPage.routeSwitched(subUrl);
            else if (connection.isConnected && connection.selectedSubscription === subUrl)
                nodePickerPage.routeStaged(subUrl);
        } else {
            const staged = nodePickerPage.stageChoice(tag, autoRow);
            nodePickerPage.close();
            if (staged)
                nodePickerPage.routeStaged(subUrl);
        }
    }

    // The picker follows its subscription through a refresh, and closes when it leaves.
    Connections {
        target: nodePickerPage.subscribeHandler
        function onSubscriptionsChanged(): void {
            if (nodePickerPage.open && nodePickerPage.subscribeHandler.subscriptionModel.indexOfUrl(nodePickerPage.subscriptionUrl) < 0)
                nodePickerPage.close();
        }
    }

    // The keyboard focus to the row of the current choice (the auto row when there is none).
    function focusCurrentChoice(): void {
        nodePickerPage.focusRow(nodePickerPage.service.autoRoute ? -1 : nodePickerPage.clusters.indexOfName(nodePickerPage.activeCluster));
    }

    // The keyboard focus to a row (-1: the auto row), scrolled into view. The list gives the
    // focus to its current row.
    function focusRow(row: int): void {
        if (row < 0 || row >= nodePickerList.count) {
            nodePickerList.positionViewAtBeginning();
            nodePickerPage.autoRowFocusRequested();
            return;
        }
        nodePickerList.currentIndex = -1;
        nodePickerList.currentIndex = row;
        nodePickerList.positionViewAtIndex(row, ListView.Contain);
        nodePickerList.forceActiveFocus(Qt.TabFocusReason);
    }

    Keys.onEscapePressed: nodePickerPage.close()

    // Connected on the picker's subscription.
    readonly property bool pickerSubscriptionActive: nodePickerPage.service.isConnected && nodePickerPage.service.selectedSubscription === nodePickerPage.subscriptionUrl
    // Looked up once for all rows.
    readonly property string activeCluster: nodePickerPage.pickerSubscriptionActive ? nodePickerPage.subscribeHandler.clusterForTag(nodePickerPage.subscriptionUrl, nodePickerPage.service.selectedProxy) : ""

    objectName: "nodePickerPage"
    z: 30
    opacity: nodePickerPage.open ? 1 : 0
    visible: nodePickerPage.open || nodePickerPage.opacity > 0
    enabled: nodePickerPage.open
    // A layer over the page while open.
    onOpenChanged: LayerStack.place(nodePickerPage, nodePickerPage.open, false)
    transform: Translate {
        x: nodePickerPage.open ? 0 : nodePickerPage.width * 0.08
        Behavior on x {
            NumberAnimation {
                duration: 220
                easing.type: Easing.OutCubic
            }
        }
    }

    Behavior on opacity {
        NumberAnimation {
            duration: 180
            easing.type: Easing.OutCubic
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.contentBackgroundColor
    }

    // The list says it is focused only while it has the keyboard itself, not beside its row.
    AccessibleGate {
        target: nodePickerList
    }

    // Takes the pointer and the wheel while open, so nothing below reacts.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 12

            Button {
                id: nodePickerBackButton
                objectName: "nodePickerBackButton"
                flat: true
                hoverEnabled: true
                padding: 0
                focusPolicy: Qt.TabFocus
                Accessible.name: Translations.t("back")
                Keys.onReturnPressed: LayerStack.press(nodePickerBackButton)
                Keys.onEnterPressed: LayerStack.press(nodePickerBackButton)

                function accessiblePressAction(): void {
                    LayerStack.press(nodePickerBackButton);
                }
                Layout.preferredWidth: 46
                Layout.preferredHeight: 46
                background: Rectangle {
                    radius: Theme.menuItemRadius
                    color: nodePickerBackButton.pressed || nodePickerBackButton.hovered ? Theme.hoverBackgroundColor : "transparent"
                }
                contentItem: Item {
                    AppIcon {
                        anchors.centerIn: parent
                        width: 22
                        height: 22
                        source: "qrc:/icons/arrow-left.svg"
                        tint: Theme.iconColor
                    }
                }
                onClicked: nodePickerPage.close()

                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                }
                FocusRing {}
            }

            Text {
                objectName: "nodePickerTitle"
                Layout.fillWidth: true
                text: Translations.t("choose_country")
                textFormat: Text.PlainText
                color: Theme.textColor
                font.pixelSize: 28
                font.weight: Theme.emphasisFontWeight
                elide: Text.ElideRight
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.dividerColor
        }

        ListView {
            id: nodePickerList
            objectName: "nodePickerList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 4
            model: nodePickerPage.clusters
            // Rows stay but take no choice while a selection runs.
            enabled: !nodePickerPage.busy
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            // One stop of the Tab chain: the arrow keys move between the rows.
            activeFocusOnTab: true
            keyNavigationEnabled: true
            highlightMoveDuration: 0
            Accessible.role: Accessible.List
            Accessible.name: Translations.t("choose_country")
            onActiveFocusChanged: {
                if (nodePickerList.activeFocus && nodePickerList.Window.activeFocusItem === nodePickerList)
                    nodePickerPage.focusCurrentChoice();
            }

            header: Item {
                width: nodePickerList.width
                height: Theme.menuItemHeight + nodePickerList.spacing

                ItemDelegate {
                    id: autoRouteRow
                    objectName: "autoRouteRow"
                    readonly property bool isActive: nodePickerPage.pickerSubscriptionActive && nodePickerPage.service.autoRoute
                    width: parent.width
                    height: Theme.menuItemHeight
                    focusPolicy: Qt.NoFocus
                    hoverEnabled: true
                    padding: 0
                    leftPadding: 14
                    rightPadding: 14
                    text: Translations.t("auto_route")
                    Accessible.role: Accessible.ListItem
                    Accessible.name: autoRouteRow.text
                    Accessible.description: Translations.t("auto_route_subtitle")
                    Accessible.selected: autoRouteRow.isActive
                    onClicked: nodePickerPage.requestChoice(true, "", autoRouteRow.isActive)
                    // A list item: Qt lists no Press of its own for it.
                    Accessible.onPressAction: LayerStack.press(autoRouteRow)
                    Keys.onReturnPressed: LayerStack.press(autoRouteRow)
                    Keys.onEnterPressed: LayerStack.press(autoRouteRow)
                    Keys.onUpPressed: {}
                    Keys.onDownPressed: nodePickerPage.focusRow(0)

                    HoverHandler {
                        cursorShape: Qt.PointingHandCursor
                    }

                    background: Rectangle {
                        radius: Theme.menuItemRadius
                        color: autoRouteRow.isActive ? Theme.activeBackgroundColor : (autoRouteRow.hovered ? Theme.hoverBackgroundColor : "transparent")
                    }

                    contentItem: RowLayout {
                        spacing: 14

                        AppIcon {
                            Layout.preferredWidth: 22
                            Layout.preferredHeight: 22
                            source: "qrc:/icons/shuffle.svg"
                            tint: Theme.accentColor
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                Layout.fillWidth: true
                                text: Translations.t("auto_route")
                                textFormat: Text.PlainText
                                color: autoRouteRow.isActive ? Theme.accentColor : Theme.textColor
                                font.pixelSize: 15
                                font.weight: Theme.emphasisFontWeight
                                elide: Text.ElideRight
                            }
                            Text {
                                Layout.fillWidth: true
                                text: Translations.t("auto_route_subtitle")
                                textFormat: Text.PlainText
                                color: Theme.mutedTextColor
                                font.pixelSize: Theme.metaFontSize
                                elide: Text.ElideRight
                            }
                        }
                        CheckOrChevron {
                            active: autoRouteRow.isActive
                        }
                    }

                    FocusRing {}

                    Connections {
                        target: nodePickerPage
                        function onAutoRowFocusRequested(): void {
                            autoRouteRow.forceActiveFocus(Qt.TabFocusReason);
                        }
                    }
                }
            }

            delegate: ItemDelegate {
                id: nodePickerRow
                objectName: "nodePickerRow"

                required property string name
                required property string flagIcon
                required property int index
                readonly property string clusterName: nodePickerRow.name
                readonly property bool isActiveNode: nodePickerPage.pickerSubscriptionActive && !nodePickerPage.service.autoRoute && nodePickerPage.activeCluster === nodePickerRow.clusterName
                readonly property string displayName: {
                    const name = nodePickerPage.subscribeHandler.clusterDisplayName(nodePickerRow.clusterName, Translations.currentLanguage);
                    return name !== "" ? name : Translations.t("node");
                }

                width: nodePickerList.width
                height: Theme.menuItemHeight
                focusPolicy: Qt.NoFocus
                hoverEnabled: true
                padding: 0
                leftPadding: 14
                rightPadding: 14
                text: nodePickerRow.displayName
                Accessible.role: Accessible.ListItem
                Accessible.name: nodePickerRow.text
                Accessible.selected: nodePickerRow.isActiveNode
                onClicked: nodePickerPage.requestChoice(false, nodePickerRow.clusterName, nodePickerRow.isActiveNode)
                Accessible.onPressAction: LayerStack.press(nodePickerRow)
                Keys.onReturnPressed: LayerStack.press(nodePickerRow)
                Keys.onEnterPressed: LayerStack.press(nodePickerRow)
                // Above the first country: the auto row, which sits in the list's header.
                Keys.onUpPressed: event => {
                    event.accepted = nodePickerRow.index === 0;
                    if (event.accepted)
                        nodePickerPage.focusRow(-1);
                }

                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                }

                background: Rectangle {
                    radius: Theme.menuItemRadius
                    color: nodePickerRow.isActiveNode ? Theme.activeBackgroundColor : (nodePickerRow.hovered ? Theme.hoverBackgroundColor : "transparent")
                }

                contentItem: ClusterRowContent {
                    flagIcon: nodePickerRow.flagIcon
                    displayName: nodePickerRow.displayName
                    active: nodePickerRow.isActiveNode
                }

                FocusRing {}
            }
        }
    }
}
