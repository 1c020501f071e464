import QtQuick
import QtTest
import appclient
import "StoreFixture.js" as Fixture

// The store and rewards inside the main view, reached with clicks on the side menu as a person
// would, after other pages and across a change of account.
StorePageCase {
    id: testCase
    name: "StoreNavigation"

    Component {
        id: viewComponent
        MainView {
            width: testCase.width
            height: testCase.height
        }
    }

    function createView() {
        // The connection page loads the account's subscriptions when it shows.
        testBackend.reply("GET", "/v1/public/user/subscribe", {
            msg: "success",
            data: {
                list: []
            }
        });
        const view = createTemporaryObject(viewComponent, testCase, {
            auth: auth,
            service: service,
            subscription: subscription,
            subscribeHandler: subscribeHandler,
            store: store,
            ticket: ticket,
            announcement: announcement,
            versionChecker: versionChecker,
            trayHandler: trayHandler
        });
        verify(view);
        return view;
    }

    // A page or the menu, made the first time it shows: waits until its slot has made it.
    function made(view, name) {
        tryVerify(() => {
            const found = findChild(view, name);
            return found !== null && found.parent.status === Loader.Ready;
        }, 5000, name + " was made");
        return findChild(view, name);
    }

    // Opens the side menu with its button once no page's first load covers the window, and
    // waits until it has slid in.
    function openMenu(view) {
        made(view, "menuPage");
        for (const name of ["subscriptionLoadingOverlay", "storeLoadingOverlay", "ticketLoadingOverlay"]) {
            const overlay = findChild(view, name);
            if (overlay)
                tryCompare(overlay, "active", false, 5000, name);
        }
        const menu = child(view, "menuOverlay");
        tryCompare(menu, "x", -menu.width);
        waitForClickGuards();
        mouseClick(child(view, "menuButton"));
        verify(view.showingMenu);
        tryCompare(menu, "x", 0);
        waitForClickGuards();
    }

    // Clicks a row of the side menu and waits for the page it shows.
    function visit(view, buttonName, pageName) {
        openMenu(view);
        mouseClick(child(view, buttonName));
        const page = made(view, pageName);
        tryVerify(() => page.active, 5000, pageName + " is shown");
        waitForClickGuards();
        return page;
    }

    // The catalogue's rows are made a few frames after the page.
    function shownRow(page, index) {
        tryVerify(() => findChild(page, "planRow" + index) !== null, 5000, "row " + index + " is shown");
        return planRow(page, index);
    }

    function typeInto(view, name, text) {
        const field = child(view, name);
        field.forceActiveFocus();
        field.selectAll();
        for (const ch of text)
            keyClick(ch);
        compare(field.text, text);
    }

    // Signs out with the menu's button and in again on the login view that follows.
    function signOutAndIn(view, email, token) {
        openMenu(view);
        mouseClick(child(view, "logoutButton"));
        verify(!auth.isLoggedIn);
        const login = made(view, "loginView");
        tryVerify(() => login.visible);
        waitForClickGuards();
        testBackend.reply("POST", "/v1/auth/login", {
            msg: "success",
            data: {
                token: token
            }
        });
        typeInto(login, "emailField", email);
        typeInto(login, "passwordField", "secret-1");
        mouseClick(child(login, "loginButton"));
        tryVerify(() => auth.isLoggedIn, 5000);
        compare(auth.userEmail, email);
    }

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
                tryVerify(() => store.planModel.loaded && store.paymentMethodModel.loaded, 5000);
        }
        const page = visit(view, "storeButton", "storePage");
        tryVerify(() => store.planModel.loaded && store.paymentMethodModel.loaded, 5000);
        shownRow(page, 1);
        tryCompare(page, "selectedPaymentId", 4, 5000, "the first method is chosen");
        tryVerify(() => rowTexts(page, 1).struck === "¥30.00", 5000, "the rows show the method's previews");
        compare(rowTexts(page, 1).price, "¥27.00");
        const drawer = openSelection(page, 1);
        verify(drawerItem(drawer, "paymentButton0").selected);
        verify(drawerItem(drawer, "applyCouponButton").enabled);
        verify(drawerItem(drawer, "submitButton").enabled);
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
        tryVerify(() => data.before.length === 0 || store.planModel.loaded, 5000);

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
        tryCompare(rewardPage, "rewardStorePlanReady", true, 5000);
        compare(rewardPage.rewardStorePlan.planId, 8);
        compare(child(rewardPage, "optionCost").text, "60 points");
        tryCompare(rewardPage, "inviteCode", "INV-77", 5000);
        const redeem = child(rewardPage, "redeemButton");
        verify(redeem.enabled);
        mouseClick(redeem);
        const drawer = child(rewardPage, "redeemCheckoutDrawer");
        tryCompare(drawer, "opened", true);
        keyClick(Qt.Key_Escape);
        tryCompare(drawer, "visible", false);
    }
}
