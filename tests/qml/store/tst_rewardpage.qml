import QtQuick
import QtTest
import appclient
import "StoreFixture.js" as Fixture

// The reward page with the real handlers: the invitation code and its copy, the points
// section, and points redemption through the balance against the fake backend.
StorePageCase {
    id: testCase
    name: "RewardPage"

    SignalSpy {
        id: loginSpy
        signalName: "loginRequested"
    }
    SignalSpy {
        id: storeDataSpy
        target: store
        signalName: "storeDataChanged"
    }

    // Runs a step while a held request keeps a blocking store call waiting.
    Timer {
        id: duringWait
        interval: 30
        property var step: null
        onTriggered: step()
    }

    // Started with a first act, beside the page's 1.6 s reset that the act started: both count
    // on the same clock (a QML Timer counts animation time, which a busy machine steps late, so it
    // may end 50 ms before its interval on the wall clock), and this one ends no earlier than
    // that act's reset would. What still shows then was kept by a later act.
    Timer {
        id: firstReset
        interval: 1600
        property var look: null
        property var seen: undefined
        onTriggered: seen = look()
    }

    function startFirstReset(look) {
        firstReset.seen = undefined;
        firstReset.look = look;
        firstReset.restart();
    }

    // Reads the clipboard back the way a user would paste it.
    TextEdit {
        id: pasteTarget
        visible: false
    }

    function page() {
        const created = createRewardPage();
        loginSpy.clear();
        loginSpy.target = created;
        return created;
    }

    // Signs in with a balance (in hundredths) and a first plan of 30 points a month.
    function signInWith(balanceCents, withBalanceMethod, unitTime, unitPriceCents) {
        testBackend.reply("GET", "/v1/public/user/info", {
            msg: "success",
            data: {
                balance: balanceCents,
                refer_code: "INV-42"
            }
        });
        const methods = [Fixture.method(4, "Card", "stripe")];
        if (withBalanceMethod)
            methods.push(Fixture.method(9, "Balance", "balance"));
        Fixture.script(testBackend, [Fixture.plan(7, "Basic", unitPriceCents ?? 3000, unitTime ?? "Month", [3])], methods, "¥");
        signIn("reward@example.com");
    }

    function activeReady(rewardPage) {
        rewardPage.active = true;
        tryVerify(() => rewardPage.rewardStorePlanReady && store.hasStoreData && !store.isLoading, 20000);
        tryCompare(rewardPage, "inviteCode", "INV-42");
    }

    function test_signedOut() {
        const rewardPage = page();
        rewardPage.active = true;
        compare(child(rewardPage, "inviteTitle").text, "Please log in");
        verify(child(rewardPage, "inviteLoginHint").visible);
        verify(!child(rewardPage, "inviteCodeText").visible);
        const button = child(rewardPage, "inviteActionButton");
        compare(button.text, "Log In");
        verify(button.enabled);
        pasteTarget.text = "";
        mouseClick(button);
        compare(loginSpy.count, 1);
        verify(!rewardPage.inviteCopied);
        const redeem = child(rewardPage, "redeemButton");
        compare(redeem.text, "Redeem");
        verify(redeem.enabled);
        mouseClick(redeem);
        compare(loginSpy.count, 2);
        compare(child(rewardPage, "optionLabel").text, "--");
        compare(child(rewardPage, "optionCost").text, "--");
        compare(child(rewardPage, "pointsBalanceText").text, "Log in to view your reward points.");
        verify(!child(rewardPage, "rewardPullToRefresh").enabled);
        wait(50); // nothing goes out meanwhile
        compare(testBackend.requestCount("GET", "/v1/public/user/info"), 0, "nothing is asked while signed out");
        compare(testBackend.requestCount("GET", "/v1/public/subscribe/list"), 0);
    }

    function test_inviteCodeCopy() {
        signInWith(1250, false);
        testBackend.hold("GET", "/v1/public/user/info");
        const rewardPage = page();
        const button = child(rewardPage, "inviteActionButton");
        rewardPage.active = true;
        compare(child(rewardPage, "inviteTitle").text, "My Invite Code");
        compare(child(rewardPage, "inviteCodeText").text, "Invite code is loading...");
        compare(button.text, "Share Now");
        verify(!button.enabled, "nothing to copy yet");
        verify(testBackend.release({
            msg: "success",
            data: {
                balance: 1250,
                refer_code: "INV-42"
            }
        }));
        tryCompare(rewardPage, "inviteCode", "INV-42");
        compare(child(rewardPage, "inviteCodeText").text, "INV-42");
        compare(child(rewardPage, "pointsBalanceText").text, "12.50");
        verify(button.enabled);

        pasteTarget.text = "";
        mouseClick(button);
        startFirstReset(() => rewardPage.inviteCopied);
        verify(rewardPage.inviteCopied);
        compare(button.text, "Copied");
        pasteTarget.paste();
        compare(pasteTarget.text, "INV-42", "exactly the code is on the clipboard");
        verify(!child(rewardPage, "clipboardProxy").activeFocus, "the hidden copy field keeps no focus");
        wait(1000); // most of the 1.6 s of the first copy
        // A second copy restarts the 1.6 s: "Copied" still shows when the first copy's time is
        // up. (Where the wait above outlasted it, the first copy's "Copied" has gone already.)
        const withinFirst = firstReset.running && rewardPage.inviteCopied;
        mouseClick(button);
        verify(rewardPage.inviteCopied);
        tryVerify(() => !firstReset.running, 20000);
        if (withinFirst)
            compare(firstReset.seen, true, "a second copy restarts the 1.6 s");
        tryCompare(rewardPage, "inviteCopied", false, 20000);
        compare(button.text, "Share Now");

        tryVerify(() => store.hasStoreData && !store.isLoading, 20000);
        storeDataSpy.clear();
        rewardPage.active = false;
        rewardPage.active = true;
        compare(storeDataSpy.count, 1, "the store data is ensured again");
        wait(50); // no second request goes out meanwhile
        compare(testBackend.requestCount("GET", "/v1/public/user/info"), 1, "one user-information request per session");
    }

    function test_pullToRefresh() {
        signInWith(5000, true);
        const rewardPage = page();
        activeReady(rewardPage);
        const pull = child(rewardPage, "rewardPullToRefresh");
        verify(pull.enabled);
        const lists = testBackend.requestCount("GET", "/v1/public/subscribe/list");
        rewardPage.manualRefreshRewards();
        verify(rewardPage.manualRefreshInProgress);
        verify(child(rewardPage, "rewardLoadingOverlay").active);
        rewardPage.manualRefreshRewards();
        tryVerify(() => !rewardPage.manualRefreshInProgress, 20000);
        compare(testBackend.requestCount("GET", "/v1/public/subscribe/list"), lists + 1, "one forced reload");
        tryCompare(auth, "isLoading", false);
        tryVerify(() => testBackend.requestCount("GET", "/v1/public/user/info") === 2, 20000);

        // A sign-out before the deferred half runs drops it.
        rewardPage.manualRefreshRewards();
        auth.logout();
        verify(!rewardPage.manualRefreshInProgress);
        wait(50); // the dropped half sends nothing meanwhile
        compare(testBackend.requestCount("GET", "/v1/public/subscribe/list"), lists + 1);
    }

    function test_pointsSection_data() {
        return [
            {
                tag: "monthly en",
                unit: "Month",
                price: 3000,
                language: "en",
                label: "Monthly Pass",
                cost: "30 points"
            },
            {
                tag: "monthly zh",
                unit: "Month",
                price: 3000,
                language: "zh",
                label: "月卡",
                cost: "30 积分"
            },
            {
                tag: "yearly en",
                unit: "Year",
                price: 1250,
                language: "en",
                label: "1 yr",
                cost: "12.50 points"
            },
            {
                tag: "yearly zh",
                unit: "Year",
                price: 1250,
                language: "zh",
                label: "1年",
                cost: "12.50 积分"
            },
            {
                tag: "unknown unit",
                unit: "Quarter",
                price: 3000,
                language: "en",
                label: "1 Quarter",
                cost: "30 points"
            }
        ];
    }

    function test_pointsSection(data) {
        signInWith(5000, true, data.unit, data.price);
        const rewardPage = page();
        activeReady(rewardPage);
        Translations.currentLanguage = data.language;
        compare(child(rewardPage, "optionLabel").text, data.label);
        compare(child(rewardPage, "optionCost").text, data.cost);
        compare(child(rewardPage, "pointsBalanceText").text, "50.00");
        mouseClick(child(rewardPage, "redeemButton"));
        const drawer = child(rewardPage, "redeemCheckoutDrawer");
        tryCompare(drawer, "opened", true);
        waitForClickGuards();
        compare(drawerItem(drawer, "drawerTitle").text, data.label);
        compare(drawerItem(drawer, "drawerSubtitle").text, data.cost);
        verify(drawerItem(drawer, "submitButton").available);
        drawer.close();
    }

    function test_noPlanYet() {
        signInWith(5000, true);
        testBackend.reply("GET", "/v1/public/subscribe/list", {
            msg: "success",
            data: {
                list: []
            }
        });
        const rewardPage = page();
        rewardPage.active = true;
        tryVerify(() => store.hasStoreData && !store.isLoading, 20000);
        compare(child(rewardPage, "optionLabel").text, "Loading...");
        compare(child(rewardPage, "optionCost").text, "Loading...");
        verify(!child(rewardPage, "redeemButton").enabled);
    }

    function test_redemptionRefusals_data() {
        return [
            {
                tag: "short of points",
                balance: 1000,
                method: true,
                text: "Insufficient balance"
            },
            {
                tag: "short and no balance method",
                balance: 1000,
                method: false,
                text: "Insufficient balance"
            },
            {
                tag: "no balance method",
                balance: 5000,
                method: false,
                text: "Redemption unavailable"
            }
        ];
    }

    function test_redemptionRefusals(data) {
        signInWith(data.balance, data.method);
        const rewardPage = page();
        activeReady(rewardPage);
        tryCompare(rewardPage, "rewardPointsValue", data.balance / 100);
        const button = child(rewardPage, "redeemButton");
        mouseClick(button);
        compare(button.text, data.text);
        const flash = child(rewardPage, "redeemFlash");
        compare(flash.title, "Redemption failed");
        compare(flash.message, data.text);
        verify(!child(rewardPage, "redeemCheckoutDrawer").opened);
        tryCompare(button, "text", "Redeem", 20000);
        compare(testBackend.requestCount("POST", "/v1/public/order/purchase"), 0, "nothing is sent");
    }

    function test_twoRefusalsWithinTheResetTime() {
        signInWith(1000, false);
        const rewardPage = page();
        activeReady(rewardPage);
        const button = child(rewardPage, "redeemButton");
        mouseClick(button);
        startFirstReset(() => rewardPage.redeemBalanceInsufficient && rewardPage.redeemBalanceUnavailable);
        compare(button.text, "Insufficient balance");
        wait(800); // halfway through the first refusal's 1.6 s
        // The user information now brings enough points.
        testBackend.reply("GET", "/v1/public/user/info", {
            msg: "success",
            data: {
                balance: 9000,
                refer_code: "INV-42"
            }
        });
        auth.refreshUserInfo();
        tryCompare(rewardPage, "rewardPointsValue", 90);
        // Both flags last 1.6 s from the last refusal: both still show when the first refusal's
        // time is up. (The first is gone already only where the steps above outlasted its 1.6 s.)
        const firstShown = rewardPage.redeemBalanceInsufficient;
        const withinFirst = firstReset.running && firstShown;
        mouseClick(button);
        verify(rewardPage.redeemBalanceUnavailable);
        compare(rewardPage.redeemBalanceInsufficient, firstShown);
        compare(button.text, "Redemption unavailable", "that refusal's text wins");
        tryVerify(() => !firstReset.running, 20000);
        if (withinFirst)
            compare(firstReset.seen, true, "both flags last 1.6 s from the last refusal");
        tryVerify(() => !rewardPage.redeemBalanceInsufficient && !rewardPage.redeemBalanceUnavailable, 20000);
    }

    function test_redemptionOutcomes_data() {
        return [
            {
                tag: "settled from the balance",
                checkout: {
                    msg: "success",
                    data: {
                        type: "balance"
                    }
                },
                ok: true,
                error: ""
            },
            {
                tag: "payment page instead",
                checkout: {
                    msg: "success",
                    data: {
                        checkout_url: "https://pay.example/x"
                    }
                },
                ok: false,
                error: "Order failed. Please try again."
            },
            {
                tag: "no checkout outcome",
                checkout: {
                    msg: "success",
                    data: {
                        type: "stripe"
                    }
                },
                ok: false,
                error: "Checkout link is unavailable. Please try again."
            },
            {
                tag: "backend refusal",
                checkout: {
                    msg: "order expired"
                },
                ok: false,
                error: "order expired"
            },
            {
                tag: "expired sign-in",
                checkout: {
                    msg: " INVALID access. "
                },
                ok: false,
                error: ""
            }
        ];
    }

    function test_redemptionOutcomes(data) {
        signInWith(5000, true);
        verify(testBackend.passVersionCheck(updateUrl));
        const rewardPage = page();
        activeReady(rewardPage);
        tryCompare(rewardPage, "rewardPointsValue", 50);
        mouseClick(child(rewardPage, "redeemButton"));
        const drawer = child(rewardPage, "redeemCheckoutDrawer");
        tryCompare(drawer, "opened", true);
        waitForClickGuards();
        compare(drawerItem(drawer, "pointsRemaining").text, "20 points");
        scriptOrder("R1", data.checkout.data);
        if (data.checkout.msg !== "success")
            testBackend.reply("POST", "/v1/public/portal/order/checkout", data.checkout);
        const infoBefore = testBackend.requestCount("GET", "/v1/public/user/info");
        mouseClick(drawerItem(drawer, "submitButton"));
        compare(testBackend.lastRequestJson("POST", "/v1/public/order/purchase"), {
            subscribe_id: 7,
            quantity: 1,
            payment: 9
        });
        verify(!rewardPage.redeemCheckoutInProgress);
        compare(rewardPage.redeemDrawerErrorMessage, data.error);
        compare(openedUrls.urls, [], "no browser opens for a redemption");
        const flash = child(rewardPage, "redeemFlash");
        if (data.ok) {
            tryCompare(drawer, "opened", false);
            verify(flash.success);
            compare(flash.title, "Redeemed");
            compare(flash.message, "Your subscription was redeemed. Refreshing your plan now...");
            tryVerify(() => testBackend.requestCount("GET", "/v1/public/user/info") > infoBefore, 20000, "the balance is fetched again");
        } else if (data.error === "") {
            tryCompare(drawer, "opened", false);
            compare(flash.title, "Something went wrong");
            compare(flash.message, "Your sign-in could not be renewed just now. Check your network connection and try again.");
        } else {
            verify(drawer.opened, "the drawer stays open for a retry");
            compare(drawerItem(drawer, "drawerError").text, data.error);
            verify(drawerItem(drawer, "submitButton").available);
            verify(!flash.success);
            compare(flash.title, "Redemption failed");
            compare(flash.message, data.error);
            compare(flash.parent, drawer.toastLayer, "the notice shows over the sheet's shade");
            drawer.close();
            tryCompare(drawer, "visible", false);
            mouseClick(child(rewardPage, "redeemButton"));
            tryCompare(drawer, "opened", true);
            waitForClickGuards();
            compare(rewardPage.redeemDrawerErrorMessage, "", "reopening empties the error line");
        }
        drawer.close();
    }

    // The account changes while the redemption's checkout waits: the call returns false without
    // a signal, and nothing of the redemption stays.
    function test_accountChangeDuringRedemption_data() {
        return [
            {
                tag: "sign-out",
                signInAgain: false
            },
            {
                tag: "another account",
                signInAgain: true
            }
        ];
    }

    function test_accountChangeDuringRedemption(data) {
        signInWith(5000, true);
        verify(testBackend.passVersionCheck(updateUrl));
        const rewardPage = page();
        activeReady(rewardPage);
        tryCompare(rewardPage, "rewardPointsValue", 50);
        mouseClick(child(rewardPage, "redeemButton"));
        const drawer = child(rewardPage, "redeemCheckoutDrawer");
        tryCompare(drawer, "opened", true);
        waitForClickGuards();
        scriptOrder("R9", {
            type: "balance"
        });
        testBackend.hold("POST", "/v1/public/portal/order/checkout");
        duringWait.step = () => {
            auth.logout();
            if (data.signInAgain)
                signIn("other@example.com");
            testBackend.release({
                msg: "success",
                data: {
                    type: "balance"
                }
            });
        };
        duringWait.restart();
        mouseClick(drawerItem(drawer, "submitButton"));
        verify(!rewardPage.redeemCheckoutInProgress);
        compare(rewardPage.redeemDrawerErrorMessage, "");
        tryCompare(drawer, "opened", false);
        verify(!child(rewardPage, "redeemFlash").active, "no notice of the previous account's redemption");
        compare(drawerItem(drawer, "submitButton").text, "Redeem");
    }

    // Leaving the page while the redemption's order waits: the order is not paid from the
    // balance, the sheet is gone and nothing stays under way.
    function test_leavingDuringRedemption() {
        signInWith(5000, true);
        verify(testBackend.passVersionCheck(updateUrl));
        const rewardPage = page();
        activeReady(rewardPage);
        tryCompare(rewardPage, "rewardPointsValue", 50);
        mouseClick(child(rewardPage, "redeemButton"));
        const drawer = child(rewardPage, "redeemCheckoutDrawer");
        tryCompare(drawer, "opened", true);
        waitForClickGuards();
        scriptOrder("R8", {
            type: "balance"
        });
        testBackend.hold("POST", "/v1/public/order/purchase");
        duringWait.step = () => {
            rewardPage.active = false;
            testBackend.release({
                msg: "success",
                data: {
                    order_no: "R8"
                }
            });
        };
        duringWait.restart();
        mouseClick(drawerItem(drawer, "submitButton"));
        verify(!rewardPage.redeemCheckoutInProgress);
        compare(testBackend.requestCount("POST", "/v1/public/portal/order/checkout"), 0);
        tryCompare(drawer, "visible", false);
        rewardPage.active = true;
        mouseClick(child(rewardPage, "redeemButton"));
        tryCompare(drawer, "opened", true);
        waitForClickGuards();
        verify(drawerItem(drawer, "submitButton").available, "a new redemption can start");
        drawer.close();
    }

    // After a change of account the next account's plan shows and Redeem works, without a pull.
    function test_accountChangeLoadsTheNextPlan_data() {
        return [
            {
                tag: "page shown throughout",
                leave: false
            },
            {
                tag: "page left and shown again",
                leave: true
            }
        ];
    }

    function test_accountChangeLoadsTheNextPlan(data) {
        signInWith(5000, true);
        const rewardPage = page();
        activeReady(rewardPage);
        compare(child(rewardPage, "optionLabel").text, "Monthly Pass");
        auth.logout();
        if (data.leave)
            rewardPage.active = false;
        testBackend.reply("GET", "/v1/public/user/info", {
            msg: "success",
            data: {
                balance: 9000,
                refer_code: "INV-77"
            }
        });
        Fixture.script(testBackend, [Fixture.plan(8, "Pro", 6000, "Month", [])], [Fixture.method(9, "Balance", "balance")], "¥");
        signIn("next@example.com");
        if (data.leave)
            rewardPage.active = true;
        tryCompare(rewardPage, "rewardStorePlanReady", true, 20000);
        compare(rewardPage.rewardStorePlan.planId, 8);
        compare(child(rewardPage, "optionCost").text, "60 points");
        tryCompare(rewardPage, "inviteCode", "INV-77", 20000);
        verify(child(rewardPage, "redeemButton").enabled);
        mouseClick(child(rewardPage, "redeemButton"));
        tryCompare(child(rewardPage, "redeemCheckoutDrawer"), "opened", true);
        child(rewardPage, "redeemCheckoutDrawer").close();
    }

    function test_otherStoreUsesAreIgnored() {
        signInWith(5000, true);
        const rewardPage = page();
        activeReady(rewardPage);
        const flash = child(rewardPage, "redeemFlash");
        const checkouts = testBackend.requestCount("POST", "/v1/public/portal/order/checkout");
        store.orderCreated("S1");
        store.balanceCheckoutCompleted("S1");
        store.operationFailed("Failed to fetch subscriptions", Failure.Unknown);
        compare(testBackend.requestCount("POST", "/v1/public/portal/order/checkout"), checkouts);
        verify(!flash.active, "no toast for a store use of another page");
        compare(rewardPage.redeemDrawerErrorMessage, "");

        // With the drawer open a store failure shows there and in the toast.
        mouseClick(child(rewardPage, "redeemButton"));
        const drawer = child(rewardPage, "redeemCheckoutDrawer");
        tryCompare(drawer, "opened", true);
        waitForClickGuards();
        store.operationFailed("Failed to fetch payment methods", Failure.Unknown);
        compare(rewardPage.redeemDrawerErrorMessage, "Failed to load data. Please try again.");
        compare(flash.title, "Redemption failed");
        drawer.close();
    }
}
