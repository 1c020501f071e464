import QtQuick
import QtTest
import appclient
import "StoreFixture.js" as Fixture

// The store page with the real store handler against the fake backend: catalogue rows and
// prices, the live preview and coupons, the purchase from the drawer through the payment
// overlay's states, the status checks and the failure routing.
StorePageCase {
    id: testCase
    name: "StorePage"
    signedInAs: "buyer@example.com"

    function test_catalogueRows() {
        scriptCatalogue("$");
        const page = createStorePage();
        compare(store.planModel.count, 6);
        const expected = [
            {
                label: "Monthly Pass",
                sub: "1 mo · ¥0.33 / day",
                price: "¥10.00",
                badge: ""
            },
            {
                label: "Quarterly Pass",
                sub: "3 mo · ¥0.33 / day",
                price: "¥30.00",
                badge: "Hot"
            },
            {
                label: "Annual Pass",
                sub: "12 mo · ¥0.33 / day",
                price: "¥120.00",
                badge: "Hot"
            },
            {
                label: "Two-Year Pass",
                sub: "24 mo · ¥0.33 / day",
                price: "¥240.00",
                badge: ""
            },
            {
                label: "1 yr",
                sub: "1 yr · ¥1.00 / day",
                price: "¥365.00",
                badge: ""
            },
            {
                label: "1 Quarter",
                sub: "1 Quarter · ¥— / day",
                price: "¥9.00",
                badge: ""
            }
        ];
        expected.forEach((want, index) => {
            const got = rowTexts(page, index);
            compare(got.label, want.label, "label of row " + index);
            compare(got.sub, want.sub, "per-day line of row " + index);
            compare(got.price, want.price, "price of row " + index);
            compare(got.struck, "", "no struck-through price without a payment method's preview");
            const pill = child(planRow(page, index), "pillText");
            compare(pill.parent.visible ? pill.text : "", want.badge, "badge of row " + index);
        });
        // Dividers on every row but the first; the card's outer corners on the first and last.
        verify(!child(planRow(page, 0), "rowDivider").visible);
        verify(child(planRow(page, 1), "rowDivider").visible);
        compare(child(planRow(page, 0), "rowBackground").topLeftRadius, page.cardRadius);
        compare(child(planRow(page, 0), "rowBackground").bottomLeftRadius, 0);
        compare(child(planRow(page, 5), "rowBackground").bottomRightRadius, page.cardRadius);
        compare(child(planRow(page, 3), "rowBackground").topRightRadius, 0);
        tryCompare(child(page, "plansColumn"), "height", 6 * 72);

        Translations.currentLanguage = "zh";
        compare(rowTexts(page, 1).label, "季卡");
        compare(rowTexts(page, 1).sub, "3月 · ¥0.33 / 天");
        compare(rowTexts(page, 4).label, "1年");
        compare(child(planRow(page, 2), "pillText").text, "热门");
        Translations.currentLanguage = "zh-Hant";
        compare(child(planRow(page, 2), "pillText").text, "热门");
    }

    function test_currencySymbol_data() {
        return [
            {
                tag: "dollar",
                symbol: "$",
                shown: "¥"
            },
            {
                tag: "none",
                symbol: "",
                shown: "¥"
            },
            {
                tag: "euro",
                symbol: "€",
                shown: "€"
            }
        ];
    }

    function test_currencySymbol(data) {
        Fixture.script(testBackend, [Fixture.plan(7, "Basic", 1000, "Month", [])], [], data.symbol);
        const page = createStorePage();
        compare(page.displayCurrencySymbol, data.shown);
        compare(rowTexts(page, 0).price, data.shown + "10.00");
        compare(rowTexts(page, 0).sub, "1 mo · " + data.shown + "0.33 / day");
    }

    function test_cachedPreviewPrices() {
        scriptCatalogue("€");
        scriptPreview(3000, 2700);
        const page = createStorePage();
        compare(page.selectedPaymentId, 4, "the first listed method is chosen");
        // Every row asks for its preview once; each answer replaces the list price.
        tryVerify(() => [0, 1, 2, 3, 4, 5].every(i => rowTexts(page, i).price === "€27.00"), 5000);
        const got = rowTexts(page, 1);
        compare(got.struck, "€30.00");
        compare(got.sub, "3 mo · €0.30 / day");
        compare(testBackend.requestCount("POST", "/v1/public/order/pre"), 6);
        const body = testBackend.lastRequestJson("POST", "/v1/public/order/pre");
        compare(body.payment, 4);
        verify(!("coupon" in body), "background previews carry no coupon");

        // Coming back to the page asks only for previews the store does not hold.
        page.active = false;
        page.active = true;
        wait(50); // no request goes out meanwhile
        compare(testBackend.requestCount("POST", "/v1/public/order/pre"), 6);
    }

    function test_noPaymentMethod() {
        Fixture.script(testBackend, [Fixture.plan(7, "Basic", 1000, "Month", [3])], [], "¥");
        const page = createStorePage();
        compare(page.selectedPaymentId, 0);
        const drawer = openSelection(page, 1);
        compare(testBackend.requestCount("POST", "/v1/public/order/pre"), 0, "no preview without a method");
        compare(drawerItem(drawer, "drawerSubtitle").text, "¥30.00");
        verify(!drawerItem(drawer, "submitButton").enabled, "nothing to pay with");
    }

    function test_emptyCatalogue() {
        Fixture.script(testBackend, [], [Fixture.method(4, "Card", "stripe")], "¥");
        const page = createStorePage();
        compare(store.planModel.count, 0);
        compare(child(page, "plansColumn").height, 0);
        verify(!child(page, "storeErrorText").visible);
        verify(!page.showingPageLoading, "no loading overlay once the (empty) data is there");
    }

    function test_deferredFirstLoad() {
        scriptCatalogue();
        const page = createStorePage(false);
        page.active = true;
        verify(page.pendingPageRefresh);
        verify(page.showingPageLoading, "the overlay shows from the moment the load is scheduled");
        wait(200); // within the 280 ms of the deferred load
        page.ensureStoreDataLoaded();
        wait(200); // past the first 280 ms, within the re-armed ones
        compare(testBackend.requestCount("GET", "/v1/public/subscribe/list"), 0, "re-armed by the second call");
        tryVerify(() => testBackend.requestCount("GET", "/v1/public/subscribe/list") === 1, 1000);
        tryVerify(() => !page.showingPageLoading);
        wait(400); // no second load follows
        compare(testBackend.requestCount("GET", "/v1/public/subscribe/list"), 1, "one load");
    }

    function test_failedStoreLoadShowsTheLine() {
        scriptCatalogue();
        testBackend.reply("GET", "/v1/public/subscribe/list", {
            msg: "",
            data: null
        });
        const page = createStorePage(false);
        page.active = true;
        const line = child(page, "storeErrorText");
        tryCompare(line, "text", "Failed to load data. Please try again.");
        verify(line.visible);
        compare(store.planModel.count, 0);
        tryCompare(store, "isLoading", false);
        scriptCatalogue();
        store.refreshStoreData();
        tryCompare(line, "text", "", 5000, "the next plan list empties the line");
        tryVerify(() => store.planModel.count === 6, 5000);
    }

    // A failed first load shows its failure with a retry, never an empty store.
    function test_failedFirstLoadOffersARetry_data() {
        return [
            {
                tag: "backend unreachable",
                plans: null,
                status: 503,
                text: "Server error, please try again later"
            },
            {
                tag: "success without data",
                plans: {
                    msg: "success"
                },
                status: 200,
                text: "Failed to load data. Please try again."
            },
            {
                tag: "success with data null",
                plans: {
                    msg: "success",
                    data: null
                },
                status: 200,
                text: "Failed to load data. Please try again."
            }
        ];
    }

    function test_failedFirstLoadOffersARetry(data) {
        scriptCatalogue();
        testBackend.reply("GET", "/v1/public/subscribe/list", data.plans ?? {}, data.status);
        const page = createStorePage(false);
        page.active = true;
        const line = child(page, "storeErrorText");
        tryCompare(line, "text", data.text, 5000);
        tryCompare(store, "isLoading", false);
        verify(line.visible);
        compare(store.planModel.count, 0);
        const retry = child(page, "storeRetryButton");
        verify(retry.visible && retry.enabled);
        scriptCatalogue();
        mouseClick(retry);
        tryVerify(() => store.planModel.count === 6, 5000);
        tryCompare(line, "text", "");
        verify(!retry.visible);
    }

    // A malformed "success" keeps the rows on screen and shows the failure; "data" holding an
    // empty list empties them.
    function test_malformedListKeepsTheRows_data() {
        return [
            {
                tag: "plans without data",
                path: "/v1/public/subscribe/list",
                reply: {
                    msg: "success"
                },
                rows: 6,
                text: "Failed to load data. Please try again."
            },
            {
                tag: "payment methods without data",
                path: "/v1/public/portal/payment-method",
                reply: {
                    msg: "success"
                },
                rows: 6,
                text: "Failed to load data. Please try again."
            },
            {
                tag: "plans with an empty list",
                path: "/v1/public/subscribe/list",
                reply: {
                    msg: "success",
                    data: {
                        list: []
                    }
                },
                rows: 0,
                text: ""
            },
            {
                tag: "plans with data an empty array",
                path: "/v1/public/subscribe/list",
                reply: {
                    msg: "success",
                    data: []
                },
                rows: 0,
                text: ""
            }
        ];
    }

    function test_malformedListKeepsTheRows(data) {
        scriptCatalogue();
        const page = createStorePage();
        compare(store.planModel.count, 6);
        compare(page.selectedPaymentId, 4);
        testBackend.reply("GET", data.path, data.reply);
        reloadStore();
        // The reply may land after the busy flag's first check on a loaded machine.
        tryCompare(store.planModel, "count", data.rows);
        tryCompare(child(page, "storeErrorText"), "text", data.text);
        compare(child(page, "storeRetryButton").visible, data.text !== "", "a failed list offers Retry");
        if (data.path === "/v1/public/portal/payment-method")
            compare(page.selectedPaymentId, 4, "the payment method stays chosen");
    }

    function test_serverTextsArePlain() {
        Fixture.script(testBackend, [Fixture.plan(7, "Basic", 1000, "<b>Week</b>", [])], [], "¥");
        testBackend.reply("GET", "/v1/public/subscribe/list", {
            msg: "<i>down</i>"
        });
        const page = createStorePage(false);
        page.active = true;
        const line = child(page, "storeErrorText");
        tryCompare(line, "text", "<i>down</i>");
        tryCompare(store, "isLoading", false);
        compare(line.textFormat, Text.PlainText);
        Fixture.script(testBackend, [Fixture.plan(7, "Basic", 1000, "<b>Qtr</b>", [])], [], "¥");
        reloadStore();
        tryVerify(() => store.planModel.count === 1, 5000);
        compare(child(planRow(page, 0), "planLabel").textFormat, Text.PlainText);
        compare(rowTexts(page, 0).label, "1 <b>Qtr</b>");
    }

    function test_couponRules() {
        scriptCatalogue();
        const page = createStorePage();
        scriptPreview(3000, 3000);
        const drawer = openSelection(page, 1);
        verify(page.hasOrderPreview);
        compare(drawerItem(drawer, "drawerTitle").text, "Quarterly Pass");
        compare(drawerItem(drawer, "drawerSubtitle").text, "¥30.00");

        scriptPreview(3000, 2500, 500);
        drawerItem(drawer, "couponField").text = " SAVE5 ";
        mouseClick(drawerItem(drawer, "applyCouponButton"));
        priced(page);
        compare(testBackend.lastRequestJson("POST", "/v1/public/order/pre").coupon, "SAVE5");
        compare(page.appliedCoupon, "SAVE5");
        compare(page.displayedDiscount, 5);
        verify(page.hasBreakdownRows);
        compare(drawerItem(drawer, "totalAmount").text, "¥25.00");
        compare(drawerItem(drawer, "discountRow").value, "-¥5.00");
        compare(rowTexts(page, 1).price, "¥25.00", "the selected row shows the live amount");
        compare(rowTexts(page, 1).struck, "¥30.00");

        // A refused code: the message names the coupon, and the coupon applied before stays
        // with its breakdown, which is what the order carries.
        testBackend.reply("POST", "/v1/public/order/pre", {
            msg: "Coupon Not Found"
        });
        drawerItem(drawer, "couponField").text = "BOGUS";
        mouseClick(drawerItem(drawer, "applyCouponButton"));
        priced(page);
        compare(page.drawerErrorMessage, "Invalid coupon code");
        verify(drawerItem(drawer, "drawerError").visible);
        compare(page.appliedCoupon, "SAVE5");
        verify(page.hasOrderPreview);
        compare(page.displayedDiscount, 5);
        compare(page.selectedPlanPrice, 25);
        compare(drawerItem(drawer, "totalAmount").text, "¥25.00");
        compare(drawerItem(drawer, "discountRow").value, "-¥5.00");

        // Typing clears the error; applying an empty field previews without a coupon.
        drawerItem(drawer, "couponField").forceActiveFocus();
        keyClick(Qt.Key_X);
        compare(page.drawerErrorMessage, "");
        scriptPreview(3000, 3000);
        drawerItem(drawer, "couponField").text = "  ";
        mouseClick(drawerItem(drawer, "applyCouponButton"));
        priced(page);
        verify(!("coupon" in testBackend.lastRequestJson("POST", "/v1/public/order/pre")));
        verify(page.hasOrderPreview);
    }

    function test_couponFailureTexts_data() {
        return [
            {
                tag: "mentions coupon",
                msg: "This COUPON has expired",
                shown: "Invalid coupon code"
            },
            {
                tag: "other server text",
                msg: "Plan closed",
                shown: "Plan closed"
            },
            {
                tag: "known phrase",
                msg: "",
                shown: "Order failed. Please try again."
            }
        ];
    }

    function test_couponFailureTexts(data) {
        scriptCatalogue();
        const page = createStorePage();
        scriptPreview(1000, 1000);
        const drawer = openSelection(page, 0);
        testBackend.reply("POST", "/v1/public/order/pre", {
            msg: data.msg
        });
        page.applyCoupon("X");
        priced(page);
        compare(page.drawerErrorMessage, data.shown);
        compare(page.pendingCoupon, "X", "the refused code is the pending one");
        verify(!page.previewLoading && !page.couponApplyInProgress);
        verify(drawer.opened);
        compare(child(page, "storeErrorText").text, "", "one line receives the failure");
    }

    function test_paymentChoice() {
        Fixture.script(testBackend, [Fixture.plan(7, "Basic", 1000, "Month", [])], [Fixture.method(4, "Card", "stripe"), Fixture.method(5, "Alipay", "alipay")], "¥");
        const page = createStorePage();
        scriptPreview(1000, 900);
        const drawer = openSelection(page, 0);
        compare(page.selectedPlanPrice, 9);
        testBackend.reply("POST", "/v1/public/order/pre", {
            msg: "Method closed"
        });
        mouseClick(drawerItem(drawer, "paymentButton1"));
        priced(page);
        compare(page.selectedPaymentId, 5);
        compare(testBackend.lastRequestJson("POST", "/v1/public/order/pre").payment, 5);
        verify(!page.hasOrderPreview, "the earlier method's breakdown is gone");
        compare(page.drawerErrorMessage, "Method closed");
        verify(drawerItem(drawer, "paymentButton1").selected);
    }

    // The user replaces the choice while its price preview waits: the late answer of the first
    // choice changes nothing, and the order is the one on screen.
    function test_latePreviewChangesNothing_data() {
        return [
            {
                tag: "payment method",
                plans: [Fixture.plan(7, "Basic", 1000, "Month", [])]
            },
            {
                tag: "plan row",
                plans: [Fixture.plan(7, "Basic", 1000, "Month", []), Fixture.plan(8, "Pro", 2000, "Month", [])]
            }
        ];
    }

    function test_latePreviewChangesNothing(data) {
        verify(testBackend.passVersionCheck(updateUrl));
        Fixture.script(testBackend, data.plans, [Fixture.method(4, "Card", "stripe"), Fixture.method(5, "Alipay", "alipay")], "¥");
        scriptPreview(1000, 1000);
        const page = createStorePage();
        const drawer = child(page, "purchaseDrawer");
        let expected;
        if (data.tag === "payment method") {
            openSelection(page, 0);
            testBackend.hold("POST", "/v1/public/order/pre");
            whileWaiting(() => {
                testBackend.reply("POST", "/v1/public/order/pre", Fixture.preview(1700, 1700));
                mouseClick(drawerItem(drawer, "paymentButton1"));
                testBackend.release(Fixture.preview(950, 950));
            });
            mouseClick(drawerItem(drawer, "paymentButton0"));
            waited();
            priced(page);
            expected = {
                plan: 7,
                payment: 5
            };
        } else {
            testBackend.hold("POST", "/v1/public/order/pre");
            whileWaiting(() => {
                testBackend.reply("POST", "/v1/public/order/pre", Fixture.preview(1700, 1700));
                mouseClick(planRow(page, 1));
                testBackend.release(Fixture.preview(950, 950));
            });
            mouseClick(planRow(page, 0));
            waited();
            priced(page);
            expected = {
                plan: 8,
                payment: 4
            };
        }
        tryCompare(drawer, "opened", true);
        compare(page.selectedPaymentId, expected.payment);
        compare(page.selectedPlanId, expected.plan);
        verify(!page.previewLoading);
        compare(drawerItem(drawer, "totalAmount").text, "¥17.00", "the later choice's price stays");
        compare(drawerItem(drawer, "drawerSubtitle").text, "¥17.00");
        scriptOrder("L1", {
            checkout_url: "https://pay.example/l1"
        });
        testBackend.hold("GET", "/v1/public/order/detail");
        mouseClick(drawerItem(drawer, "submitButton"));
        compare(testBackend.lastRequestJson("POST", "/v1/public/order/purchase"), {
            subscribe_id: expected.plan,
            quantity: 1,
            payment: expected.payment
        });
        page.returnToStoreFromPayment();
    }

    // An order call that returns without its outcome, because the account changed while it
    // waited, leaves no overlay and no purchase under way; a later redemption's order is not
    // taken by the store page.
    function test_accountChangeDuringCheckout() {
        scriptCatalogue("¥", true);
        verify(testBackend.passVersionCheck(updateUrl));
        testBackend.reply("GET", "/v1/public/user/info", {
            msg: "success",
            data: {
                balance: 90000,
                refer_code: "INV-1"
            }
        });
        const page = createStorePage();
        scriptPreview(1000, 1000);
        scriptOrder("S1", {});
        const drawer = openSelection(page, 0);
        testBackend.hold("POST", "/v1/public/portal/order/checkout");
        whileWaiting(() => {
            auth.logout();
            testBackend.release({
                msg: "success",
                data: {
                    checkout_url: "https://pay.example/s1"
                }
            });
        });
        mouseClick(drawerItem(drawer, "submitButton"));
        waited();
        verify(!page.purchaseInProgress);
        verify(!page.paymentOverlayOpen, "no overlay over the sign-in view");
        compare(page.paymentState, "idle");
        verify(!overlayItem(page, "paymentOverlayLayer").visible);
        compare(openedUrls.urls, []);
        tryCompare(drawer, "visible", false);

        // The next account redeems points: its order is the reward page's alone.
        scriptCatalogue("¥", true);
        scriptOrder("R2", {
            type: "balance"
        });
        signIn("second@example.com");
        const rewardPage = createRewardPage();
        rewardPage.active = true;
        tryVerify(() => rewardPage.rewardStorePlanReady && store.hasStoreData && !store.isLoading, 5000);
        tryVerify(() => rewardPage.rewardPointsValue >= 10, 5000);
        const checkouts = testBackend.requestCount("POST", "/v1/public/portal/order/checkout");
        mouseClick(child(rewardPage, "redeemButton"));
        const redeemDrawer = child(rewardPage, "redeemCheckoutDrawer");
        tryCompare(redeemDrawer, "opened", true);
        mouseClick(drawerItem(redeemDrawer, "submitButton"));
        compare(testBackend.requestCount("POST", "/v1/public/portal/order/checkout"), checkouts + 1, "one checkout of the redemption's order");
        compare(page.paymentState, "idle");
        verify(!page.paymentOverlayOpen);
        verify(child(rewardPage, "redeemFlash").success);
    }

    // On every change of the signed-in account the page forgets what it showed: the overlay,
    // the sheet with its coupon, the selection and the failure line.
    function test_accountChangeForgetsThePage_data() {
        return [
            {
                tag: "payment under way",
                waiting: true
            },
            {
                tag: "sheet open with a coupon",
                waiting: false
            }
        ];
    }

    function test_accountChangeForgetsThePage(data) {
        scriptCatalogue();
        const page = createStorePage();
        const drawer = child(page, "purchaseDrawer");
        if (data.waiting) {
            startWaiting(page);
            verify(page.paymentOverlayOpen);
        } else {
            scriptPreview(3000, 2500, 500);
            openSelection(page, 1);
            drawerItem(drawer, "couponField").text = "SAVE5";
            mouseClick(drawerItem(drawer, "applyCouponButton"));
            priced(page);
            compare(page.appliedCoupon, "SAVE5");
            drawerItem(drawer, "couponField").text = "TYPED";
        }
        auth.logout();
        verify(!page.paymentOverlayOpen);
        compare(page.paymentState, "idle");
        verify(!page.purchaseInProgress);
        verify(!findChild(page, "paymentPollTimer").running);
        tryCompare(drawer, "opened", false);
        compare(page.selectedSubIndex, -1);
        compare(page.appliedCoupon, "");
        compare(drawerItem(drawer, "couponField").text, "");
        compare(child(page, "storeErrorText").text, "");

        // The next account's store starts clean.
        scriptCatalogue();
        signIn("next@example.com");
        tryVerify(() => store.hasStoreData && !store.isLoading, 5000);
        compare(page.selectedSubIndex, -1);
        verify(!page.paymentOverlayOpen);
        compare(drawerItem(drawer, "couponField").text, "");
    }

    function test_purchaseStates() {
        scriptCatalogue();
        verify(testBackend.passVersionCheck(updateUrl));
        const page = createStorePage();
        scriptPreview(3000, 3000);
        const drawer = openSelection(page, 1);
        scriptOrder("A1", {
            type: "stripe",
            checkout_url: "https://pay.example/c/1"
        });
        testBackend.hold("GET", "/v1/public/order/detail");
        const states = [];
        const record = () => states.push(page.paymentState);
        page.paymentStateChanged.connect(record);
        mouseClick(drawerItem(drawer, "submitButton"));
        page.paymentStateChanged.disconnect(record);
        compare(states, ["preparing", "opening", "waiting"]);
        tryCompare(drawer, "opened", false);
        verify(page.paymentOverlayOpen);
        verify(overlayItem(page, "paymentOverlayLayer").visible);
        compare(page.paymentOrderNo, "A1");
        compare(overlayItem(page, "paymentOrderNumber").text, "A1");
        compare(overlayItem(page, "paymentOverlayTitle").text, "Payment in progress");
        compare(overlayItem(page, "paymentOverlayMessage").text, "Complete the payment in your browser. We will update this screen automatically.");
        compare(openedUrls.urls, ["https://pay.example/c/1"]);
        compare(testBackend.lastRequestJson("POST", "/v1/public/order/purchase"), {
            subscribe_id: 7,
            quantity: 3,
            payment: 4
        });
        compare(testBackend.lastRequestJson("POST", "/v1/public/portal/order/checkout"), {
            orderNo: "A1",
            returnUrl: updateUrl
        });
        compare(page.paymentPollAttempts, 1, "the first check goes out at once");
        tryVerify(() => testBackend.requestCount("GET", "/v1/public/order/detail") === 1, 3000);
        verify(overlayItem(page, "paymentReturnButton").visible);
        verify(!overlayItem(page, "paymentOkButton").visible);
        verify(overlayItem(page, "paymentBusy").running);

        verify(testBackend.release({
            msg: "success",
            data: {
                order_no: "A1",
                status: 2
            }
        }));
        tryCompare(page, "paymentState", "success");
        compare(overlayItem(page, "paymentOverlayTitle").text, "Payment successful");
        compare(overlayItem(page, "paymentOverlayMessage").text, "Your payment was processed. Refreshing your subscription now...");
        verify(!overlayItem(page, "paymentOrderNumber").visible);
        verify(!overlayItem(page, "paymentBusy").visible);
        verify(overlayItem(page, "paymentOkButton").visible);
        verify(!findChild(page, "paymentPollTimer").running);
        clickOverlayButton(page, "paymentOkButton");
        compare(page.paymentState, "idle");
        verify(!page.paymentOverlayOpen);
        verify(!overlayItem(page, "paymentOverlayLayer").visible);
        verify(page.selectedSubIndex === 0 && page.selectedPlanQuantity === 3, "the selection stays");
        verify(!drawer.opened);
    }

    // No browser to take the checkout page (nothing to open it with, or an xdg-open that exits
    // with a failure after it took the link): the overlay says so and shows the link with a copy
    // button, claims no browser, the status checks go on, and the order still completes.
    function test_checkoutWithoutBrowserShowsTheLink_data() {
        return [
            {
                tag: "no opener"
            },
            {
                tag: "xdg-open fails",
                failingOpener: true
            },
        ];
    }

    function test_checkoutWithoutBrowserShowsTheLink(data) {
        scriptCatalogue();
        const page = createStorePage();
        if (data.failingOpener) {
            verify(openedUrls.useFailingOpener());
            ignoreWarning(/^\[LinkOpener\] xdg-open did not open the link/);
        } else {
            openedUrls.available = false;
        }
        startWaiting(page);
        compare(openedUrls.urls, []);
        const fallback = overlayItem(page, "linkFallback");
        tryCompare(fallback, "visible", true);
        compare(overlayItem(page, "linkFallbackUrl").text, "https://pay.example/b2");
        const message = overlayItem(page, "paymentOverlayMessage").text;
        compare(message, Translations.t("payment_waiting_unopened_message"));
        verify(message.indexOf("in your browser") < 0, message);
        verify(overlayItem(page, "paymentReturnButton").visible);
        tryVerify(() => testBackend.requestCount("GET", "/v1/public/order/detail") >= 1, 3000);
        verify(findChild(page, "paymentPollTimer").running, "the status checks go on");
        tryVerify(() => !isPolishScheduled(fallback) && !isPolishScheduled(fallback.parent));
        clickOverlayButton(page, "linkFallbackCopy");
        compare(overlayItem(page, "linkFallbackCopy").text, "Link copied");

        testBackend.reply("GET", "/v1/public/order/detail", {
            msg: "success",
            data: {
                order_no: "B2",
                status: 2
            }
        });
        tryCompare(page, "paymentState", "success", 8000);
        verify(!fallback.visible);
    }

    // Opens the payment overlay in "waiting" for order B2 (quantity 1 of plan 7); the status
    // route answers "pending" unless the caller scripts it after.
    function startWaiting(page) {
        verify(testBackend.passVersionCheck(updateUrl));
        scriptPreview(1000, 1000);
        scriptOrder("B2", {
            checkout_url: "https://pay.example/b2"
        });
        testBackend.reply("GET", "/v1/public/order/detail", {
            msg: "success",
            data: {
                order_no: "B2",
                status: 1
            }
        });
        const drawer = openSelection(page, 0);
        mouseClick(drawerItem(drawer, "submitButton"));
        compare(page.paymentState, "waiting");
        return findChild(page, "paymentPollTimer");
    }

    function detailChecks() {
        return testBackend.requestCount("GET", "/v1/public/order/detail");
    }

    function test_pollEveryThreeSeconds() {
        scriptCatalogue();
        const page = createStorePage();
        const timer = startWaiting(page);
        tryVerify(() => detailChecks() === 1, 3000);
        verify(timer.running && timer.repeat);
        compare(timer.interval, 3000);
        wait(2500); // within the first 3 s
        compare(detailChecks(), 1, "no second check before 3 s");
        tryVerify(() => detailChecks() === 2, 1500, "the second check at 3 s");
        compare(page.paymentPollAttempts, 2);
        page.returnToStoreFromPayment();
    }

    function test_pollingRunsOutAfterHundredChecks() {
        scriptCatalogue();
        const page = createStorePage();
        const timer = startWaiting(page);
        timer.interval = 40;
        tryCompare(page, "paymentState", "timeout", 20000);
        compare(page.paymentPollAttempts, 100);
        verify(!timer.running);
        const sent = detailChecks();
        verify(sent <= 100 && sent > 50, "at most one request per check: " + sent);
        compare(overlayItem(page, "paymentOverlayTitle").text, "Still waiting for payment");
        compare(overlayItem(page, "paymentOverlayMessage").text, "We have not received payment confirmation yet. You can check again later from the store.");
        wait(200); // five more intervals
        compare(detailChecks(), sent, "no 101st check");
        // A late answer still counts; a late check error does not.
        store.orderStatusFailed("B2", "Connection timed out", Failure.Timeout);
        compare(page.paymentState, "timeout");
        store.orderStatusUpdated("B2", 5);
        compare(page.paymentState, "success");
        page.resetPaymentOverlay();
    }

    function test_pollingPauses() {
        scriptCatalogue();
        const page = createStorePage();
        const timer = startWaiting(page);
        timer.interval = 60;
        tryVerify(() => page.paymentPollAttempts >= 3, 3000);

        page.menuOpen = true;
        verify(!timer.running, "the menu pauses the checks");
        const attempts = page.paymentPollAttempts;
        wait(200); // three intervals
        compare(page.paymentPollAttempts, attempts);
        page.menuOpen = false;
        verify(timer.running);

        page.active = false;
        verify(!timer.running, "an inactive page pauses the checks");
        verify(page.paymentOverlayOpen, "the overlay stays while waiting");
        const paused = page.paymentPollAttempts;
        wait(200); // three intervals
        compare(page.paymentPollAttempts, paused);
        verify(overlayItem(page, "paymentReturnButton").visible);
        page.active = true;
        verify(timer.running);
        compare(page.paymentPollAttempts, paused, "the count goes on from where it was");
        tryVerify(() => page.paymentPollAttempts === paused + 1, 1000);
        compare(page.selectedSubIndex, 0, "returning to an open overlay keeps the selection");

        // Back to the store: the check in flight is dropped and the overlay is gone.
        testBackend.hold("GET", "/v1/public/order/detail");
        tryVerify(() => detailChecks() > 0);
        timer.interval = 5000;
        page.pollPaymentStatus();
        clickOverlayButton(page, "paymentReturnButton");
        compare(page.paymentState, "idle");
        verify(!page.paymentOverlayOpen);
        compare(page.paymentOrderNo, "");
        verify(testBackend.release({
            msg: "success",
            data: {
                order_no: "B2",
                status: 2
            }
        }));
        wait(100); // the dropped answer arrives and is ignored
        compare(page.paymentState, "idle", "the dropped answer changes nothing");
        compare(page.selectedSubIndex, 0);
    }

    function test_statusOutcomes_data() {
        return [
            {
                tag: "paid",
                status: 2,
                state: "success",
                message: "Your payment was processed. Refreshing your subscription now..."
            },
            {
                tag: "finished",
                status: 5,
                state: "success",
                message: "Your payment was processed. Refreshing your subscription now..."
            },
            {
                tag: "closed",
                status: 3,
                state: "failed",
                message: "The payment could not be completed. Please try again."
            },
            {
                tag: "failed",
                status: 4,
                state: "failed",
                message: "The payment could not be completed. Please try again."
            },
            {
                tag: "pending",
                status: 1,
                state: "waiting",
                message: "Complete the payment in your browser. We will update this screen automatically."
            }
        ];
    }

    function test_statusOutcomes(data) {
        scriptCatalogue();
        const page = createStorePage();
        startWaiting(page);
        store.orderStatusUpdated("other", 2);
        compare(page.paymentState, "waiting", "another order's status changes nothing");
        store.orderStatusFailed("B2", "Connection timed out", Failure.Timeout);
        compare(overlayItem(page, "paymentOverlayMessage").text, "Connection timed out");
        verify(findChild(page, "paymentPollTimer").running, "checks go on after a failed check");
        store.orderStatusUpdated("B2", data.status);
        compare(page.paymentState, data.state);
        compare(overlayItem(page, "paymentOverlayMessage").text, data.message);
        compare(findChild(page, "paymentPollTimer").running, data.state === "waiting");
        page.returnToStoreFromPayment();
        store.orderStatusUpdated("B2", 2);
        compare(page.paymentState, "idle", "an answer while the overlay is closed changes nothing");
    }

    function test_orderFailures_data() {
        return [
            {
                tag: "order refused",
                purchase: {
                    msg: ""
                },
                checkout: null,
                message: "Order failed. Please try again."
            },
            {
                tag: "unknown backend text",
                purchase: {
                    msg: "Plan sold out"
                },
                checkout: null,
                message: "Plan sold out"
            },
            {
                tag: "no checkout address",
                purchase: {
                    msg: "success",
                    data: {
                        order_no: "C3"
                    }
                },
                checkout: {
                    msg: "success",
                    data: {
                        type: "stripe"
                    }
                },
                message: "Checkout link is unavailable. Please try again."
            },
            {
                tag: "checkout refused",
                purchase: {
                    msg: "success",
                    data: {
                        order_no: "C3"
                    }
                },
                checkout: {
                    msg: ""
                },
                message: "Order failed. Please try again."
            },
            {
                tag: "plain http checkout",
                purchase: {
                    msg: "success",
                    data: {
                        order_no: "C3"
                    }
                },
                checkout: {
                    msg: "success",
                    data: {
                        checkout_url: "http://pay.example/c3"
                    }
                },
                message: "Checkout link is unavailable. Please try again."
            },
            {
                tag: "script checkout",
                purchase: {
                    msg: "success",
                    data: {
                        order_no: "C3"
                    }
                },
                checkout: {
                    msg: "success",
                    data: {
                        checkout_url: "javascript:alert(1)"
                    }
                },
                message: "Checkout link is unavailable. Please try again."
            }
        ];
    }

    function test_orderFailures(data) {
        scriptCatalogue();
        verify(testBackend.passVersionCheck(updateUrl));
        const page = createStorePage();
        scriptPreview(1000, 1000);
        testBackend.reply("GET", "/v1/public/user/subscribe", {
            msg: "success",
            data: {
                list: []
            }
        });
        testBackend.reply("POST", "/v1/public/order/purchase", data.purchase);
        if (data.checkout)
            testBackend.reply("POST", "/v1/public/portal/order/checkout", data.checkout);
        const drawer = openSelection(page, 0);
        mouseClick(drawerItem(drawer, "submitButton"));
        compare(page.paymentState, "failed");
        verify(!page.purchaseInProgress);
        compare(overlayItem(page, "paymentOverlayTitle").text, "Payment failed");
        compare(overlayItem(page, "paymentOverlayMessage").text, data.message);
        compare(overlayItem(page, "paymentOverlayMessage").textFormat, Text.PlainText);
        compare(openedUrls.urls, [], "nothing reaches the browser");
        compare(detailChecks(), 0);
        clickOverlayButton(page, "paymentOkButton");
        verify(!page.paymentOverlayOpen);
        compare(page.selectedSubIndex, 0, "the selection stays");
        compare(child(page, "storeErrorText").text, "");
    }

    function test_authExpired_data() {
        return [
            {
                tag: "while ordering",
                purchase: {
                    msg: "invalid access"
                },
                checkout: null,
                open: true,
                state: "failed",
                message: "Something went wrong. Please try again."
            },
            {
                tag: "at checkout",
                purchase: {
                    msg: "success",
                    data: {
                        order_no: "E5"
                    }
                },
                checkout: {
                    msg: "Invalid Access."
                },
                open: false,
                state: "opening",
                message: ""
            }
        ];
    }

    function test_authExpired(data) {
        scriptCatalogue();
        verify(testBackend.passVersionCheck(updateUrl));
        const page = createStorePage();
        scriptPreview(1000, 1000);
        testBackend.reply("GET", "/v1/public/user/subscribe", {
            msg: "success",
            data: {
                list: []
            }
        });
        testBackend.reply("POST", "/v1/public/order/purchase", data.purchase);
        if (data.checkout)
            testBackend.reply("POST", "/v1/public/portal/order/checkout", data.checkout);
        const drawer = openSelection(page, 0);
        mouseClick(drawerItem(drawer, "submitButton"));
        const flash = child(page, "storeFlash");
        compare(flash.title, "Something went wrong");
        compare(flash.message, "Please refresh this page and try again.");
        verify(!flash.success);
        compare(page.paymentOverlayOpen, data.open);
        compare(page.paymentState, data.state);
        if (data.open)
            compare(overlayItem(page, "paymentOverlayMessage").text, data.message);
        verify(!page.purchaseInProgress);
        verify(!drawer.opened);
        if (!data.open) {
            // Leaving with the overlay closed mid-payment resets it.
            page.active = false;
            compare(page.paymentState, "idle");
        }
    }

    function test_authExpiredWhileWaiting() {
        scriptCatalogue();
        const page = createStorePage();
        const timer = startWaiting(page);
        store.orderStatusFailed("B2", "Authentication expired, please log in again", Failure.ExpiredLogin);
        verify(!page.paymentOverlayOpen);
        compare(page.paymentState, "waiting");
        verify(!timer.running);
        compare(child(page, "storeFlash").title, "Something went wrong");
    }

    function test_balanceCheckoutOnTheOverlayIsPaid() {
        scriptCatalogue();
        verify(testBackend.passVersionCheck(updateUrl));
        const page = createStorePage();
        scriptPreview(1000, 1000);
        scriptOrder("D4", {
            type: "balance"
        });
        const drawer = openSelection(page, 0);
        mouseClick(drawerItem(drawer, "submitButton"));
        compare(page.paymentState, "success", "a settled checkout does not stay in opening");
        verify(!page.purchaseInProgress);
        compare(openedUrls.urls, []);
        page.resetPaymentOverlay();
    }

    function test_activationClearsTheSelection() {
        scriptCatalogue();
        const page = createStorePage();
        scriptPreview(1000, 1000);
        const drawer = openSelection(page, 0);
        drawerItem(drawer, "couponField").text = "KEEP";
        page.active = false;
        tryCompare(drawer, "opened", false);
        page.active = true;
        compare(page.selectedSubIndex, -1);
        compare(drawerItem(drawer, "couponField").text, "", "the coupon field is emptied");
    }

    function test_pullToRefresh() {
        scriptCatalogue();
        const page = createStorePage();
        const pull = child(page, "storePullToRefresh");
        verify(pull.enabled);
        const before = testBackend.requestCount("GET", "/v1/public/subscribe/list");
        page.manualRefreshStoreData();
        verify(page.manualRefreshInProgress);
        verify(page.showingPageLoading);
        verify(!pull.enabled, "no second pull while one runs");
        page.manualRefreshStoreData();
        tryVerify(() => !page.manualRefreshInProgress, 5000);
        compare(testBackend.requestCount("GET", "/v1/public/subscribe/list"), before + 1, "one forced reload");
        page.menuOpen = true;
        verify(!pull.enabled, "no pull while the menu is open");
        page.menuOpen = false;
        scriptPreview(1000, 1000);
        openSelection(page, 0);
        verify(!pull.enabled, "no pull while the drawer is open");
    }

    function test_selectionFollowsThePlanAcrossReloads() {
        scriptCatalogue();
        const page = createStorePage();
        scriptPreview(1000, 1000);
        const drawer = openSelection(page, 5);
        compare(page.selectedSubIndex, 2);
        // The plans come back in another order: the selection follows plan 9, and the payment
        // method follows its id.
        Fixture.script(testBackend, [Fixture.plan(9, "Odd", 900, "Quarter", []), Fixture.plan(7, "Basic", 1000, "Month", [3])], [Fixture.method(5, "Other", "epay"), Fixture.method(4, "Card", "stripe")], "¥");
        store.refreshStoreData();
        tryCompare(store, "isLoading", false);
        compare(page.selectedSubIndex, 0);
        compare(page.selectedPaymentId, 4, "the payment method is kept by id");
        compare(store.paymentMethodModel.rowOf(4), 1);
        verify(drawer.opened);
        compare(drawerItem(drawer, "drawerTitle").text, "1 Quarter");
        // Plan 9 disappears: the drawer closes instead of ordering another plan.
        Fixture.script(testBackend, [Fixture.plan(7, "Basic", 1000, "Month", [3])], [Fixture.method(4, "Card", "stripe")], "¥");
        store.refreshStoreData();
        tryCompare(store, "isLoading", false);
        compare(page.selectedSubIndex, -1);
        tryCompare(drawer, "opened", false);
    }

    // A preview replaced by a later choice fails: its failure changes nothing either.
    function test_replacedPreviewFailureIsSilent_data() {
        return [
            {
                tag: "HTTP 500",
                status: 500
            },
            {
                tag: "HTTP 502",
                status: 502
            },
            {
                tag: "refused",
                status: 200,
                body: {
                    msg: "Method closed"
                }
            }
        ];
    }

    function test_replacedPreviewFailureIsSilent(data) {
        Fixture.script(testBackend, [Fixture.plan(7, "Basic", 1000, "Month", [])], [Fixture.method(4, "Card", "stripe"), Fixture.method(5, "Alipay", "alipay")], "¥");
        scriptPreview(1000, 1000);
        const page = createStorePage();
        const drawer = openSelection(page, 0);
        testBackend.hold("POST", "/v1/public/order/pre");
        whileWaiting(() => {
            testBackend.reply("POST", "/v1/public/order/pre", Fixture.preview(1700, 1700));
            mouseClick(drawerItem(drawer, "paymentButton1"));
            testBackend.release(data.body ?? {}, data.status);
        });
        mouseClick(drawerItem(drawer, "paymentButton0"));
        waited();
        priced(page);
        compare(page.selectedPaymentId, 5);
        compare(drawerItem(drawer, "totalAmount").text, "¥17.00");
        compare(page.drawerErrorMessage, "");
        verify(!drawerItem(drawer, "drawerError").visible);
        verify(drawerItem(drawer, "applyCouponButton").enabled);
    }

    // The payment methods fail on the first load: the failure and Retry stay until a load
    // succeeds, also after a plan was opened and closed, and the sheet says why it lists none.
    function test_failedPaymentMethodsKeepTheirRetry() {
        scriptCatalogue();
        testBackend.reply("GET", "/v1/public/portal/payment-method", {}, 503);
        const page = createStorePage(false);
        page.active = true;
        const line = child(page, "storeErrorText");
        const retry = child(page, "storeRetryButton");
        tryCompare(line, "text", "Server error, please try again later", 5000);
        tryVerify(() => retry.visible && retry.enabled);

        const drawer = openSelection(page, 0);
        verify(drawerItem(drawer, "methodsUnavailableText").visible);
        verify(!drawerItem(drawer, "submitButton").enabled);
        keyClick(Qt.Key_Escape);
        tryCompare(drawer, "visible", false);
        compare(line.text, "Server error, please try again later");
        verify(line.visible && retry.visible && retry.enabled, "the failure and Retry stay");

        scriptCatalogue();
        scriptPreview(1000, 1000);
        mouseClick(retry);
        tryCompare(store.paymentMethodModel, "count", 1, 5000);
        tryCompare(line, "text", "");
        verify(!retry.visible);
        compare(page.selectedPaymentId, 4);
        openSelection(page, 0);
        verify(!drawerItem(drawer, "methodsUnavailableText").visible);
        verify(drawerItem(drawer, "submitButton").enabled);
    }

    // A coupon being applied while the payment methods arrive ends applied or refused.
    function test_couponWhileMethodsArrive_data() {
        return [
            {
                tag: "applied, same methods",
                methods: [4],
                reply: Fixture.preview(3000, 2500, 500),
                applied: "SAVE5",
                error: ""
            },
            {
                tag: "applied, a method added",
                methods: [4, 5],
                reply: Fixture.preview(3000, 2500, 500),
                applied: "SAVE5",
                error: ""
            },
            {
                tag: "refused",
                methods: [4],
                reply: {
                    msg: "Coupon Not Found"
                },
                applied: "",
                error: "Invalid coupon code"
            }
        ];
    }

    function test_couponWhileMethodsArrive(data) {
        scriptCatalogue();
        const page = createStorePage();
        scriptPreview(3000, 3000);
        const drawer = openSelection(page, 1);
        const methodsPath = "/v1/public/portal/payment-method";
        const loads = testBackend.requestCount("GET", methodsPath);
        testBackend.hold("POST", "/v1/public/order/pre");
        whileWaiting(() => {
            testBackend.reply("GET", methodsPath, {
                msg: "success",
                data: {
                    list: data.methods.map(id => Fixture.method(id, "M" + id, id === 4 ? "stripe" : "alipay"))
                }
            });
            store.refreshStoreData();
            tryVerify(() => testBackend.requestCount("GET", methodsPath) > loads && store.paymentMethodModel.loaded && !store.paymentMethodModel.loading, 5000);
            testBackend.release(data.reply);
            // Later previews answer, so none stays held into the next test.
            scriptPreview(3000, 3000);
        });
        drawerItem(drawer, "couponField").text = "SAVE5";
        mouseClick(drawerItem(drawer, "applyCouponButton"));
        waited();
        priced(page);
        compare(page.appliedCoupon, data.applied);
        compare(page.drawerErrorMessage, data.error);
        verify(!page.couponApplyInProgress && !page.previewLoading);
        compare(drawerItem(drawer, "discountRow").visible, data.applied !== "");
        compare(drawerItem(drawer, "totalAmount").text, data.applied !== "" ? "¥25.00" : "¥30.00");
    }

    // After a purchase with a coupon, neither the row nor the next checkout keeps its price.
    function test_purchaseForgetsTheCoupon() {
        scriptCatalogue();
        verify(testBackend.passVersionCheck(updateUrl));
        const page = createStorePage();
        scriptPreview(3000, 3000);
        const drawer = openSelection(page, 1);
        scriptPreview(3000, 2500, 500);
        drawerItem(drawer, "couponField").text = "SAVE5";
        mouseClick(drawerItem(drawer, "applyCouponButton"));
        priced(page);
        compare(drawerItem(drawer, "totalAmount").text, "¥25.00");
        scriptOrder("F1", {
            checkout_url: "https://pay.example/f1"
        });
        testBackend.reply("GET", "/v1/public/order/detail", {
            msg: "success",
            data: {
                order_no: "F1",
                status: 2
            }
        });
        scriptPreview(3000, 3000);
        mouseClick(drawerItem(drawer, "submitButton"));
        compare(testBackend.lastRequestJson("POST", "/v1/public/order/purchase").coupon, "SAVE5");
        tryCompare(page, "paymentState", "success", 5000);
        clickOverlayButton(page, "paymentOkButton");
        tryVerify(() => !store.isLoading);
        compare(rowTexts(page, 1).price, "¥30.00", "the row shows its own price again");

        testBackend.hold("POST", "/v1/public/order/pre");
        whileWaiting(() => {
            compare(drawerItem(drawer, "totalAmount").text, "¥30.00");
            compare(drawerItem(drawer, "couponField").text, "");
            testBackend.release(Fixture.preview(3000, 3000));
        });
        openSelection(page, 1);
        waited();
        priced(page);
        compare(drawerItem(drawer, "totalAmount").text, "¥30.00");
        verify(!drawerItem(drawer, "discountRow").visible);
        compare(page.appliedCoupon, "");
    }

    // The checkout's lines add up to its total: the period's reduction and the fee have lines.
    function test_breakdownAddsUp_data() {
        return [
            {
                tag: "period and coupon",
                preview: {
                    price: 1797,
                    amount: 1366,
                    discount: 90,
                    coupon_discount: 341,
                    fee_amount: 0
                },
                rows: {
                    subtotalRow: "¥17.97",
                    periodDiscountRow: "-¥0.90",
                    discountRow: "-¥3.41"
                },
                total: "¥13.66"
            },
            {
                tag: "period only",
                preview: {
                    price: 3000,
                    amount: 2700,
                    discount: 300,
                    coupon_discount: 0,
                    fee_amount: 0
                },
                rows: {
                    subtotalRow: "¥30.00",
                    periodDiscountRow: "-¥3.00"
                },
                total: "¥27.00"
            },
            {
                tag: "fee",
                preview: {
                    price: 1000,
                    amount: 1030,
                    discount: 0,
                    coupon_discount: 0,
                    fee_amount: 30
                },
                rows: {
                    subtotalRow: "¥10.00",
                    feeRow: "+¥0.30"
                },
                total: "¥10.30"
            },
            {
                tag: "none",
                preview: {
                    price: 1000,
                    amount: 1000,
                    discount: 0,
                    coupon_discount: 0,
                    fee_amount: 0
                },
                rows: {},
                total: "¥10.00"
            }
        ];
    }

    function test_breakdownAddsUp(data) {
        scriptCatalogue();
        const page = createStorePage();
        testBackend.reply("POST", "/v1/public/order/pre", {
            msg: "success",
            data: data.preview
        });
        const drawer = openSelection(page, 1);
        for (const name of ["subtotalRow", "periodDiscountRow", "discountRow", "feeRow"]) {
            const row = drawerItem(drawer, name);
            compare(row.visible, name in data.rows, name);
            if (name in data.rows)
                compare(row.value, data.rows[name], name);
        }
        compare(drawerItem(drawer, "totalAmount").text, data.total);
    }

    function test_signOutEmptiesTheCatalogue() {
        scriptCatalogue();
        const page = createStorePage();
        compare(store.planModel.count, 6);
        auth.logout();
        compare(store.planModel.count, 0);
        compare(page.selectedPaymentId, 0);
        verify(!child(page, "storePullToRefresh").enabled);
        page.ensureStoreDataLoaded();
        verify(!page.pendingPageRefresh);
    }
}
