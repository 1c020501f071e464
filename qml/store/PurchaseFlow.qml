import QtQuick

// The payment of one order: the order and its checkout, the payment page in the browser, then
// the order's status checked every 3 s (at most 100 times) until it is paid, closed or the
// checks run out. Checks pause while the page is inactive or the menu is open. The state drives
// the store page's payment overlay; what the page itself must do is reported as signals.
QtObject {
    id: purchaseFlow

    required property AuthHandler auth
    required property StoreHandler store
    required property SubscribeHandler subscribeHandler

    property bool active: false
    property bool menuOpen: false
    property bool purchaseInProgress: false
    property bool paymentOverlayOpen: false
    property int paymentPollAttempts: 0
    property string paymentOrderNo: ""
    // "idle", "preparing", "opening", "waiting", "success", "failed" or "timeout".
    property string paymentState: "idle"
    property string paymentStatusDetail: ""
    // The checkout page that no browser took; the overlay shows it to copy.
    property string unopenedCheckoutUrl: ""
    readonly property int paymentPollMaxAttempts: 100
    readonly property bool paymentFinished: paymentState === "success" || paymentState === "failed" || paymentState === "timeout"
    // True only while this flow's own order call runs: the store's order and checkout signals
    // within it are this purchase's; the reward page's redemptions use the same signals.
    property bool ordering: false
    // Raised by abandon(); a call that returns after it belongs to a forgotten purchase.
    property int generation: 0

    // The checkout drawer has done its part.
    signal drawerCloseRequested
    signal orderPlaced
    // The order is paid; the account's details and subscriptions are being refreshed.
    signal paid
    signal sessionExpired(string message)

    function submitOrder(planId: int, quantity: int, paymentId: int, coupon: string): void {
        if (purchaseFlow.purchaseInProgress || purchaseFlow.ordering)
            return;
        const generation = ++purchaseFlow.generation;
        purchaseFlow.purchaseInProgress = true;
        purchaseFlow.showPaymentOverlay("preparing", "");
        purchaseFlow.drawerCloseRequested();
        purchaseFlow.ordering = true;
        const ok = purchaseFlow.store.createOrder(planId, quantity, paymentId, coupon);
        if (generation !== purchaseFlow.generation)
            return;
        purchaseFlow.ordering = false;
        // A call that returned without its outcome (false without a failure, or an order whose
        // checkout never answered) still ends the purchase on the overlay.
        if (!ok || purchaseFlow.purchaseInProgress) {
            purchaseFlow.purchaseInProgress = false;
            paymentPollTimer.stop();
            if (purchaseFlow.paymentState !== "failed")
                purchaseFlow.showPaymentOverlay("failed", Translations.t("error_unknown"));
        }
    }

    // Forgets the purchase and closes the overlay: the signed-in account changed.
    function abandon(): void {
        ++purchaseFlow.generation;
        purchaseFlow.ordering = false;
        purchaseFlow.purchaseInProgress = false;
        purchaseFlow.resetPaymentOverlay();
    }

    // A failed request of the running purchase ends it on the overlay.
    function failPurchase(message: string): void {
        purchaseFlow.purchaseInProgress = false;
        paymentPollTimer.stop();
        purchaseFlow.showPaymentOverlay("failed", message);
    }

    function stopPurchase(): void {
        purchaseFlow.purchaseInProgress = false;
        paymentPollTimer.stop();
    }

    // Hides the overlay and keeps the order's state.
    function closePaymentOverlay(): void {
        purchaseFlow.paymentStatusDetail = "";
        purchaseFlow.paymentOverlayOpen = false;
    }

    function resetPaymentOverlay(): void {
        paymentPollTimer.stop();
        purchaseFlow.store.cancelOrderStatusPolling();
        purchaseFlow.paymentOverlayOpen = false;
        purchaseFlow.paymentOrderNo = "";
        purchaseFlow.paymentState = "idle";
        purchaseFlow.paymentStatusDetail = "";
        purchaseFlow.paymentPollAttempts = 0;
        purchaseFlow.unopenedCheckoutUrl = "";
    }

    function showPaymentOverlay(state: string, detail: string): void {
        purchaseFlow.unopenedCheckoutUrl = "";
        purchaseFlow.paymentState = state;
        purchaseFlow.paymentStatusDetail = detail;
        purchaseFlow.paymentOverlayOpen = true;
    }

    function returnToStore(): void {
        purchaseFlow.purchaseInProgress = false;
        purchaseFlow.resetPaymentOverlay();
    }

    function pollPaymentStatus(): void {
        if (!purchaseFlow.active || purchaseFlow.menuOpen || !purchaseFlow.paymentOverlayOpen || purchaseFlow.paymentState !== "waiting" || purchaseFlow.paymentOrderNo === "") {
            paymentPollTimer.stop();
            return;
        }
        if (purchaseFlow.paymentPollAttempts >= purchaseFlow.paymentPollMaxAttempts) {
            paymentPollTimer.stop();
            purchaseFlow.paymentState = "timeout";
            purchaseFlow.paymentStatusDetail = "";
            return;
        }
        purchaseFlow.paymentPollAttempts += 1;
        purchaseFlow.store.fetchOrderStatus(purchaseFlow.paymentOrderNo);
    }

    function finishPaymentSuccess(): void {
        paymentPollTimer.stop();
        purchaseFlow.paymentState = "success";
        purchaseFlow.paymentStatusDetail = "";
        purchaseFlow.auth.refreshUserInfo();
        purchaseFlow.subscribeHandler.fetchNodes();
        purchaseFlow.paid();
    }

    // Only a secure payment page is handed to the browser.
    function isSecureCheckoutUrl(url: string): bool {
        return StoreFormat.isSecureCheckoutUrl(url);
    }

    onActiveChanged: {
        if (purchaseFlow.active) {
            if (purchaseFlow.paymentOverlayOpen && purchaseFlow.paymentState === "waiting")
                paymentPollTimer.restart();
            return;
        }
        if (purchaseFlow.paymentOverlayOpen) {
            if (purchaseFlow.paymentState === "waiting")
                paymentPollTimer.stop();
        } else if (!purchaseFlow.paymentFinished) {
            purchaseFlow.resetPaymentOverlay();
        }
    }

    onMenuOpenChanged: {
        if (purchaseFlow.menuOpen) {
            if (purchaseFlow.paymentState === "waiting")
                paymentPollTimer.stop();
        } else if (purchaseFlow.active && purchaseFlow.paymentOverlayOpen && purchaseFlow.paymentState === "waiting") {
            paymentPollTimer.restart();
        }
    }

    // A QtObject has no default property: its timer and connections are property values.
    readonly property Timer pollTimer: Timer {
        id: paymentPollTimer
        objectName: "paymentPollTimer"
        interval: 3000
        repeat: true
        onTriggered: purchaseFlow.pollPaymentStatus()
    }

    readonly property Connections linkConnections: Connections {
        target: LinkOpener
        function onFailed(url: string) {
            if (purchaseFlow.paymentOverlayOpen && purchaseFlow.paymentState === "waiting")
                purchaseFlow.unopenedCheckoutUrl = url;
        }
    }

    readonly property Connections storeConnections: Connections {
        target: purchaseFlow.store
        function onOrderCreated(orderNo: string) {
            if (!purchaseFlow.purchaseInProgress || !purchaseFlow.ordering)
                return;
            purchaseFlow.paymentOrderNo = orderNo;
            purchaseFlow.showPaymentOverlay("opening", "");
            purchaseFlow.orderPlaced();
            purchaseFlow.store.checkoutOrder(orderNo);
        }
        function onCheckoutReady(checkoutUrl: string) {
            if (!purchaseFlow.purchaseInProgress || !purchaseFlow.ordering)
                return;
            purchaseFlow.purchaseInProgress = false;
            purchaseFlow.drawerCloseRequested();
            if (!purchaseFlow.isSecureCheckoutUrl(checkoutUrl)) {
                purchaseFlow.showPaymentOverlay("failed", Translations.translateError("No checkout URL in response"));
                return;
            }
            purchaseFlow.showPaymentOverlay("waiting", "");
            if (!LinkOpener.open(checkoutUrl))
                purchaseFlow.unopenedCheckoutUrl = TextRules.trimmed(checkoutUrl);
            purchaseFlow.paymentPollAttempts = 0;
            purchaseFlow.pollPaymentStatus();
            paymentPollTimer.restart();
        }
        function onBalanceCheckoutCompleted(orderNo: string) {
            // A checkout that the balance settled is paid already.
            if (!purchaseFlow.purchaseInProgress || !purchaseFlow.ordering || orderNo !== purchaseFlow.paymentOrderNo)
                return;
            purchaseFlow.purchaseInProgress = false;
            purchaseFlow.finishPaymentSuccess();
        }
        function onOrderStatusUpdated(orderNo: string, status: int) {
            if (!purchaseFlow.paymentOverlayOpen || orderNo !== purchaseFlow.paymentOrderNo)
                return;
            if (status === 2 || status === 5) {
                purchaseFlow.finishPaymentSuccess();
            } else if (status === 3 || status === 4) {
                paymentPollTimer.stop();
                purchaseFlow.paymentState = "failed";
                purchaseFlow.paymentStatusDetail = "";
            } else {
                purchaseFlow.paymentStatusDetail = "";
            }
        }
        function onOrderStatusFailed(orderNo: string, error: string, kind: int) {
            if (!purchaseFlow.paymentOverlayOpen || orderNo !== purchaseFlow.paymentOrderNo || purchaseFlow.paymentState !== "waiting")
                return;
            const text = Translations.translateError(error);
            if (kind === Failure.ExpiredLogin) {
                paymentPollTimer.stop();
                purchaseFlow.sessionExpired(text);
                return;
            }
            purchaseFlow.paymentStatusDetail = text;
        }
    }
}
