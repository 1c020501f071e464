import QtQuick
import QtQuick.Layouts

// Rewards: the invitation code, the points balance redeemed for the first store plan, and how
// invitation rewards work.
Item {
    id: rewardPage

    required property AuthHandler auth
    required property StoreHandler store
    required property SubscribeHandler subscribeHandler

    property bool active: false
    property bool manualRefreshInProgress: false
    property bool userInfoRequested: false

    property bool inviteCopied: false
    readonly property string inviteCode: auth.userReferCode
    property bool redeemBalanceInsufficient: false
    property bool redeemBalanceUnavailable: false
    readonly property real rewardPointsValue: auth.userBalance

    property bool redeemCheckoutInProgress: false
    // True only while this page's own order call runs: the store's order and checkout signals
    // within it are this redemption's; the store page's purchases use the same signals.
    property bool redeemOrdering: false
    // Raised when a redemption is forgotten; a call that returns after it changes nothing.
    property int redeemGeneration: 0
    property string redeemDrawerErrorMessage: ""
    // The plan that points buy: one period of the store's first plan, as the list holds it now,
    // whenever the page was made.
    readonly property storePlanOption rewardStorePlan: store.planModel.firstOption
    readonly property bool rewardStorePlanReady: rewardStorePlan.valid
    readonly property real rewardStorePlanCost: rewardStorePlan.unitPrice
    readonly property string rewardPlanTitle: !rewardStorePlanReady ? Translations.t("loading") : rewardStorePlan.titleKey !== "" ? Translations.t(rewardStorePlan.titleKey) : StoreFormat.quantityLabel(1, rewardStorePlan.unitTime, Translations.currentLanguage)
    readonly property string rewardPlanCostText: rewardStorePlanReady ? formatPointCost(rewardStorePlanCost) : Translations.t("loading")

    // Nothing covers the page: a pull, or F5 or Ctrl+R, reloads it.
    readonly property bool canRefreshByHand: active && auth.isLoggedIn && !redeemCheckoutDrawer.opened && !redeemCheckoutInProgress
    readonly property int sectionSpacing: 16
    readonly property int rowRadius: Theme.menuItemRadius
    readonly property int sectionTitleSize: Theme.emphasisFontSize
    readonly property int bodySize: Theme.bodyFontSize
    readonly property int metaSize: Theme.metaFontSize

    signal openStoreRequested
    signal loginRequested

    function copyInviteCode(): void {
        if (rewardPage.inviteCode === "")
            return;
        // The hidden copy field keeps no selection and never takes the keyboard focus, which
        // stays on the button that asked.
        clipboardProxy.text = rewardPage.inviteCode;
        clipboardProxy.selectAll();
        clipboardProxy.copy();
        clipboardProxy.deselect();
        rewardPage.inviteCopied = true;
        copiedResetTimer.restart();
    }

    function formatPointCost(value: real): string {
        return StoreFormat.storeNumber(value) + " " + Translations.t("points_unit");
    }

    function refreshRewardStorePlan(force: bool): void {
        if (!rewardPage.auth.isLoggedIn)
            return;
        if (force)
            rewardPage.store.refreshStoreData();
        else
            rewardPage.store.ensureStoreData();
    }

    function ensureRewardDataLoaded(): void {
        if (!rewardPage.auth.isLoggedIn)
            return;
        if (!rewardPage.userInfoRequested) {
            rewardPage.userInfoRequested = true;
            rewardPage.auth.refreshUserInfo();
        }
        rewardPage.refreshRewardStorePlan(false);
    }

    function manualRefreshRewards(): void {
        if (!rewardPage.auth.isLoggedIn || rewardPage.manualRefreshInProgress)
            return;
        rewardPage.manualRefreshInProgress = true;
        rewardPage.userInfoRequested = true;
        Qt.callLater(() => {
            if (!rewardPage.manualRefreshInProgress)
                return;
            rewardPage.auth.refreshUserInfo();
            rewardPage.refreshRewardStorePlan(true);
        });
    }

    function showRedeemFlash(success: bool, title: string, message: string): void {
        if (success)
            redeemFlash.showSuccess(title, message);
        else
            redeemFlash.showError(title, message);
    }

    function redeemSelectedPlan(): void {
        if (!rewardPage.auth.isLoggedIn) {
            rewardPage.loginRequested();
            return;
        }
        if (!rewardPage.rewardStorePlanReady) {
            rewardPage.refreshRewardStorePlan(false);
            return;
        }
        if (rewardPage.rewardPointsValue < rewardPage.rewardStorePlanCost) {
            rewardPage.redeemBalanceInsufficient = true;
            rewardPage.showRedeemFlash(false, Translations.t("reward_redeem_failed_title"), Translations.t("balance_insufficient"));
            redeemBalanceResetTimer.restart();
            return;
        }
        if (!rewardPage.store.hasBalancePaymentMethod) {
            rewardPage.redeemBalanceUnavailable = true;
            rewardPage.showRedeemFlash(false, Translations.t("reward_redeem_failed_title"), Translations.t("balance_payment_unavailable"));
            redeemBalanceResetTimer.restart();
            return;
        }
        rewardPage.redeemDrawerErrorMessage = "";
        redeemCheckoutDrawer.open();
    }

    function submitRedemption(): void {
        if (rewardPage.redeemCheckoutInProgress || rewardPage.redeemOrdering)
            return;
        if (!rewardPage.rewardStorePlanReady) {
            rewardPage.refreshRewardStorePlan(false);
            return;
        }
        const generation = ++rewardPage.redeemGeneration;
        rewardPage.redeemCheckoutInProgress = true;
        rewardPage.redeemOrdering = true;
        const ok = rewardPage.store.createBalanceOrder(rewardPage.rewardStorePlan.planId, 1);
        if (generation !== rewardPage.redeemGeneration)
            return;
        rewardPage.redeemOrdering = false;
        if (!rewardPage.redeemCheckoutInProgress)
            return;
        // The call returned without an outcome: a failure was reported already, or nothing was
        // (false without a signal, an order whose checkout never answered).
        if (ok)
            rewardPage.failRedemption("Failed to checkout", Failure.Unknown);
        else
            rewardPage.redeemCheckoutInProgress = false;
    }

    // Forgets a redemption under way and the sheet: the account changed.
    function forgetRedemption(): void {
        ++rewardPage.redeemGeneration;
        rewardPage.redeemOrdering = false;
        rewardPage.redeemCheckoutInProgress = false;
        rewardPage.redeemDrawerErrorMessage = "";
        redeemCheckoutDrawer.close();
    }

    function failRedemption(error: string, kind: int): void {
        rewardPage.redeemCheckoutInProgress = false;
        if (kind === Failure.ExpiredLogin) {
            rewardPage.redeemDrawerErrorMessage = "";
            redeemCheckoutDrawer.close();
            rewardPage.showRedeemFlash(false, Translations.t("error_auth_expired_title"), Translations.t("error_auth_expired"));
            return;
        }
        rewardPage.redeemDrawerErrorMessage = Translations.translateError(error);
        rewardPage.showRedeemFlash(false, Translations.t("reward_redeem_failed_title"), rewardPage.redeemDrawerErrorMessage);
    }

    onActiveChanged: {
        if (rewardPage.active)
            rewardPage.ensureRewardDataLoaded();
        else
            redeemCheckoutDrawer.close();
    }

    Component.onCompleted: {
        if (rewardPage.active)
            rewardPage.ensureRewardDataLoaded();
    }

    Connections {
        target: rewardPage.auth
        function onLoginSucceeded() {
            rewardPage.sessionBegan();
        }
        function onSessionRestored() {
            rewardPage.sessionBegan();
        }
        function onIsLoggedInChanged() {
            if (!rewardPage.auth.isLoggedIn) {
                rewardPage.manualRefreshInProgress = false;
                rewardPage.userInfoRequested = false;
            }
            // Nothing of the previous account stays: the sheet, its error, the notices.
            rewardPage.forgetRedemption();
            redeemBalanceResetTimer.stop();
            rewardPage.redeemBalanceInsufficient = false;
            rewardPage.redeemBalanceUnavailable = false;
            copiedResetTimer.stop();
            rewardPage.inviteCopied = false;
            redeemFlash.active = false;
        }
    }

    function sessionBegan(): void {
        rewardPage.manualRefreshInProgress = false;
        rewardPage.userInfoRequested = false;
        if (rewardPage.active)
            rewardPage.ensureRewardDataLoaded();
    }

    Connections {
        target: rewardPage.store
        function onSubscriptionsChanged() {
            rewardPage.manualRefreshInProgress = false;
        }
        function onPaymentMethodsChanged() {
            rewardPage.manualRefreshInProgress = false;
        }
        function onStoreDataChanged() {
            rewardPage.manualRefreshInProgress = false;
        }
        function onOrderCreated(orderNo: string) {
            // An order that arrives after the page was left is not paid from the balance.
            if (rewardPage.redeemCheckoutInProgress && rewardPage.redeemOrdering && rewardPage.active)
                rewardPage.store.checkoutOrder(orderNo);
        }
        function onBalanceCheckoutCompleted(orderNo: string) {
            if (!rewardPage.redeemCheckoutInProgress || !rewardPage.redeemOrdering)
                return;
            rewardPage.redeemCheckoutInProgress = false;
            rewardPage.redeemDrawerErrorMessage = "";
            redeemCheckoutDrawer.close();
            rewardPage.showRedeemFlash(true, Translations.t("reward_redeem_success_title"), Translations.t("reward_redeem_success_message"));
            rewardPage.auth.refreshUserInfo();
            rewardPage.subscribeHandler.fetchNodes();
        }
        function onCheckoutReady(checkoutUrl: string) {
            // A redemption is settled from the balance; a payment page instead is a failed order,
            // never a browser opened behind the user's back.
            if (rewardPage.redeemCheckoutInProgress && rewardPage.redeemOrdering)
                rewardPage.failRedemption("Failed to checkout", Failure.Unknown);
        }
        function onOperationFailed(error: string, kind: int) {
            rewardPage.manualRefreshInProgress = false;
            if (!rewardPage.redeemCheckoutInProgress && !redeemCheckoutDrawer.opened)
                return;
            rewardPage.failRedemption(error, kind);
        }
    }

    TextEdit {
        id: clipboardProxy
        objectName: "clipboardProxy"
        width: 1
        height: 1
        opacity: 0
        readOnly: true
        selectByMouse: false
        activeFocusOnPress: false
    }

    Timer {
        id: copiedResetTimer
        interval: 1600
        onTriggered: rewardPage.inviteCopied = false
    }

    Timer {
        id: redeemBalanceResetTimer
        interval: 1600
        onTriggered: {
            rewardPage.redeemBalanceInsufficient = false;
            rewardPage.redeemBalanceUnavailable = false;
        }
    }

    Item {
        id: rewardScrollHost
        anchors.fill: parent
        clip: true

        Flickable {
            id: rewardScroll
            objectName: "rewardScroll"
            anchors.fill: parent
            clip: true
            boundsBehavior: Flickable.DragOverBounds
            contentWidth: width
            contentHeight: rewardContent.implicitHeight
            flickableDirection: Flickable.VerticalFlick

            ColumnLayout {
                id: rewardContent
                width: rewardScroll.width
                spacing: rewardPage.sectionSpacing

                RewardInviteSection {
                    Layout.fillWidth: true
                    signedIn: rewardPage.auth.isLoggedIn
                    inviteCode: rewardPage.inviteCode
                    copied: rewardPage.inviteCopied
                    onCopyRequested: rewardPage.copyInviteCode()
                    onLoginRequested: rewardPage.loginRequested()
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: Theme.dividerColor
                }
                RewardRedeemSection {
                    id: redeemSection
                    Layout.fillWidth: true
                    signedIn: rewardPage.auth.isLoggedIn
                    points: rewardPage.rewardPointsValue
                    planReady: rewardPage.rewardStorePlanReady
                    optionLabel: rewardPage.auth.isLoggedIn ? rewardPage.rewardPlanTitle : Translations.t("points_placeholder")
                    optionCost: rewardPage.auth.isLoggedIn ? rewardPage.rewardPlanCostText : Translations.t("points_placeholder")
                    balanceInsufficient: rewardPage.redeemBalanceInsufficient
                    balanceUnavailable: rewardPage.redeemBalanceUnavailable
                    onRedeemRequested: rewardPage.redeemSelectedPlan()
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: Theme.dividerColor
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 10

                    StoreText {
                        objectName: "inviteRewardsTitle"
                        Layout.fillWidth: true
                        Layout.leftMargin: 4
                        text: Translations.t("invite_rewards_title")
                        color: Theme.textColor
                        font.pixelSize: rewardPage.sectionTitleSize
                        font.weight: Theme.emphasisFontWeight
                    }
                    StoreText {
                        objectName: "inviteRewardsBody"
                        Layout.fillWidth: true
                        Layout.leftMargin: 4
                        Layout.rightMargin: 4
                        text: Translations.t("invite_rewards_body")
                        color: Theme.mutedTextColor
                        font.pixelSize: rewardPage.bodySize
                        lineHeight: 1.4
                        wrapMode: Text.WordWrap
                    }
                    // The example reads as one text: "They spend 100 → You earn 15".
                    Rectangle {
                        objectName: "inviteRewardsExample"
                        readonly property string text: friendLabel.text + " " + friendPoints.text + " → " + youLabel.text + " " + youPoints.text
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Layout.fillWidth: true
                        Layout.topMargin: 6
                        Layout.preferredHeight: 76
                        radius: rewardPage.rowRadius
                        color: Theme.hoverBackgroundColor

                        Row {
                            id: exampleRow
                            readonly property int columnWidth: 96
                            anchors.centerIn: parent
                            spacing: 36

                            Column {
                                spacing: 2
                                Text {
                                    id: friendLabel
                                    width: exampleRow.columnWidth
                                    horizontalAlignment: Text.AlignHCenter
                                    text: Translations.t("invite_rewards_example_friend")
                                    color: Theme.mutedTextColor
                                    font.pixelSize: rewardPage.metaSize
                                }
                                Text {
                                    id: friendPoints
                                    width: exampleRow.columnWidth
                                    height: 28
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                    text: "100"
                                    color: Theme.textColor
                                    font.pixelSize: 22
                                    font.weight: Theme.strongFontWeight
                                }
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "→"
                                color: Theme.mutedTextColor
                                font.pixelSize: 22
                            }
                            Column {
                                spacing: 2
                                Text {
                                    id: youLabel
                                    width: exampleRow.columnWidth
                                    horizontalAlignment: Text.AlignHCenter
                                    text: Translations.t("invite_rewards_example_you")
                                    color: Theme.mutedTextColor
                                    font.pixelSize: rewardPage.metaSize
                                }
                                Text {
                                    id: youPoints
                                    width: exampleRow.columnWidth
                                    height: 28
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                    text: "15"
                                    color: Theme.accentColor
                                    font.pixelSize: 22
                                    font.weight: Theme.strongFontWeight
                                }
                            }
                        }
                    }
                }
                Item {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 8
                }
            }
        }

        PullToRefresh {
            id: rewardPullToRefresh
            objectName: "rewardPullToRefresh"
            anchors.fill: parent
            targetFlickable: rewardScroll
            enabled: rewardPage.canRefreshByHand
            refreshing: rewardPage.manualRefreshInProgress && (rewardPage.store.isLoading || rewardPage.auth.isLoading)
            onRefreshRequested: rewardPage.manualRefreshRewards()
        }
    }

    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        enabled: rewardPage.canRefreshByHand && rewardPage.visible
        onActivated: rewardPage.manualRefreshRewards()
    }

    PageLoadingOverlay {
        objectName: "rewardLoadingOverlay"
        active: rewardPage.manualRefreshInProgress
    }

    FlashMessage {
        id: redeemFlash
        objectName: "redeemFlash"
        // Over the sheet while it is open: under its shade the notice would be dimmed.
        parent: redeemCheckoutDrawer.opened ? redeemCheckoutDrawer.toastLayer : rewardPage
        anchors.horizontalCenter: parent.horizontalCenter
        z: 80
    }

    PlanCheckoutDrawer {
        id: redeemCheckoutDrawer
        objectName: "redeemCheckoutDrawer"
        methods: rewardPage.store.paymentMethodModel
        pointsMode: true
        planTitle: rewardPage.rewardPlanTitle
        planSubtitle: rewardPage.rewardPlanCostText
        actionInProgress: rewardPage.redeemCheckoutInProgress
        errorMessage: rewardPage.redeemDrawerErrorMessage
        pointsBalance: rewardPage.rewardPointsValue
        pointsCost: rewardPage.rewardStorePlanCost
        canSubmit: rewardPage.rewardStorePlanReady && rewardPage.rewardPointsValue >= rewardPage.rewardStorePlanCost && rewardPage.store.hasBalancePaymentMethod
        actionText: Translations.t("redeem")
        onOpened: rewardPage.redeemDrawerErrorMessage = ""
        onErrorClearRequested: rewardPage.redeemDrawerErrorMessage = ""
        onSubmitRequested: rewardPage.submitRedemption()
        // Back to the redeem button that opened the sheet, unless the page was left.
        onClosed: {
            if (rewardPage.active && rewardPage.visible)
                redeemSection.focusRedeemButton();
        }
    }
}
