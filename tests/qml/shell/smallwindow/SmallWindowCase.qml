import QtQuick
import QtTest
import appclient
import "../../common/clickGuards.js" as ClickGuards
import "../../common/windowWaits.js" as WindowWaits

// Base of the small-window tests: the real window with the real handlers against the fake
// backend, on the screen the run names (a 400 x 384 screen, or a 1366 x 768 one at 150 or 200 %),
// past its version check and start delay.
TestCase {
    id: windowCase

    property var main: null
    // How long a step that makes a page, a layer or a frame may take on a busy machine: each wait
    // ends as soon as its condition holds.
    readonly property int patience: 30000

    when: windowShown

    Component {
        id: mainComponent
        Main {
            authObject: auth
            serviceObject: service
            subscriptionObject: subscription
            subscribeHandlerObject: subscribeHandler
            storeObject: store
            ticketObject: ticket
            announcementObject: announcement
            versionCheckerObject: versionChecker
            trayHandlerObject: trayHandler
        }
    }

    // The screen of this run, for test names and messages.
    function screenName() {
        return Screen.width + "x" + Screen.height;
    }

    function init() {
        wait(0); // lets the previous test's window go
        if (auth.isLoggedIn)
            auth.logout();
        testBackend.clear();
        Theme.darkMode = false;
        Translations.currentLanguage = "en";
        main = null;
        // The connection page lists the account's subscriptions when it shows.
        testBackend.reply("GET", "/v1/public/user/subscribe", {
            msg: "success",
            data: {
                list: []
            }
        });
        testBackend.reply("GET", "/v1/public/user/info", {
            msg: "success",
            data: {
                balance: 0,
                refer_code: "R"
            }
        });
    }

    // The window past its gate and start delay, its page host and menu made.
    function createMain() {
        verify(testBackend.passVersionCheck("https://site.example/app"), "the version check passed");
        main = createTemporaryObject(mainComponent, windowCase);
        verify(main, "Main was created");
        tryVerify(() => main.mainContent !== null, windowCase.patience, "the page host was made");
        const timer = findChild(main, "startupLoadingTimer");
        timer.stop();
        timer.triggered();
        tryCompare(child("startupLoadingOverlay"), "active", false, windowCase.patience);
        tryVerify(() => findChild(main, "menuPage") !== null, windowCase.patience, "the menu was made");
        waitForRendering(main.contentItem);
        return main;
    }

    function signIn() {
        verify(testBackend.signIn("small@example.com", "small-token"), "signed in");
        tryVerify(() => auth.isLoggedIn, windowCase.patience);
    }

    function child(name) {
        const found = findChild(main, name);
        verify(found, "found " + name);
        return found;
    }

    function focused() {
        return main.activeFocusItem;
    }

    // The item's rectangle in the window's content.
    function windowRect(item) {
        const at = item.mapToItem(main.contentItem, 0, 0);
        return Qt.rect(at.x, at.y, item.width, item.height);
    }

    // Whether the item shows whole: inside the window and inside every clipping item above it.
    function showsWhole(item) {
        const r = windowRect(item);
        if (r.y < -0.5 || r.x < -0.5 || r.y + r.height > main.height + 0.5 || r.x + r.width > main.width + 0.5)
            return false;
        for (let at = item.parent; at !== null; at = at.parent) {
            if (!at.clip)
                continue;
            const top = item.mapToItem(at, 0, 0).y;
            if (top < -0.5 || top + item.height > at.height + 0.5)
                return false;
        }
        return true;
    }

    // The named control once laid out where a click reaches it, at rest (the menu is made in
    // slices on a loaded machine).
    function placed(name) {
        return WindowWaits.placed(windowCase, main, name, windowCase.patience);
    }

    // The scroll bars a screen reader meets in the window that are not drawn or have no name:
    // each bar in its tree is drawn and named by what it scrolls.
    function scrollBarFaults() {
        screenReader.listen();
        const faults = [];
        const visit = item => {
            if (!item || !item.visible)
                return;
            const isBar = item.orientation !== undefined && item.policy !== undefined && item.stepSize !== undefined && item.snapMode !== undefined;
            // An ignored item keeps the interface it had, out of the tree.
            const read = isBar && !item.Accessible.ignored ? screenReader.read(item) : null;
            if (read && read.role !== undefined && !read.invisible) {
                const name = item.parent ? (item.parent.objectName || String(item.parent)) : "?";
                if (!(item.size < 1 && item.contentItem && item.contentItem.opacity > 0))
                    faults.push("a bar of " + name + " is not drawn");
                else if (read.name === "")
                    faults.push("a bar of " + name + " has no name");
            }
            for (const child of item.children)
                visit(child);
        };
        visit(main.contentItem);
        return faults;
    }

    // Tabs through count controls; each one shows whole once it has the focus.
    function tabShowsEach(count, modifiers) {
        for (let i = 0; i < count; ++i) {
            keyClick(Qt.Key_Tab, modifiers ?? Qt.NoModifier);
            const item = focused();
            verify(item, "something has the focus");
            tryVerify(() => showsWhole(item), windowCase.patience, (item.objectName || item) + " is scrolled into view on " + screenName());
        }
    }

    // Opens the side menu with its button, once no page's first load covers the window, and waits until it has slid in.
    function openMenu() {
        // No page's first load covers the window.
        for (const name of ["subscriptionLoadingOverlay", "storeLoadingOverlay", "ticketLoadingOverlay"]) {
            const overlay = findChild(main, name);
            if (overlay)
                tryCompare(overlay, "active", false, windowCase.patience, name);
        }
        const menu = child("menuOverlay");
        tryCompare(menu, "x", -menu.width, windowCase.patience);
        waitForClickGuards();
        mouseClick(child("menuButton"));
        tryCompare(menu, "x", 0, windowCase.patience);
        waitForClickGuards();
        return menu;
    }

    // A click as a person makes it: past the echo of the press that changed the layer on top.
    function waitForClickGuards() {
        ClickGuards.waitFor(windowCase);
    }

    // Signs in and opens the checkout sheet of the store's one plan, which three methods pay.
    function openCheckout() {
        testBackend.reply("GET", "/v1/common/site/config", {
            msg: "success",
            data: {
                site_name: "Shop",
                currency: {
                    currency_unit: "CNY",
                    currency_symbol: "¥"
                }
            }
        });
        testBackend.reply("GET", "/v1/public/subscribe/list", {
            msg: "success",
            data: {
                list: [
                    {
                        id: 7,
                        name: "Monthly",
                        description: "Monthly",
                        unit_price: 1000,
                        unit_time: "Month",
                        discount: [],
                        traffic: 1024,
                        speed_limit: 0,
                        device_limit: 3
                    }
                ]
            }
        });
        testBackend.reply("GET", "/v1/public/portal/payment-method", {
            msg: "success",
            data: {
                list: [1, 2, 3].map(id => ({
                            id: id,
                            name: "Method " + id,
                            // Not "balance": that one pays with points and is not listed here.
                            platform: "alipay",
                            icon: "",
                            fee_percent: 0,
                            fee_amount: 0
                        }))
            }
        });
        testBackend.reply("POST", "/v1/public/order/pre", {
            msg: "success",
            data: {
                price: 1000,
                amount: 1000,
                discount: 0,
                coupon_discount: 0,
                fee_amount: 0
            }
        });
        createMain();
        signIn();
        openMenu();
        mouseClick(placed("storeButton"));
        tryVerify(() => findChild(main, "storePage") !== null && child("storePage").active, windowCase.patience, "the store shows");
        const page = child("storePage");
        tryVerify(() => findChild(page, "planRow0") !== null, windowCase.patience, "the plan row was made");
        tryCompare(child("storeLoadingOverlay"), "active", false, windowCase.patience);
        // Clicked where it shows: a busy machine lays the page out a frame or more after the row
        // is made, and until then the row lies where its card clips it.
        const row = findChild(page, "planRow0");
        tryVerify(() => showsWhole(row), windowCase.patience, "the plan row shows whole");
        waitForClickGuards();
        mouseClick(row);
        const drawer = findChild(page, "purchaseDrawer");
        tryVerify(() => drawer.opened, windowCase.patience, "the checkout sheet opened");
        return drawer;
    }
}
