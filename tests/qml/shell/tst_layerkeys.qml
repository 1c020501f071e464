import QtQuick
import QtTest
import appclient
import "../common/clickGuards.js" as ClickGuards

// The keyboard and the layers of the window, by real keys and clicks: nothing beneath an open
// modal layer takes the keyboard, whatever forces it there (a field, a view made or shown
// beneath, a session that ends); when a layer closes the keyboard goes back where it was (a row
// of the node picker, a control of another page than the picker's) or, where that place has
// gone, at once to the first control of what now shows, and the next keys act there.
ShellTestCase {
    id: testCase
    name: "LayerKeys"

    // The window with the session's own handler, which a refused renewal signs out.
    Component {
        id: sessionMainComponent
        Main {
            authObject: shellTest.sessionAuth() as AuthHandler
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

    function cleanup() {
        testBackend.clear();
        if (service.isConnected)
            service.ToggleConnection();
        tryVerify(() => !service.isConnected, 10000, "the connection stopped");
    }

    // One subscription with a server in the United States and one in Japan.
    function serveAccount() {
        testBackend.reply("GET", "/v1/public/user/subscribe", {
            msg: "success",
            data: {
                list: [
                    {
                        id: 1,
                        token: "layers-token",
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
        testBackend.replyText("GET", "/api/subscribe", Qt.btoa("vless://id@10.0.0.1:1001#US-1\nvless://id@10.0.0.2:1002#JP-1\n"));
    }

    function waitForLoads() {
        for (const name of ["subscriptionLoadingOverlay", "storeLoadingOverlay", "ticketLoadingOverlay", "announcementLoadingOverlay"]) {
            const overlay = findChild(main, name);
            if (overlay)
                tryCompare(overlay, "active", false, 20000, name);
        }
    }

    // The signed-in window, its card made and its connect button with the keyboard; made with
    // the session's own handler when withSession.
    function readyCard(withSession) {
        serveAccount();
        if (withSession) {
            // Signed in afresh: the window's session start finds the sign-in saved.
            const session = shellTest.sessionAuth();
            if (session.isLoggedIn)
                session.logout();
            verify(shellTest.showPopupAnnouncements([]), "signed in");
            main = createTemporaryObject(sessionMainComponent, testCase);
            tryVerify(() => main.mainContent !== null, 20000, "the page host was made");
            verify(shellTest.finishVersionCheck("1.0.0", "https://example.com/download"));
            tryVerify(() => !main.authObject.isInitializing && main.authObject.isLoggedIn, 20000, "the session started");
            elapseStartDelay();
        } else {
            createReadyMain();
        }
        main.requestActivate();
        tryVerify(() => main.active, 20000, "the window has the keyboard");
        tryCompare(child("menuOverlay"), "initialized", true);
        verify(shellTest.showPopupAnnouncements([]), "signed in");
        tryVerify(() => subscribeHandler.subscriptionCount === 1 && !subscribeHandler.isLoading, 10000, "the subscription was listed");
        waitForLoads();
        tryVerify(() => findChild(main, "subscriptionCardsList") !== null && child("subscriptionCardsList").itemAtIndex(0) !== null, 20000, "the card is made");
        tryVerify(() => focused()?.objectName === "powerButton", ClickGuards.settleMs, `the connect button has the keyboard, not ${describe(focused())}`);
        ClickGuards.waitFor(testCase);
        return child("subscriptionCardsList").itemAtIndex(0);
    }

    // A person's press of the control: the keyboard on it, then Return once the guards let it.
    function pressOn(control) {
        control.forceActiveFocus(Qt.TabFocusReason);
        tryVerify(() => focused() === control, 20000, `${describe(control)} has the keyboard, not ${describe(focused())}`);
        ClickGuards.press(testCase, Qt.Key_Return);
    }

    // Opens a layer over the window as a person or the window does; returns its item, once past
    // the guards, with the keyboard in it.
    function openLayer(kind) {
        let layer = null;
        if (kind === "notice") {
            main.showMessage("Notice", "Text");
            layer = child("messageDialog");
        } else if (kind === "close choice") {
            main.close();
            layer = child("closeChoiceOverlay");
        } else if (kind === "announcement") {
            verify(shellTest.showPopupAnnouncements([
                {
                    id: 9,
                    title: "Nine",
                    content: "<p>Text</p>",
                    pinned: false,
                    created_at: 0,
                    updated_at: 0
                }
            ]));
            tryVerify(() => findChild(main, "announcementDialog") !== null, 20000, "the announcement dialog was made");
            layer = child("announcementDialog");
        } else {
            // About, opened from the side menu by keys.
            pressOn(child("menuButton"));
            tryVerify(() => focused() !== null && FocusChain.within(focused(), child("menuOverlay")), 20000, `the menu took the keyboard, not ${describe(focused())}`);
            ClickGuards.waitFor(testCase);
            pressOn(placed("versionTap"));
            tryVerify(() => main.mainContent.aboutDialog !== null, 20000, "the about dialog was made");
            layer = main.mainContent.aboutDialog;
        }
        tryCompare(layer, "opened", true);
        tryVerify(() => inLayer(layer), 20000, `the ${kind} took the keyboard, not ${describe(focused())}`);
        ClickGuards.waitFor(testCase);
        return layer;
    }

    function inLayer(layer) {
        return focused() !== null && FocusChain.within(focused(), layer.contentItem.parent);
    }

    // Tab moves the keyboard from control to control inside the layer.
    function verifyTabStaysIn(layer, what) {
        const from = focused();
        keyClick(Qt.Key_Tab);
        verify(inLayer(layer) && onNamedControl(), `${what}: Tab went to ${describe(focused())}`);
        keyClick(Qt.Key_Tab, Qt.ShiftModifier);
        compare(focused(), from, `${what}: Shift+Tab went to ${describe(focused())}, not back`);
    }

    function test_focusForcedBeneathIsPutBack_data() {
        const rows = [];
        for (const kind of ["notice", "close choice", "about", "announcement"]) {
            for (const target of ["connect button", "menu button"]) {
                rows.push({
                    tag: `${kind}, forced on the ${target}`,
                    kind: kind,
                    target: target
                });
            }
        }
        return rows;
    }

    // A control beneath an open modal layer is told to take the keyboard: the keyboard stays in
    // the layer where it was, Tab goes on there, and Escape (the close choice: its Cancel) closes
    // the layer and gives the keyboard back to where it was when the layer opened.
    function test_focusForcedBeneathIsPutBack(data) {
        const card = readyCard();
        const route = findChild(card, "nodeSelectorButton");
        route.forceActiveFocus(Qt.TabFocusReason);
        const layer = openLayer(data.kind);
        keyClick(Qt.Key_Tab);
        const place = focused();
        verify(inLayer(layer) && onNamedControl(), `Tab went to ${describe(place)}`);
        const target = data.target === "menu button" ? child("menuButton") : findChild(card, "powerButton");
        target.forceActiveFocus();
        tryVerify(() => focused() === place, 20000, `the keyboard is back on ${describe(place)}, not on ${describe(focused())}`);
        verifyTabStaysIn(layer, "after the forced move");
        if (data.kind === "close choice")
            mouseClick(child("closeChoiceDismissButton"));
        else
            keyClick(Qt.Key_Escape);
        tryCompare(layer, "visible", false);
        // About went back to the menu's row that opened it.
        const back = data.kind === "about" ? child("versionTap") : route;
        tryVerify(() => focused() === back, 20000, `the keyboard is back on ${describe(back)}, not on ${describe(focused())}`);
    }

    function test_sessionEndsUnderALayer_data() {
        const rows = [];
        for (const way of ["sign-out", "refused session"]) {
            for (const kind of ["notice", "about", "announcement"]) {
                rows.push({
                    tag: `${kind}, ${way}`,
                    kind: kind,
                    way: way
                });
            }
        }
        rows.push({
            tag: "the refused session's own notice",
            kind: "",
            way: "refused session"
        });
        return rows;
    }

    // The session ends (signed out elsewhere, or refused by the backend, which says so in a
    // notice) while a layer shows: the sign-in view shows beneath, and the keyboard stays in the
    // layer on top; Tab moves in it and Escape closes it, layer after layer, and then the keyboard
    // is on the sign-in view's first field, where what is typed at once goes.
    function test_sessionEndsUnderALayer(data) {
        readyCard(true);
        const session = main.authObject;
        const layers = [];
        if (data.kind !== "")
            layers.push(openLayer(data.kind));
        if (data.way === "sign-out") {
            session.logout();
        } else {
            testBackend.reply("GET", "/v1/public/user/info", {
                msg: "Unauthorized"
            }, 401);
            testBackend.reply("POST", "/v1/auth/login", {
                msg: "Invalid email or password"
            }, 401);
            session.refreshUserInfo();
        }
        tryVerify(() => !session.isLoggedIn, 20000, "the session ended");
        tryVerify(() => findChild(main, "loginView") !== null && findChild(main, "loginView").visible, 20000, "the sign-in view shows");
        tryVerify(() => findChild(main, "emailField") !== null, 20000, "the sign-in view was made");
        if (data.way === "refused session") {
            const notice = child("messageDialog");
            tryCompare(notice, "opened", true);
            tryCompare(notice, "messageText", "Authentication expired, please log in again");
            if (layers.indexOf(notice) < 0)
                layers.push(notice);
        }
        // The window settles: what is made or shown beneath has had its turns.
        waitForRendering(main.contentItem);
        wait(50);
        for (let i = layers.length - 1; i >= 0; --i) {
            const layer = layers[i];
            tryVerify(() => inLayer(layer) && onNamedControl(), 20000, `layer ${i}: the keyboard is on ${describe(focused())}, not in the layer`);
            ClickGuards.waitFor(testCase);
            verifyTabStaysIn(layer, `layer ${i}`);
            keyClick(Qt.Key_Escape);
            tryCompare(layer, "visible", false);
        }
        // Typed at once, before the window's next turn.
        for (const ch of "ann")
            keyClick(ch);
        const field = child("emailField");
        compare(focused(), field, `the keyboard is on ${describe(focused())}, not the e-mail field`);
        compare(field.text, "ann", "what was typed went into the e-mail field");
    }

    // The node picker open on the card, the keyboard moved by Down to the row of Japan; returns
    // the picker and that row.
    function pickJapan(card) {
        pressOn(findChild(card, "nodeSelectorButton"));
        tryVerify(() => findChild(main, "nodePickerPage") !== null, 20000, "the picker is made");
        const picker = child("nodePickerPage");
        tryVerify(() => picker.open && focused() !== null && FocusChain.within(focused(), picker), 20000, `the picker took the keyboard, not ${describe(focused())}`);
        tryVerify(() => child("nodePickerList").count === 2, 20000, "the picker lists both countries");
        ClickGuards.waitFor(testCase);
        for (let i = 0; i < 3 && focused().clusterName !== "JP"; ++i)
            keyClick(Qt.Key_Down);
        const row = focused();
        compare(row.clusterName, "JP", `Down reached the row of Japan, not ${describe(row)}`);
        return {
            picker: picker,
            row: row
        };
    }

    function test_pickerRowKeepsTheKeyboard_data() {
        return [
            {
                tag: "notice closed by Escape",
                kind: "notice",
                way: "escape"
            },
            {
                tag: "notice closed by a click on OK",
                kind: "notice",
                way: "ok"
            },
            {
                tag: "start-up announcement closed by Escape",
                kind: "announcement",
                way: "escape"
            },
            {
                tag: "close choice dismissed",
                kind: "close choice",
                way: "dismiss"
            },
            {
                tag: "close choice, minimized and back",
                kind: "close choice",
                way: "minimize"
            },
            {
                tag: "close choice, the tray's Open while it asks",
                kind: "close choice",
                way: "tray"
            },
        ];
    }

    // Closes the layer openLayer() opened, the way a row says: Escape, a click on the
    // notice's OK, the close choice dismissed, minimized to the tray and back, or the tray's Open.
    function closeLayer(way) {
        if (way === "escape") {
            keyClick(Qt.Key_Escape);
        } else if (way === "ok") {
            mouseClick(child("messageOkButton"));
        } else if (way === "dismiss") {
            mouseClick(child("closeChoiceDismissButton"));
        } else if (way === "tray") {
            trayHandler.requestShowWindow();
        } else {
            mouseClick(child("minimizeToTrayOption"));
            mouseClick(child("closeChoiceOkButton"));
            tryCompare(main, "visible", false);
            trayHandler.requestShowWindow();
            tryCompare(main, "visible", true);
            main.requestActivate();
            tryVerify(() => main.active, 20000, "the window has the keyboard again");
        }
    }

    // A layer opens over the node picker and closes: the row the keyboard was moved to keeps
    // it, and Return chooses that row, not the automatic choice.
    function test_pickerRowKeepsTheKeyboard(data) {
        const card = readyCard();
        const picked = pickJapan(card);
        const layer = openLayer(data.kind);
        closeLayer(data.way);
        tryCompare(layer, "visible", false);
        tryVerify(() => focused() === picked.row, 20000, `the keyboard is back on the row of Japan, not on ${describe(focused())}`);
        // The window settles and the row keeps it.
        ClickGuards.waitFor(testCase);
        wait(50);
        compare(focused(), picked.row, `the keyboard moved on to ${describe(focused())}`);
        keyClick(Qt.Key_Return);
        tryCompare(picked.picker, "open", false);
        verify(!service.autoRoute, "Return chose a country, not the automatic choice");
        compare(subscribeHandler.clusterForTag(service.selectedSubscription, service.selectedProxy), "JP", "Return chose Japan");
    }

    function test_keyboardBackOnAnotherPage_data() {
        return [
            {
                tag: "notice closed by Escape",
                kind: "notice",
                way: "escape"
            },
            {
                tag: "notice closed by a click on OK",
                kind: "notice",
                way: "ok"
            },
            {
                tag: "close choice dismissed",
                kind: "close choice",
                way: "dismiss"
            },
            {
                tag: "close choice, minimized and back",
                kind: "close choice",
                way: "minimize"
            },
        ];
    }

    // The node picker stays open on the connection page while the language page shows: a layer
    // that opens and closes there gives the keyboard back to the language page's row it was on,
    // and Return chooses that row.
    function test_keyboardBackOnAnotherPage(data) {
        const card = readyCard();
        const picked = pickJapan(card);
        mouseClick(placed("menuButton"));
        tryVerify(() => focused() !== null && FocusChain.within(focused(), child("menuOverlay")), 20000, `the menu took the keyboard, not ${describe(focused())}`);
        ClickGuards.waitFor(testCase);
        mouseClick(placed("languageButton"));
        tryVerify(() => findChild(main, "languagePage") !== null && child("languagePage").visible, 20000, "the language page shows");
        verify(picked.picker.open, "the picker stays open on its page");
        const page = child("languagePage");
        tryVerify(() => findChild(page, "languageOption_zh") !== null && FocusChain.shows(findChild(page, "languageOption_zh")), 20000, "the page shows its rows");
        const row = findChild(page, "languageOption_zh");
        row.forceActiveFocus(Qt.TabFocusReason);
        ClickGuards.waitFor(testCase);
        tryVerify(() => focused() === row, 20000, `the Chinese row has the keyboard, not ${describe(focused())}`);
        const layer = openLayer(data.kind);
        closeLayer(data.way);
        tryCompare(layer, "visible", false);
        tryVerify(() => focused() === row, 20000, `the keyboard is back on the Chinese row, not on ${describe(focused())}`);
        ClickGuards.press(testCase, Qt.Key_Return);
        tryCompare(Translations, "currentLanguage", "zh");
    }

    // A layer closes whose keyboard's place went while it showed (the empty state's button,
    // which the account's card replaced): the keyboard goes at once to the page's first control,
    // the connect button, and a Tab pressed at once moves on from there.
    function test_keysRightAfterAClosingWhosePlaceWent() {
        verify(shellTest.showPopupAnnouncements([]), "signed in");
        testBackend.reply("GET", "/v1/public/user/subscribe", {
            msg: "success",
            data: {
                list: []
            }
        });
        verify(subscribeHandler.fetchNodes(), "the list is fetched");
        tryVerify(() => subscribeHandler.subscriptionCount === 0 && !subscribeHandler.isLoading, 10000, "the list is empty");
        createReadyMain();
        main.requestActivate();
        tryVerify(() => main.active, 20000, "the window has the keyboard");
        tryVerify(() => focused()?.objectName === "freeTimeButton", 20000, `the empty state's button has the keyboard, not ${describe(focused())}`);
        const place = focused();
        const layer = openLayer("notice");
        serveAccount();
        verify(subscribeHandler.fetchNodes(), "the list is fetched");
        tryVerify(() => subscribeHandler.subscriptionCount === 1 && !subscribeHandler.isLoading, 10000, "the subscription was listed");
        tryVerify(() => !FocusChain.shows(place) && child("subscriptionCardsList").itemAtIndex(0) !== null, 20000, "the card replaced the empty state");
        const power = findChild(child("subscriptionCardsList").itemAtIndex(0), "powerButton");
        keyClick(Qt.Key_Escape);
        keyClick(Qt.Key_Tab);
        verify(!layer.visible, "Escape closed the notice");
        compare(focused(), power.nextItemInFocusChain(true), `Tab went to ${describe(focused())}, not on from the connect button`);
    }
}
