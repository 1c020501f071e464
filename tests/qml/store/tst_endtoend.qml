import QtQuick
import QtTest
import appclient
import "StoreFixture.js" as Fixture

// Whole journeys with the real handlers against the fake backend: a plan bought with money
// until the order is paid and the new subscription is in the client, and a plan redeemed with
// points until the reduced balance shows.
StorePageCase {
    id: testCase
    name: "StoreEndToEnd"

    // The account's subscriptions: one of plan 7, whose share links name one server.
    function serveNewSubscription() {
        testBackend.reply("GET", "/v1/public/user/subscribe", {
            msg: "success",
            data: {
                list: [
                    {
                        id: 1,
                        token: "new-token",
                        expire_time: 0,
                        subscribe_id: 7,
                        subscribe: {
                            id: 7,
                            name: "Basic"
                        }
                    }
                ]
            }
        });
        testBackend.replyText("GET", "/api/subscribe", Qt.btoa("vless://id@10.0.0.1:1001#JP-01"));
    }

    function test_purchaseToPaid() {
        scriptCatalogue();
        verify(testBackend.passVersionCheck(updateUrl));
        signIn("buyer@example.com");
        compare(subscribeHandler.subscriptionCount, 0);
        scriptPreview(3000, 2700);
        const page = createStorePage();
        tryVerify(() => rowTexts(page, 1).price === "¥27.00", 20000);

        const drawer = openSelection(page, 1);
        compare(drawerItem(drawer, "totalAmount").text, "¥27.00");
        scriptOrder("P-100", {
            type: "stripe",
            checkout_url: "https://pay.example/checkout/P-100"
        });
        testBackend.hold("GET", "/v1/public/order/detail");
        mouseClick(drawerItem(drawer, "submitButton"));
        compare(page.paymentState, "waiting");
        compare(openedUrls.urls, ["https://pay.example/checkout/P-100"], "the payment page went to the browser");
        const listsBefore = testBackend.requestCount("GET", "/v1/public/subscribe/list");

        // The first check finds the order unpaid; the next one, 3 s later, finds it paid.
        verify(testBackend.release({
            msg: "success",
            data: {
                order_no: "P-100",
                status: 1
            }
        }));
        tryCompare(page, "paymentStatusDetail", "");
        compare(page.paymentState, "waiting");
        serveNewSubscription();
        testBackend.reply("GET", "/v1/public/user/info", {
            msg: "success",
            data: {
                balance: 0,
                refer_code: "R"
            }
        });
        testBackend.reply("GET", "/v1/public/order/detail", {
            msg: "success",
            data: {
                order_no: "P-100",
                status: 2
            }
        });
        tryCompare(page, "paymentState", "success", 20000);
        compare(page.paymentPollAttempts, 2);

        tryVerify(() => subscribeHandler.hasFetchedNodes && !subscribeHandler.isLoading && subscribeHandler.subscriptionCount === 1, 10000, "the new subscription is in the client");
        tryVerify(() => testBackend.requestCount("GET", "/v1/public/subscribe/list") > listsBefore, 20000, "the catalogue is loaded again");
        verify(testBackend.requestCount("GET", "/v1/public/user/info") >= 1);
        clickOverlayButton(page, "paymentOkButton");
        verify(!page.paymentOverlayOpen);
    }

    function test_pointsRedemption() {
        testBackend.reply("GET", "/v1/public/user/info", {
            msg: "success",
            data: {
                balance: 5000,
                refer_code: "INV-42"
            }
        });
        Fixture.script(testBackend, [Fixture.plan(7, "Basic", 3000, "Month", [])], [Fixture.method(4, "Card", "stripe"), Fixture.method(9, "Balance", "balance")], "¥");
        verify(testBackend.passVersionCheck(updateUrl));
        signIn("reward@example.com");
        const page = createRewardPage();
        page.active = true;
        tryCompare(child(page, "pointsBalanceText"), "text", "50.00", 20000);
        tryVerify(() => child(page, "redeemButton").enabled && store.hasBalancePaymentMethod && !store.isLoading, 20000);

        mouseClick(child(page, "redeemButton"));
        const drawer = child(page, "redeemCheckoutDrawer");
        tryCompare(drawer, "opened", true);
        compare(drawerItem(drawer, "pointsBalanceRow").value, "50 points");
        compare(drawerItem(drawer, "pointsRequiredRow").value, "-30 points");
        compare(drawerItem(drawer, "pointsRemaining").text, "20 points");

        // The account holds plan 7 already, so the points renew it.
        serveNewSubscription();
        testBackend.reply("POST", "/v1/public/order/renewal", {
            msg: "success",
            data: {
                order_no: "R-200"
            }
        });
        testBackend.reply("POST", "/v1/public/portal/order/checkout", {
            msg: "success",
            data: {
                type: "balance"
            }
        });
        testBackend.reply("GET", "/v1/public/user/info", {
            msg: "success",
            data: {
                balance: 2000,
                refer_code: "INV-42"
            }
        });
        mouseClick(drawerItem(drawer, "submitButton"));
        compare(testBackend.lastRequestJson("POST", "/v1/public/order/renewal"), {
            user_subscribe_id: 1,
            quantity: 1,
            payment: 9
        });
        compare(testBackend.requestCount("POST", "/v1/public/order/purchase"), 0);
        compare(testBackend.lastRequestJson("POST", "/v1/public/portal/order/checkout"), {
            orderNo: "R-200",
            returnUrl: updateUrl
        });
        tryCompare(drawer, "opened", false);
        compare(child(page, "redeemFlash").title, "Redeemed");
        tryCompare(child(page, "pointsBalanceText"), "text", "20.00", 20000);
        tryVerify(() => subscribeHandler.subscriptionCount === 1 && !subscribeHandler.isLoading, 10000, "the redeemed plan reaches the subscription list");
        compare(openedUrls.urls, []);
    }
}
