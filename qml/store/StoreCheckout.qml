import QtQuick

// What the store has chosen and what it costs now: the plan option and the payment method by
// identity, so that a reloaded catalogue cannot shift the choice onto another plan or method, and
// the live preview of the order with its coupon.
QtObject {
    id: checkout

    required property StoreHandler store
    // The checkout sheet shows the choice: a change of method prices it again.
    property bool sheetOpen: false

    property int selectedPlanId: 0
    property int selectedPlanQuantity: 1
    // 0 while the store lists no method.
    property int selectedPaymentId: 0
    // The chosen option as the catalogue holds it now (invalid without a choice).
    property storePlanOption selectedOption
    property bool hasOrderPreview: false
    property bool previewLoading: false
    property bool couponApplyInProgress: false
    property string pendingCoupon: ""
    property string appliedCoupon: ""
    property string errorMessage: ""
    // The live preview waiting for its answer (the store's number for it; 0: none), and whether
    // its answer opens the sheet (a plan's row asked for it).
    property int previewRequest: 0
    property bool opensSheet: false
    readonly property real selectedPlanPrice: hasOrderPreview ? store.calculatedAmount : selectedOption.price
    readonly property real displayedOriginalPrice: hasOrderPreview && store.calculatedPrice > 0 ? store.calculatedPrice : selectedOption.originalPrice
    readonly property real displayedDiscount: hasOrderPreview ? store.couponDiscount : 0
    readonly property real displayedPeriodDiscount: hasOrderPreview ? store.periodDiscount : 0
    readonly property real displayedFee: hasOrderPreview ? store.feeAmount : 0
    readonly property bool hasBreakdownRows: displayedDiscount > 0 || displayedPeriodDiscount > 0 || displayedFee > 0
    readonly property bool canSubmit: selectedOption.valid && selectedPaymentId !== 0
    readonly property string selectedTitle: selectedOption.valid ? optionTitle(selectedOption) : Translations.t("purchase")

    // The coupon field starts empty again.
    signal couponCleared
    // The chosen plan or period is gone from the catalogue.
    signal selectionLost
    // The live preview asked for has answered; its failure, but an expired login, is said
    // already.
    signal previewAnswered(bool ok, string error, int kind, bool opensSheet)

    function optionTitle(option: storePlanOption): string {
        const key = option.titleKey;
        const quantity = option.quantity;
        const unitTime = option.unitTime;
        return key !== "" ? Translations.t(key) : StoreFormat.quantityLabel(quantity, unitTime, Translations.currentLanguage);
    }

    function ensureOrderPreviewsLoaded(): void {
        const methodId = checkout.selectedPaymentId;
        if (methodId === 0)
            return;
        const plans = checkout.store.planModel;
        for (let row = 0; row < plans.count; ++row) {
            const option = plans.optionAt(row);
            checkout.store.fetchOrderPreview(option.planId, option.quantity, methodId);
        }
    }

    function choosePlan(planId: int, quantity: int): void {
        checkout.selectedPlanId = planId;
        checkout.selectedPlanQuantity = quantity;
        checkout.selectedOption = checkout.store.planModel.option(planId, quantity);
        checkout.hasOrderPreview = false;
        checkout.appliedCoupon = "";
        checkout.pendingCoupon = "";
        checkout.errorMessage = "";
        checkout.couponCleared();
        checkout.refreshOrderPreview(checkout.appliedCoupon, false);
        checkout.opensSheet = checkout.previewLoading;
    }

    // Keeps the selection on the plan and period it named after the catalogue changed; a plan
    // or period that is gone ends the selection.
    function followSelectedPlan(): void {
        if (checkout.selectedPlanId === 0)
            return;
        checkout.selectedOption = checkout.store.planModel.option(checkout.selectedPlanId, checkout.selectedPlanQuantity);
        if (checkout.selectedOption.valid)
            return;
        checkout.selectionLost();
        checkout.clearSelectedPlan();
    }

    // Keeps the chosen payment method by id; the first listed one when it is gone or none was
    // chosen, whichever page loaded the methods. An open sheet prices the new method.
    function followSelectedPayment(): void {
        const methods = checkout.store.paymentMethodModel;
        if (methods.rowOf(checkout.selectedPaymentId) >= 0)
            return;
        checkout.choosePayment(methods.idAt(0));
        checkout.ensureOrderPreviewsLoaded();
        if (checkout.sheetOpen || checkout.opensSheet)
            checkout.priceChosenMethod();
    }

    // Prices the method chosen in the open sheet; a coupon being applied stays the one asked for.
    function priceChosenMethod(): void {
        checkout.refreshOrderPreview(checkout.couponApplyInProgress ? checkout.pendingCoupon : checkout.appliedCoupon, checkout.couponApplyInProgress);
    }

    function choosePayment(methodId: int): void {
        checkout.selectedPaymentId = methodId;
        checkout.hasOrderPreview = false;
    }

    // The live preview of the selection, sent without waiting; its own answer decides, a later
    // request replaces it.
    function refreshOrderPreview(previewCoupon: string, applyingCoupon: bool): void {
        if (!checkout.canSubmit) {
            checkout.forgetPreview(); // one of an earlier choice answers nothing
            return;
        }
        checkout.couponApplyInProgress = applyingCoupon;
        checkout.pendingCoupon = previewCoupon;
        checkout.errorMessage = "";
        checkout.previewRequest = checkout.store.requestOrderPreview(checkout.selectedPlanId, checkout.selectedPlanQuantity, checkout.selectedPaymentId, previewCoupon);
        checkout.previewLoading = checkout.previewRequest !== 0;
        if (!checkout.previewLoading)
            checkout.couponApplyInProgress = false;
    }

    // A preview still waiting changes nothing when it answers.
    function forgetPreview(): void {
        if (checkout.previewRequest !== 0)
            checkout.store.cancelOrderPreview();
        checkout.previewRequest = 0;
        checkout.opensSheet = false;
        checkout.previewLoading = false;
        checkout.couponApplyInProgress = false;
    }

    // The order carries the live price and coupon; the next checkout starts without them.
    function forgetCheckout(): void {
        checkout.forgetPreview();
        checkout.hasOrderPreview = false;
        checkout.appliedCoupon = "";
        checkout.pendingCoupon = "";
        checkout.couponCleared();
    }

    function clearSelectedPlan(): void {
        checkout.forgetCheckout();
        checkout.selectedPlanId = 0;
        checkout.selectedPlanQuantity = 1;
        checkout.selectedOption = checkout.store.planModel.optionAt(-1);
        checkout.errorMessage = "";
    }

    function applyCoupon(code: string): void {
        checkout.refreshOrderPreview(StoreFormat.couponCode(code), true);
    }

    // A failure said in the sheet: a refused coupon is not applied, and a coupon applied before
    // stays, and so does its breakdown, which is what the order carries.
    function showFailure(error: string): void {
        if (checkout.couponApplyInProgress)
            checkout.errorMessage = TextRules.containsIgnoringCase(error, "coupon") ? Translations.t("coupon_invalid") : Translations.translateError(error);
        else if (checkout.sheetOpen)
            checkout.errorMessage = Translations.translateError(error);
    }

    readonly property Connections previewConnections: Connections {
        target: checkout.store
        function onOrderPreviewAnswered(request: int, ok: bool, error: string, kind: int) {
            if (request === 0 || request !== checkout.previewRequest)
                return;
            const opensSheet = checkout.opensSheet;
            checkout.previewRequest = 0;
            checkout.opensSheet = false;
            checkout.previewLoading = false;
            if (ok) {
                checkout.errorMessage = "";
                checkout.hasOrderPreview = true;
                if (checkout.couponApplyInProgress)
                    checkout.appliedCoupon = checkout.pendingCoupon;
            } else if (kind !== Failure.ExpiredLogin) {
                checkout.showFailure(error);
            }
            checkout.couponApplyInProgress = false;
            checkout.previewAnswered(ok, error, kind, opensSheet);
        }
    }

    // The chosen payment method's previews price the catalogue's rows.
    readonly property Binding previewPayment: Binding {
        target: checkout.store.planModel
        property: "previewPaymentId"
        value: checkout.selectedPaymentId
    }

    readonly property Binding methodsLanguage: Binding {
        target: checkout.store.paymentMethodModel
        property: "language"
        value: Translations.currentLanguage
    }

    // New prices of the chosen option (previews, a reloaded catalogue) reach the sheet.
    readonly property Connections planConnections: Connections {
        target: checkout.store.planModel
        function onOptionsChanged() {
            if (checkout.selectedPlanId !== 0)
                checkout.selectedOption = checkout.store.planModel.option(checkout.selectedPlanId, checkout.selectedPlanQuantity);
        }
    }

    // The methods listed now, whichever page loaded them: the choice follows its id.
    readonly property Connections methodConnections: Connections {
        target: checkout.store.paymentMethodModel
        function onCountChanged() {
            checkout.followSelectedPayment();
        }
    }

    readonly property Connections languageConnections: Connections {
        target: Translations
        function onCurrentLanguageChanged() {
            checkout.ensureOrderPreviewsLoaded();
        }
    }
}
