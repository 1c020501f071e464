import QtQuick
import QtTest
import appclient
import "../common/clickGuards.js" as ClickGuards
import "../store/StoreFixture.js" as Fixture

// Double-clicks in the page host: the page a click switches to, and the dialog it opens, take
// nothing of the second click (the store opens no checkout sheet of the plan under the pointer,
// the about dialog does not close), nor of the second press of a double press of Return, Enter
// or Space. A click or press after the double-click interval acts as ever. The same holds for
// what a closing hands the keyboard back to or leaves under the pointer (the about dialog, the
// menu and an announcement do not open again), and for a key held down through the closing.
TestCase {
    id: testCase
    name: "DoubleClicks"
    width: 400
    height: 760
    // Shown, so clicks reach what the tests create in it.
    visible: true
    when: windowShown

    Component {
        id: viewComponent
        MainView {
            width: testCase.width
            height: testCase.height
        }
    }

    Component {
        id: announcementDialogComponent
        AnnouncementDialog {}
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function init() {
        if (auth.isLoggedIn)
            auth.logout();
        testBackend.clear();
        Translations.currentLanguage = "en";
    }

    function cleanup() {
        if (auth.isLoggedIn)
            auth.logout();
        testBackend.clear();
    }

    function child(item, name) {
        const found = findChild(item, name);
        verify(found, name);
        return found;
    }

    function waitForClickGuards() {
        tryVerify(() => !ClickGuards.holding(), 20000, "the click guards let clicks through");
    }

    // A page of the view, made the first time it shows.
    function page(view, name) {
        tryVerify(() => {
            const found = findChild(view, name);
            return found !== null && found.parent.status === Loader.Ready;
        }, 20000, name + " was made");
        return findChild(view, name);
    }

    // Signed in to an account without plans, with the store's three plans of four periods each
    // to buy; the view shows the connection page.
    function signedInView() {
        const plans = [Fixture.plan(1, "Standard", 599, "Month", [3, 6, 12]), Fixture.plan(2, "Premium", 999, "Month", [3, 6, 12]), Fixture.plan(3, "Family", 1499, "Month", [3, 6, 12])];
        Fixture.script(testBackend, plans, [Fixture.method(4, "Card", "stripe")]);
        testBackend.reply("GET", "/v1/public/user/subscribe", {
            msg: "success",
            data: {
                list: []
            }
        });
        const notices = [1, 2, 3].map(id => ({
                    id: id,
                    title: "Notice " + id,
                    content: "<p>Text " + id + "</p>",
                    show: true,
                    popup: false
                }));
        testBackend.reply("GET", "/v1/public/announcement/list", {
            msg: "success",
            data: {
                total: notices.length,
                announcements: notices
            }
        });
        verify(testBackend.signIn("clicks@example.com", "clicks-token"));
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
        page(view, "subscriptionsPage");
        tryVerify(() => subscribeHandler.hasFetchedNodes && !subscribeHandler.isLoading, 20000);
        // The keyboard waits on the menu button while the page is made, and the view moves it to
        // the page's first control a turn later: a test puts it elsewhere only after that.
        tryVerify(() => !view.focusParked, 20000, "the view settled the keyboard on the page");
        return view;
    }

    // Shows the store once, with its plans listed, so its page is made.
    function visitStore(view) {
        view.currentSection = MainView.Store;
        const storePage = page(view, "storePage");
        tryVerify(() => store.hasStoreData && !store.isLoading && !storePage.showingPageLoading, 20000, "the plans are listed");
        waitForRendering(storePage);
        return storePage;
    }

    function showSection(view, section) {
        view.currentSection = section;
        waitForRendering(view);
        waitForClickGuards();
    }

    function openMenu(view) {
        view.showMenuPage();
        const overlay = child(view, "menuOverlay");
        tryVerify(() => overlay.x === 0 && findChild(view, "menuPage") !== null, 20000, "the menu slid in");
        waitForClickGuards();
        return child(view, "menuPage");
    }

    // The store's plan row under the middle of item, or null.
    function planRowUnder(storePage, item) {
        const at = item.mapToItem(storePage, item.width / 2, item.height / 2);
        for (let i = 0; i < 12; ++i) {
            const row = findChild(storePage, "planRow" + i);
            const p = row ? storePage.mapToItem(row, at.x, at.y) : null;
            if (p && p.x >= 0 && p.y >= 0 && p.x < row.width && p.y < row.height)
                return row;
        }
        return null;
    }

    function doubleClick(item, twoClicks) {
        if (twoClicks) {
            mouseClick(item);
            mouseClick(item);
        } else {
            mouseDoubleClickSequence(item);
        }
    }

    // The store shows, with no checkout sheet; a click after the interval on the plan row under
    // the pointer opens its sheet.
    function verifyStoreOnly(view, storePage, planRow) {
        tryCompare(view, "currentSection", MainView.Store);
        verify(!view.showingMenu);
        const sheet = child(storePage, "purchaseDrawer");
        verify(!sheet.visible, "no checkout sheet opened");
        waitForClickGuards();
        verify(!sheet.visible, "no checkout sheet opened");
        mouseClick(planRow);
        tryCompare(sheet, "opened", true);
    }

    function clickKinds() {
        return [
            {
                tag: "double-click",
                twoClicks: false
            },
            {
                tag: "two quick clicks",
                twoClicks: true
            }
        ];
    }

    function test_purchasePlanSwitchesToTheStoreOnly_data() {
        return clickKinds();
    }

    function test_purchasePlanSwitchesToTheStoreOnly(data) {
        const view = signedInView();
        const storePage = visitStore(view);
        showSection(view, MainView.Connection);
        const button = child(view, "emptyNodeSelectorButton");
        tryVerify(() => button.visible && button.label === Translations.t("purchase_plan"), 20000);
        const planRow = planRowUnder(storePage, button);
        verify(planRow !== null, "a plan row of the store lies under Purchase Plan");
        doubleClick(button, data.twoClicks);
        verifyStoreOnly(view, storePage, planRow);
    }

    function test_storeRowShowsTheStoreOnly_data() {
        return [
            {
                tag: "from the store, double-click",
                from: MainView.Store,
                twoClicks: false
            },
            {
                tag: "from the store, two quick clicks",
                from: MainView.Store,
                twoClicks: true
            }
        ];
    }

    function test_storeRowShowsTheStoreOnly(data) {
        const view = signedInView();
        const storePage = visitStore(view);
        showSection(view, data.from);
        const menu = openMenu(view);
        const row = child(menu, "storeButton");
        const planRow = planRowUnder(storePage, row);
        verify(planRow !== null, "a plan row of the store lies under the menu's Store row");
        doubleClick(row, data.twoClicks);
        verifyStoreOnly(view, storePage, planRow);
    }

    function test_versionLineOpensAboutOnly_data() {
        return clickKinds();
    }

    function test_versionLineOpensAboutOnly(data) {
        const view = signedInView();
        const menu = openMenu(view);
        const version = child(menu, "versionTap");
        doubleClick(version, data.twoClicks);
        const about = view.aboutDialog;
        verify(about !== null && about.visible, "the about dialog opened");
        waitForClickGuards();
        verify(about.visible, "the about dialog stays open");
        // A press outside after the interval closes it.
        const outside = version.mapToItem(view, version.width / 2, version.height / 2);
        mouseClick(view, outside.x, outside.y);
        tryCompare(about, "visible", false);
    }

    function keyKinds() {
        return [
            {
                tag: "Return",
                key: Qt.Key_Return
            },
            {
                tag: "Enter",
                key: Qt.Key_Enter
            },
            {
                tag: "Space",
                key: Qt.Key_Space
            }
        ];
    }

    function test_versionLinePressedTwiceOpensAboutOnly_data() {
        return keyKinds();
    }

    function test_versionLinePressedTwiceOpensAboutOnly(data) {
        const view = signedInView();
        const menu = openMenu(view);
        child(menu, "versionTap").forceActiveFocus(Qt.TabFocusReason);
        ClickGuards.doublePress(testCase, data.key, doubleClickInterval);
        const about = view.aboutDialog;
        verify(about !== null && about.visible, "the about dialog opened");
        const close = child(about.contentItem, "closeXButton");
        waitForClickGuards();
        verify(about.visible, "the about dialog stays open");
        verify(close.activeFocus, "its close button has the focus");
        // The key after the interval presses the close button.
        keyClick(data.key);
        tryCompare(about, "visible", false);
    }

    // The main view with the window's announcement dialog, opened with a row's announcement as
    // the window opens it, on the announcement page.
    function announcementView() {
        const view = signedInView();
        const dialog = createTemporaryObject(announcementDialogComponent, view);
        view.announcementSelected.connect(item => {
            dialog.announcement = item;
            dialog.headline = item.title;
            dialog.open();
        });
        showSection(view, MainView.Announcements);
        const announcementPage = page(view, "announcementPage");
        tryVerify(() => findChild(announcementPage, "announcementRow1") !== null, 20000, "the announcements are listed");
        waitForRendering(announcementPage);
        return {
            view: view,
            dialog: dialog,
            row: child(announcementPage, "announcementRow1")
        };
    }

    function test_announcementRowPressedTwiceOpensItsDialogOnly_data() {
        return keyKinds();
    }

    function test_announcementRowPressedTwiceOpensItsDialogOnly(data) {
        const shown = announcementView();
        const dialog = shown.dialog;
        shown.row.forceActiveFocus(Qt.TabFocusReason);
        ClickGuards.doublePress(testCase, data.key, doubleClickInterval);
        verify(dialog.visible, "the announcement opened");
        compare(dialog.headline, "Notice 2");
        const close = child(dialog.contentItem, "announcementCloseX");
        waitForClickGuards();
        verify(dialog.visible, "the announcement stays open");
        verify(close.activeFocus, "its close cross has the focus");
        // The key after the interval presses the close cross.
        keyClick(data.key);
        tryCompare(dialog, "visible", false);
    }

    function test_announcementRowOpensItsDialogOnly_data() {
        return clickKinds();
    }

    function test_announcementRowOpensItsDialogOnly(data) {
        const shown = announcementView();
        const view = shown.view;
        const dialog = shown.dialog;
        const row = shown.row;
        doubleClick(row, data.twoClicks);
        verify(dialog.visible, "the announcement opened");
        compare(dialog.headline, "Notice 2");
        waitForClickGuards();
        verify(dialog.visible, "the announcement stays open");
        // A press outside after the interval closes it.
        mouseClick(view, 4, view.height - 4);
        tryCompare(dialog, "visible", false);
    }

    // Counts the signal of target from here on.
    function spy(target, signalName) {
        return createTemporaryObject(spyComponent, testCase, {
            target: target,
            signalName: signalName
        });
    }

    function test_aboutCloseTakesNothingBehind_data() {
        return ClickGuards.closingKinds();
    }

    // About's close button gives the keyboard back to the version line, which opens About.
    function test_aboutCloseTakesNothingBehind(data) {
        const view = signedInView();
        const menu = openMenu(view);
        const version = child(menu, "versionTap");
        version.forceActiveFocus(Qt.TabFocusReason);
        ClickGuards.press(testCase, Qt.Key_Return);
        const about = view.aboutDialog;
        verify(about !== null && about.visible, "the about dialog opened");
        const close = child(about.contentItem, "closeXButton");
        tryVerify(() => close.activeFocus, 20000, "its close button has the focus");
        waitForClickGuards();
        const openings = spy(about, "aboutToShow");
        ClickGuards.pressClosing(testCase, data, () => !about.visible && version.activeFocus, doubleClickInterval);
        compare(openings.count, 0, "About did not open again");
        verify(version.activeFocus, "the version line has the focus");

        // A press after the interval opens it.
        keyClick(data.key);
        tryCompare(about, "visible", true);
    }

    function test_menuCloseTakesNothingBehind_data() {
        return ClickGuards.closingKinds();
    }

    // The menu's close button gives the keyboard back to the menu button, which opens the menu.
    function test_menuCloseTakesNothingBehind(data) {
        const view = signedInView();
        const menuButton = child(view, "menuButton");
        menuButton.forceActiveFocus(Qt.TabFocusReason);
        const menu = openMenu(view);
        const close = child(menu, "closeButton");
        tryVerify(() => close.activeFocus, 20000, "the close button has the focus");
        const openings = spy(view, "showingMenuChanged");
        ClickGuards.pressClosing(testCase, data, () => !view.showingMenu && menuButton.activeFocus, doubleClickInterval);
        compare(openings.count, 1, "the menu closed and did not open again");
        verify(!view.showingMenu);
        verify(menuButton.activeFocus, "the menu button has the focus");

        // A press after the interval opens it.
        keyClick(data.key);
        tryCompare(view, "showingMenu", true);
    }

    function test_menuButtonPressedTwiceOpensTheMenuOnly_data() {
        return keyKinds();
    }

    // The menu button pressed twice: the menu opens with the keyboard on its close button, which
    // the second press does not reach; the press after the interval closes it.
    function test_menuButtonPressedTwiceOpensTheMenuOnly(data) {
        const view = signedInView();
        const menuButton = child(view, "menuButton");
        menuButton.forceActiveFocus(Qt.TabFocusReason);
        const openings = spy(view, "showingMenuChanged");
        ClickGuards.doublePress(testCase, data.key, doubleClickInterval);
        verify(view.showingMenu, "the menu opened");
        const close = child(child(view, "menuPage"), "closeButton");
        tryVerify(() => close.activeFocus, 20000, "the close button has the focus");
        waitForClickGuards();
        verify(view.showingMenu, "the menu stays open");
        compare(openings.count, 1, "the menu opened once");

        keyClick(data.key);
        tryCompare(view, "showingMenu", false);
    }

    function test_menuCloseClickedTwiceTakesNothingBehind_data() {
        return clickKinds();
    }

    // The menu button lies under the menu's close button: the second click opens no menu.
    function test_menuCloseClickedTwiceTakesNothingBehind(data) {
        const view = signedInView();
        const menuButton = child(view, "menuButton");
        const menu = openMenu(view);
        const close = child(menu, "closeButton");
        const at = close.mapToItem(menuButton, close.width / 2, close.height / 2);
        verify(at.x >= 0 && at.y >= 0 && at.x < menuButton.width && at.y < menuButton.height, "the close button lies over the menu button");
        const openings = spy(view, "showingMenuChanged");
        doubleClick(close, data.twoClicks);
        waitForClickGuards();
        compare(openings.count, 1, "the menu closed and did not open again");
        verify(!view.showingMenu);

        // A click after the interval opens it.
        mouseClick(menuButton);
        tryCompare(view, "showingMenu", true);
    }

    function test_menuCloseTappedTwiceTakesNothingBehind_data() {
        const hints = Application.styleHints;
        return [
            {
                tag: "second tap at the same place",
                stray: 1
            },
            {
                tag: "second tap further than a click may stray, within a double tap",
                stray: Math.min(hints.mouseDoubleClickDistance + 3, hints.touchDoubleTapDistance)
            },
        ];
    }

    // The same by touch: the second tap of a double tap on the close button, within the
    // platform's double-tap distance, opens no menu.
    function test_menuCloseTappedTwiceTakesNothingBehind(data) {
        const view = signedInView();
        const menuButton = child(view, "menuButton");
        const menu = openMenu(view);
        const close = child(menu, "closeButton");
        const at = close.mapToItem(view, close.width / 2, close.height / 2);
        const openings = spy(view, "showingMenuChanged");
        const screen = touchEvent(view);
        // A loaded machine may close the menu later than the platform's interval after the
        // first tap: the test's interval is longer meanwhile.
        doubleClickInterval.set(2000);
        try {
            screen.press(0, view, at.x, at.y).commit();
            screen.release(0, view, at.x, at.y).commit();
            tryCompare(view, "showingMenu", false);
            screen.press(0, view, at.x + data.stray, at.y).commit();
            screen.release(0, view, at.x + data.stray, at.y).commit();
        } finally {
            doubleClickInterval.set(0);
        }
        waitForClickGuards();
        compare(openings.count, 1, "the menu closed and did not open again");
        verify(!view.showingMenu);

        // A tap after the interval opens it.
        const button = menuButton.mapToItem(view, menuButton.width / 2, menuButton.height / 2);
        screen.press(0, view, button.x, button.y).commit();
        screen.release(0, view, button.x, button.y).commit();
        tryCompare(view, "showingMenu", true);
    }

    function test_lateSecondClickOfADoubleClick_data() {
        const hints = Application.styleHints;
        const rows = [];
        for (const tap of [false, true]) {
            const kind = tap ? "tap" : "click";
            // As far as the second may stray and still be a double-click's.
            const near = tap ? hints.touchDoubleTapDistance : hints.mouseDoubleClickDistance;
            for (const opening of [true, false]) {
                const what = `${opening ? "opening" : "closing"} the menu by a ${kind}`;
                rows.push({
                    tag: `${what}, the second made within the interval`,
                    tap: tap,
                    opening: opening,
                    after: 100,
                    stray: near,
                    acts: false
                });
                rows.push({
                    tag: `${what}, the second made after the interval`,
                    tap: tap,
                    opening: opening,
                    stray: 1,
                    acts: true
                });
            }
            rows.push({
                tag: `opening the menu by a ${kind}, the second made within the interval far off`,
                tap: tap,
                opening: true,
                after: 100,
                far: true,
                acts: true
            });
        }
        return rows;
    }

    // The menu's close button lies over the menu button. A busy machine hands the second click or
    // tap of a double-click to the window only after the guards' time, counted from when the
    // window handled the first, has run out: made 100 ms after the first, near it, it is still
    // that double-click's second half, and neither closes the menu the first opened nor opens
    // again the menu the first closed. One made after the interval acts, and so does one far off
    // (a row of the menu).
    function test_lateSecondClickOfADoubleClick(data) {
        const view = signedInView();
        const menuButton = child(view, "menuButton");
        const overlay = child(view, "menuOverlay");
        if (!data.opening)
            openMenu(view);
        const first = data.opening ? menuButton : child(child(view, "menuPage"), "closeButton");
        const at = first.mapToItem(view, first.width / 2, first.height / 2);
        const screen = data.tap ? touchEvent(view) : null;
        const click = (x, y) => {
            if (screen) {
                screen.press(0, view, x, y).commit();
                screen.release(0, view, x, y).commit();
            } else {
                mouseClick(view, x, y);
            }
        };
        const changes = spy(view, "showingMenuChanged");
        waitForClickGuards();
        click(at.x, at.y);
        tryCompare(view, "showingMenu", data.opening);
        // The menu has slid in or out, and the guards' time is over.
        tryCompare(overlay, "x", data.opening ? 0 : -overlay.width, 20000);
        waitForClickGuards();
        let second = Qt.point(at.x + (data.stray || 0), at.y);
        if (data.far) {
            const row = child(child(view, "menuPage"), "languageButton");
            second = row.mapToItem(view, row.width / 2, row.height / 2);
        }
        lateClicks.stampNextAfter(data.after !== undefined ? data.after : Application.styleHints.mouseDoubleClickInterval + 50);
        click(second.x, second.y);
        waitForClickGuards();
        if (data.far) {
            tryCompare(view, "currentSection", MainView.Language, 20000, "the row far off acted");
            verify(!view.showingMenu);
        } else if (data.acts) {
            tryCompare(view, "showingMenu", !data.opening, 20000, "the click after the interval acted");
            compare(changes.count, 2);
        } else {
            compare(changes.count, 1, `the late second ${data.tap ? "tap" : "click"} ${data.opening ? "closed" : "opened"} no menu`);
            compare(view.showingMenu, data.opening);
        }
    }

    // The menu closed by Return holds Return back for the double-click interval (a long one, a
    // person's setting); a click into the filled password field ends the hold as Tab does, and
    // the Return after it signs in.
    function test_clickElsewhereEndsTheHoldOfAClosingPress() {
        doubleClickInterval.set(1000);
        try {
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
            view.showLoginPage();
            tryVerify(() => findChild(view, "emailField") !== null && findChild(view, "passwordField") !== null, 20000, "the sign-in view was made");
            const email = child(view, "emailField");
            const password = child(view, "passwordField");
            email.text = "hold@example.com";
            password.text = "secret";
            testBackend.reply("POST", "/v1/auth/login", {
                msg: "success",
                data: {
                    token: "hold-token"
                }
            });
            const menu = openMenu(view);
            child(menu, "closeButton").forceActiveFocus(Qt.TabFocusReason);
            ClickGuards.press(testCase, Qt.Key_Return);
            tryCompare(view, "showingMenu", false);
            verify(ClickGuards.holding(), "Return is held back after the closing");
            mouseClick(password);
            tryVerify(() => password.activeFocus, 20000, "the click put the keyboard in the password field");
            keyClick(Qt.Key_Return);
            tryVerify(() => testBackend.requestCount("POST", "/v1/auth/login") === 1, 10000, "the sign-in was sent");
        } finally {
            doubleClickInterval.set(0);
        }
    }

    function test_announcementCloseTakesNothingBehind_data() {
        return ClickGuards.closingKinds();
    }

    // The announcement's close cross gives the keyboard back to its row, which opens it.
    function test_announcementCloseTakesNothingBehind(data) {
        const shown = announcementView();
        const dialog = shown.dialog;
        shown.row.forceActiveFocus(Qt.TabFocusReason);
        ClickGuards.press(testCase, Qt.Key_Return);
        tryCompare(dialog, "opened", true);
        const close = child(dialog.contentItem, "announcementCloseX");
        tryVerify(() => close.activeFocus, 20000, "its close cross has the focus");
        waitForClickGuards();
        const openings = spy(dialog, "aboutToShow");
        ClickGuards.pressClosing(testCase, data, () => !dialog.visible && shown.row.activeFocus, doubleClickInterval);
        compare(openings.count, 0, "the announcement did not open again");
        verify(shown.row.activeFocus, "its row has the focus");

        // A press after the interval opens it.
        keyClick(data.key);
        tryCompare(dialog, "visible", true);
    }

    // After About closed by Return, Tab moves on at once, and the Return after it acts: only the
    // second press of the double press is held back.
    function test_otherKeysActAtOnceAfterAClosing() {
        const view = signedInView();
        const menu = openMenu(view);
        const version = child(menu, "versionTap");
        version.forceActiveFocus(Qt.TabFocusReason);
        ClickGuards.press(testCase, Qt.Key_Return);
        const about = view.aboutDialog;
        tryCompare(about, "opened", true);
        waitForClickGuards();
        keyClick(Qt.Key_Return);
        verify(!about.visible, "Return closed About");
        verify(version.activeFocus, "the version line has the focus");
        keyClick(Qt.Key_Tab);
        verify(!version.activeFocus, "Tab moved on");
        keyClick(Qt.Key_Backtab);
        verify(version.activeFocus, "Shift+Tab came back");
        keyClick(Qt.Key_Return);
        verify(about.visible, "Return opened About");
    }
}
