import QtQuick
import QtTest
import appclient
import "StoreFixture.js" as Fixture

// The store page with the real store handler against the fake backend: catalogue rows and
// prices, the catalogue's loads and their failures, the live preview, the payment methods and
// coupons, and the checkout's breakdown. The orders are in tst_storeorders.qml.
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
        tryVerify(() => [0, 1, 2, 3, 4, 5].every(i => rowTexts(page, i).price === "€27.00"), 20000);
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

    // Timers beside the page's deferred load, on the clock its own Timer runs on. A QML Timer
    // counts animation time, which steps from the step before it started: on a busy machine it
    // ends up to 50 ms before its interval has passed on the wall clock, so the load is judged
    // against these, not against Date.now().
    Timer {
        id: secondCall
        interval: 140 // half-way through the page's 280 ms
        property Item page: null
        property bool deferred: false
        onTriggered: {
            deferred = page.pendingPageRefresh;
            page.ensureStoreDataLoaded();
        }
    }

    Timer {
        id: firstDeferral
        interval: 280 // the page's, started with it: ends no earlier than its first arming
        property Item page: null
        property bool ended: false
        property bool pending: false
        onTriggered: {
            ended = true;
            pending = page.pendingPageRefresh;
        }
    }

    function test_deferredFirstLoad() {
        scriptCatalogue();
        const page = createStorePage(false);
        secondCall.page = firstDeferral.page = page;
        secondCall.deferred = firstDeferral.ended = firstDeferral.pending = false;
        page.active = true;
        firstDeferral.start();
        secondCall.start();
        verify(page.pendingPageRefresh);
        verify(page.showingPageLoading, "the overlay shows from the moment the load is scheduled");
        // A second call re-arms the 280 ms: where the first arming still waited, the load has not
        // gone when its time is up. (A machine that stalls the page past both timers at once
        // loads at the first arming; the second call then finds it gone and sends nothing more.)
        tryVerify(() => firstDeferral.ended, 20000);
        if (secondCall.deferred)
            verify(firstDeferral.pending, "re-armed by the second call");
        tryVerify(() => testBackend.requestCount("GET", "/v1/public/subscribe/list") === 1, 20000);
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
        tryCompare(line, "text", "", 20000, "the next plan list empties the line");
        tryVerify(() => store.planModel.count === 6, 20000);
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
        tryCompare(line, "text", data.text, 20000);
        tryCompare(store, "isLoading", false);
        verify(line.visible);
        compare(store.planModel.count, 0);
        const retry = child(page, "storeRetryButton");
        verify(retry.visible && retry.enabled);
        scriptCatalogue();
        mouseClick(retry);
        tryVerify(() => store.planModel.count === 6, 20000);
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
        tryVerify(() => store.planModel.count === 1, 20000);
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
        tryVerify(() => store.hasStoreData && !store.isLoading, 20000);
        compare(page.selectedSubIndex, -1);
        verify(!page.paymentOverlayOpen);
        compare(drawerItem(drawer, "couponField").text, "");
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
        tryVerify(() => !page.manualRefreshInProgress, 20000);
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
        verify(drawerItem(drawer, "applyCouponButton").available);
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
        tryCompare(line, "text", "Server error, please try again later", 20000);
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
        tryCompare(store.paymentMethodModel, "count", 1, 20000);
        tryCompare(line, "text", "");
        verify(!retry.visible);
        compare(page.selectedPaymentId, 4);
        openSelection(page, 0);
        verify(!drawerItem(drawer, "methodsUnavailableText").visible);
        verify(drawerItem(drawer, "submitButton").available);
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
            tryVerify(() => testBackend.requestCount("GET", methodsPath) > loads && store.paymentMethodModel.loaded && !store.paymentMethodModel.loading, 20000);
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
