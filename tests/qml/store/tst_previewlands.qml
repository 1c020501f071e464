import QtQuick
import QtTest
import appclient
import "StoreFixture.js" as Fixture

// What a slow answer of the store changes: only what asked for it, where it still stands (the
// page shown, the sheet's choice, the redemption's balance).
StoreViewCase {
    id: testCase
    name: "PreviewLands"
    signedInAs: "slow@example.com"

    readonly property string previewPath: "/v1/public/order/pre"
    readonly property string userInfoPath: "/v1/public/user/info"

    function userInfo(balanceCents) {
        return {
            msg: "success",
            data: {
                balance: balanceCents,
                refer_code: "INV-1"
            }
        };
    }

    // A plan's row answers its price after the page was covered or left: no sheet opens.
    function test_noSheetOnALeftPage_data() {
        return [
            {
                tag: "menu opened"
            },
            {
                tag: "rewards shown"
            }
        ];
    }

    function test_noSheetOnALeftPage(data) {
        scriptCatalogue();
        scriptPreview(3000, 3000);
        testBackend.reply("GET", userInfoPath, userInfo(0));
        const view = createView();
        const page = visit(view, "storeButton", "storePage");
        tryVerify(() => store.planModel.loaded && !store.isLoading, 20000);
        const row = shownRow(page, 1);
        rowPreviewsAsked();
        testBackend.hold("POST", previewPath);
        whileWaiting(() => {
            openMenu(view);
            if (data.tag === "rewards shown") {
                mouseClick(child(view, "rewardButton"));
                tryVerify(() => made(view, "rewardPage").active, 20000);
            }
            scriptPreview(3000, 3000); // none stays held into the next test
            testBackend.release(Fixture.preview(3000, 2700));
        });
        mouseClick(row);
        waited();
        priced(page);
        wait(50); // a late answer would open the sheet now
        verify(!child(page, "purchaseDrawer").visible, "no sheet over " + data.tag);
        if (data.tag === "menu opened")
            verify(view.showingMenu);
        else
            verify(!page.active);
    }

    // A payment method chosen while a coupon is being applied: the coupon ends applied to the
    // chosen method, or refused with its message.
    function test_methodChosenWhileCouponApplies_data() {
        return [
            {
                tag: "applied",
                reply: Fixture.preview(1700, 1500, 200),
                applied: "SAVE2",
                error: "",
                total: "¥15.00"
            },
            {
                tag: "refused",
                reply: {
                    msg: "Coupon Not Found"
                },
                applied: "",
                error: "Invalid coupon code",
                total: "¥17.00"
            }
        ];
    }

    function test_methodChosenWhileCouponApplies(data) {
        Fixture.script(testBackend, [Fixture.plan(7, "Basic", 1000, "Month", [])], [Fixture.method(4, "Card", "stripe"), Fixture.method(5, "Alipay", "alipay")], "¥");
        scriptPreview(1000, 1000);
        const page = createStorePage();
        const drawer = openSelection(page, 0);
        priced(page);
        testBackend.reply("POST", previewPath, Fixture.preview(1700, 1700));
        mouseClick(drawerItem(drawer, "paymentButton1"));
        priced(page);
        mouseClick(drawerItem(drawer, "paymentButton0"));
        priced(page);
        compare(page.selectedPaymentId, 4);

        rowPreviewsAsked();
        testBackend.hold("POST", previewPath);
        whileWaiting(() => {
            testBackend.reply("POST", previewPath, data.reply);
            mouseClick(drawerItem(drawer, "paymentButton1"));
            testBackend.release(Fixture.preview(1000, 800, 200));
        });
        drawerItem(drawer, "couponField").text = "SAVE2";
        mouseClick(drawerItem(drawer, "applyCouponButton"));
        waited();
        tryVerify(() => !page.previewLoading && !page.couponApplyInProgress, 20000);
        compare(page.selectedPaymentId, 5);
        const sent = testBackend.lastRequestJson("POST", previewPath);
        compare(sent.payment, 5);
        compare(sent.coupon, "SAVE2", "the coupon is asked for with the chosen method");
        compare(page.appliedCoupon, data.applied);
        compare(page.drawerErrorMessage, data.error);
        compare(drawerItem(drawer, "discountRow").visible, data.applied !== "");
        compare(drawerItem(drawer, "totalAmount").text, data.total);
    }

    // The balance after a redemption is that of an answer asked for after it, though an earlier
    // refresh was still under way and answers last.
    function test_balanceAfterRedemption() {
        verify(testBackend.passVersionCheck(updateUrl));
        testBackend.reply("GET", userInfoPath, userInfo(5000));
        Fixture.script(testBackend, [Fixture.plan(7, "Basic", 3000, "Month", [])], [Fixture.method(9, "Balance", "balance")], "¥");
        scriptOrder("R1", {
            type: "balance"
        });
        const rewardPage = createRewardPage();
        rewardPage.active = true;
        tryVerify(() => rewardPage.rewardStorePlanReady && store.hasStoreData && !store.isLoading, 20000);
        tryCompare(rewardPage, "rewardPointsValue", 50);

        testBackend.hold("GET", userInfoPath);
        keyClick(Qt.Key_F5);
        tryVerify(() => testBackend.requestCount("GET", userInfoPath) === 2, 20000, "a refresh is under way");
        tryVerify(() => !rewardPage.manualRefreshInProgress && !store.isLoading, 20000);
        testBackend.reply("GET", userInfoPath, userInfo(2000));

        mouseClick(child(rewardPage, "redeemButton"));
        const drawer = child(rewardPage, "redeemCheckoutDrawer");
        tryCompare(drawer, "opened", true);
        mouseClick(drawerItem(drawer, "submitButton"));
        tryVerify(() => child(rewardPage, "redeemFlash").success, 20000, "redeemed");
        verify(testBackend.release(userInfo(5000)));
        tryVerify(() => testBackend.requestCount("GET", userInfoPath) === 3, 20000, "asked again after the redemption");
        tryCompare(rewardPage, "rewardPointsValue", 20, 20000);
        wait(50); // nothing older comes after
        compare(rewardPage.rewardPointsValue, 20);
        compare(child(rewardPage, "pointsBalanceText").text, "20.00");
    }
}
