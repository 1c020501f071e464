import QtQuick
import QtTest
import appclient
import "../common/clickGuards.js" as ClickGuards

// Where the keyboard focus lands when the start-up announcement or the start-up notice of a file
// problem closes, which no control opened: on the page's connect button, never on the window's
// content. Closed by a double press, or by a key held down, the second press or the repeats do
// not press that button: nothing connects.
ShellTestCase {
    id: testCase
    name: "FocusLands"

    function focused() {
        return main.activeFocusItem;
    }

    function describe(item) {
        return item === null ? "nothing" : (item.objectName !== "" ? item.objectName : String(item)) + " named \"" + item.Accessible.name + "\"";
    }

    function onNamedControl() {
        const item = focused();
        return item !== null && item.activeFocusOnTab && item.Accessible.name !== "" && FocusChain.shows(item);
    }

    function serveAccount() {
        testBackend.reply("GET", "/v1/public/user/subscribe", {
            msg: "success",
            data: {
                list: [
                    {
                        id: 1,
                        token: "lands-token",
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
    }

    function waitForLoads() {
        for (const name of ["subscriptionLoadingOverlay", "storeLoadingOverlay", "ticketLoadingOverlay", "announcementLoadingOverlay"]) {
            const overlay = findChild(main, name);
            if (overlay)
                tryCompare(overlay, "active", false, 20000, name);
        }
    }

    function readyWindow() {
        serveAccount();
        createReadyMain();
        main.requestActivate();
        tryVerify(() => main.active, 20000, "the window has the keyboard");
        tryCompare(child("menuOverlay"), "initialized", true);
        waitForLoads();
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    // Opens the start-up announcement; returns it once past the double-click interval.
    function openPopup() {
        verify(shellTest.showPopupAnnouncements([
            {
                id: 4,
                title: "Four",
                content: "<p>Text</p>",
                pinned: false,
                created_at: 0,
                updated_at: 0
            }
        ]));
        tryVerify(() => findChild(main, "announcementDialog") !== null, 20000, "the announcement dialog was made");
        const dialog = child("announcementDialog");
        tryCompare(dialog, "opened", true);
        ClickGuards.waitFor(testCase);
        return dialog;
    }

    // Opens the start-up announcement and closes it by a click on its cross, Return on the
    // cross or Escape.
    function closePopup(how) {
        const dialog = openPopup();
        const cross = child("announcementCloseX");
        if (how === "click") {
            mouseClick(cross);
        } else if (how === "return") {
            for (let i = 0; i < 6 && !cross.activeFocus; ++i)
                keyClick(Qt.Key_Tab);
            verify(cross.activeFocus, "Tab reaches the cross");
            keyClick(Qt.Key_Return);
        } else {
            keyClick(Qt.Key_Escape);
        }
        tryCompare(dialog, "visible", false);
    }

    // Opens the notice start-up shows of a file problem; returns it once past the double-click
    // interval.
    function openNotice() {
        verify(shellTest.showPopupAnnouncements([]), "signed in");
        tryVerify(() => subscribeHandler.subscriptionCount === 1 && !subscribeHandler.isLoading, 10000, "the subscription was listed");
        main.showFileProblems([
            {
                kind: "notAFolder",
                path: "/home/ann/.local/share/dravelmont",
                owner: "",
                command: ""
            }
        ]);
        const dialog = child("messageDialog");
        tryCompare(dialog, "opened", true);
        ClickGuards.waitFor(testCase);
        return dialog;
    }

    // Opens the notice start-up shows of a file problem and closes it by a click on OK or Escape.
    function closeNotice(how) {
        const dialog = openNotice();
        if (how === "click")
            mouseClick(child("messageOkButton"));
        else
            keyClick(Qt.Key_Escape);
        tryCompare(dialog, "visible", false);
    }

    function test_focusLandsOnANamedControl_data() {
        return [
            {
                tag: "start-up announcement closed by a click on its cross",
                popup: "click"
            },
            {
                tag: "start-up announcement closed by Return on its cross",
                popup: "return"
            },
            {
                tag: "start-up announcement closed by Escape",
                popup: "escape"
            },
            {
                tag: "file-problem notice closed by a click on OK",
                notice: "click"
            },
            {
                tag: "file-problem notice closed by Escape",
                notice: "escape"
            },
        ];
    }

    function test_focusLandsOnANamedControl(data) {
        readyWindow();
        if (data.notice)
            closeNotice(data.notice);
        else
            closePopup(data.popup);
        // The account's one subscription is listed: its card's connect button is the page's first
        // control.
        tryVerify(() => subscribeHandler.subscriptionCount === 1 && !subscribeHandler.isLoading, 10000, "the subscription was listed");
        waitForLoads();
        tryVerify(() => onNamedControl() && focused().objectName === "powerButton", 20000, `the focus is on ${describe(focused())}`);
        // It stays there once the window has settled: nothing moves it on afterwards.
        wait(100);
        verify(onNamedControl(), `the focus moved on to ${describe(focused())}`);
        compare(focused().objectName, "powerButton", "the focus is on the connect button");
    }

    // Opens a layer over the window: the message dialog, the close choice or the about dialog.
    function openLayer(kind) {
        if (kind === "message") {
            main.showMessage("Notice", "Text");
            tryCompare(child("messageDialog"), "opened", true);
            return child("messageDialog");
        }
        if (kind === "close choice") {
            main.close();
            tryCompare(child("closeChoiceOverlay"), "opened", true);
            return child("closeChoiceOverlay");
        }
        main.mainContent.openAboutDialog();
        tryVerify(() => main.mainContent.aboutDialog !== null && main.mainContent.aboutDialog.opened, 20000, "the about dialog opened");
        return main.mainContent.aboutDialog;
    }

    // The page's first control has the keyboard: a named control of the page on screen.
    function verifyPageSettled() {
        const page = child("subscriptionsPage");
        tryVerify(() => main.mainContent.enabled, 20000, "the page takes keys");
        tryVerify(() => onNamedControl() && FocusChain.within(focused(), page), 20000, `the focus is on ${describe(focused())}`);
        verify(!LayerStack.modalOpen, "no modal layer counts as open");
        verify(!LayerStack.returning, "no closing still waits to give the keyboard back");
    }

    function test_windowGoesWithALayerOpen_data() {
        const rows = [];
        for (const kind of ["message", "close choice", "about"]) {
            rows.push({
                tag: `the ${kind} dialog open as its window goes`.replace("the close choice dialog", "the close choice"),
                kind: kind
            });
            rows.push({
                tag: `the ${kind} dialog open as a second window goes`.replace("the close choice dialog", "the close choice"),
                kind: kind,
                second: true
            });
        }
        return rows;
    }

    // A window goes (the test's windows are made and destroyed in one engine) while a layer over
    // it shows: the next window's page takes keys and settles the keyboard on its first control.
    // A second window going so leaves the first one's layer counted until it closes.
    function test_windowGoesWithALayerOpen(data) {
        readyWindow();
        let first = null;
        if (data.second) {
            first = main;
            openLayer("message");
            readyWindow();
        }
        openLayer(data.kind);
        verify(!main.mainContent.enabled, "the page behind the layer takes no keys");
        const going = main;
        main = null;
        going.destroy();
        wait(0);
        if (first !== null) {
            main = first;
            verify(LayerStack.modalOpen, "the first window's message still counts as open");
            verify(!main.mainContent.enabled, "the first window's page still takes no keys");
            child("messageDialog").close();
            tryCompare(child("messageDialog"), "visible", false);
            main.requestActivate();
            tryVerify(() => main.active, 20000, "the window has the keyboard");
        } else {
            readyWindow();
        }
        verifyPageSettled();
    }

    // A window whose page lists no subscription yet, the empty state's button with the keyboard,
    // while the backend serves the account's one (a test before may have left it listed).
    function readyEmptyWindow() {
        verify(shellTest.showPopupAnnouncements([]), "signed in");
        tryVerify(() => !subscribeHandler.isLoading, 10000, "the list was fetched");
        testBackend.reply("GET", "/v1/public/user/subscribe", {
            msg: "success",
            data: {
                list: []
            }
        });
        verify(subscribeHandler.fetchNodes(), "the list is fetched again");
        tryVerify(() => subscribeHandler.subscriptionCount === 0 && !subscribeHandler.isLoading, 10000, "the list is empty");
        readyWindow();
        tryVerify(() => focused()?.objectName === "freeTimeButton", 20000, `the empty state's button has the keyboard, not ${describe(focused())}`);
    }

    // A layer closes whose keyboard's place no longer shows (the empty state's button, which the
    // account's cards replaced while the message showed): the closing does not wait for it for
    // good, and the page settles the keyboard on its first card.
    function test_closingWhosePlaceWent() {
        readyEmptyWindow();
        const place = focused();
        const dialog = openLayer("message");
        verify(subscribeHandler.fetchNodes(), "the list is fetched");
        tryVerify(() => subscribeHandler.subscriptionCount === 1 && !subscribeHandler.isLoading, 10000, "the subscription was listed");
        tryVerify(() => !FocusChain.shows(place), 20000, "the cards replaced the empty state");
        dialog.close();
        tryCompare(dialog, "visible", false);
        tryVerify(() => !LayerStack.returning, 20000, "the closing gave up its place");
        tryVerify(() => focused()?.objectName === "powerButton", 20000, `the connect button has the keyboard, not ${describe(focused())}`);
        verify(main.mainContent.enabled, "the page takes keys");
    }

    // The view parks the keyboard on the menu button while the page has no control to take it
    // (on a loaded machine, the page made before its content); once the page has one, the
    // keyboard goes there, whatever gave the page its control.
    function test_parkedKeyboardGoesToThePageOnceItHasAControl() {
        readyEmptyWindow();
        const view = main.mainContent;
        child("menuButton").forceActiveFocus();
        view.focusParked = true;
        verify(subscribeHandler.fetchNodes(), "the list is fetched");
        tryVerify(() => subscribeHandler.subscriptionCount === 1 && !subscribeHandler.isLoading, 10000, "the subscription was listed");
        tryVerify(() => focused()?.objectName === "powerButton", 20000, `the connect button has the keyboard, not ${describe(focused())}`);
        verify(!view.focusParked, "the view no longer holds the keyboard parked");
    }

    function test_signInMovesStraight_data() {
        return [
            {
                tag: "the subscriptions arrive while the empty state has the keyboard",
                how: "program"
            },
            {
                tag: "sign-in by Return in the password field",
                how: "return"
            },
            {
                tag: "sign-in by the Login button",
                how: "button"
            },
        ];
    }

    // As the account signs in and its subscriptions arrive, the keyboard goes from the control a
    // person leaves straight to the first card's connect button: never through the window's root
    // or an item a reader cannot name (the card list).
    function test_signInMovesStraight(data) {
        if (data.how === "program") {
            readyEmptyWindow();
        } else {
            readyWindow();
            tryVerify(() => onNamedControl() && FocusChain.within(focused(), child("subscriptionsPage")), 20000, `the page has the keyboard, not ${describe(focused())}`);
        }
        const stops = [];
        const record = () => stops.push(focused());
        if (data.how === "program") {
            main.activeFocusItemChanged.connect(record);
            verify(subscribeHandler.fetchNodes(), "the list is fetched");
        } else {
            testBackend.reply("POST", "/v1/auth/login", {
                msg: "success",
                data: {
                    token: "lands-token"
                }
            });
            main.mainContent.showLoginPage();
            tryVerify(() => findChild(main, "loginView") !== null && findChild(main, "emailField").activeFocus, 20000, "the sign-in view was made and took the keyboard");
            ClickGuards.waitFor(testCase);
            main.activeFocusItemChanged.connect(record);
            for (const ch of "me@example.com")
                keyClick(ch);
            keyClick(Qt.Key_Tab);
            tryCompare(focused(), "objectName", "passwordField");
            for (const ch of "Secret123")
                keyClick(ch);
            if (data.how === "button") {
                for (let i = 0; i < 6 && focused().objectName !== "loginButton"; ++i)
                    keyClick(Qt.Key_Tab);
                compare(focused().objectName, "loginButton");
                keyClick(Qt.Key_Space);
            } else {
                keyClick(Qt.Key_Return);
            }
        }
        try {
            if (data.how !== "program")
                tryCompare(auth, "isLoggedIn", true);
            tryVerify(() => subscribeHandler.subscriptionCount === 1 && !subscribeHandler.isLoading, 10000, "the subscription was listed");
            tryVerify(() => focused()?.objectName === "powerButton", 10000, `the connect button has the keyboard, not ${describe(focused())}`);
            waitForLoads();
            // A move that came after the keyboard settled would be recorded too: there is none.
            wait(50);
        } finally {
            main.activeFocusItemChanged.disconnect(record);
        }
        const path = stops.map(item => describe(item)).join(" -> ");
        for (const item of stops)
            verify(item !== null && item !== main.contentItem && item.activeFocusOnTab && item.Accessible.name !== "", `the keyboard passed through ${describe(item)}: ${path}`);
        compare(focused().objectName, "powerButton", "the connect button keeps the keyboard");
    }

    function test_closingConnectsNothing_data() {
        const popup = {
            open: () => testCase.openPopup(),
            closer: "announcementCloseX"
        };
        const notice = {
            open: () => testCase.openNotice(),
            closer: "messageOkButton"
        };
        const closeChoice = {
            open: () => {
                testCase.verify(shellTest.showPopupAnnouncements([]), "signed in");
                testCase.tryVerify(() => subscribeHandler.subscriptionCount === 1 && !subscribeHandler.isLoading, 10000, "the subscription was listed");
                testCase.waitForLoads();
                // The page settles the keyboard on the connect button first, where the choice
                // gives it back.
                testCase.tryVerify(() => testCase.focused()?.objectName === "powerButton", ClickGuards.settleMs, `the connect button has the keyboard, not ${testCase.describe(testCase.focused())}`);
                testCase.main.close();
                const overlay = testCase.child("closeChoiceOverlay");
                testCase.tryCompare(overlay, "opened", true);
                ClickGuards.waitFor(testCase);
                return overlay;
            },
            closer: "closeChoiceDismissButton"
        };
        return ClickGuards.closingKinds("start-up announcement's cross", popup).concat(ClickGuards.closingKinds("file-problem notice's OK", notice), ClickGuards.closingKinds("close choice's Cancel", closeChoice));
    }

    // The layer closes and the connect button takes the keyboard: the second press, or the held
    // key's repeats, do not press it (signed in it connects; here it would open the sign-in view,
    // as the window's account is signed out while the page lists the subscription).
    function test_closingConnectsNothing(data) {
        readyWindow();
        const layer = data.open();
        tryVerify(() => subscribeHandler.subscriptionCount === 1 && !subscribeHandler.isLoading, 10000, "the subscription was listed");
        waitForLoads();
        tryVerify(() => child("subscriptionCardsList").itemAtIndex(0) !== null, 20000, "the card is made");
        const card = child("subscriptionCardsList").itemAtIndex(0);
        const presses = createTemporaryObject(spyComponent, testCase, {
            target: findChild(card, "powerButton"),
            signalName: "clicked"
        });
        child(data.closer).forceActiveFocus(Qt.TabFocusReason);
        ClickGuards.pressClosing(testCase, data, () => !layer.visible && focused() !== null && focused().objectName === "powerButton", doubleClickInterval);
        compare(presses.count, 0, "the connect button took no press");
        verify(!service.isConnected);
        compare(child("mainContent").authPage, "", "no sign-in view opened");
        verify(main.visible, "the window stays");
        compare(focused().objectName, "powerButton", "the focus is on the connect button");
    }

    // The signed-in window with the account's card made; returns the card.
    function readyCard() {
        readyWindow();
        verify(shellTest.showPopupAnnouncements([]), "signed in");
        tryVerify(() => subscribeHandler.subscriptionCount === 1 && !subscribeHandler.isLoading, 10000, "the subscription was listed");
        waitForLoads();
        tryVerify(() => child("subscriptionCardsList").itemAtIndex(0) !== null, 10000, "the card is made");
        return child("subscriptionCardsList").itemAtIndex(0);
    }

    // Puts the keyboard where the row says and returns that control: the card's route button, a
    // control of the side menu that is not its first, or the node picker's automatic row.
    function placeKeyboard(where, card) {
        const route = findChild(card, "nodeSelectorButton");
        verify(route, "the card has its route button");
        route.forceActiveFocus(Qt.TabFocusReason);
        if (where === "route")
            return route;
        if (where === "menu") {
            child("menuButton").forceActiveFocus(Qt.TabFocusReason);
            ClickGuards.press(testCase, Qt.Key_Return);
            tryVerify(() => focused() !== null && FocusChain.within(focused(), child("menuOverlay")), 20000, "the menu took the keyboard");
            ClickGuards.waitFor(testCase);
            const store = findChild(child("menuPage"), "languageButton");
            verify(store, "the menu has its language row");
            store.forceActiveFocus(Qt.TabFocusReason);
            return store;
        }
        ClickGuards.press(testCase, Qt.Key_Return);
        // Made later while the page itself is still being made, as on a loaded machine.
        tryVerify(() => findChild(main, "nodePickerPage") !== null, 10000, "the picker is made");
        const picker = child("nodePickerPage");
        tryVerify(() => picker.open && focused() !== null && FocusChain.within(focused(), picker), 20000, "the picker took the keyboard");
        ClickGuards.waitFor(testCase);
        const auto = child("autoRouteRow");
        auto.forceActiveFocus(Qt.TabFocusReason);
        return auto;
    }

    function test_keyboardBackFromTheCloseChoice_data() {
        const rows = [];
        for (const where of [["route", "the card's route button"], ["menu", "a control of the side menu"], ["picker", "a row of the node picker"]]) {
            for (const way of [["click", "dismissed by a click"], ["tray", "the tray's Open while it asks"], ["notice", "a notice beneath it then closing"], ["minimize", "minimized and back from the tray"]]) {
                rows.push({
                    tag: where[1] + ", " + way[1],
                    where: where[0],
                    way: way[0]
                });
            }
        }
        return rows;
    }

    // The window's close button brings up the close choice over the keyboard's place; however the
    // choice goes, the keyboard comes back to that place, and Return does not connect.
    function test_keyboardBackFromTheCloseChoice(data) {
        const card = readyCard();
        const place = placeKeyboard(data.where, card);
        tryVerify(() => focused() === place, 20000, `the keyboard is on ${describe(place)}, not on ${describe(focused())}`);
        const presses = createTemporaryObject(spyComponent, testCase, {
            target: findChild(card, "powerButton"),
            signalName: "clicked"
        });
        main.close();
        const choice = child("closeChoiceOverlay");
        tryCompare(choice, "opened", true);
        ClickGuards.waitFor(testCase);
        if (data.way === "click") {
            mouseClick(child("closeChoiceDismissButton"));
        } else if (data.way === "tray") {
            trayHandler.requestShowWindow();
        } else if (data.way === "notice") {
            main.showMessage("Notice", "Beneath the choice");
            const notice = child("messageDialog");
            tryCompare(notice, "opened", true);
            verify(FocusChain.within(focused(), choice.contentItem.parent), "the choice keeps the keyboard");
            ClickGuards.waitFor(testCase);
            mouseClick(child("closeChoiceDismissButton"));
            tryVerify(() => focused() !== null && FocusChain.within(focused(), notice.contentItem.parent), 20000, `the notice took the keyboard, not ${describe(focused())}`);
            ClickGuards.waitFor(testCase);
            mouseClick(child("messageOkButton"));
            tryCompare(notice, "visible", false);
        } else {
            mouseClick(child("minimizeToTrayOption"));
            mouseClick(child("closeChoiceOkButton"));
            tryCompare(main, "visible", false);
            trayHandler.requestShowWindow();
            tryCompare(main, "visible", true);
            main.requestActivate();
            tryVerify(() => main.active, 20000, "the window has the keyboard again");
        }
        tryCompare(choice, "visible", false);
        tryVerify(() => focused() === place, 20000, `the keyboard is back on ${describe(place)}, not on ${describe(focused())}`);
        ClickGuards.waitFor(testCase);
        // The page settles and the keyboard stays.
        wait(50);
        compare(focused(), place, `the keyboard moved on to ${describe(focused())}`);
        compare(presses.count, 0, "the connect button took no press");
        verify(!service.isConnected);
    }

    // Return goes down while the start-up overlay holds the keyboard and repeats as presses
    // without a release as the overlay goes and the connect button takes the keyboard: nothing
    // of it presses the button.
    function test_heldReturnAsTheStartOverlayGoes() {
        serveAccount();
        createMain();
        verify(shellTest.finishVersionCheck("1.0.0", "https://example.com/download"));
        main.requestActivate();
        tryVerify(() => main.active, 20000, "the window has the keyboard");
        verify(shellTest.showPopupAnnouncements([]), "signed in");
        tryVerify(() => subscribeHandler.subscriptionCount === 1 && !subscribeHandler.isLoading, 10000, "the subscription was listed");
        tryVerify(() => findChild(main, "subscriptionCardsList") !== null && child("subscriptionCardsList").itemAtIndex(0) !== null, 10000, "the card is made");
        const card = child("subscriptionCardsList").itemAtIndex(0);
        const presses = createTemporaryObject(spyComponent, testCase, {
            target: findChild(card, "powerButton"),
            signalName: "clicked"
        });
        const overlay = child("startupLoadingOverlay");
        verify(overlay.active, "the start-up overlay shows");
        ClickGuards.waitFor(testCase);
        keyPress(Qt.Key_Return);
        try {
            auth.setInitializing(false);
            elapseStartDelay();
            tryCompare(overlay, "active", false);
            waitForLoads();
            tryVerify(() => focused() !== null && focused().objectName === "powerButton", 10000, `the connect button took the keyboard, not ${describe(focused())}`);
            for (let i = 0; i < 4; ++i)
                keyPress(Qt.Key_Return);
        } finally {
            keyRelease(Qt.Key_Return);
        }
        compare(presses.count, 0, "the connect button took no press");
        verify(!service.isConnected);
    }
}
