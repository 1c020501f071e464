pragma ComponentBehavior: Bound
import QtQuick

// The store: the plan catalogue and the checkout drawer; the payment of an order (PurchaseFlow)
// shows under a full-window overlay.
StorePageBase {
    id: storePage

    required property AuthHandler auth
    required property StoreHandler store
    required property SubscribeHandler subscribeHandler

    property bool active: false
    property int selectedPaymentIndex: -1
    // The selection by identity, so that a reloaded catalogue cannot shift it onto another plan.
    property int selectedPlanId: 0
    property int selectedPaymentId: 0
    readonly property var selectedSubscription: selectedSubIndex >= 0 ? store.getSubscription(selectedSubIndex) : ({})
    readonly property var selectedPlanOptions: selectedSubIndex >= 0
        ? StoreFormat.planOptionsFor(selectedSubscription, Translations.currentLanguage) : []
    readonly property var selectedPlanOption: selectedPlanOptions.length > 0
        ? selectedPlanOptions[Math.min(selectedPlanOptionIndex, selectedPlanOptions.length - 1)] : ({})
    readonly property int selectedPlanQuantity: selectedPlanOption.quantity ? selectedPlanOption.quantity : 1
    readonly property var selectedCatalogItem: selectedSubIndex >= 0 ? {
        subscribe_index: selectedSubIndex,
        option_index: selectedPlanOptionIndex,
        quantity: selectedPlanQuantity,
        original_price: selectedPlanOption.original_price ?? 0,
        total_price: selectedPlanOption.total_price ?? 0,
        label: selectedPlanOption.label ?? ""
    } : ({})
    catalogPlanOptions: buildCatalogPlanOptions(store.subscriptionNames.length, Translations.currentLanguage)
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
    readonly property int orderPreviewRevision: store.orderPreviewRevision
    readonly property real selectedPlanPrice: hasOrderPreview ? store.calculatedAmount : displayPriceForPlanItem(selectedCatalogItem)
    readonly property real displayedOriginalPrice: hasOrderPreview && store.calculatedPrice > 0
        ? store.calculatedPrice : originalPriceForPlanItem(selectedCatalogItem)
    readonly property real displayedAmount: selectedPlanPrice
    readonly property real displayedDiscount: hasOrderPreview ? store.couponDiscount : 0
    readonly property bool hasBreakdownRows: displayedDiscount > 0
    readonly property string displayCurrencySymbol: store.currencySymbol === "" || store.currencySymbol === "$"
        ? "¥" : store.currencySymbol
    readonly property bool showingPageLoading: !paymentOverlayOpen && !purchaseDrawer.opened && !previewLoading
        && !purchaseInProgress && !couponApplyInProgress
        && (manualRefreshInProgress || (!store.hasStoreData && (pendingPageRefresh || store.isLoading)))
    readonly property int sectionSpacing: 14
    readonly property int sectionTitleSize: Theme.emphasisFontSize

    // Catalogue ------------------------------------------------------------------------------

    function isChineseLanguageCode(language: var): bool {
        return StoreFormat.isChineseLanguageCode(language);
    }

    function planOptionsFor(subscription: var, language: var): var {
        return StoreFormat.planOptionsFor(subscription, language);
    }

    function buildCatalogPlanOptions(subscriptionCount: int, language: var): var {
        const items = [];
        for (let index = 0; index < subscriptionCount; ++index) {
            const options = StoreFormat.planOptionsFor(storePage.store.getSubscription(index), language);
            options.forEach((option, position) => items.push({
                subscribe_index: index, option_index: position, quantity: option.quantity,
                original_price: option.original_price, total_price: option.total_price, label: option.label
            }));
        }
        return items;
    }

    function priceText(value: var): string {
        return StoreFormat.priceLabel(storePage.displayCurrencySymbol, value);
    }

    function isSelectedPlanItem(item: var): bool {
        return !!item && item.subscribe_index === storePage.selectedSubIndex
            && item.option_index === storePage.selectedPlanOptionIndex;
    }

    function previewForPlanItem(item: var): var {
        if (storePage.orderPreviewRevision < 0 || storePage.selectedPaymentIndex < 0 || !item || !item.quantity)
            return {};
        const plan = storePage.store.getSubscription(item.subscribe_index);
        const method = storePage.store.getPaymentMethod(storePage.selectedPaymentIndex);
        if (!plan.id || !method.id)
            return {};
        return storePage.store.getOrderPreview(plan.id, item.quantity, method.id);
    }

    function planItemHasOrderPreview(item: var): bool {
        const preview = storePage.previewForPlanItem(item);
        return preview.price !== undefined && preview.amount !== undefined;
    }

    function ensureOrderPreviewsLoaded(): void {
        if (storePage.selectedPaymentIndex < 0)
            return;
        const method = storePage.store.getPaymentMethod(storePage.selectedPaymentIndex);
        if (!method.id)
            return;
        for (const item of storePage.catalogPlanOptions) {
            if (storePage.planItemHasOrderPreview(item))
                continue;
            const plan = storePage.store.getSubscription(item.subscribe_index);
            if (plan.id)
                storePage.store.fetchOrderPreview(plan.id, item.quantity, method.id);
        }
    }

    function displayPriceForPlanItem(item: var): real {
        if (storePage.hasOrderPreview && storePage.isSelectedPlanItem(item))
            return storePage.store.calculatedAmount;
        const preview = storePage.previewForPlanItem(item);
        if (preview.amount !== undefined)
            return Number(preview.amount) || 0;
        return Number(item && item.total_price) || 0;
    }

    function originalPriceForPlanItem(item: var): real {
        if (storePage.hasOrderPreview && storePage.isSelectedPlanItem(item) && storePage.store.calculatedPrice > 0)
            return storePage.store.calculatedPrice;
        const preview = storePage.previewForPlanItem(item);
        if (preview.price !== undefined)
            return Number(preview.price) || 0;
        return Number(item && item.original_price) || Number(item && item.total_price) || 0;
    }

    function hasBackendDiscountForPlanItem(item: var): bool {
        if (storePage.hasOrderPreview && storePage.isSelectedPlanItem(item))
            return storePage.store.calculatedPrice > storePage.store.calculatedAmount;
        const preview = storePage.previewForPlanItem(item);
        return preview.price !== undefined && Number(preview.price) > (Number(preview.amount) || 0);
    }

    function badgeLabelFor(item: var): string {
        return StoreFormat.badgeLabel(item ? item.quantity : 0);
    }

    function planSubLabel(item: var): string {
        const plan = storePage.store.getSubscription(item.subscribe_index);
        const days = StoreFormat.daysFor(plan.unit_time, item.quantity);
        const perDay = days > 0 ? StoreFormat.fixed(storePage.displayPriceForPlanItem(item) / days, 2) : "—";
        const language = Translations.currentLanguage;
        return StoreFormat.planQuantityLabel(item.quantity, plan.unit_time, language) + " · "
            + storePage.displayCurrencySymbol + perDay
            + (StoreFormat.isChineseLanguageCode(language) ? " / 天" : " / day");
    }

    function rowBackground(isActive: bool, isHovered: bool, isDown: bool): color {
        if (isActive)
            return Theme.activeBackgroundColor;
        return isDown || isHovered ? Theme.hoverBackgroundColor : "transparent";
    }

    function selectPlanItem(item: var): void {
        storePage.selectedSubIndex = item.subscribe_index;
        storePage.selectedPlanOptionIndex = item.option_index;
        storePage.selectedPlanId = Number(storePage.store.getSubscription(item.subscribe_index).id) || 0;
        storePage.hasOrderPreview = false;
        storePage.appliedCoupon = "";
        storePage.pendingCoupon = "";
        storePage.drawerErrorMessage = "";
        storeErrorText.text = "";
        purchaseDrawer.resetCoupon();
        if (storePage.selectedPaymentIndex >= 0)
            storePage.refreshOrderPreview(undefined, false);
        purchaseDrawer.open();
    }

    function refreshStoreData(force: var): void {
        storePage.pendingPageRefresh = false;
        if (!storePage.auth.isLoggedIn) {
            storeErrorText.text = "";
            return;
        }
        if (force === true)
            storePage.store.refreshStoreData();
        else
            storePage.store.ensureStoreData();
        storePage.ensureOrderPreviewsLoaded();
    }

    function ensureStoreDataLoaded(): void {
        if (!storePage.auth.isLoggedIn) {
            storePage.pendingPageRefresh = false;
            storeErrorText.text = "";
            return;
        }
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

    // Puts the selection back on the plan and period it named before the catalogue changed; a
    // plan that is gone ends the selection and closes the drawer.
    function followSelectedPlan(): void {
        if (storePage.selectedSubIndex < 0)
            return;
        const quantity = storePage.selectedPlanQuantity;
        for (let index = 0; index < storePage.store.subscriptionNames.length; ++index) {
            const plan = storePage.store.getSubscription(index);
            if ((Number(plan.id) || 0) !== storePage.selectedPlanId || storePage.selectedPlanId === 0)
                continue;
            const options = StoreFormat.planOptionsFor(plan, Translations.currentLanguage);
            const position = options.findIndex(option => option.quantity === quantity);
            if (position >= 0) {
                storePage.selectedSubIndex = index;
                storePage.selectedPlanOptionIndex = position;
                return;
            }
        }
        purchaseDrawer.close();
        storePage.clearSelectedPlan();
    }

    // Keeps the chosen payment method by id; the first listed one when it is gone.
    function followSelectedPayment(): bool {
        const names = storePage.store.paymentMethodNames;
        for (let index = 0; index < names.length; ++index) {
            const id = Number(storePage.store.getPaymentMethod(index).id) || 0;
            if (id !== 0 && id === storePage.selectedPaymentId) {
                storePage.selectedPaymentIndex = index;
                return true;
            }
        }
        storePage.choosePayment(names.length > 0 ? 0 : -1);
        return false;
    }

    function choosePayment(index: int): void {
        storePage.selectedPaymentIndex = index;
        storePage.selectedPaymentId = index >= 0 ? Number(storePage.store.getPaymentMethod(index).id) || 0 : 0;
    }

    // Purchase -------------------------------------------------------------------------------

    function refreshOrderPreview(coupon: var, applyingCoupon: var): void {
        if (storePage.selectedSubIndex < 0 || storePage.selectedPaymentIndex < 0)
            return;
        const previewCoupon = coupon !== undefined ? String(coupon) : storePage.appliedCoupon;
        storePage.couponApplyInProgress = applyingCoupon === true;
        storePage.pendingCoupon = previewCoupon;
        storePage.drawerErrorMessage = "";
        storePage.previewLoading = true;
        const request = ++storePage.previewRequest;
        const plan = storePage.store.getSubscription(storePage.selectedSubIndex);
        const method = storePage.store.getPaymentMethod(storePage.selectedPaymentIndex);
        const ok = storePage.store.preCreateOrder(Number(plan.id) || 0, storePage.selectedPlanQuantity,
                                                  Number(method.id) || -1, previewCoupon);
        if (request !== storePage.previewRequest)
            return;
        if (!ok) {
            storePage.previewLoading = false;
            storePage.couponApplyInProgress = false;
        }
    }

    function applyCoupon(coupon: var): void {
        const text = coupon === undefined || coupon === null ? "" : String(coupon).trim();
        storePage.refreshOrderPreview(text, true);
    }

    function localizedCouponError(raw: var): string {
        const text = raw === undefined || raw === null ? "" : String(raw);
        return text.trim().toLowerCase().includes("coupon") ? Translations.t("coupon_invalid")
                                                            : Translations.translateError(text);
    }

    function showAuthExpiredFlash(message: var): void {
        storeErrorText.text = "";
        storePage.drawerErrorMessage = "";
        purchaseFlow.closePaymentOverlay();
        purchaseDrawer.close();
        storeFlash.showError(Translations.t("error_auth_expired_title"),
                             message ? message : Translations.t("error_auth_expired"));
    }

    function clearSelectedPlan(): void {
        ++storePage.previewRequest;
        storePage.selectedSubIndex = -1;
        storePage.selectedPlanOptionIndex = 0;
        storePage.selectedPlanId = 0;
        storePage.hasOrderPreview = false;
        storePage.previewLoading = false;
        storePage.couponApplyInProgress = false;
        storePage.appliedCoupon = "";
        storePage.pendingCoupon = "";
        storePage.drawerErrorMessage = "";
        purchaseDrawer.resetCoupon();
    }

    function resetPaymentOverlay(): void {
        purchaseFlow.resetPaymentOverlay();
    }

    function showPaymentOverlay(state: string, detail: var): void {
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
        const plan = storePage.store.getSubscription(storePage.selectedSubIndex);
        const method = storePage.store.getPaymentMethod(storePage.selectedPaymentIndex);
        purchaseFlow.submitOrder(Number(plan.id) || 0, storePage.selectedPlanQuantity, Number(method.id) || 0,
                                 storePage.appliedCoupon);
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
        if (storePage.active)
            storePage.ensureStoreDataLoaded();
    }

    Timer {
        id: deferredStoreRefreshTimer
        interval: 280
        onTriggered: {
            if (storePage.active && !storePage.menuOpen && !storePage.paymentOverlayOpen)
                storePage.refreshStoreData();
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
        onOrderPlaced: storeErrorText.text = ""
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
        storePage.choosePayment(-1);
        storeErrorText.text = "";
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
            storeErrorText.text = "";
            storePage.manualRefreshInProgress = false;
            storePage.followSelectedPlan();
            storePage.ensureOrderPreviewsLoaded();
        }
        function onPaymentMethodsChanged() {
            storePage.manualRefreshInProgress = false;
            const kept = storePage.followSelectedPayment();
            storePage.ensureOrderPreviewsLoaded();
            if (!kept)
                storePage.hasOrderPreview = false;
            if (purchaseDrawer.opened && storePage.selectedSubIndex >= 0 && storePage.selectedPaymentIndex >= 0)
                storePage.refreshOrderPreview(undefined, false);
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
            if (storePage.couponApplyInProgress) {
                // The refused code is not applied; a coupon applied before stays, and so does
                // its breakdown, which is what the order carries.
                storePage.drawerErrorMessage = storePage.localizedCouponError(error);
                storePage.couponApplyInProgress = false;
            } else if (purchaseDrawer.opened) {
                storePage.drawerErrorMessage = text;
            } else {
                storeErrorText.text = text;
            }
            storePage.previewLoading = false;
            storePage.purchaseInProgress = false;
        }
        function onPreOrderChanged() {
            if (!storePage.previewLoading)
                return;
            storeErrorText.text = "";
            storePage.drawerErrorMessage = "";
            storePage.previewLoading = false;
            if (storePage.couponApplyInProgress) {
                storePage.appliedCoupon = storePage.pendingCoupon;
                storePage.couponApplyInProgress = false;
            }
            storePage.hasOrderPreview = true;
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
                visible: text !== "" && !purchaseDrawer.opened
                textFormat: Text.PlainText
                color: Theme.dangerColor
                font.pixelSize: storePage.metaSize
                wrapMode: Text.WordWrap
            }

            // A load that left no data offers another try instead of an empty page.
            PrimaryButton {
                objectName: "storeRetryButton"
                x: (parent.width - width) / 2
                width: Math.min(parent.width, 200)
                height: 44
                visible: storeErrorText.visible && !storePage.store.hasStoreData
                enabled: storePage.active && !storePage.store.isLoading && !storePage.manualRefreshInProgress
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
                page: storePage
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
        store: storePage.store
        pointsMode: false
        planTitle: storePage.selectedPlanOption.label ? storePage.selectedPlanOption.label : Translations.t("purchase")
        planSubtitle: storePage.priceText(storePage.selectedPlanPrice)
        selectedPaymentIndex: storePage.selectedPaymentIndex
        previewLoading: storePage.previewLoading
        actionInProgress: storePage.purchaseInProgress
        errorMessage: storePage.drawerErrorMessage
        currencySymbol: storePage.displayCurrencySymbol
        displayedOriginalPrice: storePage.displayedOriginalPrice
        displayedDiscount: storePage.displayedDiscount
        displayedAmount: storePage.displayedAmount
        hasBreakdownRows: storePage.hasBreakdownRows
        canSubmit: storePage.selectedSubIndex >= 0 && storePage.selectedPaymentIndex >= 0
        actionText: Translations.t("purchase")
        onOpened: {
            storeErrorText.text = "";
            storePage.drawerErrorMessage = "";
        }
        onPaymentSelected: index => {
            storePage.choosePayment(index);
            storePage.hasOrderPreview = false;
            storePage.refreshOrderPreview(undefined, false);
        }
        onCouponApplyRequested: coupon => storePage.applyCoupon(coupon)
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
