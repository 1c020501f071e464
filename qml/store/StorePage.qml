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
    // The selection by identity, so that a reloaded catalogue cannot shift it onto another plan
    // or method. The payment method's id is 0 while the store lists none.
    property int selectedPlanId: 0
    property int selectedPlanQuantity: 1
    property int selectedPaymentId: 0
    // The chosen option as the catalogue holds it now (invalid without a choice).
    property storePlanOption selectedOption
    readonly property int selectedSubIndex: selectedOption.planIndex
    property bool hasOrderPreview: false
    property bool previewLoading: false
    property alias purchaseInProgress: purchaseFlow.purchaseInProgress
    property bool couponApplyInProgress: false
    property bool menuOpen: false
    property bool pendingPageRefresh: false
    property bool manualRefreshInProgress: false
    property alias paymentOverlayOpen: purchaseFlow.paymentOverlayOpen
    property alias paymentPollAttempts: purchaseFlow.paymentPollAttempts
    property alias paymentOrderNo: purchaseFlow.paymentOrderNo
    property alias paymentState: purchaseFlow.paymentState
    property alias paymentStatusDetail: purchaseFlow.paymentStatusDetail
    property string pendingCoupon: ""
    property string appliedCoupon: ""
    property string drawerErrorMessage: ""
    // Counts the live previews asked for; a call that returns after a later one changes nothing.
    property int previewRequest: 0
    readonly property real selectedPlanPrice: hasOrderPreview ? store.calculatedAmount : selectedOption.price
    readonly property real displayedOriginalPrice: hasOrderPreview && store.calculatedPrice > 0
        ? store.calculatedPrice : selectedOption.originalPrice
    readonly property real displayedAmount: selectedPlanPrice
    readonly property real displayedDiscount: hasOrderPreview ? store.couponDiscount : 0
    readonly property real displayedPeriodDiscount: hasOrderPreview ? store.periodDiscount : 0
    readonly property real displayedFee: hasOrderPreview ? store.feeAmount : 0
    readonly property bool hasBreakdownRows: displayedDiscount > 0 || displayedPeriodDiscount > 0 || displayedFee > 0
    readonly property string displayCurrencySymbol: StoreFormat.displaySymbol(store.currencySymbol)
    // The catalogue's load as its lists say it: the first failure of plans, payment methods or
    // the site configuration, shown with a Retry until a load succeeds.
    readonly property string loadFailure: store.planModel.failed ? store.planModel.failureText
        : store.paymentMethodModel.failed ? store.paymentMethodModel.failureText
        : store.siteConfigFailure
    readonly property bool catalogueLoading: store.planModel.loading || store.paymentMethodModel.loading
    readonly property bool catalogueShown: store.planModel.loaded && store.paymentMethodModel.loaded
    readonly property bool showingPageLoading: !paymentOverlayOpen && !purchaseDrawer.opened && !previewLoading
        && !purchaseInProgress && !couponApplyInProgress
        && (manualRefreshInProgress || (!catalogueShown && loadFailure === "" && (pendingPageRefresh || catalogueLoading)))
    readonly property int sectionSpacing: 14
    readonly property int sectionTitleSize: Theme.emphasisFontSize
    readonly property int cardRadius: 14

    // The chosen payment method's previews price the catalogue's rows.
    Binding {
        target: storePage.store.planModel
        property: "previewPaymentId"
        value: storePage.selectedPaymentId
    }

    Binding {
        target: storePage.store.paymentMethodModel
        property: "language"
        value: Translations.currentLanguage
    }

    // Catalogue ------------------------------------------------------------------------------

    function optionTitle(option: storePlanOption): string {
        const key = option.titleKey;
        const quantity = option.quantity;
        const unitTime = option.unitTime;
        return key !== "" ? Translations.t(key)
                          : StoreFormat.quantityLabel(quantity, unitTime, Translations.currentLanguage);
    }

    function ensureOrderPreviewsLoaded(): void {
        const methodId = storePage.selectedPaymentId;
        if (methodId === 0)
            return;
        const plans = storePage.store.planModel;
        for (let row = 0; row < plans.count; ++row) {
            const option = plans.optionAt(row);
            storePage.store.fetchOrderPreview(option.planId, option.quantity, methodId);
        }
    }

    function choosePlan(planId: int, quantity: int): void {
        storePage.selectedPlanId = planId;
        storePage.selectedPlanQuantity = quantity;
        storePage.selectedOption = storePage.store.planModel.option(planId, quantity);
        storePage.hasOrderPreview = false;
        storePage.appliedCoupon = "";
        storePage.pendingCoupon = "";
        storePage.drawerErrorMessage = "";
        purchaseDrawer.resetCoupon();
        if (storePage.selectedPaymentId !== 0)
            storePage.refreshOrderPreview(storePage.appliedCoupon, false);
        purchaseDrawer.open();
    }

    function refreshStoreData(force: bool): void {
        storePage.pendingPageRefresh = false;
        if (!storePage.auth.isLoggedIn)
            return;
        if (force)
            storePage.store.refreshStoreData();
        else
            storePage.store.ensureStoreData();
        storePage.ensureOrderPreviewsLoaded();
    }

    function ensureStoreDataLoaded(): void {
        if (!storePage.auth.isLoggedIn) {
            storePage.pendingPageRefresh = false;
            return;
        }
        storePage.followSelectedPayment();
        if (storePage.store.hasStoreData) {
            storePage.pendingPageRefresh = false;
            storePage.ensureOrderPreviewsLoaded();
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
            storePage.ensureOrderPreviewsLoaded();
        });
    }

    // Keeps the selection on the plan and period it named after the catalogue changed; a plan
    // or period that is gone ends the selection and closes the drawer.
    function followSelectedPlan(): void {
        if (storePage.selectedPlanId === 0)
            return;
        storePage.selectedOption = storePage.store.planModel.option(storePage.selectedPlanId,
                                                                    storePage.selectedPlanQuantity);
        if (storePage.selectedOption.valid)
            return;
        purchaseDrawer.close();
        storePage.clearSelectedPlan();
    }

    // Keeps the chosen payment method by id; the first listed one when it is gone or none was
    // chosen, whichever page loaded the methods. An open sheet prices the new method.
    function followSelectedPayment(): void {
        const methods = storePage.store.paymentMethodModel;
        if (methods.rowOf(storePage.selectedPaymentId) >= 0)
            return;
        storePage.choosePayment(methods.idAt(0));
        storePage.ensureOrderPreviewsLoaded();
        if (purchaseDrawer.opened && storePage.selectedOption.valid && storePage.selectedPaymentId !== 0) {
            // A coupon being applied stays the one asked for.
            storePage.refreshOrderPreview(storePage.couponApplyInProgress ? storePage.pendingCoupon : storePage.appliedCoupon,
                                          storePage.couponApplyInProgress);
        }
    }

    function choosePayment(methodId: int): void {
        storePage.selectedPaymentId = methodId;
        storePage.hasOrderPreview = false;
    }

    // Purchase -------------------------------------------------------------------------------

    // The live preview of the selection; its own answer decides, a later request replaces it.
    function refreshOrderPreview(previewCoupon: string, applyingCoupon: bool): void {
        if (!storePage.selectedOption.valid || storePage.selectedPaymentId === 0)
            return;
        storePage.couponApplyInProgress = applyingCoupon;
        storePage.pendingCoupon = previewCoupon;
        storePage.drawerErrorMessage = "";
        storePage.previewLoading = true;
        const request = ++storePage.previewRequest;
        const ok = storePage.store.preCreateOrder(storePage.selectedPlanId, storePage.selectedPlanQuantity,
                                                  storePage.selectedPaymentId, previewCoupon);
        if (request !== storePage.previewRequest)
            return;
        storePage.previewLoading = false;
        if (ok) {
            storePage.drawerErrorMessage = "";
            storePage.hasOrderPreview = true;
            if (applyingCoupon)
                storePage.appliedCoupon = previewCoupon;
        }
        storePage.couponApplyInProgress = false;
    }

    // The order carries the live price and coupon; the next checkout starts without them.
    function forgetCheckout(): void {
        ++storePage.previewRequest;
        storePage.hasOrderPreview = false;
        storePage.previewLoading = false;
        storePage.couponApplyInProgress = false;
        storePage.appliedCoupon = "";
        storePage.pendingCoupon = "";
        purchaseDrawer.resetCoupon();
    }

    function applyCoupon(code: string): void {
        storePage.refreshOrderPreview(StoreFormat.couponCode(code), true);
    }

    function localizedCouponError(text: string): string {
        return TextRules.containsIgnoringCase(text, "coupon") ? Translations.t("coupon_invalid")
                                                            : Translations.translateError(text);
    }

    function showAuthExpiredFlash(message: string): void {
        storePage.drawerErrorMessage = "";
        purchaseFlow.closePaymentOverlay();
        purchaseDrawer.close();
        storeFlash.showError(Translations.t("error_auth_expired_title"),
                             message ? message : Translations.t("error_auth_expired"));
    }

    function clearSelectedPlan(): void {
        storePage.forgetCheckout();
        storePage.selectedPlanId = 0;
        storePage.selectedPlanQuantity = 1;
        storePage.selectedOption = storePage.store.planModel.optionAt(-1);
        storePage.drawerErrorMessage = "";
    }

    function resetPaymentOverlay(): void {
        purchaseFlow.resetPaymentOverlay();
    }

    function showPaymentOverlay(state: string, detail: string): void {
        purchaseFlow.showPaymentOverlay(state, detail);
    }

    function returnToStoreFromPayment(): void {
        storePage.previewLoading = false;
        purchaseFlow.returnToStore();
    }

    function pollPaymentStatus(): void {
        purchaseFlow.pollPaymentStatus();
    }

    function submitPurchase(): void {
        purchaseFlow.submitOrder(storePage.selectedPlanId, storePage.selectedPlanQuantity,
                                 storePage.selectedPaymentId, storePage.appliedCoupon);
    }

    onActiveChanged: {
        if (storePage.active) {
            if (!storePage.paymentOverlayOpen) {
                storePage.clearSelectedPlan();
                storePage.ensureStoreDataLoaded();
            }
            return;
        }
        deferredStoreRefreshTimer.stop();
        storePage.pendingPageRefresh = false;
        storePage.manualRefreshInProgress = false;
        purchaseDrawer.close();
    }

    Component.onCompleted: {
        storePage.followSelectedPayment();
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
        onOrderPlaced: storePage.forgetCheckout()
        onPaid: storePage.refreshStoreData(true)
        onSessionExpired: message => storePage.showAuthExpiredFlash(message)
    }

    Connections {
        target: Translations
        function onCurrentLanguageChanged() {
            storePage.ensureOrderPreviewsLoaded();
        }
    }

    // Every change of the signed-in account: nothing of the previous one stays on the page.
    function forgetAccount(): void {
        deferredStoreRefreshTimer.stop();
        storePage.pendingPageRefresh = false;
        storePage.manualRefreshInProgress = false;
        purchaseFlow.abandon();
        purchaseDrawer.close();
        storePage.clearSelectedPlan();
        storePage.choosePayment(storePage.store.paymentMethodModel.idAt(0));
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

    // New prices of the chosen option (previews, a reloaded catalogue) reach the drawer.
    Connections {
        target: storePage.store.planModel
        function onOptionsChanged() {
            if (storePage.selectedPlanId !== 0)
                storePage.selectedOption = storePage.store.planModel.option(storePage.selectedPlanId,
                                                                            storePage.selectedPlanQuantity);
        }
    }

    // The methods listed now, whichever page loaded them: the choice follows its id.
    Connections {
        target: storePage.store.paymentMethodModel
        function onCountChanged() {
            storePage.followSelectedPayment();
        }
    }

    Connections {
        target: storePage.store
        function onSubscriptionsChanged() {
            storePage.manualRefreshInProgress = false;
            storePage.followSelectedPlan();
            storePage.ensureOrderPreviewsLoaded();
        }
        function onPaymentMethodsChanged() {
            storePage.manualRefreshInProgress = false;
            storePage.ensureOrderPreviewsLoaded();
        }
        function onStoreDataChanged() {
            if (!storePage.active)
                return;
            storePage.pendingPageRefresh = false;
            storePage.manualRefreshInProgress = false;
            storePage.ensureOrderPreviewsLoaded();
        }
        function onOperationFailed(error: string, kind: int) {
            if (!storePage.active && !storePage.purchaseInProgress && !storePage.couponApplyInProgress)
                return;
            storePage.manualRefreshInProgress = false;
            const text = Translations.translateError(error);
            if (kind === Failure.ExpiredLogin) {
                purchaseFlow.stopPurchase();
                storePage.previewLoading = false;
                storePage.couponApplyInProgress = false;
                storePage.showAuthExpiredFlash(text);
                return;
            }
            if (storePage.paymentOverlayOpen && storePage.purchaseInProgress) {
                storePage.previewLoading = false;
                purchaseFlow.failPurchase(text);
                return;
            }
            // The catalogue's own failures show from its lists, above the plans. A refused
            // coupon is not applied; a coupon applied before stays, and so does its breakdown,
            // which is what the order carries.
            if (storePage.couponApplyInProgress)
                storePage.drawerErrorMessage = storePage.localizedCouponError(error);
            else if (purchaseDrawer.opened)
                storePage.drawerErrorMessage = text;
        }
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

            Text {
                id: storeErrorText
                objectName: "storeErrorText"
                width: parent.width
                text: storePage.auth.isLoggedIn && storePage.loadFailure !== ""
                      ? Translations.translateError(storePage.loadFailure) : ""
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

            Text {
                x: 4
                width: parent.width - 4
                text: Translations.t("available_plans")
                color: Theme.textColor
                font.pixelSize: storePage.sectionTitleSize
                font.weight: Theme.emphasisFontWeight
            }

            StoreCatalogue {
                objectName: "storeCatalogue"
                width: parent.width
                height: implicitHeight
                plans: storePage.store.planModel
                selectedPlanId: storePage.selectedPlanId
                selectedQuantity: storePage.selectedPlanQuantity
                currencySymbol: storePage.displayCurrencySymbol
                language: Translations.currentLanguage
                livePreview: storePage.hasOrderPreview
                liveAmount: storePage.store.calculatedAmount
                livePrice: storePage.store.calculatedPrice
                onPlanChosen: (planId, quantity) => storePage.choosePlan(planId, quantity)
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
        enabled: storePage.active && storePage.auth.isLoggedIn && !storePage.menuOpen
                 && !storePage.paymentOverlayOpen && !purchaseDrawer.opened && !storePage.previewLoading
                 && !storePage.purchaseInProgress && !storePage.couponApplyInProgress && !storePage.showingPageLoading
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
        planTitle: storePage.selectedOption.valid ? storePage.optionTitle(storePage.selectedOption) : Translations.t("purchase")
        planSubtitle: StoreFormat.price(storePage.displayCurrencySymbol, storePage.selectedPlanPrice)
        selectedPaymentId: storePage.selectedPaymentId
        displayedPeriodDiscount: storePage.displayedPeriodDiscount
        displayedFee: storePage.displayedFee
        previewLoading: storePage.previewLoading
        actionInProgress: storePage.purchaseInProgress
        errorMessage: storePage.drawerErrorMessage
        currencySymbol: storePage.displayCurrencySymbol
        displayedOriginalPrice: storePage.displayedOriginalPrice
        displayedDiscount: storePage.displayedDiscount
        displayedAmount: storePage.displayedAmount
        hasBreakdownRows: storePage.hasBreakdownRows
        canSubmit: storePage.selectedOption.valid && storePage.selectedPaymentId !== 0
        actionText: Translations.t("purchase")
        onOpened: storePage.drawerErrorMessage = ""
        onPaymentChosen: methodId => {
            storePage.choosePayment(methodId);
            storePage.refreshOrderPreview(storePage.appliedCoupon, false);
        }
        onCouponApplied: code => storePage.applyCoupon(code)
        onErrorClearRequested: storePage.drawerErrorMessage = ""
        onSubmitRequested: storePage.submitPurchase()
    }

    FlashMessage {
        id: storeFlash
        objectName: "storeFlash"
        anchors.horizontalCenter: parent.horizontalCenter
        z: 90
    }
}
