import QtQuick
import QtTest
import appclient
import "../common/clickGuards.js" as ClickGuards

// The whole main view by keyboard: on every page, account view and dialog, Tab and Shift+Tab
// only ever reach what shows (nothing hidden, closed, covered or outside the window), and the
// keys never act on something the user cannot see.
TestCase {
    id: testCase
    name: "KeyboardFocus"
    width: 400
    height: 760
    visible: true
    when: windowShown

    Component {
        id: viewComponent
        MainView {
            width: testCase.width
            height: testCase.height
        }
    }

    function init() {
        if (auth.isLoggedIn)
            auth.logout();
        auth.resetRegistrationState();
        auth.resetPasswordResetState();
        testBackend.clear();
        Theme.darkMode = false;
        Translations.currentLanguage = "en";
        testBackend.reply("GET", "/v1/public/user/subscribe", {
            msg: "success",
            data: {
                list: [
                    {
                        id: 1,
                        token: "focus-token",
                        expire_time: 4102444800,
                        subscribe_id: 101,
                        subscribe: {
                            id: 101,
                            name: "Plan"
                        }
                    }
                ]
            }
        });
        testBackend.replyText("GET", "/api/subscribe", Qt.btoa("vless://id@10.0.0.1:1001#US-1\n"));
        testBackend.reply("GET", "/v1/common/site/config", {
            msg: "success",
            data: {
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
                        discount: [
                            {
                                quantity: 3,
                                discount: 0.9
                            }
                        ],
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
                list: [
                    {
                        id: 1,
                        name: "Balance",
                        platform: "balance",
                        icon: "",
                        fee_percent: 0,
                        fee_amount: 0
                    }
                ]
            }
        });
        testBackend.reply("GET", "/v1/public/ticket/list", {
            msg: "success",
            data: {
                page: 1,
                size: 50,
                total: 1,
                list: [
                    {
                        id: 1,
                        title: "Help",
                        description: "about Help",
                        status: 1
                    }
                ]
            }
        });
        testBackend.reply("GET", "/v1/public/announcement/list", {
            msg: "success",
            data: {
                total: 1,
                announcements: [
                    {
                        id: 1,
                        title: "News",
                        content: "<p>Body</p>",
                        show: true,
                        pinned: false,
                        popup: false,
                        created_at: 1000,
                        updated_at: 2000
                    }
                ]
            }
        });
        testBackend.reply("GET", "/v1/public/user/info", {
            msg: "success",
            data: {
                balance: 0,
                refer_code: "R"
            }
        });
        testBackend.reply("POST", "/v1/auth/login", {
            msg: "success",
            data: {
                token: "keys-token"
            }
        });
        testBackend.reply("POST", "/v1/common/send_code", {
            msg: "success",
            data: {
                status: true
            }
        });
        testBackend.reply("POST", "/v1/common/check_verification_code", {
            msg: "success",
            data: {
                status: true
            }
        });
    }

    function cleanup() {
        Theme.darkMode = false;
        Translations.currentLanguage = "en";
    }

    function createView() {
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
        tryCompare(child(view, "menuOverlay"), "initialized", true);
        tryVerify(() => findChild(view, "menuPage") !== null, 20000, "the menu was made");
        // The keyboard waits on the menu button while the page is made; the view settles it on
        // the page's first control on its next turn.
        tryVerify(() => view.currentPage !== null, 20000, "the page was made");
        waitForRendering(view);
        return view;
    }

    function child(parentItem, name) {
        const found = findChild(parentItem, name);
        verify(found, name);
        return found;
    }

    // The named view once its page slot has made it and put it in place: an asynchronous slot
    // names the view before it has finished making it.
    function madeView(view, name) {
        tryVerify(() => {
            const made = findChild(view, name);
            return made !== null && made.parent !== null && made.parent.status === Loader.Ready;
        }, 20000, name + " was made");
        return child(view, name);
    }

    function focused() {
        return testCase.Window.activeFocusItem;
    }

    // Whether the item shows the one focus ring.
    function showsRing(item) {
        const ring = findChild(item, "focusRing");
        return ring !== null && ring.visible && ring.width > 0 && ring.height > 0;
    }

    // The focus is on target, which shows it.
    function checkFocusOn(target, where) {
        tryVerify(() => focused() === target, 20000, `${where}: the focus is on ${target.objectName}, not ${describe(focused())}`);
        tryVerify(() => showsRing(target), 20000, `${where}: ${target.objectName} shows its focus ring`);
    }

    function describe(item) {
        if (item === null)
            return "nothing";
        return (item.objectName !== "" ? item.objectName : String(item)) + " at " + JSON.stringify(item.mapToItem(null, 0, 0));
    }

    function within(item, ancestor) {
        for (let at = item; at !== null; at = at.parent) {
            if (at === ancestor)
                return true;
        }
        return false;
    }

    // What is wrong with where the keyboard focus is, or "" when it is on something that shows.
    function focusFault(view) {
        const item = focused();
        if (item === null || item === testCase.Window.contentItem || item === testCase)
            return "";
        for (let at = item; at !== null; at = at.parent) {
            if (!at.visible)
                return "hidden: " + describe(item);
            if (!at.enabled)
                return "disabled: " + describe(item);
        }
        // Inside the window and inside every clipping item above it.
        const box = item.mapToItem(null, 0, 0, item.width, item.height);
        const inside = area => box.x + box.width > area.x && box.x < area.x + area.width && box.y + box.height > area.y && box.y < area.y + area.height;
        if (!inside(Qt.rect(0, 0, testCase.width, testCase.height)))
            return "outside the window: " + describe(item);
        for (let at = item.parent; at !== null; at = at.parent) {
            if (at.clip && !inside(at.mapToItem(null, 0, 0, at.width, at.height)))
                return "clipped away: " + describe(item);
        }
        const menu = child(view, "menuOverlay");
        if (!view.showingMenu && within(item, menu))
            return "in the closed menu: " + describe(item);
        if (view.showingMenu && within(item, child(view, "contentPanel")) && !within(item, menu))
            return "under the open menu: " + describe(item);
        return "";
    }

    // The view brings a newly focused item into sight on its next turn: waits for that, then
    // names what is still wrong.
    function checkFocus(view, where) {
        tryVerify(() => focusFault(view) === "", 20000);
        compare(focusFault(view), "", where);
    }

    // Presses Tab (or Shift+Tab) steps times, checking the focus after each.
    function walk(view, steps, backwards, where) {
        for (let i = 0; i < steps; ++i) {
            keyClick(Qt.Key_Tab, backwards ? Qt.ShiftModifier : Qt.NoModifier);
            checkFocus(view, `${where}, ${backwards ? "Shift+Tab" : "Tab"} ${i + 1}`);
        }
    }

    // Tabs until target has the focus.
    function tabTo(view, target, where) {
        for (let i = 0; i < 40 && focused() !== target; ++i) {
            keyClick(Qt.Key_Tab);
            checkFocus(view, `${where}, on the way to ${target.objectName}`);
        }
        compare(focused(), target, `${where}: Tab reaches ${target.objectName}`);
    }

    // The menu by keys: Tab to its button, Space; the focus goes into the menu.
    function openMenuByKeys(view, where) {
        const overlay = child(view, "menuOverlay");
        tryCompare(overlay, "x", -overlay.width);
        // A keyboard the view parked on the button while the page was made goes on to the page
        // once it draws a control: Tab to the button after the guards' wait, Space at once.
        ClickGuards.waitFor(testCase);
        tabTo(view, child(view, "menuButton"), where);
        keyClick(Qt.Key_Space);
        verify(view.showingMenu, where);
        tryCompare(overlay, "x", 0);
        verify(within(focused(), overlay), `${where}: the open menu has the focus, not ${describe(focused())}`);
    }

    function waitForLoads(view) {
        for (const name of ["subscriptionLoadingOverlay", "storeLoadingOverlay", "ticketLoadingOverlay", "announcementLoadingOverlay"]) {
            const overlay = findChild(view, name);
            if (overlay)
                tryCompare(overlay, "active", false, 20000, name);
        }
    }

    function signIn() {
        verify(testBackend.signIn("focus@example.com", "focus-token-login"));
    }

    // Every page and view, reached by keys where a key reaches it; each is then walked both ways.
    function test_focusStaysOnWhatShows_data() {
        return [
            {
                tag: "connection",
                signedIn: true,
                row: "connectButton",
                section: MainView.Connection
            },
            {
                tag: "store",
                signedIn: true,
                row: "storeButton",
                section: MainView.Store
            },
            {
                tag: "support",
                signedIn: true,
                row: "ticketButton",
                section: MainView.Tickets
            },
            {
                tag: "rewards",
                signedIn: true,
                row: "rewardButton",
                section: MainView.Rewards
            },
            {
                tag: "language",
                signedIn: false,
                row: "languageButton",
                section: MainView.Language
            },
            {
                tag: "announcements",
                signedIn: true,
                row: "announcementButton",
                section: MainView.Announcements
            },
            {
                tag: "about dialog",
                signedIn: false,
                about: true
            },
            {
                tag: "sign-in",
                signedIn: false,
                row: "logoutButton",
                authPage: "login"
            },
            {
                tag: "registration",
                signedIn: false,
                row: "logoutButton",
                authPage: "register",
                link: "registerLink"
            },
            {
                tag: "password reset",
                signedIn: false,
                row: "logoutButton",
                authPage: "reset",
                link: "forgotLink"
            },
        ];
    }

    function test_focusStaysOnWhatShows(data) {
        if (data.signedIn)
            signIn();
        const view = createView();
        waitForLoads(view);
        const where = data.tag;
        checkFocus(view, where + " at the start");
        openMenuByKeys(view, where);
        walk(view, 12, false, where + " in the menu");
        walk(view, 12, true, where + " in the menu");

        if (data.about) {
            ClickGuards.waitFor(testCase);
            mouseClick(child(view, "versionTap"));
            const dialog = child(view, "aboutDialog");
            tryCompare(dialog, "opened", true);
            walk(view, 8, false, where);
            for (let i = 0; i < 8; ++i) {
                keyClick(Qt.Key_Tab);
                verify(within(focused(), dialog.contentItem) || focused() === dialog.contentItem.parent, `the open dialog keeps the focus, not ${describe(focused())}`);
            }
            keyClick(Qt.Key_Escape);
            tryCompare(dialog, "visible", false);
            checkFocus(view, where + " after the dialog closed");
            verify(view.showingMenu);
            keyClick(Qt.Key_Escape);
            verify(!view.showingMenu, "Escape closed the menu");
            checkFocus(view, where + " after the menu closed");
            walk(view, 12, false, where + " with the menu closed");
            return;
        }

        tabTo(view, child(view, data.row), where);
        ClickGuards.press(testCase, Qt.Key_Space);
        verify(!view.showingMenu, where + ": the row closed the menu");
        if (data.authPage) {
            compare(view.authPage, "login");
            if (data.link) {
                const link = child(madeView(view, "loginView"), data.link);
                tryVerify(() => link.width > 0 && link.height > 0, 20000, "the link was laid out");
                ClickGuards.waitFor(testCase);
                mouseClick(link);
                compare(view.authPage, data.authPage);
            }
        } else {
            tryCompare(view, "currentSection", data.section);
        }
        tryVerify(() => focusFault(view) === "", 20000, where + ": the focus settles on what shows");
        waitForLoads(view);
        tryCompare(child(view, "menuOverlay"), "visible", false); // the menu has slid out
        const section = view.currentSection;
        const authPage = view.authPage;
        const dark = Theme.darkMode;
        walk(view, 25, false, where);
        walk(view, 25, true, where);
        // Tab alone moves the focus and nothing else.
        compare(view.currentSection, section);
        compare(view.authPage, authPage);
        compare(Theme.darkMode, dark);
        verify(!view.showingMenu);
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    // The view parks the keyboard on the menu button while the page has no control (the store's
    // plans still loading), and the button shows it focused. A key pressed there acts there:
    // Space going down as the plans arrive and the page draws its first control keeps the
    // keyboard on the button and opens the menu; the page's control takes no press.
    function test_spaceOnTheParkedMenuButton() {
        signIn();
        const view = createView();
        waitForLoads(view);
        const menuButton = child(view, "menuButton");
        testBackend.hold("GET", "/v1/public/subscribe/list");
        view.currentSection = MainView.Store;
        tryVerify(() => testBackend.heldCount() > 0, 20000, "the plans are asked for");
        tryVerify(() => view.currentPage !== null && view.currentPage.objectName === "storePage", 20000, "the store's page was made");
        tryVerify(() => view.focusParked && focused() === menuButton, 20000, `the view parked the keyboard on the menu button, not on ${describe(focused())}`);
        tryVerify(() => showsRing(menuButton), 20000, "the menu button shows its focus ring");
        ClickGuards.waitFor(testCase);
        const page = view.currentPage;
        keyPress(Qt.Key_Space);
        let control = null;
        let presses = null;
        try {
            verify(testBackend.release({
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
            }), "the plans were sent");
            tryVerify(() => {
                const first = page.nextItemInFocusChain(true);
                return first !== null && within(first, page) && FocusChain.shows(first);
            }, 20000, "the page drew a control");
            control = page.nextItemInFocusChain(true);
            presses = createTemporaryObject(spyComponent, testCase, {
                target: control,
                signalName: "clicked"
            });
            // The view settles the keyboard as the page draws (on a loaded machine, as the key
            // goes down).
            waitForRendering(view);
            view.settleFocus();
            verify(menuButton.activeFocus, `the menu button keeps the keyboard, not ${describe(focused())}`);
        } finally {
            keyRelease(Qt.Key_Space);
        }
        compare(presses.count, 0, `${describe(control)} took no press`);
        verify(view.showingMenu, "the menu opened");
        tryVerify(() => within(focused(), child(view, "menuOverlay")), 20000, `the open menu has the keyboard, not ${describe(focused())}`);
    }

    function test_keyMadeBeforeTheMoveShowed_data() {
        const rows = [];
        for (const key of [[Qt.Key_Return, "Return"], [Qt.Key_Enter, "Enter"], [Qt.Key_Space, "Space"]]) {
            rows.push({
                tag: "moved on to the page, " + key[1],
                key: key[0],
                park: false
            });
            rows.push({
                tag: "parked on the menu button, " + key[1],
                key: key[0],
                park: true
            });
        }
        return rows;
    }

    // The view moves the keyboard on its own: it parks it on the menu button when the page it
    // showed went (the store, its plans still loading), and moves it on to the page's first
    // control once the plans arrive. A key pressed while the focus still showed where it was,
    // which a busy machine hands over only once the new place shows it, acts nowhere: not on the
    // menu button or the control, whose focus was not shown when the key went down. The same key
    // pressed once the new place shows the focus acts there.
    function test_keyMadeBeforeTheMoveShowed(data) {
        signIn();
        const view = createView();
        waitForLoads(view);
        const menuButton = child(view, "menuButton");
        // A key of the user's before: the platform's stamps are known from it.
        keyClick(Qt.Key_Tab);
        tryVerify(() => focusFault(view) === "" && focused() !== menuButton && within(focused(), view.currentPage) && showsRing(focused()), 20000, `a control of the page shows the focus, not ${describe(focused())}`);
        let pressedAt = lateKeys.stampNow();
        testBackend.hold("GET", "/v1/public/subscribe/list");
        view.currentSection = MainView.Store;
        tryVerify(() => testBackend.heldCount() > 0, 20000, "the plans are asked for");
        tryVerify(() => view.currentPage !== null && view.currentPage.objectName === "storePage", 20000, "the store's page was made");
        tryVerify(() => view.focusParked && focused() === menuButton, 20000, `the view parked the keyboard on the menu button, not on ${describe(focused())}`);
        tryVerify(() => showsRing(menuButton), 20000, "the menu button shows its focus ring");
        waitForRendering(view);
        ClickGuards.waitFor(testCase);
        const page = view.currentPage;
        const plans = () => verify(testBackend.release({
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
            }), "the plans were sent");
        if (data.park) {
            lateKeys.clickStamped(menuButton, data.key, pressedAt);
            verify(!view.showingMenu, "a key made on the page before opened no menu");
            verify(focused() === menuButton, `the keyboard stays on the menu button, not on ${describe(focused())}`);
            ClickGuards.press(testCase, data.key);
            tryVerify(() => view.showingMenu, 20000, "a press once the menu button showed the focus opened the menu");
            plans();
            return;
        }
        pressedAt = lateKeys.stampNow();
        plans();
        tryVerify(() => {
            const first = page.nextItemInFocusChain(true);
            return first !== null && within(first, page) && FocusChain.shows(first) && focused() === first;
        }, 20000, `the view moved the keyboard on to the page's first control, not to ${describe(focused())}`);
        const control = focused();
        tryVerify(() => showsRing(control), 20000, `${describe(control)} shows its focus ring`);
        waitForRendering(view);
        ClickGuards.waitFor(testCase);
        const presses = createTemporaryObject(spyComponent, testCase, {
            target: control,
            signalName: "clicked"
        });
        lateKeys.clickStamped(control, data.key, pressedAt);
        compare(presses.count, 0, `${describe(control)} took no press made before it showed the focus`);
        verify(!view.showingMenu, "no menu opened");
        verify(focused() === control, `the keyboard stays on ${describe(control)}, not on ${describe(focused())}`);

        ClickGuards.press(testCase, data.key);
        tryCompare(presses, "count", 1, 20000, `a press once ${describe(control)} showed the focus acts there`);
    }

    // From the sign-in password field, Tabs then Space: the closed menu is never reached, so no
    // section switches and the theme stays; only the header's menu button may open the menu.
    function test_closedMenuTakesNoKeys_data() {
        const rows = [];
        for (let tabs = 1; tabs <= 8; ++tabs)
            rows.push({
                tag: `${tabs} Tab`,
                tabs
            });
        return rows;
    }

    function test_closedMenuTakesNoKeys(data) {
        const view = createView();
        view.currentSection = MainView.Rewards;
        view.showLoginPage();
        const login = madeView(view, "loginView");
        const password = child(login, "passwordField");
        tryVerify(() => password.width > 0, 20000, "the view was laid out");
        // The view gives its first field the focus on its first turn; the click comes after.
        tryVerify(() => child(login, "emailField").activeFocus, 20000, "the view took the focus");
        ClickGuards.waitFor(testCase);
        mouseClick(password);
        verify(password.activeFocus);
        for (let i = 0; i < data.tabs; ++i) {
            keyClick(Qt.Key_Tab);
            checkFocus(view, `Tab ${i + 1}`);
        }
        const onMenuButton = focused() === child(view, "menuButton");
        // The view's own links take Space and open their view.
        const page = focused() === child(login, "forgotLink") ? "reset" : focused() === child(login, "registerLink") ? "register" : "login";
        keyClick(Qt.Key_Space);
        compare(view.showingMenu, onMenuButton);
        compare(view.currentSection, MainView.Rewards);
        compare(view.authPage, page);
        compare(Theme.darkMode, false);
    }

    // Sign-in with the keyboard only: from the connection page to the menu, its sign-in row, the
    // two fields and the button (or Return in the password field).
    function test_signInByKeys_data() {
        return [
            {
                tag: "Space on the button",
                submit: "button",
                key: Qt.Key_Space
            },
            {
                tag: "Return on the button",
                submit: "button",
                key: Qt.Key_Return
            },
            {
                tag: "Enter on the button",
                submit: "button",
                key: Qt.Key_Enter
            },
            {
                tag: "Return in the password field",
                submit: "return"
            },
        ];
    }

    function test_signInByKeys(data) {
        const view = createView();
        waitForLoads(view);
        openMenuByKeys(view, "signed out");
        tabTo(view, child(view, "logoutButton"), "signed out");
        ClickGuards.press(testCase, Qt.Key_Space);
        compare(view.authPage, "login");
        const login = madeView(view, "loginView");
        tryVerify(() => child(login, "emailField").activeFocus, 20000, "the e-mail field has the focus");
        for (const ch of "keys@example.com")
            keyClick(ch);
        keyClick(Qt.Key_Tab);
        verify(child(login, "passwordField").activeFocus);
        for (const ch of "Secret123")
            keyClick(ch);
        if (data.submit === "button") {
            keyClick(Qt.Key_Tab);
            verify(child(login, "passwordToggle").activeFocus, "the eye follows the password");
            keyClick(Qt.Key_Tab);
            verify(child(login, "forgotLink").activeFocus, "the forgot link below the password follows");
            keyClick(Qt.Key_Tab);
            verify(child(login, "loginButton").activeFocus);
            ClickGuards.press(testCase, data.key);
        } else {
            ClickGuards.press(testCase, Qt.Key_Return);
        }
        verify(auth.isLoggedIn);
        compare(auth.userEmail, "keys@example.com");
        compare(testBackend.lastRequestJson("POST", "/v1/auth/login").password, "Secret123");
        compare(view.authPage, "");
        tryVerify(() => focusFault(view) === "", 20000, "the focus left the hidden sign-in view");
    }

    // At the smallest heights the window can take (its 560 minimum, capped at a 540 or a 480
    // logical-pixel screen), every control of each account view fits or can be scrolled into its
    // card, and Tab brings each into sight.
    function test_accountViewsUsableAtTheSmallestHeight_data() {
        const rows = [];
        for (const height of [560, 540, 480]) {
            rows.push({
                tag: `sign-in ${height}`,
                height,
                page: "login",
                view: "loginView",
                controls: ["emailField", "passwordField", "loginButton", "registerLink"]
            });
            rows.push({
                tag: `registration ${height}`,
                height,
                page: "register",
                view: "registerView",
                controls: ["emailField", "sendCodeButton", "loginLink"]
            });
            rows.push({
                tag: `registration, password stage ${height}`,
                height,
                page: "register",
                view: "registerView",
                password: true,
                controls: ["passwordField", "confirmPasswordField", "inviteCodeField", "createButton", "loginLink"]
            });
            rows.push({
                tag: `reset, password stage ${height}`,
                height,
                page: "reset",
                view: "resetPasswordView",
                password: true,
                controls: ["passwordField", "confirmPasswordField", "resetButton", "loginLink"]
            });
        }
        return rows;
    }

    function test_accountViewsUsableAtTheSmallestHeight(data) {
        const view = createView();
        view.height = data.height;
        view.authPage = data.page;
        const shown = madeView(view, data.view);
        if (data.password) {
            const flow = data.page === "register" ? "registrationState" : "passwordResetState";
            child(shown, "emailField").text = "small@example.com";
            ClickGuards.waitFor(testCase);
            mouseClick(child(shown, "sendCodeButton"));
            child(shown, "codeField").text = "123456";
            child(shown, "codeField").forceActiveFocus();
            keyClick(Qt.Key_Return);
            compare(auth[flow], 4);
            child(shown, "passwordField").text = "abcd1234";
            child(shown, "confirmPasswordField").text = "abcd1234";
        } else {
            child(shown, "emailField").text = "small@example.com";
            if (data.page === "login")
                child(shown, "passwordField").text = "Secret123";
        }
        const scroller = child(shown, "scroller");
        const placed = name => {
            const control = child(shown, name);
            const top = control.mapToItem(scroller.contentItem, 0, 0).y;
            return control.height > 0 && top >= 0 && top + control.height <= scroller.contentHeight;
        };
        tryVerify(() => data.controls.every(placed), 20000, "every control lies in the card's content");
        waitForRendering(view);
        verify(scroller.mapToItem(null, 0, scroller.height).y <= data.height, "the card ends in the window");
        for (const name of data.controls) {
            const control = child(shown, name);
            const top = control.mapToItem(scroller.contentItem, 0, 0).y;
            scroller.contentY = Math.max(0, Math.min(top, scroller.contentHeight - scroller.height));
            const seen = control.mapToItem(scroller, 0, 0).y;
            verify(seen >= 0 && seen + control.height <= scroller.height, `${name} can be scrolled into the card (${seen}, ${control.height} in ${scroller.height})`);
        }
        // Tab walks the fields and buttons, each brought into sight.
        scroller.contentY = 0;
        for (const name of data.controls.filter(n => !n.endsWith("Link"))) {
            const control = child(shown, name);
            tabTo(view, control, data.tag);
            tryVerify(() => focusFault(view) === "", 20000, `${name} in sight: ${focusFault(view)}`);
        }
    }

    // The menu, the language page, the account views and the about dialog: at every stop of Tab
    // the focused control shows the focus ring (a text field shows its focus by its border and
    // caret).
    function test_focusRingAtEveryStop_data() {
        return [
            {
                tag: "menu, signed out",
                place: "menu",
                signedIn: false
            },
            {
                tag: "menu, signed in",
                place: "menu",
                signedIn: true
            },
            {
                tag: "language",
                place: "language",
                signedIn: false
            },
            {
                tag: "sign-in",
                place: "login",
                view: "loginView",
                signedIn: false
            },
            {
                tag: "registration",
                place: "register",
                view: "registerView",
                signedIn: false
            },
            {
                tag: "password reset",
                place: "reset",
                view: "resetPasswordView",
                signedIn: false
            },
            {
                tag: "about dialog",
                place: "about",
                signedIn: false
            },
        ];
    }

    function test_focusRingAtEveryStop(data) {
        if (data.signedIn)
            signIn();
        const view = createView();
        waitForLoads(view);
        let scope = null;
        if (data.place === "menu" || data.place === "about") {
            openMenuByKeys(view, data.tag);
            scope = child(view, "menuOverlay");
            if (data.place === "about") {
                tabTo(view, child(view, "versionTap"), data.tag);
                ClickGuards.press(testCase, Qt.Key_Space);
                const dialog = child(view, "aboutDialog");
                tryCompare(dialog, "opened", true);
                scope = dialog.contentItem;
            }
        } else if (data.place === "language") {
            view.currentSection = MainView.Language;
            // Made whole, not only begun: a loaded machine shows a page while it is still made.
            tryVerify(() => view.currentPage !== null && view.currentPage.objectName === "languagePage", 10000, "the page was made");
            scope = view.currentPage;
            waitForRendering(view);
        } else {
            view.authPage = data.place;
            tryVerify(() => findChild(view, data.view) !== null, 20000, "the view was made");
            scope = child(view, data.view);
        }
        const stops = [];
        for (let i = 0; i < 16; ++i) {
            keyClick(Qt.Key_Tab);
            checkFocus(view, `${data.tag}, Tab ${i + 1}`);
            const item = focused();
            if (!within(item, scope) || item.echoMode !== undefined)
                continue;
            stops.push(item.objectName);
            // The ring may come a frame after the focus, later on a loaded machine.
            tryVerify(() => showsRing(item), 20000, `${data.tag}, Tab ${i + 1}: ${describe(item)} shows its focus ring`);
        }
        verify(stops.length >= 2, `${data.tag}: Tab stops on the controls (${stops})`);
    }

    // Return and Enter act wherever Space does: the menu button, the menu's cross and rows, the
    // version that opens the about dialog, and the language rows.
    function test_returnActsAsSpace_data() {
        const rows = [];
        for (const key of [Qt.Key_Return, Qt.Key_Enter]) {
            const name = key === Qt.Key_Return ? "Return" : "Enter";
            rows.push({
                tag: `${name} on the menu button`,
                key,
                control: "menuButton"
            });
            rows.push({
                tag: `${name} on the menu's cross`,
                key,
                control: "closeButton",
                inMenu: true
            });
            rows.push({
                tag: `${name} on a section row`,
                key,
                control: "rewardButton",
                inMenu: true
            });
            rows.push({
                tag: `${name} on the appearance row`,
                key,
                control: "themeButton",
                inMenu: true
            });
            rows.push({
                tag: `${name} on the sign-in row`,
                key,
                control: "logoutButton",
                inMenu: true
            });
            rows.push({
                tag: `${name} on the version`,
                key,
                control: "versionTap",
                inMenu: true
            });
            rows.push({
                tag: `${name} on a language row`,
                key,
                control: "languageOption_zh",
                language: true
            });
        }
        return rows;
    }

    function test_returnActsAsSpace(data) {
        const view = createView();
        waitForLoads(view);
        if (data.language) {
            view.currentSection = MainView.Language;
            tryVerify(() => findChild(view, data.control) !== null, 20000, "the page was made");
            child(view, "languagePage").forceActiveFocus();
        } else if (data.inMenu) {
            openMenuByKeys(view, data.tag);
        }
        const control = child(view, data.control);
        tabTo(view, control, data.tag);
        verify(showsRing(control), `${data.control} shows its focus ring`);
        ClickGuards.press(testCase, data.key);
        switch (data.control) {
        case "menuButton":
            verify(view.showingMenu, "the menu opened");
            break;
        case "closeButton":
            verify(!view.showingMenu, "the menu closed");
            break;
        case "rewardButton":
            verify(!view.showingMenu);
            tryCompare(view, "currentSection", MainView.Rewards);
            break;
        case "themeButton":
            verify(Theme.darkMode, "the theme switched");
            break;
        case "logoutButton":
            compare(view.authPage, "login");
            break;
        case "versionTap":
            tryCompare(child(view, "aboutDialog"), "opened", true);
            break;
        case "languageOption_zh":
            compare(Translations.currentLanguage, "zh");
            verify(control.activeFocus, "the row keeps the focus");
            break;
        }
    }

    // The menu and the about dialog hand the focus back to what opened them, by Escape or by
    // their cross, and it shows there.
    function test_focusReturnsToTheOpener_data() {
        return [
            {
                tag: "menu, Escape",
                opened: "menu",
                close: "escape"
            },
            {
                tag: "menu, cross",
                opened: "menu",
                close: "cross"
            },
            {
                tag: "about dialog, Escape",
                opened: "about",
                close: "escape"
            },
            {
                tag: "about dialog, cross",
                opened: "about",
                close: "cross"
            },
        ];
    }

    function test_focusReturnsToTheOpener(data) {
        const view = createView();
        waitForLoads(view);
        openMenuByKeys(view, data.tag);
        if (data.opened === "menu") {
            if (data.close === "escape") {
                keyClick(Qt.Key_Escape);
            } else {
                tabTo(view, child(view, "closeButton"), data.tag);
                ClickGuards.press(testCase, Qt.Key_Return);
            }
            verify(!view.showingMenu, "the menu closed");
            checkFocusOn(child(view, "menuButton"), data.tag);
            return;
        }
        const version = child(view, "versionTap");
        tabTo(view, version, data.tag);
        ClickGuards.press(testCase, Qt.Key_Space);
        const dialog = child(view, "aboutDialog");
        tryCompare(dialog, "opened", true);
        verify(within(focused(), dialog.contentItem) || focused() === dialog.contentItem.parent, `the dialog has the focus, not ${describe(focused())}`);
        if (data.close === "escape") {
            keyClick(Qt.Key_Escape);
        } else {
            const cross = child(dialog.contentItem, "closeXButton");
            for (let i = 0; i < 8 && focused() !== cross; ++i)
                keyClick(Qt.Key_Tab);
            compare(focused(), cross, "Tab reaches the cross");
            verify(showsRing(cross), "the cross shows its focus ring");
            ClickGuards.press(testCase, Qt.Key_Space);
        }
        tryCompare(dialog, "visible", false);
        verify(view.showingMenu, "the menu stays open under the dialog");
        checkFocusOn(version, data.tag);
    }

    function test_closedLayerGivesTheKeyboardUp_data() {
        const rows = [];
        const ways = {
            escape: "Escape",
            click: "a click on its close button",
            outside: "a click outside it",
            program: "the program",
            session: "the session's end"
        };
        // The menu and the picker cover the whole page: nothing lies outside them.
        for (const layer of [["menu", "the side menu", ["escape", "click", "program", "session"]], ["picker", "the node picker", ["escape", "click", "program"]], ["about", "the about dialog over the menu", ["escape", "click", "outside", "program"]], ["sheet", "the checkout sheet", ["escape", "outside", "program"]]]) {
            for (const way of layer[2])
                rows.push({
                    tag: `${layer[1]} closed by ${ways[way]}`,
                    layer: layer[0],
                    close: way
                });
        }
        return rows;
    }

    // A layer closes while the place it noted for the keyboard is disabled: the keyboard leaves
    // the closed layer at once for a named control that shows, and a Return 150 ms after the
    // closing acts on nothing in that layer (the menu's Sign out row, the picker's row).
    function test_closedLayerGivesTheKeyboardUp(data) {
        signIn();
        const view = createView();
        waitForLoads(view);
        tryVerify(() => findChild(view, "subscriptionCardsList") !== null && child(view, "subscriptionCardsList").itemAtIndex(0) !== null, 20000, "the card is made");
        const card = child(view, "subscriptionCardsList").itemAtIndex(0);
        const menu = child(view, "menuOverlay");
        let place = null;
        let layer = null;
        let inner = null;
        let picker = null;
        let dialog = null;
        if (data.layer === "sheet") {
            view.currentSection = MainView.Store;
            tryVerify(() => findChild(view, "planRow0") !== null && FocusChain.shows(child(view, "planRow0")), 20000, "the plans are listed");
            place = child(view, "planRow0");
            place.forceActiveFocus(Qt.TabFocusReason);
            ClickGuards.press(testCase, Qt.Key_Space);
            dialog = child(view, "purchaseDrawer");
            tryCompare(dialog, "opened", true);
            layer = dialog.contentItem.parent;
            tryVerify(() => within(focused(), layer), 20000, `the sheet has the keyboard, not ${describe(focused())}`);
            inner = focused();
        } else if (data.layer === "picker") {
            place = child(card, "nodeSelectorButton");
            place.forceActiveFocus(Qt.TabFocusReason);
            ClickGuards.press(testCase, Qt.Key_Space);
            tryVerify(() => findChild(view, "nodePickerPage") !== null && child(view, "nodePickerPage").open, 20000, "the picker opened");
            picker = child(view, "nodePickerPage");
            layer = picker;
            tryCompare(picker, "opacity", 1);
            tryVerify(() => within(focused(), picker), 20000, `the picker has the keyboard, not ${describe(focused())}`);
            inner = focused();
        } else {
            place = child(card, "powerButton");
            place.forceActiveFocus(Qt.TabFocusReason);
            view.showMenuPage();
            tryCompare(menu, "x", 0);
            tryVerify(() => within(focused(), menu), 20000, `the menu has the keyboard, not ${describe(focused())}`);
            layer = menu;
            inner = child(view, "logoutButton");
            if (data.layer === "about") {
                place = child(view, "versionTap");
                place.forceActiveFocus(Qt.TabFocusReason);
                ClickGuards.press(testCase, Qt.Key_Space);
                tryVerify(() => view.aboutDialog !== null && view.aboutDialog.opened, 20000, "the about dialog opened");
                dialog = view.aboutDialog;
                layer = dialog.contentItem.parent;
                inner = child(dialog.contentItem, "closeXButton");
            }
        }
        // The noted place cannot take the keyboard back: disabled as the layer closes.
        place.enabled = false;
        inner.forceActiveFocus(Qt.TabFocusReason);
        ClickGuards.waitFor(testCase);
        if (data.close === "escape") {
            keyClick(Qt.Key_Escape);
        } else if (data.close === "session") {
            auth.logout();
        } else if (data.close === "outside") {
            mouseClick(view, 4, 4);
        } else if (data.close === "click") {
            mouseClick(data.layer === "menu" ? child(view, "closeButton") : data.layer === "picker" ? child(picker, "nodePickerBackButton") : inner);
        } else if (data.layer === "menu") {
            view.hideMenuPage();
        } else if (data.layer === "picker") {
            picker.close();
        } else {
            dialog.close();
        }
        if (data.layer === "menu")
            verify(!view.showingMenu, "the menu closed");
        else if (data.layer === "picker")
            verify(!picker.open, "the picker closed");
        else
            tryVerify(() => !dialog.visible, 20000, "the dialog closed");
        wait(150);
        const landed = focused();
        const where = describe(landed);
        verify(!within(landed, layer), `the closed layer keeps the keyboard: ${where}`);
        verify(landed !== null && landed.activeFocusOnTab && landed.Accessible.name !== "" && FocusChain.shows(landed), `the keyboard is on a named control that shows, not on ${where}`);
        // The menu's opener, the page's first control, the menu the dialog was over.
        // The sign-in view, made as it shows, takes it once made.
        if (data.close === "session")
            tryVerify(() => findChild(view, "loginView") !== null && within(focused(), child(view, "loginView")), 20000, `the sign-in view has the keyboard, not ${describe(focused())}`);
        else if (data.layer === "menu")
            compare(landed, child(view, "menuButton"), "the menu's opener has the keyboard");
        else if (data.layer === "picker")
            compare(landed, child(card, "powerButton"), "the page's first control has the keyboard");
        else if (data.layer === "about")
            verify(within(landed, menu), `the menu beneath has the keyboard, not ${where}`);
        else
            verify(within(landed, view.currentPage), `the page has the keyboard, not ${where}`);
        const sectionBefore = view.currentSection;
        const themeBefore = Theme.darkMode;
        const choices = createTemporaryObject(spyComponent, testCase, {
            target: picker !== null ? picker : view,
            signalName: picker !== null ? "routeStaged" : "loadWanted"
        });
        keyClick(Qt.Key_Return);
        verify(auth.isLoggedIn !== (data.close === "session"), `a Return on ${where} changed the session`);
        compare(view.currentSection, sectionBefore, "no section was chosen");
        compare(Theme.darkMode, themeBefore, "the theme stays");
        if (picker !== null) {
            verify(!picker.open, "the picker stays closed");
            compare(choices.count, 0, "no route was chosen");
        }
    }

    function test_placeTakesTheKeyboardBack_data() {
        return [
            {
                tag: "the place enabled again at once",
                moved: false
            },
            {
                tag: "the person moved the keyboard first",
                moved: true
            },
        ];
    }

    // The menu closes while the place it noted is disabled, and the keyboard goes to the menu
    // button; the place, enabled again before the person moved on, takes it back; once the
    // person moved it (Tab), it stays where the person put it.
    function test_placeTakesTheKeyboardBack(data) {
        signIn();
        const view = createView();
        waitForLoads(view);
        tryVerify(() => findChild(view, "subscriptionCardsList") !== null && child(view, "subscriptionCardsList").itemAtIndex(0) !== null, 20000, "the card is made");
        const place = child(child(view, "subscriptionCardsList").itemAtIndex(0), "powerButton");
        const menuButton = child(view, "menuButton");
        place.forceActiveFocus(Qt.TabFocusReason);
        view.showMenuPage();
        tryVerify(() => within(focused(), child(view, "menuOverlay")), 20000, `the menu has the keyboard, not ${describe(focused())}`);
        place.enabled = false;
        ClickGuards.waitFor(testCase);
        keyClick(Qt.Key_Escape);
        verify(!view.showingMenu, "the menu closed");
        compare(focused(), menuButton, `the menu button has the keyboard, not ${describe(focused())}`);
        let moved = null;
        if (data.moved) {
            keyClick(Qt.Key_Tab);
            moved = focused();
            verify(moved !== menuButton && moved !== place, `Tab moved the keyboard on, to ${describe(moved)}`);
        }
        place.enabled = true;
        compare(focused(), data.moved ? moved : place, `the keyboard is on ${describe(focused())}`);
    }
}
