import QtQuick
import QtTest
import appclient
import "../common/windowWaits.js" as WindowWaits
import "StoreFixture.js" as Fixture

// The store with the keyboard alone: Tab, Space and Return choose a plan, open the checkout
// sheet, pick the payment method and order; nothing closed or covered takes a key; the focused
// control shows the focus ring and stays in sight, and the focus comes back to what opened a
// sheet or the payment overlay.
StorePageCase {
    id: testCase
    name: "StoreKeyboard"
    signedInAs: "keys@example.com"

    function focused(page) {
        return page.Window.window.activeFocusItem;
    }

    function isInside(item, container) {
        for (let node = item; node; node = node.parent) {
            if (node === container)
                return true;
        }
        return false;
    }

    // Tabs until item has the focus; every stop on the way must lie inside container.
    function tabTo(page, item, container) {
        for (let step = 0; step < 12 && !item.activeFocus; ++step) {
            keyClick(Qt.Key_Tab);
            verify(isInside(focused(page), container), "Tab stays inside, stopped at " + focused(page));
        }
        verify(item.activeFocus, "reached " + item.objectName);
    }

    function ringShows(item) {
        for (const part of item.children) {
            if (part.objectName === "focusRing")
                return part.visible;
        }
        return false;
    }

    // Waits for item to have the focus; a failure names what has it instead.
    function waitForFocus(item, what) {
        WindowWaits.until(testCase, () => item.activeFocus, 20000);
        const holder = item.Window.window ? item.Window.window.activeFocusItem : null;
        verify(item.activeFocus, what + " has the focus, not " + (holder ? holder.objectName || String(holder) : "nothing"));
    }

    // Focused, with its ring.
    function verifyFocused(item, what) {
        waitForFocus(item, what);
        verify(ringShows(item), what + " shows the focus ring");
    }

    // The focus placed after a click: there, without the ring a key would show.
    function verifyFocusedAfterClick(item, what) {
        waitForFocus(item, what);
        verify(!ringShows(item), what + " shows no focus ring after a click");
    }

    function scriptShop() {
        Fixture.script(testBackend, [Fixture.plan(7, "Basic", 1000, "Month", [3])], [Fixture.method(4, "Card", "stripe"), Fixture.method(5, "Alipay", "alipay")], "¥");
        scriptPreview(3000, 3000);
    }

    function test_purchaseWithTheKeyboard_data() {
        return [
            {
                tag: "Space",
                key: Qt.Key_Space
            },
            {
                tag: "Return",
                key: Qt.Key_Return
            }
        ];
    }

    function test_purchaseWithTheKeyboard(data) {
        scriptShop();
        verify(testBackend.passVersionCheck(updateUrl));
        const page = createStorePage();
        const drawer = child(page, "purchaseDrawer");

        // The quarterly row: the second stop of the catalogue.
        tabTo(page, planRow(page, 1), page);
        keyClick(data.key);
        tryCompare(drawer, "opened", true);
        compare(page.selectedPlanQuantity, 3);
        verify(isInside(focused(page), drawer.contentItem.parent), "the sheet takes the keyboard");

        const alipay = drawerItem(drawer, "paymentButton1");
        tabTo(page, alipay, drawer.contentItem.parent);
        keyClick(data.key);
        compare(page.selectedPaymentId, 5);
        tryVerify(() => !page.previewLoading, 20000);

        scriptOrder("K1", {
            checkout_url: "https://pay.example/k1"
        });
        testBackend.hold("GET", "/v1/public/order/detail");
        const submit = drawerItem(drawer, "submitButton");
        tabTo(page, submit, drawer.contentItem.parent);
        keyClick(data.key);
        compare(testBackend.lastRequestJson("POST", "/v1/public/order/purchase"), {
            subscribe_id: 7,
            quantity: 3,
            payment: 5
        });
        compare(page.paymentState, "waiting");
        compare(openedUrls.urls, ["https://pay.example/k1"]);

        // The overlay holds the keyboard: Tab stays on it, and a key reaches nothing beneath.
        const back = overlayItem(page, "paymentReturnButton");
        tryVerify(() => back.activeFocus, 20000, "the overlay's button takes the focus");
        keyClick(Qt.Key_Tab);
        verify(back.activeFocus);
        waitForClickGuards();
        keyClick(data.key);
        verify(!page.paymentOverlayOpen, "back to the store");
        tryCompare(drawer, "visible", false);
        compare(testBackend.requestCount("POST", "/v1/public/order/purchase"), 1);
    }

    function test_redeemWithTheKeyboard() {
        testBackend.reply("GET", "/v1/public/user/info", {
            msg: "success",
            data: {
                balance: 5000,
                refer_code: "INV-7"
            }
        });
        Fixture.script(testBackend, [Fixture.plan(7, "Basic", 3000, "Month", [])], [Fixture.method(9, "Balance", "balance")], "¥");
        verify(testBackend.passVersionCheck(updateUrl));
        scriptOrder("K2", {
            type: "balance"
        });
        signIn("points@example.com");
        const rewardPage = createRewardPage();
        rewardPage.active = true;
        tryVerify(() => rewardPage.rewardStorePlanReady && store.hasStoreData && !store.isLoading, 20000);
        tryCompare(rewardPage, "rewardPointsValue", 50);
        const drawer = child(rewardPage, "redeemCheckoutDrawer");
        tabTo(rewardPage, child(rewardPage, "redeemButton"), rewardPage);
        keyClick(Qt.Key_Return);
        tryCompare(drawer, "opened", true);
        tabTo(rewardPage, drawerItem(drawer, "submitButton"), drawer.contentItem.parent);
        keyClick(Qt.Key_Space);
        compare(testBackend.lastRequestJson("POST", "/v1/public/order/purchase"), {
            subscribe_id: 7,
            quantity: 1,
            payment: 9
        });
        verify(child(rewardPage, "redeemFlash").success);
        tryCompare(drawer, "visible", false);
    }

    // A closed sheet, the hidden overlay and the copy field of the reward page take no key.
    function test_closedPartsTakeNoKey() {
        scriptShop();
        const page = createStorePage();
        const drawer = child(page, "purchaseDrawer");
        tabTo(page, planRow(page, 0), page);
        keyClick(Qt.Key_Space);
        tryCompare(drawer, "opened", true);
        const coupon = drawerItem(drawer, "couponField");
        tabTo(page, coupon, drawer.contentItem.parent);
        keyClick(Qt.Key_A);
        compare(coupon.text, "a");
        keyClick(Qt.Key_Escape);
        tryCompare(drawer, "visible", false);
        verify(!coupon.activeFocus);
        keyClick(Qt.Key_B);
        compare(coupon.text, "a", "the closed sheet's field takes no key");
        verify(planRow(page, 0).activeFocus, "the focus is back on the row that opened the sheet");
        // Tab goes through the catalogue, never into the closed sheet or the hidden overlay.
        for (let step = 0; step < 8; ++step) {
            keyClick(Qt.Key_Tab);
            verify(!isInside(focused(page), drawer.contentItem));
            verify(!isInside(focused(page), overlayItem(page, "paymentOverlayLayer")));
        }
    }

    // Tab walks the sheet in reading order, each stop with its ring; the chosen method says it
    // is selected.
    function test_sheetInReadingOrderWithTheRing() {
        scriptShop();
        const page = createStorePage();
        const drawer = child(page, "purchaseDrawer");
        tabTo(page, planRow(page, 0), page);
        verify(ringShows(planRow(page, 0)), "the plan row shows the focus ring");
        keyClick(Qt.Key_Space);
        tryCompare(drawer, "opened", true);
        tryCompare(page, "previewLoading", false);
        const order = ["paymentButton0", "paymentButton1", "couponField", "applyCouponButton", "submitButton"];
        tabTo(page, drawerItem(drawer, order[0]), drawer.contentItem.parent);
        for (let i = 0; i < order.length; ++i) {
            if (i > 0)
                keyClick(Qt.Key_Tab);
            verifyFocused(drawerItem(drawer, order[i]), order[i]);
        }
        for (let i = order.length - 2; i >= 0; --i) {
            keyClick(Qt.Key_Tab, Qt.ShiftModifier);
            verifyFocused(drawerItem(drawer, order[i]), order[i] + " by Shift+Tab");
        }
        const card = drawerItem(drawer, "paymentButton0");
        const alipay = drawerItem(drawer, "paymentButton1");
        verify(card.Accessible.selected && !alipay.Accessible.selected);
        keyClick(Qt.Key_Tab);
        keyClick(Qt.Key_Return);
        compare(page.selectedPaymentId, 5);
        verify(alipay.Accessible.selected && !card.Accessible.selected, "the chosen method is selected");
        keyClick(Qt.Key_Escape);
        tryCompare(drawer, "visible", false);
        verify(planRow(page, 0).Accessible.selected, "the chosen plan is selected");
        verify(!planRow(page, 1).Accessible.selected);
    }

    // A row that Tab reaches below the edge of the page is scrolled into view, and back up by
    // Shift+Tab.
    function test_focusedPlanRowScrolledIntoView() {
        Fixture.script(testBackend, [Fixture.plan(7, "Basic", 1000, "Month", [3, 6, 12]), Fixture.plan(8, "Plus", 2000, "Month", [3, 6, 12]), Fixture.plan(9, "Team", 3000, "Month", [3, 6, 12])], [Fixture.method(4, "Card", "stripe")], "¥");
        const page = createStorePage();
        const scroll = child(page, "storeScroll");
        tryCompare(store.planModel, "count", 12);
        verify(scroll.contentHeight > scroll.height, "the catalogue is taller than the page");
        const inView = row => {
            const top = row.mapToItem(scroll, 0, 0).y;
            return top >= 0 && top + row.height <= scroll.height;
        };
        const last = planRow(page, 11);
        verify(!inView(last));
        tabTo(page, planRow(page, 0), page);
        for (let i = 1; i < 12; ++i)
            keyClick(Qt.Key_Tab);
        verifyFocused(last, "the last row");
        tryVerify(() => inView(last), 20000, "the last row is scrolled into view");
        for (let i = 10; i >= 0; --i)
            keyClick(Qt.Key_Tab, Qt.ShiftModifier);
        verifyFocused(planRow(page, 0), "the first row");
        tryVerify(() => inView(planRow(page, 0)), 20000, "the first row is scrolled back into view");
    }

    function test_refreshByKey_data() {
        return [
            {
                tag: "store, F5",
                reward: false,
                key: Qt.Key_F5,
                modifiers: Qt.NoModifier
            },
            {
                tag: "store, Ctrl+R",
                reward: false,
                key: Qt.Key_R,
                modifiers: Qt.ControlModifier
            },
            {
                tag: "rewards, F5",
                reward: true,
                key: Qt.Key_F5,
                modifiers: Qt.NoModifier
            },
            {
                tag: "rewards, Ctrl+R",
                reward: true,
                key: Qt.Key_R,
                modifiers: Qt.ControlModifier
            }
        ];
    }

    // F5 and Ctrl+R reload what a pull reloads; the focused row keeps the focus.
    function test_refreshByKey(data) {
        scriptShop();
        testBackend.reply("GET", "/v1/public/user/info", {
            msg: "success",
            data: {
                balance: 0,
                refer_code: "R"
            }
        });
        let page = null;
        let focusedItem = null;
        const path = data.reward ? "/v1/public/user/info" : "/v1/public/subscribe/list";
        if (data.reward) {
            page = createRewardPage();
            page.active = true;
            tryCompare(page, "inviteCode", "R");
            tryVerify(() => page.rewardStorePlanReady && !store.isLoading, 20000);
            focusedItem = child(page, "inviteActionButton");
        } else {
            page = createStorePage();
            focusedItem = planRow(page, 1);
        }
        tabTo(page, focusedItem, page);
        const before = testBackend.requestCount("GET", path);
        keyClick(data.key, data.modifiers);
        tryVerify(() => testBackend.requestCount("GET", path) > before, 20000, "reloaded");
        tryCompare(page, "manualRefreshInProgress", false, 20000);
        verifyFocused(focusedItem, "the control focused before");
    }

    function test_focusBackToTheOpeningRow_data() {
        return [
            {
                tag: "Escape",
                escape: true
            },
            {
                tag: "click outside",
                escape: false
            }
        ];
    }

    // However the sheet was opened and closed, the focus comes back to its plan row.
    function test_focusBackToTheOpeningRow(data) {
        scriptShop();
        const page = createStorePage();
        const drawer = openSelection(page, 1);
        if (data.escape)
            keyClick(Qt.Key_Escape);
        else
            mouseClick(page, page.width / 2, 10);
        tryCompare(drawer, "visible", false);
        if (data.escape)
            verifyFocused(planRow(page, 1), "the row that opened the sheet");
        else
            verifyFocusedAfterClick(planRow(page, 1), "the row that opened the sheet");
        keyClick(Qt.Key_Space);
        tryCompare(drawer, "opened", true);
        compare(page.selectedPlanQuantity, 3);
    }

    function test_focusBackAfterThePaymentOutcome_data() {
        return [
            {
                tag: "OK clicked",
                click: true
            },
            {
                tag: "OK by Return",
                click: false
            }
        ];
    }

    // The overlay's OK, by a click as by a key, hands the focus back to the plan row: never to
    // the hidden button, where the next keys would go nowhere. Its ring shows after the key only.
    function test_focusBackAfterThePaymentOutcome(data) {
        scriptShop();
        verify(testBackend.passVersionCheck(updateUrl));
        scriptOrder("F1", {
            checkout_url: "http://pay.example/f1"
        });
        const page = createStorePage();
        const drawer = openSelection(page, 1);
        tryCompare(page, "previewLoading", false);
        mouseClick(drawerItem(drawer, "submitButton"));
        compare(page.paymentState, "failed");
        const ok = overlayItem(page, "paymentOkButton");
        if (data.click) {
            clickOverlayButton(page, "paymentOkButton");
        } else {
            tryCompare(drawer, "visible", false);
            verifyFocusedAfterClick(ok, "the OK button");
            waitForClickGuards();
            keyClick(Qt.Key_Return);
        }
        verify(!page.paymentOverlayOpen);
        verify(!ok.activeFocus, "the hidden OK button keeps no focus");
        if (data.click)
            verifyFocusedAfterClick(planRow(page, 1), "the plan row");
        else
            verifyFocused(planRow(page, 1), "the plan row");
        // The next deliberate press: the second of a double press on OK would do nothing.
        waitForClickGuards();
        keyClick(Qt.Key_Return);
        tryCompare(drawer, "opened", true);
    }

    // Every opening of the sheet starts at its first control, whatever had the focus when it
    // closed: Return on a plan's row and a second Return choose the first method, never order.
    function test_sheetOpensAtItsFirstControl_data() {
        return [
            {
                tag: "after Apply Coupon",
                purchase: false
            },
            {
                tag: "after a purchase",
                purchase: true
            }
        ];
    }

    function test_sheetOpensAtItsFirstControl(data) {
        scriptShop();
        verify(testBackend.passVersionCheck(updateUrl));
        const page = createStorePage();
        const drawer = child(page, "purchaseDrawer");
        tabTo(page, planRow(page, 0), page);
        keyClick(Qt.Key_Return);
        tryCompare(drawer, "opened", true);
        const first = drawerItem(drawer, "paymentButton0");
        verifyFocused(first, "the first payment method");
        if (data.purchase) {
            scriptOrder("F2", {
                checkout_url: "https://pay.example/f2"
            });
            testBackend.reply("GET", "/v1/public/order/detail", {
                msg: "success",
                data: {
                    order_no: "F2",
                    status: 2
                }
            });
            tabTo(page, drawerItem(drawer, "submitButton"), drawer.contentItem.parent);
            keyClick(Qt.Key_Return);
            tryCompare(page, "paymentState", "success", 20000);
            tryCompare(drawer, "visible", false);
            verifyFocused(overlayItem(page, "paymentOkButton"), "the OK button");
            waitForClickGuards();
            keyClick(Qt.Key_Return);
            verify(!page.paymentOverlayOpen);
            tryVerify(() => !store.isLoading, 20000);
        } else {
            tabTo(page, drawerItem(drawer, "applyCouponButton"), drawer.contentItem.parent);
            keyClick(Qt.Key_Escape);
            tryCompare(drawer, "visible", false);
        }
        verifyFocused(planRow(page, 0), "the plan row");
        const orders = testBackend.requestCount("POST", "/v1/public/order/purchase");
        waitForClickGuards();
        keyClick(Qt.Key_Return);
        tryCompare(drawer, "opened", true);
        verifyFocused(first, "the first payment method, again");
        waitForClickGuards();
        keyClick(Qt.Key_Return);
        tryVerify(() => !page.previewLoading, 20000);
        compare(page.selectedPaymentId, 4);
        compare(testBackend.requestCount("POST", "/v1/public/order/purchase"), orders, "no order");
        verify(drawer.opened);
    }

    // A checkout page no browser took: Tab goes round the overlay's copy and return buttons.
    function test_overlayCopyButtonByTab() {
        scriptShop();
        verify(testBackend.passVersionCheck(updateUrl));
        scriptOrder("W1", {
            checkout_url: "https://pay.example/w1"
        });
        testBackend.reply("GET", "/v1/public/order/detail", {
            msg: "success",
            data: {
                order_no: "W1",
                status: 1
            }
        });
        openedUrls.available = false;
        const page = createStorePage();
        const drawer = openSelection(page, 0);
        tryCompare(page, "previewLoading", false);
        mouseClick(drawerItem(drawer, "submitButton"));
        compare(page.paymentState, "waiting");
        tryCompare(drawer, "visible", false);
        const back = overlayItem(page, "paymentReturnButton");
        const copy = overlayItem(page, "linkFallbackCopy");
        tryCompare(copy, "visible", true);
        verifyFocusedAfterClick(back, "the return button");
        keyClick(Qt.Key_Tab);
        verifyFocused(copy, "the copy button");
        waitForClickGuards();
        keyClick(Qt.Key_Space);
        compare(copy.text, "Link copied");
        keyClick(Qt.Key_Tab, Qt.ShiftModifier);
        verifyFocused(back, "the return button by Shift+Tab");
        keyClick(Qt.Key_Return);
        verify(!page.paymentOverlayOpen);
        verifyFocused(planRow(page, 0), "the plan row");
    }

    function test_shareNowKeepsTheFocus_data() {
        return [
            {
                tag: "Space",
                key: Qt.Key_Space
            },
            {
                tag: "Return",
                key: Qt.Key_Return
            }
        ];
    }

    // Share Now copies and stays focused; Tab goes on to the redeem button, and the redemption
    // sheet gives the focus back to it.
    function test_shareNowKeepsTheFocus(data) {
        testBackend.reply("GET", "/v1/public/user/info", {
            msg: "success",
            data: {
                balance: 5000,
                refer_code: "INV-7"
            }
        });
        Fixture.script(testBackend, [Fixture.plan(7, "Basic", 3000, "Month", [])], [Fixture.method(9, "Balance", "balance")], "¥");
        signIn("share@example.com");
        const rewardPage = createRewardPage();
        rewardPage.active = true;
        tryCompare(rewardPage, "inviteCode", "INV-7");
        tryVerify(() => rewardPage.rewardStorePlanReady && store.hasStoreData && !store.isLoading, 20000);
        const share = child(rewardPage, "inviteActionButton");
        tabTo(rewardPage, share, rewardPage);
        keyClick(data.key);
        verify(rewardPage.inviteCopied);
        verifyFocused(share, "Share Now");
        const redeem = child(rewardPage, "redeemButton");
        keyClick(Qt.Key_Tab);
        verifyFocused(redeem, "the redeem button");
        keyClick(data.key);
        const drawer = child(rewardPage, "redeemCheckoutDrawer");
        tryCompare(drawer, "opened", true);
        keyClick(Qt.Key_Escape);
        tryCompare(drawer, "visible", false);
        verifyFocused(redeem, "the redeem button after the sheet");
    }
}
