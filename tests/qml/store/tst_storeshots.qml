import QtQuick
import QtTest
import appclient
import "StoreFixture.js" as Fixture

// Not part of the test run: saves pictures of the store and reward pages for a person to look
// at (docs/screenshots/README.md has the command).
StorePageCase {
    id: testCase
    name: "StoreScreenshots"

    // The pages have no surface of their own: in the window they lie on the content panel.
    Component {
        id: backdropComponent
        Rectangle {
            z: -1
            color: Theme.contentBackgroundColor
        }
    }

    // A quarter at ¥39.90 instead of three months at ¥15.00, as the backend prices it: its
    // lines add up to what is charged.
    function periodPreview(couponDiscount) {
        const body = Fixture.preview(4500, 3990 - couponDiscount, couponDiscount);
        body.data.discount = 510;
        return body;
    }

    function test_pictures_data() {
        const rows = [];
        for (const dark of [false, true])
            for (const language of ["en", "zh"])
                rows.push({
                    tag: (dark ? "dark-" : "light-") + language,
                    dark: dark,
                    language: language
                });
        return rows;
    }

    function shoot(page, name, data) {
        waitForRendering(page);
        wait(150); // the last frames of a sheet's or a flash's animation
        verify(screenshots.save(page, name + "-" + data.tag), "APPCLIENT_SCREENSHOT_DIR names the folder");
    }

    function prepare(data) {
        Theme.darkMode = data.dark;
        Translations.currentLanguage = data.language;
        createTemporaryObject(backdropComponent, testCase.parent, {
            width: testCase.width,
            height: testCase.height
        });
        testBackend.reply("GET", "/v1/public/user/info", {
            msg: "success",
            data: {
                balance: 4250,
                refer_code: "DRV8K2Q"
            }
        });
        Fixture.script(testBackend, [Fixture.plan(7, "Basic", 1500, "Month", [3, 12]), Fixture.plan(8, "Yearly", 16800, "Year", [])], [Fixture.method(4, "{\"zh-CN\":\"支付宝\",\"en-US\":\"Alipay\"}", "alipay"), Fixture.method(5, "WeChat", "wechat"), Fixture.method(6, "Card", "stripe"), Fixture.method(9, "Balance", "balance")], "¥");
        signIn("shots@example.com");
    }

    function test_pictures(data) {
        verify(screenshots.enabled, "APPCLIENT_SCREENSHOT_DIR names the folder");
        prepare(data);

        const storePage = createStorePage();
        tryVerify(() => rowTexts(storePage, 1).price === "¥45.00", 20000);
        shoot(storePage, "store-catalogue", data);
        planRow(storePage, 1).forceActiveFocus(Qt.TabFocusReason);
        shoot(storePage, "store-focus-plan", data);

        testBackend.reply("POST", "/v1/public/order/pre", periodPreview(0));
        const drawer = openSelection(storePage, 1);
        testBackend.reply("POST", "/v1/public/order/pre", periodPreview(500));
        drawerItem(drawer, "couponField").text = "WELCOME5";
        storePage.applyCoupon("WELCOME5");
        tryCompare(storePage, "appliedCoupon", "WELCOME5", 20000);
        tryCompare(storePage, "previewLoading", false);
        shoot(storePage, "store-drawer", data);
        for (const [name, part] of [["payment", "paymentButton1"], ["coupon", "applyCouponButton"], ["purchase", "submitButton"]]) {
            drawerItem(drawer, part).forceActiveFocus(Qt.TabFocusReason);
            // The ring shows while the keyboard was used last (the sheet was opened by a click).
            keyClick(Qt.Key_Shift);
            shoot(storePage, "store-focus-" + name, data);
        }
        drawer.close();
        tryCompare(drawer, "visible", false);

        storePage.paymentOrderNo = "202612141305220001";
        const states = [["preparing", ""], ["opening", ""], ["waiting", ""], ["success", ""], ["failed", Translations.translateError("No checkout URL in response")], ["timeout", ""]];
        for (const [state, detail] of states) {
            storePage.showPaymentOverlay(state, detail);
            shoot(storePage, "store-payment-" + state, data);
        }
        storePage.resetPaymentOverlay();
        storePage.active = false;
        storePage.visible = false;

        const rewardPage = createRewardPage();
        rewardPage.active = true;
        tryCompare(rewardPage, "inviteCode", "DRV8K2Q", 20000);
        tryVerify(() => rewardPage.rewardStorePlanReady && store.hasBalancePaymentMethod, 20000);
        shoot(rewardPage, "reward", data);

        mouseClick(child(rewardPage, "redeemButton"));
        const redeemDrawer = child(rewardPage, "redeemCheckoutDrawer");
        tryCompare(redeemDrawer, "opened", true);
        wait(300); // the sheet's shade settles
        shoot(rewardPage, "reward-drawer", data);
        redeemDrawer.close();
        tryCompare(redeemDrawer, "visible", false);

        auth.logout();
        shoot(rewardPage, "reward-signed-out", data);
    }
}
