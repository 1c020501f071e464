import QtQuick
import QtTest
import appclient
import "StoreFixture.js" as Fixture

// The store and rewards inside the main view, reached with clicks on the side menu as a person
// would, after other pages and across a change of account.
StoreViewCase {
    id: testCase
    name: "StoreNavigation"

    // Whichever page loaded the catalogue first, the store chooses the first payment method and
    // its rows show that method's previews; Apply Coupon and Purchase work.
    function test_storeAfterOtherPages_data() {
        return [
            {
                tag: "none",
                visits: []
            },
            {
                tag: "rewards",
                visits: [["rewardButton", "rewardPage"]]
            },
            {
                tag: "language",
                visits: [["languageButton", "languagePage"]]
            },
            {
                tag: "support",
                visits: [["ticketButton", "ticketPage"]]
            },
            {
                tag: "rewards, then language",
                visits: [["rewardButton", "rewardPage"], ["languageButton", "languagePage"]]
            }
        ];
    }

    function test_storeAfterOtherPages(data) {
        scriptCatalogue();
        scriptPreview(3000, 2700);
        testBackend.reply("GET", "/v1/public/user/info", {
            msg: "success",
            data: {
                balance: 0,
                refer_code: "INV-1"
            }
        });
        testBackend.reply("GET", "/v1/public/ticket/list", {
            msg: "success",
            data: {
                list: [],
                total: 0
            }
        });
        signIn("visitor@example.com");
        const view = createView();
        for (const step of data.visits) {
            visit(view, step[0], step[1]);
            if (step[1] === "rewardPage")
                tryVerify(() => store.planModel.loaded && store.paymentMethodModel.loaded, 20000);
        }
        const page = visit(view, "storeButton", "storePage");
        tryVerify(() => store.planModel.loaded && store.paymentMethodModel.loaded, 20000);
        shownRow(page, 1);
        tryCompare(page, "selectedPaymentId", 4, 20000, "the first method is chosen");
        tryVerify(() => rowTexts(page, 1).struck === "¥30.00", 20000, "the rows show the method's previews");
        compare(rowTexts(page, 1).price, "¥27.00");
        const drawer = openSelection(page, 1);
        verify(drawerItem(drawer, "paymentButton0").selected);
        verify(drawerItem(drawer, "applyCouponButton").available);
        verify(drawerItem(drawer, "submitButton").available);
        keyClick(Qt.Key_Escape);
        tryCompare(drawer, "visible", false);
    }

    // After a change of account, Rewards shows the next account's plan and Redeem works
    // without a pull to refresh, whichever page the first account left open.
    function test_rewardsAfterAccountChange_data() {
        return [
            {
                tag: "rewards, then rewards",
                before: [["rewardButton", "rewardPage"]]
            },
            {
                tag: "store and rewards, then rewards",
                before: [["storeButton", "storePage"], ["rewardButton", "rewardPage"]]
            },
            {
                tag: "rewards and store, then rewards",
                before: [["rewardButton", "rewardPage"], ["storeButton", "storePage"]]
            },
            {
                tag: "no store page, then rewards",
                before: []
            }
        ];
    }

    function test_rewardsAfterAccountChange(data) {
        testBackend.reply("GET", "/v1/public/user/info", {
            msg: "success",
            data: {
                balance: 0,
                refer_code: "INV-1"
            }
        });
        scriptCatalogue();
        scriptPreview(3000, 2700);
        signIn("first@example.com");
        const view = createView();
        for (const step of data.before)
            visit(view, step[0], step[1]);
        tryVerify(() => data.before.length === 0 || store.planModel.loaded, 20000);

        testBackend.reply("GET", "/v1/public/user/info", {
            msg: "success",
            data: {
                balance: 9000,
                refer_code: "INV-77"
            }
        });
        Fixture.script(testBackend, [Fixture.plan(8, "Pro", 6000, "Month", [])], [Fixture.method(9, "Balance", "balance")], "¥");
        signOutAndIn(view, "next@example.com", "token-next-" + (++sessions));

        const rewardPage = visit(view, "rewardButton", "rewardPage");
        tryCompare(rewardPage, "rewardStorePlanReady", true, 20000);
        compare(rewardPage.rewardStorePlan.planId, 8);
        compare(child(rewardPage, "optionCost").text, "60 points");
        tryCompare(rewardPage, "inviteCode", "INV-77", 20000);
        const redeem = child(rewardPage, "redeemButton");
        verify(redeem.enabled);
        mouseClick(redeem);
        const drawer = child(rewardPage, "redeemCheckoutDrawer");
        tryCompare(drawer, "opened", true);
        keyClick(Qt.Key_Escape);
        tryCompare(drawer, "visible", false);
    }
}
