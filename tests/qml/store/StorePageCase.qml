import QtQuick
import QtTest
import appclient
import "StoreFixture.js" as Fixture
import "../common/clickGuards.js" as ClickGuards

// Shared by the store and reward page tests: a clean session before each test, the catalogue
// routes of the fake backend, and the pages with the real handlers.
TestCase {
    id: pageCase
    when: windowShown
    visible: true // a TestCase is hidden, and so would be the pages in it
    width: 400
    height: 760

    readonly property string updateUrl: "https://site.example/app"
    // Signed in with this address before each test when set.
    property string signedInAs: ""
    property int sessions: 0

    // Runs a step while a held request waits: from the event loop, once the request that the
    // test's next act sends is held (never earlier, in a wait before that act). A step that runs
    // early would wait in vain for the request the act has not sent yet, and the act's own
    // request would then stay held.
    Timer {
        id: duringWait
        interval: 10
        repeat: true
        property var step: null
        property bool done: false
        onTriggered: {
            if (testBackend.heldCount() === 0)
                return;
            stop();
            step();
            done = true;
        }
    }

    function whileWaiting(step) {
        duringWait.done = false;
        duringWait.step = step;
        duringWait.restart();
    }

    function waited() {
        tryVerify(() => duringWait.done, 10000, "the step ran while the request waited");
    }

    // Every row's own preview was asked for, and so answered: a hold after this keeps none of them
    // (each would keep a connection, and the store's later loads would queue behind them).
    function rowPreviewsAsked() {
        tryVerify(() => testBackend.requestCount("POST", "/v1/public/order/pre") >= store.planModel.count, 20000, "the rows' previews were asked for");
    }

    // The live preview of the page's choice has answered.
    function priced(page) {
        tryVerify(() => !page.previewLoading, 20000, "the preview answered");
    }

    Component {
        id: storePageComponent
        StorePage {
            anchors.fill: parent
        }
    }

    Component {
        id: rewardPageComponent
        RewardPage {
            anchors.fill: parent
        }
    }

    function init() {
        wait(10); // the pages of the last test go now, before they can hear this test's sign-in
        if (auth.isLoggedIn)
            auth.logout();
        testBackend.clear();
        openedUrls.clear();
        Theme.darkMode = false;
        Translations.currentLanguage = "en";
        if (signedInAs !== "")
            signIn(signedInAs);
    }

    // Signs in with a token of its own, so no answer meant for an earlier session counts.
    function signIn(email) {
        verify(testBackend.signIn(email, "token-" + (++sessions)));
    }

    function cleanup() {
        duringWait.stop(); // a failed test's step runs in no later test
        Translations.currentLanguage = "en";
        Theme.darkMode = false;
    }

    // Three plans: monthly with 3, 12 and 24 periods offered, yearly, and one of a unit the
    // client does not know; one card method (id 4), and the balance method when asked for.
    function scriptCatalogue(symbol, withBalanceMethod) {
        const methods = [Fixture.method(4, "Card", "stripe")];
        if (withBalanceMethod)
            methods.push(Fixture.method(9, "Balance", "balance"));
        Fixture.script(testBackend, [Fixture.plan(7, "Basic", 1000, "Month", [12, 3, 24]), Fixture.plan(8, "Yearly", 36500, "Year", []), Fixture.plan(9, "Odd", 900, "Quarter", [])], methods, symbol === undefined ? "¥" : symbol);
    }

    function scriptPreview(priceCents, amountCents, couponDiscountCents) {
        testBackend.reply("POST", "/v1/public/order/pre", Fixture.preview(priceCents, amountCents, couponDiscountCents));
    }

    // The order routes of one purchase: no current subscription, so a new order; checkout
    // answers with checkoutData.
    function scriptOrder(orderNo, checkoutData) {
        testBackend.reply("GET", "/v1/public/user/subscribe", {
            msg: "success",
            data: {
                list: []
            }
        });
        testBackend.reply("POST", "/v1/public/order/purchase", {
            msg: "success",
            data: {
                order_no: orderNo
            }
        });
        testBackend.reply("POST", "/v1/public/portal/order/checkout", {
            msg: "success",
            data: checkoutData
        });
    }

    // Opens the payment overlay in "waiting" for order B2 (quantity 1 of plan 7); the status
    // route answers "pending" unless the caller scripts it after.
    function startWaiting(page) {
        verify(testBackend.passVersionCheck(updateUrl));
        scriptPreview(1000, 1000);
        scriptOrder("B2", {
            checkout_url: "https://pay.example/b2"
        });
        testBackend.reply("GET", "/v1/public/order/detail", {
            msg: "success",
            data: {
                order_no: "B2",
                status: 1
            }
        });
        const drawer = openSelection(page, 0);
        mouseClick(drawerItem(drawer, "submitButton"));
        compare(page.paymentState, "waiting");
        return findChild(page, "paymentPollTimer");
    }

    function createStorePage(active) {
        const page = createTemporaryObject(storePageComponent, pageCase, {
            auth: auth,
            store: store,
            subscribeHandler: subscribeHandler
        });
        verify(page);
        if (active !== false) {
            page.active = true;
            tryVerify(() => store.hasStoreData && !store.isLoading, 20000, "the store data arrived");
            reloadStore(); // the site configuration outlives a session: take this test's
        }
        return page;
    }

    function reloadStore() {
        store.refreshStoreData();
        tryVerify(() => !store.isLoading, 20000);
    }

    function createRewardPage() {
        const page = createTemporaryObject(rewardPageComponent, pageCase, {
            auth: auth,
            store: store,
            subscribeHandler: subscribeHandler
        });
        verify(page);
        return page;
    }

    function child(parentItem, name) {
        const found = findChild(parentItem, name);
        verify(found, name);
        return found;
    }

    // The payment overlay lies on the window's content item, above the page.
    function overlayItem(page, name) {
        return child(page.Window.window.contentItem, name);
    }

    // Clicks a button of the payment overlay once the drawer has slid away (its modal shade
    // takes clicks until then) and the double-click interval since the overlay showed its state
    // has passed.
    function clickOverlayButton(page, name) {
        tryCompare(child(page, "purchaseDrawer"), "visible", false);
        waitForClickGuards();
        mouseClick(overlayItem(page, name));
    }

    function planRow(page, index) {
        return child(page, "planRow" + index);
    }

    function rowTexts(page, index) {
        const row = planRow(page, index);
        const struck = child(row, "planOriginalPrice");
        return {
            label: child(row, "planLabel").text,
            sub: child(row, "planSubLabel").text,
            price: child(row, "planPrice").text,
            struck: struck.visible ? struck.text : ""
        };
    }

    // Clicks a catalogue row, once no loading layer covers it and no layout pass is pending (a line
    // that just appeared above the rows moves them only then; a click before it aims where the
    // rows were), and waits for the drawer.
    function openSelection(page, index) {
        tryCompare(page, "showingPageLoading", false, 20000);
        verify(waitForPolish(page.Window.window), "the page was laid out");
        waitForClickGuards();
        mouseClick(planRow(page, index));
        const drawer = child(page, "purchaseDrawer");
        tryCompare(drawer, "opened", true);
        waitForClickGuards();
        return drawer;
    }

    // A click as a person makes it: after the double-click interval of what opened before.
    function waitForClickGuards() {
        ClickGuards.waitFor(pageCase);
    }

    // An item of the sheet, for a click as a person makes it: once the sheet is past the
    // double-click interval since it opened.
    function drawerItem(drawer, name) {
        waitForClickGuards();
        return child(drawer.contentItem, name);
    }
}
