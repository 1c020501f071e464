import QtQuick

// What the invitation and points sections read and call on the reward page. RewardPage derives
// from this type and implements the functions; the sections name this type, as naming the page
// itself would make the page and its parts depend on each other.
Item {
    required property AuthHandler auth

    property bool inviteCopied: false
    readonly property string inviteCode: auth.userReferCode
    property bool redeemBalanceInsufficient: false
    property bool redeemBalanceUnavailable: false
    readonly property real rewardPointsValue: auth.userBalance
    // The plan that points buy is loaded; RewardPage binds it to the store's first plan.
    property bool rewardStorePlanReady: false
    // The one option row; RewardPage binds it.
    property var redeemOptions: []

    readonly property int rowRadius: Theme.menuItemRadius
    readonly property int rowHeight: 56
    readonly property int controlHeight: 48
    readonly property int sectionTitleSize: Theme.emphasisFontSize
    readonly property int bodySize: Theme.bodyFontSize
    readonly property int metaSize: Theme.metaFontSize

    signal loginRequested()

    function copyInviteCode(): void {}
    function redeemSelectedPlan(): void {}
}
