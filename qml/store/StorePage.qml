pragma ComponentBehavior: Bound
import QtQuick

// The store: the plan catalogue and the checkout drawer; the payment of an order (PurchaseFlow)
// shows under a full-window overlay.
Item {
    id: storePage

    required property AuthHandler auth
    required property StoreHandler store
    required property SubscribeHandler subscribeHandler

    property bool active: false
    property alias selectedPlanId: checkout.selectedPlanId
    property alias selectedPlanQuantity: checkout.selectedPlanQuantity
    property alias selectedPaymentId: checkout.selectedPaymentId
    readonly property int selectedSubIndex: checkout.selectedOption.planIndex
    property alias hasOrderPreview: checkout.hasOrderPreview
    property alias previewLoading: checkout.previewLoading
    property alias couponApplyInProgress: checkout.couponApplyInProgress
    property alias pendingCoupon: checkout.pendingCoupon
    property alias appliedCoupon: checkout.appliedCoupon
    property alias drawerErrorMessage: checkout.errorMessage
    readonly property real selectedPlanPrice: checkout.selectedPlanPrice
    readonly property real displayedDiscount: checkout.displayedDiscount
    readonly property bool hasBreakdownRows: checkout.hasBreakdownRows
    property alias purchaseInProgress: purchaseFlow.purchaseInProgress
    property bool menuOpen: false
    property bool pendingPageRefresh: false
    property bool manualRefreshInProgress: false
    property alias paymentOverlayOpen: purchaseFlow.paymentOverlayOpen
    property alias paymentPollAttempts: purchaseFlow.paymentPollAttempts
    property alias paymentOrderNo: purchaseFlow.paymentOrderNo
    property alias paymentState: purchaseFlow.paymentState
    property alias paymentStatusDetail: purchaseFlow.paymentStatusDetail
    readonly property string displayCurrencySymbol: StoreFormat.displaySymbol(store.currencySymbol)
    // The catalogue's load as its lists say it: the first failure of plans, payment methods or
    // the site configuration, shown with a Retry until a load succeeds.
    readonly property string loadFailure: store.planModel.failed ? store.planModel.failureText : store.paymentMethodModel.failed ? store.paymentMethodModel.failureText : store.siteConfigFailure
    readonly property bool catalogueLoading: store.planModel.loading || store.paymentMethodModel.loading
    readonly property bool catalogueShown: store.planModel.loaded && store.paymentMethodModel.loaded
    readonly property bool showingPageLoading: !paymentOverlayOpen && !purchaseDrawer.opened && !previewLoading && !purchaseInProgress && !couponApplyInProgress && (manualRefreshInProgress || (!catalogueShown && loadFailure === "" && (pendingPageRefresh || catalogueLoading)))
    // Nothing covers the catalogue: a pull, or F5 or Ctrl+R, reloads it.
    readonly property bool canRefreshByHand: active && auth.isLoggedIn && !menuOpen && !paymentOverlayOpen && !purchaseDrawer.opened && !previewLoading && !purchaseInProgress && !couponApplyInProgress && !showingPageLoading
    readonly property int sectionSpacing: 14
    readonly property int sectionTitleSize: Theme.emphasisFontSize
    readonly property int cardRadius: 14

    StoreCheckout {
        id: checkout
        store: storePage.store
        sheetOpen: purchaseDrawer.opened
        onCouponCleared: purchaseDrawer.resetCoupon()
        onSelectionLost: purchaseDrawer.close()
        onPreviewAnswered: (ok, error, kind, opensSheet) => {
            if (!ok && kind === Failure.ExpiredLogin)
                storePage.showAuthExpiredFlash(Translations.translateError(error));
            else if (opensSheet && storePage.shown)
                purchaseDrawer.open();
        }
    }

    // The page is on screen and nothing covers it.
    readonly property bool shown: active && visible && auth.isLoggedIn && !menuOpen && !paymentOverlayOpen

    // A plan's row was chosen: the sheet opens once its price is known, or at once when there is
    // nothing to price.
    function choosePlan(planId: int, quantity: int): void {
        checkout.choosePlan(planId, quantity);
        if (!checkout.opensSheet)
            purchaseDrawer.open();
    }

    // A plan row the keyboard reaches beyond the edge of the page is scrolled into view.
    function reveal(top: real, bottom: real): void {
        if (top < storeScroll.contentY)
            storeScroll.contentY = top;
        else if (bottom > storeScroll.contentY + storeScroll.height)
            storeScroll.contentY = bottom - storeScroll.height;
    }

    // The sheet or the payment overlay closed: the keyboard focus goes back to the plan row that
    // opened the sheet, or to the first row when that plan is gone, unless the page was left.
    function focusBack(): void {
        if (!storePage.active || !storePage.visible || !storePage.auth.isLoggedIn || storePage.menuOpen || storePage.paymentOverlayOpen || purchaseDrawer.visible)
            return;
        if (!catalogue.focusPlan(checkout.selectedPlanId, checkout.selectedPlanQuantity))
            catalogue.focusPlan(0, 0);
    }

    function refreshStoreData(force: bool): void {
        storePage.pendingPageRefresh = false;
        if (!storePage.auth.isLoggedIn)
            return;
        if (force)
            storePage.store.refreshStoreData();
        else
            storePage.store.ensureStoreData();
        checkout.ensureOrderPreviewsLoaded();
    }

    function ensureStoreDataLoaded(): void {
        if (!storePage.auth.isLoggedIn) {
            storePage.pendingPageRefresh = false;
            return;
        }
        checkout.followSelectedPayment();
        if (storePage.store.hasStoreData) {
            storePage.pendingPageRefresh = false;
            checkout.ensureOrderPreviewsLoaded();
            return;
        }
        storePage.pendingPageRefresh = true;
        deferredStoreRefreshTimer.restart();
    }

    function manualRefreshStoreData(): void {
        if (!storePage.auth.isLoggedIn || storePage.manualRefreshInProgress)
            return;
        storePage.manualRefreshInProgress = true;
        storePage.pendingPageRefresh = false;
        Qt.callLater(() => {
            if (!storePage.manualRefreshInProgress)
                return;
            if (!storePage.store.refreshStoreData())
                storePage.manualRefreshInProgress = false;
            checkout.ensureOrderPreviewsLoaded();
        });
    }

    function applyCoupon(code: string): void {
        checkout.applyCoupon(code);
    }

    function showAuthExpiredFlash(message: string): void {
        storePage.drawerErrorMessage = "";
        purchaseFlow.closePaymentOverlay();
        purchaseDrawer.close();
        storeFlash.showError(Translations.t("error_auth_expired_title"), message ? message : Translations.t("error_auth_expired"));
    }

    function resetPaymentOverlay(): void {
        purchaseFlow.resetPaymentOverlay();
    }

    function showPaymentOverlay(state: string, detail: string): void {
        purchaseFlow.showPaymentOverlay(state, detail);
    }

    function returnToStoreFromPayment(): void {
        checkout.forgetPreview();
        purchaseFlow.returnToStore();
    }

    function pollPaymentStatus(): void {
        purchaseFlow.pollPaymentStatus();
    }

    function submitPurchase(): void {
        purchaseFlow.submitOrder(storePage.selectedPlanId, storePage.selectedPlanQuantity, storePage.selectedPaymentId, storePage.appliedCoupon);
    }

    onActiveChanged: {
        if (storePage.active) {
            if (!storePage.paymentOverlayOpen) {
                checkout.clearSelectedPlan();
                storePage.ensureStoreDataLoaded();
            }
            return;
        }
        deferredStoreRefreshTimer.stop();
        storePage.pendingPageRefresh = false;
        storePage.manualRefreshInProgress = false;
        checkout.forgetPreview();
        purchaseDrawer.close();
    }

    // A plan's sheet waiting for its price opens no more once the menu covers the page.
    onMenuOpenChanged: {
        if (storePage.menuOpen && checkout.opensSheet)
            checkout.forgetPreview();
    }

    Component.onCompleted: {
        checkout.followSelectedPayment();
        if (storePage.active)
            storePage.ensureStoreDataLoaded();
    }

    Timer {
        id: deferredStoreRefreshTimer
        interval: 280
        onTriggered: {
            if (storePage.active && !storePage.menuOpen && !storePage.paymentOverlayOpen)
                storePage.refreshStoreData(false);
            else
                storePage.pendingPageRefresh = false;
        }
    }

    PurchaseFlow {
        id: purchaseFlow
        auth: storePage.auth
        store: storePage.store
        subscribeHandler: storePage.subscribeHandler
        active: storePage.active
        menuOpen: storePage.menuOpen
        onDrawerCloseRequested: purchaseDrawer.close()
        onOrderPlaced: checkout.forgetCheckout()
        onPaid: storePage.refreshStoreData(true)
        onSessionExpired: message => storePage.showAuthExpiredFlash(message)
        // Closed by its button, by a click as by a key: the focus leaves the hidden overlay.
        onPaymentOverlayOpenChanged: {
            if (!purchaseFlow.paymentOverlayOpen)
                storePage.focusBack();
        }
    }

    // Every change of the signed-in account: nothing of the previous one stays on the page.
    function forgetAccount(): void {
        deferredStoreRefreshTimer.stop();
        storePage.pendingPageRefresh = false;
        storePage.manualRefreshInProgress = false;
        purchaseFlow.abandon();
        purchaseDrawer.close();
        checkout.clearSelectedPlan();
        // The store has emptied its lists: the next account's methods choose again.
        checkout.choosePayment(0);
    }

    Connections {
        target: storePage.auth
        function onIsLoggedInChanged() {
            storePage.forgetAccount();
        }
        function onLoginSucceeded() {
            if (storePage.active)
                storePage.ensureStoreDataLoaded();
        }
        function onSessionRestored() {
            if (storePage.active)
                storePage.ensureStoreDataLoaded();
        }
    }

    Connections {
        target: storePage.store
        function onSubscriptionsChanged() {
            storePage.manualRefreshInProgress = false;
            checkout.followSelectedPlan();
            checkout.ensureOrderPreviewsLoaded();
        }
        function onPaymentMethodsChanged() {
            storePage.manualRefreshInProgress = false;
            checkout.ensureOrderPreviewsLoaded();
        }
        function onStoreDataChanged() {
            if (!storePage.active)
                return;
            storePage.pendingPageRefresh = false;
            storePage.manualRefreshInProgress = false;
            checkout.ensureOrderPreviewsLoaded();
        }
        function onOperationFailed(error: string, kind: int) {
            if (!storePage.active && !storePage.purchaseInProgress && !storePage.couponApplyInProgress)
                return;
            storePage.manualRefreshInProgress = false;
            const text = Translations.translateError(error);
            if (kind === Failure.ExpiredLogin) {
                purchaseFlow.stopPurchase();
                checkout.forgetPreview();
                storePage.showAuthExpiredFlash(text);
                return;
            }
            if (storePage.paymentOverlayOpen && storePage.purchaseInProgress) {
                checkout.forgetPreview();
                purchaseFlow.failPurchase(text);
                return;
            }
            // The catalogue's own failures show from its lists, above the plans.
            checkout.showFailure(error);
        }
    }

    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        enabled: storePage.canRefreshByHand && storePage.visible
        onActivated: storePage.manualRefreshStoreData()
    }

    Flickable {
        id: storeScroll
        objectName: "storeScroll"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.DragOverBounds
        contentWidth: width
        contentHeight: storeContent.implicitHeight
        flickableDirection: Flickable.VerticalFlick

        Column {
            id: storeContent
            width: storeScroll.width
            spacing: storePage.sectionSpacing

            StoreText {
                id: storeErrorText
                objectName: "storeErrorText"
                width: parent.width
                text: storePage.auth.isLoggedIn && storePage.loadFailure !== "" ? Translations.translateError(storePage.loadFailure) : ""
                visible: text !== "" && !purchaseDrawer.opened
                textFormat: Text.PlainText
                color: Theme.dangerColor
                font.pixelSize: Theme.metaFontSize
                wrapMode: Text.WordWrap
            }

            // A load that left no data offers another try instead of an empty page.
            PrimaryButton {
                objectName: "storeRetryButton"
                x: (parent.width - width) / 2
                width: Math.min(parent.width, 200)
                height: 44
                visible: storeErrorText.visible
                enabled: storePage.active && !storePage.catalogueLoading && !storePage.manualRefreshInProgress
                text: Translations.t("retry")
                onClicked: storePage.manualRefreshStoreData()
            }

            StoreText {
                x: 4
                width: parent.width - 4
                Accessible.role: Accessible.Heading
                text: Translations.t("available_plans")
                color: Theme.textColor
                font.pixelSize: storePage.sectionTitleSize
                font.weight: Theme.emphasisFontWeight
            }

            StoreCatalogue {
                id: catalogue
                objectName: "storeCatalogue"
                width: parent.width
                height: implicitHeight
                plans: storePage.store.planModel
                selectedPlanId: storePage.selectedPlanId
                selectedQuantity: storePage.selectedPlanQuantity
                currencySymbol: storePage.displayCurrencySymbol
                language: Translations.currentLanguage
                livePreview: checkout.hasOrderPreview
                liveAmount: storePage.store.calculatedAmount
                livePrice: storePage.store.calculatedPrice
                onPlanChosen: (planId, quantity) => storePage.choosePlan(planId, quantity)
                onRowFocused: (top, bottom) => storePage.reveal(catalogue.y + top, catalogue.y + bottom)
            }

            Item {
                width: parent.width
                height: 8
            }
        }
    }

    PullToRefresh {
        id: storePullToRefresh
        objectName: "storePullToRefresh"
        anchors.fill: parent
        targetFlickable: storeScroll
        enabled: storePage.canRefreshByHand
        refreshing: storePage.manualRefreshInProgress && storePage.store.isLoading
        onRefreshRequested: storePage.manualRefreshStoreData()
    }

    PageLoadingOverlay {
        objectName: "storeLoadingOverlay"
        active: storePage.showingPageLoading
    }

    PaymentStatusOverlay {
        objectName: "paymentOverlay"
        open: purchaseFlow.paymentOverlayOpen
        paymentState: purchaseFlow.paymentState
        detail: purchaseFlow.paymentStatusDetail
        orderNo: purchaseFlow.paymentOrderNo
        unopenedUrl: purchaseFlow.unopenedCheckoutUrl
        onReturnRequested: storePage.returnToStoreFromPayment()
        onOkRequested: storePage.resetPaymentOverlay()
    }

    PlanCheckoutDrawer {
        id: purchaseDrawer
        objectName: "purchaseDrawer"
        methods: storePage.store.paymentMethodModel
        pointsMode: false
        planTitle: checkout.selectedTitle
        planSubtitle: StoreFormat.price(storePage.displayCurrencySymbol, checkout.selectedPlanPrice)
        selectedPaymentId: checkout.selectedPaymentId
        displayedPeriodDiscount: checkout.displayedPeriodDiscount
        displayedFee: checkout.displayedFee
        previewLoading: checkout.previewLoading
        actionInProgress: storePage.purchaseInProgress
        errorMessage: checkout.errorMessage
        currencySymbol: storePage.displayCurrencySymbol
        displayedOriginalPrice: checkout.displayedOriginalPrice
        displayedDiscount: checkout.displayedDiscount
        displayedAmount: checkout.selectedPlanPrice
        hasBreakdownRows: checkout.hasBreakdownRows
        canSubmit: checkout.canSubmit
        actionText: Translations.t("purchase")
        onOpened: storePage.drawerErrorMessage = ""
        onPaymentChosen: methodId => {
            checkout.choosePayment(methodId);
            checkout.priceChosenMethod();
        }
        onCouponApplied: code => checkout.applyCoupon(code)
        onErrorClearRequested: storePage.drawerErrorMessage = ""
        onSubmitRequested: storePage.submitPurchase()
        onClosed: {
            // What the closed sheet asked for changes nothing when it answers.
            if (!checkout.opensSheet)
                checkout.forgetPreview();
            storePage.focusBack();
        }
    }

    FlashMessage {
        id: storeFlash
        objectName: "storeFlash"
        anchors.horizontalCenter: parent.horizontalCenter
        z: 90
    }
}
