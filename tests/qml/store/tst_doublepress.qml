import QtQuick
import QtTest
import appclient
import "StoreFixture.js" as Fixture
import "../common/clickGuards.js" as ClickGuards

// A double press of Return, Enter or Space in the store: the checkout sheet, the redeem sheet and
// the payment overlay that the first press opens take nothing of the second (no other payment
// method is chosen, nothing is redeemed, the payment wait and a refusal stay on screen). The key
// after the double-click interval acts as ever.
StorePageCase {
    id: testCase
    name: "StoreDoublePress"

    readonly property var keys: [[Qt.Key_Return, "Return"], [Qt.Key_Enter, "Enter"], [Qt.Key_Space, "Space"]]

    function keyKinds() {
        return keys.map(key => ({
                    tag: key[1],
                    key: key[0]
                }));
    }

    function scriptShop() {
        Fixture.script(testBackend, [Fixture.plan(7, "Basic", 1000, "Month", [3])], [Fixture.method(4, "Card", "stripe"), Fixture.method(5, "Alipay", "alipay")], "¥");
        scriptPreview(3000, 3000);
    }

    function test_planRowPressedTwiceOpensTheSheetOnly_data() {
        return keyKinds();
    }

    // The sheet opens on its first method, Card, after Alipay was chosen before: the second press
    // does not choose Card.
    function test_planRowPressedTwiceOpensTheSheetOnly(data) {
        scriptShop();
        signIn("presses@example.com");
        const page = createStorePage();
        const drawer = openSelection(page, 0);
        mouseClick(drawerItem(drawer, "paymentButton1"));
        compare(page.selectedPaymentId, 5);
        priced(page);
        keyClick(Qt.Key_Escape);
        tryCompare(drawer, "visible", false);

        const row = planRow(page, 0);
        tryVerify(() => row.activeFocus, 20000, "the focus is back on the row");
        keyClick(data.key);
        // The second press as the sheet shows: its price came within the double press.
        tryVerify(() => drawer.visible, 20000, "the sheet opened");
        keyClick(data.key);
        tryCompare(drawer, "opened", true);
        const card = child(drawer.contentItem, "paymentButton0");
        waitForClickGuards();
        verify(drawer.visible, "the sheet stays open");
        verify(card.activeFocus, "its first method has the focus");
        compare(page.selectedPaymentId, 5, "Alipay stays chosen");

        // The key after the interval chooses Card.
        keyClick(data.key);
        compare(page.selectedPaymentId, 4);
    }

    function test_redeemPressedTwiceOpensTheSheetOnly_data() {
        return keyKinds();
    }

    // The redeem sheet opens on its Redeem button: the second press redeems nothing.
    function test_redeemPressedTwiceOpensTheSheetOnly(data) {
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
        child(rewardPage, "redeemButton").forceActiveFocus(Qt.TabFocusReason);
        ClickGuards.doublePress(testCase, data.key, doubleClickInterval);
        verify(drawer.visible, "the sheet opened");
        const redeem = child(drawer.contentItem, "submitButton");
        waitForClickGuards();
        verify(drawer.visible, "the sheet stays open");
        verify(redeem.activeFocus, "Redeem has the focus");
        compare(testBackend.requestCount("POST", "/v1/public/order/purchase"), 0, "nothing was redeemed");

        // The key after the interval redeems.
        keyClick(data.key);
        compare(testBackend.requestCount("POST", "/v1/public/order/purchase"), 1);
        verify(child(rewardPage, "redeemFlash").success);
        tryCompare(drawer, "visible", false);
    }

    function test_purchasePressedTwice_data() {
        const rows = [];
        for (const key of keys) {
            rows.push({
                tag: "payment page opened, " + key[1],
                key: key[0],
                refused: false
            });
            rows.push({
                tag: "refused at once, " + key[1],
                key: key[0],
                refused: true
            });
        }
        return rows;
    }

    // Purchase opens the payment overlay: the second press neither ends the wait for the payment
    // (its status checks go on) nor dismisses a refusal that came at once.
    function test_purchasePressedTwice(data) {
        scriptShop();
        signIn("presses@example.com");
        verify(testBackend.passVersionCheck(updateUrl));
        const page = createStorePage();
        scriptOrder("D1", {
            checkout_url: "https://pay.example/d1"
        });
        if (data.refused)
            testBackend.reply("POST", "/v1/public/order/purchase", {
                msg: "Plan sold out"
            });
        testBackend.reply("GET", "/v1/public/order/detail", {
            msg: "success",
            data: {
                order_no: "D1",
                status: 1
            }
        });
        const drawer = openSelection(page, 0);
        priced(page);
        drawerItem(drawer, "submitButton").forceActiveFocus(Qt.TabFocusReason);
        ClickGuards.doublePress(testCase, data.key, doubleClickInterval);
        const state = data.refused ? "failed" : "waiting";
        const button = overlayItem(page, data.refused ? "paymentOkButton" : "paymentReturnButton");
        compare(page.paymentState, state);
        tryVerify(() => button.activeFocus, 20000, "the overlay's button has the focus");
        waitForClickGuards();
        verify(page.paymentOverlayOpen, "the overlay stays open");
        compare(page.paymentState, state);
        if (data.refused) {
            compare(overlayItem(page, "paymentOverlayMessage").text, "Plan sold out");
        } else {
            verify(child(page, "paymentPollTimer").running, "the status checks go on");
            compare(openedUrls.urls, ["https://pay.example/d1"]);
        }
        compare(testBackend.requestCount("POST", "/v1/public/order/purchase"), 1);

        // The key after the interval presses the overlay's button.
        keyClick(data.key);
        verify(!page.paymentOverlayOpen, "back to the store");
    }
}
