import QtQuick
import QtTest
import appclient
import "../common/clickGuards.js" as ClickGuards

// Where the keyboard focus lands in the main view after a sign-in and after the connection moved
// from one card to another by key: on a named control that takes the focus and shows (the
// connect button), never on a page, the list of cards or the window itself.
TestCase {
    id: testCase
    name: "ConnectionFocusLands"
    width: 480
    height: 760
    visible: true
    when: windowShown

    property var view: null

    Component {
        id: viewComponent
        MainView {
            width: testCase.width
            height: testCase.height
        }
    }

    function init() {
        testConnection.reset();
        testBackend.clear();
        testConnection.serveSubscriptions([
            {
                token: "tok-0",
                tags: ["JP-01", "US-01"]
            },
            {
                token: "tok-1",
                tags: ["DE-01", "GB-01"]
            }
        ]);
        testBackend.reply("POST", "/v1/auth/login", {
            msg: "success",
            data: {
                token: "lands-token"
            }
        });
    }

    function cleanup() {
        if (service.isConnected)
            service.ToggleConnection();
        tryVerify(() => !service.isConnected, 10000);
        view = null;
        if (auth.isLoggedIn)
            auth.logout();
        for (const token of ["tok-0", "tok-1"])
            testConnection.remember(testConnection.subscriptionUrl(token), "");
        testConnection.reset();
    }

    function createView() {
        view = createTemporaryObject(viewComponent, testCase, {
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
        tryCompare(findChild(view, "menuOverlay"), "initialized", true);
        return view;
    }

    function focused() {
        return testCase.Window.activeFocusItem;
    }

    function describe(item) {
        return item === null ? "nothing" : (item.objectName !== "" ? item.objectName : String(item)) + " named \"" + item.Accessible.name + "\"";
    }

    // A named control that takes the focus and shows.
    function onNamedControl() {
        const item = focused();
        return item !== null && item.activeFocusOnTab && item.Accessible.name !== "" && FocusChain.shows(item);
    }

    // The card of row i and its power button as the list holds them now, without moving it.
    function heldCard(i) {
        const list = findChild(view, "subscriptionCardsList");
        return list ? list.itemAtIndex(i) : null;
    }

    function heldButton(i) {
        const item = heldCard(i);
        return item ? findChild(item, "powerButton") : null;
    }

    function listed() {
        tryVerify(() => subscribeHandler.subscriptionCount === 2 && !subscribeHandler.isLoading && heldButton(0) !== null && heldButton(1) !== null, 10000, "the two subscriptions are listed, each card made");
        const overlay = findChild(view, "subscriptionLoadingOverlay");
        if (overlay)
            tryCompare(overlay, "active", false, 20000);
    }

    // The focus lands on the named control, and stays there once the view has settled.
    function landsOn(expected, where) {
        tryVerify(() => onNamedControl() && focused() === expected, 20000, `${where}: the focus is on ${describe(focused())}, not ${describe(expected)}`);
        // Nothing moves it on afterwards.
        wait(100);
        verify(onNamedControl(), `${where}: the focus moved on to ${describe(focused())}`);
        compare(focused(), expected, `${where}: the focus is on ${describe(expected)}, not ${describe(focused())}`);
    }

    function test_afterSignIn_data() {
        return [
            {
                tag: "Return in the password field",
                submit: "return"
            },
            {
                tag: "a click on Login",
                submit: "click"
            },
        ];
    }

    // Signed in through the sign-in view: the focus lands on the first card's connect button.
    function test_afterSignIn(data) {
        createView();
        view.showLoginPage();
        tryVerify(() => findChild(view, "loginView") !== null && findChild(view, "loginView").visible, 20000, "the sign-in view shows");
        const login = findChild(view, "loginView");
        // Made, as it shows, off the frame (slowly on a loaded machine): once made it gives its first
        // field the keyboard, which would take it from a field clicked before.
        tryVerify(() => login.parent.status === Loader.Ready && findChild(login, "emailField").activeFocus, 20000, "the sign-in view was made and took the keyboard");
        ClickGuards.waitFor(testCase);
        for (const [name, text] of [["emailField", "me@example.com"], ["passwordField", "Secret123"]]) {
            const field = findChild(login, name);
            mouseClick(field);
            tryVerify(() => field.activeFocus, 20000, name + " has the keyboard");
            for (const ch of text)
                keyClick(ch);
        }
        if (data.submit === "click")
            mouseClick(findChild(login, "loginButton"));
        else
            keyClick(Qt.Key_Return);
        tryCompare(auth, "isLoggedIn", true);
        listed();
        landsOn(heldButton(0), "signed in");
    }

    function test_afterSwitchingCards_data() {
        return [
            {
                tag: "Return",
                key: Qt.Key_Return,
                height: 760
            },
            {
                tag: "Space",
                key: Qt.Key_Space,
                height: 760
            },
            {
                tag: "Return, 384 high",
                key: Qt.Key_Return,
                height: 384
            },
        ];
    }

    // Connected on one card, the other card's power button by key, back and forth: each switch
    // ends with the focus on the power button that switched.
    function test_afterSwitchingCards(data) {
        verify(testBackend.signIn("lands@example.com", "lands-session"));
        createView();
        view.height = data.height;
        listed();
        heldButton(0).forceActiveFocus(Qt.TabFocusReason);
        // Pressed once the window drew the keyboard there: the view may have moved it there on
        // its own a moment before, and a key made before that showed acts nowhere.
        waitForRendering(view);
        keyClick(data.key);
        tryVerify(() => service.isConnected && service.selectedSubscription === testConnection.subscriptionUrl("tok-0"), 10000, "connected");
        for (let round = 1; round <= 4; ++round) {
            const to = round % 2;
            for (const i of [0, 1])
                tryVerify(() => !heldCard(i) || (!heldCard(i).connectInProgress && !heldCard(i).reconnectInProgress), 10000, `round ${round}: card ${i} is idle`);
            keyClick(to === 1 ? Qt.Key_Tab : Qt.Key_Backtab);
            keyClick(to === 1 ? Qt.Key_Tab : Qt.Key_Backtab);
            compare(focused(), heldButton(to), `round ${round}: Tab reaches the other card's power button`);
            ClickGuards.press(testCase, data.key);
            tryVerify(() => service.isConnected && service.selectedSubscription === testConnection.subscriptionUrl("tok-" + to), 10000, `round ${round}: switched`);
            for (const i of [0, 1])
                tryVerify(() => !heldCard(i) || (!heldCard(i).connectInProgress && !heldCard(i).reconnectInProgress), 10000, `round ${round}: card ${i} is idle`);
            landsOn(heldButton(to), `round ${round}`);
        }
    }

    // The card whose power button has the focus goes from the list on a refresh by key: the focus
    // moves to the card that stays, not to the list.
    function test_afterTheFocusedCardWent() {
        verify(testBackend.signIn("lands@example.com", "lands-session"));
        createView();
        listed();
        heldButton(0).forceActiveFocus(Qt.TabFocusReason);
        keyClick(Qt.Key_Tab);
        keyClick(Qt.Key_Tab);
        compare(focused(), heldButton(1), "Tab reaches the second card's power button");
        testConnection.serveSubscriptions([
            {
                token: "tok-0",
                tags: ["JP-01", "US-01"]
            }
        ]);
        keySequence("F5");
        tryVerify(() => subscribeHandler.subscriptionCount === 1 && !subscribeHandler.isLoading, 10000, "the list holds one subscription");
        landsOn(heldButton(0), "the card went");
    }
}
