import QtQuick
import QtTest
import appclient
import "StoreFixture.js" as Fixture

// A button of the checkout sheet that starts a wait keeps the keyboard focus through it: Apply
// Coupon while the coupon is priced, Redeem while the redemption is ordered, Purchase until the
// payment overlay takes the focus. The focus never falls to the sheet or the page, where a screen
// reader would only say "panel".
StorePageCase {
    id: testCase
    name: "FocusWhileBusy"

    function focused() {
        return testCase.Window.window.activeFocusItem;
    }

    function describe(item) {
        return item ? item + " " + item.objectName : "nothing";
    }

    // Every item the keyboard focus goes to from now until stop() is called on the result.
    function focusPath() {
        const window = testCase.Window.window;
        const path = {
            items: [],
            stop: null
        };
        const note = () => path.items.push(window.activeFocusItem);
        window.activeFocusItemChanged.connect(note);
        path.stop = () => window.activeFocusItemChanged.disconnect(note);
        return path;
    }

    // The items of the path that are none of allowed.
    function strays(path, allowed) {
        return path.items.filter(item => !allowed.includes(item)).map(describe);
    }

    function scriptShop() {
        Fixture.script(testBackend, [Fixture.plan(7, "Basic", 1000, "Month", [3])], [Fixture.method(4, "Card", "stripe")], "¥");
        scriptPreview(3000, 3000);
    }

    function test_applyCouponKeepsTheFocus_data() {
        return [
            {
                tag: "applied",
                reply: Fixture.preview(3000, 2500, 500),
                applied: "SAVE5"
            },
            {
                tag: "refused",
                reply: {
                    msg: "Coupon not found"
                },
                applied: ""
            }
        ];
    }

    function test_applyCouponKeepsTheFocus(data) {
        scriptShop();
        signIn("coupon@example.com");
        const page = createStorePage();
        const drawer = openSelection(page, 0);
        priced(page);
        const field = drawerItem(drawer, "couponField");
        field.forceActiveFocus(Qt.TabFocusReason);
        for (const c of "SAVE5")
            keyClick(c);
        keyClick(Qt.Key_Tab);
        const apply = drawerItem(drawer, "applyCouponButton");
        compare(focused(), apply, "Tab reached Apply Coupon");
        testBackend.hold("POST", "/v1/public/order/pre");
        const path = focusPath();
        keyClick(Qt.Key_Return);
        tryVerify(() => testBackend.heldCount() > 0, 20000, "the coupon is being priced");
        verify(page.couponApplyInProgress);
        verify(!apply.available, "it waits");
        compare(focused(), apply, "the focus stays on Apply Coupon while it waits");
        // A press meanwhile asks for nothing more.
        keyClick(Qt.Key_Return);
        compare(testBackend.heldCount(), 1);
        verify(testBackend.release(data.reply));
        tryVerify(() => !page.couponApplyInProgress, 20000, "the coupon's price answered");
        compare(page.appliedCoupon, data.applied);
        verify(apply.available);
        compare(focused(), apply, "the focus is on Apply Coupon after the answer");
        path.stop();
        compare(strays(path, [apply]), [], "the focus went nowhere else");
    }

    // A refused redemption: Redeem keeps the focus during the order and after the refusal.
    function test_redeemKeepsTheFocus() {
        testBackend.reply("GET", "/v1/public/user/info", {
            msg: "success",
            data: {
                balance: 5000,
                refer_code: "INV-7"
            }
        });
        Fixture.script(testBackend, [Fixture.plan(7, "Basic", 3000, "Month", [])], [Fixture.method(9, "Balance", "balance")], "¥");
        verify(testBackend.passVersionCheck(updateUrl));
        scriptOrder("F2", {
            type: "balance"
        });
        signIn("points@example.com");
        const rewardPage = createRewardPage();
        rewardPage.active = true;
        tryVerify(() => rewardPage.rewardStorePlanReady && store.hasStoreData && !store.isLoading, 20000);
        tryCompare(rewardPage, "rewardPointsValue", 50);
        const drawer = child(rewardPage, "redeemCheckoutDrawer");
        child(rewardPage, "redeemButton").forceActiveFocus(Qt.TabFocusReason);
        waitForClickGuards();
        keyClick(Qt.Key_Return);
        tryCompare(drawer, "opened", true);
        const redeem = drawerItem(drawer, "submitButton");
        compare(focused(), redeem);
        testBackend.hold("POST", "/v1/public/order/purchase");
        let during = null;
        whileWaiting(() => {
            during = focused();
            verify(!redeem.available, "it waits");
            verify(testBackend.release({
                msg: "Not enough points"
            }));
        });
        const path = focusPath();
        keyClick(Qt.Key_Return);
        waited();
        compare(during, redeem, "the focus stays on Redeem while it waits");
        compare(child(drawer.contentItem, "drawerError").text, "Not enough points");
        verify(drawer.visible);
        verify(redeem.available);
        compare(focused(), redeem, "the focus is on Redeem after the refusal");
        path.stop();
        compare(strays(path, [redeem]), [], "the focus went nowhere else");
    }

    // Purchase keeps the focus until the payment overlay takes it.
    function test_purchaseHandsTheFocusToTheOverlay() {
        scriptShop();
        signIn("purchase@example.com");
        verify(testBackend.passVersionCheck(updateUrl));
        const page = createStorePage();
        scriptOrder("F1", {
            checkout_url: "https://pay.example/f1"
        });
        testBackend.reply("GET", "/v1/public/order/detail", {
            msg: "success",
            data: {
                order_no: "F1",
                status: 1
            }
        });
        const drawer = openSelection(page, 0);
        priced(page);
        const purchase = drawerItem(drawer, "submitButton");
        purchase.forceActiveFocus(Qt.TabFocusReason);
        const layer = overlayItem(page, "paymentOverlayLayer");
        const back = overlayItem(page, "paymentReturnButton");
        testBackend.hold("POST", "/v1/public/order/purchase");
        whileWaiting(() => verify(testBackend.release({
                msg: "success",
                data: {
                    order_no: "F1"
                }
            })));
        const path = focusPath();
        keyClick(Qt.Key_Return);
        waited();
        compare(page.paymentState, "waiting");
        tryVerify(() => focused() === back, 20000, "the overlay's button takes the focus");
        tryCompare(drawer, "visible", false);
        compare(focused(), back, "the closed sheet takes nothing back");
        path.stop();
        compare(strays(path, [purchase, layer, back]), [], "the focus went from Purchase to the overlay only");
    }
}
