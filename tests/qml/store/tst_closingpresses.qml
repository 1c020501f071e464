import QtQuick
import QtTest
import appclient
import "StoreFixture.js" as Fixture
import "../common/clickGuards.js" as ClickGuards

// Return, Enter or Space pressed twice, or held down, on what closes a layer of the store: the
// payment overlay's "Return to store" and OK (waiting, paid, refused), and the redeem sheet's
// Redeem. The keyboard goes back to the plan row or the redeem button, which open the sheet: the
// second press, or the held key's repeats, open nothing again. And a key held down on what opens
// a layer (Purchase, the redeem button, a plan row) acts once: its repeats neither end the
// payment wait, nor redeem, nor choose another method. A press after the interval acts as ever.
StorePageCase {
    id: testCase
    name: "StoreClosingPresses"

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function spy(target, signalName) {
        return createTemporaryObject(spyComponent, testCase, {
            target: target,
            signalName: signalName
        });
    }

    function scriptShop() {
        Fixture.script(testBackend, [Fixture.plan(7, "Basic", 1000, "Month", [3])], [Fixture.method(4, "Card", "stripe"), Fixture.method(5, "Alipay", "alipay")], "¥");
        scriptPreview(3000, 3000);
    }

    // The store with the payment overlay open in state ("waiting", "paid" or "refused") after a
    // deliberate click on Purchase.
    function overlayIn(state) {
        scriptShop();
        signIn("closing@example.com");
        verify(testBackend.passVersionCheck(updateUrl));
        const page = createStorePage();
        scriptOrder("C1", {
            checkout_url: "https://pay.example/c1"
        });
        if (state === "refused")
            testBackend.reply("POST", "/v1/public/order/purchase", {
                msg: "Plan sold out"
            });
        testBackend.reply("GET", "/v1/public/order/detail", {
            msg: "success",
            data: {
                order_no: "C1",
                status: state === "paid" ? 2 : 1
            }
        });
        const drawer = openSelection(page, 0);
        priced(page);
        mouseClick(drawerItem(drawer, "submitButton"));
        tryCompare(page, "paymentState", ({
                waiting: "waiting",
                paid: "success",
                refused: "failed"
            })[state]);
        tryCompare(drawer, "visible", false);
        return page;
    }

    function test_paymentOverlayOpensNothingAgain_data() {
        const rows = [];
        for (const state of ["waiting", "paid", "refused"]) {
            rows.push(...ClickGuards.closingKinds(state, {
                state: state,
                button: state === "waiting" ? "paymentReturnButton" : "paymentOkButton"
            }));
        }
        return rows;
    }

    function test_paymentOverlayOpensNothingAgain(data) {
        const page = overlayIn(data.state);
        const drawer = child(page, "purchaseDrawer");
        const button = overlayItem(page, data.button);
        tryVerify(() => button.activeFocus, 20000, "the overlay's button has the focus");
        waitForClickGuards();
        const row = planRow(page, 0);
        const sheets = spy(drawer, "aboutToShow");
        ClickGuards.pressClosing(testCase, data, () => !page.paymentOverlayOpen && row.activeFocus, doubleClickInterval);
        // A row's press prices its plan first: the sheet would open once that answered.
        priced(page);
        compare(sheets.count, 0, "no checkout sheet opened");
        verify(!page.paymentOverlayOpen);
        verify(row.activeFocus, "the plan row has the focus");
        compare(testBackend.requestCount("POST", "/v1/public/order/purchase"), 1);

        // A press after the interval opens the sheet.
        keyClick(data.key);
        tryCompare(drawer, "opened", true);
        doubleClickInterval.set(0);
    }

    // The reward page with 50 points and its redeem sheet opened by a deliberate press.
    function redeemSheet() {
        testBackend.reply("GET", "/v1/public/user/info", {
            msg: "success",
            data: {
                balance: 5000,
                refer_code: "INV-7"
            }
        });
        Fixture.script(testBackend, [Fixture.plan(7, "Basic", 3000, "Month", [])], [Fixture.method(9, "Balance", "balance")], "¥");
        verify(testBackend.passVersionCheck(updateUrl));
        scriptOrder("K3", {
            type: "balance"
        });
        signIn("points@example.com");
        const rewardPage = createRewardPage();
        rewardPage.active = true;
        tryVerify(() => rewardPage.rewardStorePlanReady && store.hasStoreData && !store.isLoading, 20000);
        tryCompare(rewardPage, "rewardPointsValue", 50);
        return rewardPage;
    }

    function test_redeemOpensNothingAgain_data() {
        return ClickGuards.closingKinds();
    }

    // Redeem redeems and closes the sheet: the redeem button that takes the keyboard back opens
    // no second sheet. The sheet closes on the backend's reply, which a loaded machine may give
    // later than the platform's interval after the press: the interval is lengthened.
    function test_redeemOpensNothingAgain(data) {
        doubleClickInterval.set(2000);
        try {
            const rewardPage = redeemSheet();
            const drawer = child(rewardPage, "redeemCheckoutDrawer");
            const opener = child(rewardPage, "redeemButton");
            opener.forceActiveFocus(Qt.TabFocusReason);
            ClickGuards.press(testCase, Qt.Key_Return);
            tryCompare(drawer, "opened", true);
            const redeem = child(drawer.contentItem, "submitButton");
            tryVerify(() => redeem.activeFocus, 20000, "Redeem has the focus");
            waitForClickGuards();
            const sheets = spy(drawer, "aboutToShow");
            ClickGuards.pressClosing(testCase, data, () => !drawer.visible && opener.activeFocus);
            compare(sheets.count, 0, "no second sheet opened");
            compare(testBackend.requestCount("POST", "/v1/public/order/purchase"), 1, "one redemption");
            verify(opener.activeFocus, "the redeem button has the focus");

            // A press after the interval opens the sheet.
            keyClick(data.key);
            tryCompare(drawer, "opened", true);
        } finally {
            doubleClickInterval.set(0);
        }
    }

    function test_heldKeyActsOnce_data() {
        const rows = [];
        for (const key of [[Qt.Key_Return, "Return"], [Qt.Key_Enter, "Enter"]]) {
            rows.push({
                tag: "Purchase, " + key[1],
                key: key[0],
                opener: "purchase"
            });
            rows.push({
                tag: "redeem button, " + key[1],
                key: key[0],
                opener: "redeem"
            });
            rows.push({
                tag: "plan row, " + key[1],
                key: key[0],
                opener: "planRow"
            });
        }
        return rows;
    }

    // Held on Purchase: one order, and the payment wait goes on (its status checks too). Held on
    // the redeem button: the sheet opens on Redeem, and nothing is redeemed. Held on a plan row:
    // the sheet opens on its first method, and Alipay, chosen before, stays chosen. Once let go,
    // the key acts again.
    function test_heldKeyActsOnce(data) {
        if (data.opener === "redeem") {
            const rewardPage = redeemSheet();
            const drawer = child(rewardPage, "redeemCheckoutDrawer");
            child(rewardPage, "redeemButton").forceActiveFocus(Qt.TabFocusReason);
            const redeem = () => findChild(drawer.contentItem, "submitButton");
            ClickGuards.holdKey(testCase, data.key, () => drawer.opened && redeem().activeFocus);
            waitForClickGuards();
            verify(drawer.visible, "the sheet stays open");
            compare(testBackend.requestCount("POST", "/v1/public/order/purchase"), 0, "nothing was redeemed");
            keyClick(data.key);
            tryCompare(drawer, "visible", false);
            compare(testBackend.requestCount("POST", "/v1/public/order/purchase"), 1);
            return;
        }
        scriptShop();
        signIn("held@example.com");
        verify(testBackend.passVersionCheck(updateUrl));
        const page = createStorePage();
        scriptOrder("H1", {
            checkout_url: "https://pay.example/h1"
        });
        testBackend.reply("GET", "/v1/public/order/detail", {
            msg: "success",
            data: {
                order_no: "H1",
                status: 1
            }
        });
        const drawer = openSelection(page, 0);
        if (data.opener === "planRow") {
            mouseClick(drawerItem(drawer, "paymentButton1"));
            compare(page.selectedPaymentId, 5);
            priced(page);
            keyClick(Qt.Key_Escape);
            tryCompare(drawer, "visible", false);
            const row = planRow(page, 0);
            tryVerify(() => row.activeFocus, 20000, "the focus is back on the row");
            waitForClickGuards();
            const card = () => findChild(drawer.contentItem, "paymentButton0");
            ClickGuards.holdKey(testCase, data.key, () => drawer.opened && card().activeFocus);
            waitForClickGuards();
            verify(drawer.visible, "the sheet stays open");
            compare(page.selectedPaymentId, 5, "Alipay stays chosen");
            keyClick(data.key);
            compare(page.selectedPaymentId, 4);
            return;
        }
        priced(page);
        drawerItem(drawer, "submitButton").forceActiveFocus(Qt.TabFocusReason);
        const back = overlayItem(page, "paymentReturnButton");
        ClickGuards.holdKey(testCase, data.key, () => page.paymentState === "waiting" && back.activeFocus);
        waitForClickGuards();
        verify(page.paymentOverlayOpen, "the overlay stays open");
        compare(page.paymentState, "waiting");
        verify(child(page, "paymentPollTimer").running, "the status checks go on");
        compare(testBackend.requestCount("POST", "/v1/public/order/purchase"), 1, "one order");
        compare(openedUrls.urls, ["https://pay.example/h1"]);
        keyClick(data.key);
        verify(!page.paymentOverlayOpen, "back to the store");
    }
}
