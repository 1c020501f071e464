import QtQuick

// What the parts of the connection page (cards, hero, empty state, node picker, elevation
// dialog) read and call on it. SubscriptionsPage derives from this type and implements the
// functions; the parts name this type, as naming the page itself would make the page and its
// parts depend on each other.
Item {
    signal loginRequested()
    property bool active: false
    property bool claimFreeInProgress: false
    // The last load of the subscription list failed: the empty state offers a retry, not a plan.
    property bool subscriptionLoadFailed: false
    readonly property color accentSoftColor: Theme.darkMode ? "#8be1ff" : "#3aa3eb"
    readonly property color accentShadowColor: Theme.darkMode ? "#5dc2ff" : "#1289e0"
    readonly property color successSoftColor: Theme.darkMode ? "#86f0dc" : "#39c1a4"
    readonly property color successShadowColor: Theme.darkMode ? "#42e4c8" : "#15b594"
    readonly property int heroPanelHeight: 300
    readonly property int heroClusterLift: -10
    property string pendingConnectSubscriptionUrl: ""
    // Raised after every completed fetch, so the cards read their subscription again.
    property int subscriptionDataRevision: 0
    property bool nodePickerOpen: false
    property int nodePickerSubscriptionIndex: -1
    property string nodePickerSubscriptionUrl: ""
    property var nodePickerNodes: []
    // A choice in the picker is being applied (the core's control API is called synchronously).
    property bool nodePickerBusy: false
    // A connect waits for the frame that shows its sweep, or its start runs: no second one.
    property bool connectStarting: false

    // A connect's start has returned: the card of this index shows its sweep from here.
    signal connectStartReturned(int subscriptionIndex)

    function takeQueuedProgress(subscriptionUrl: string): bool { return false }
    function startConnectAfterFrame(subscriptionIndex: int, subUrl: string, connectAction: var): void {}
    function openNodePicker(subscriptionIndex: int, subscriptionUrl: string): void {}
    function closeNodePicker(): void {}
    function chooseNodePickerRow(autoRow: bool, cluster: string, rowActive: bool): void {}
    function handleEmptyStateAction(): void {}
    function claimFreePlan(): void {}
    function cancelElevatedConnect(): void {}
    function finishElevatedConnect(): void {}
}
