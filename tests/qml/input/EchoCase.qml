import QtQuick
import QtTest
import appclient
import "../shell"
import "../common/clickGuards.js" as ClickGuards

// Base of the tests of the press after a change of the layer on top, in the real window: the
// window with the session's own handler, signed in or at its sign-in view, and what the tests
// count presses by.
ShellTestCase {
    id: echoCase

    // Long, as a person may set it: a press within it after the change is told apart surely.
    property int interval: 1500
    // When the test's last press was made (Date.now()).
    property double pressedAt: 0

    // The window with the session's own handler, through which the subscriptions are fetched.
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

    Component {
        id: spyComponent
        SignalSpy {}
    }

    // Counts the presses that reach the window's items, and passes each on.
    Component {
        id: probeComponent
        MouseArea {
            property int presses: 0
            anchors.fill: parent
            z: 10000000
            onPressed: mouse => {
                ++presses;
                mouse.accepted = false;
            }
        }
    }

    function cleanup() {
        doubleClickInterval.set(0);
        testBackend.clear();
        const session = shellTest.sessionAuth();
        if (session.isLoggedIn)
            session.logout();
        if (service.isConnected)
            service.ToggleConnection();
        tryVerify(() => !service.isConnected, 10000, "the connection stopped");
    }

    function focused() {
        return main.activeFocusItem;
    }

    function describe(item) {
        return item === null ? "nothing" : (item.objectName !== "" ? item.objectName : String(item));
    }

    function spy(target, signalName) {
        return createTemporaryObject(spyComponent, echoCase, {
            target: target,
            signalName: signalName
        });
    }

    // Counts from now the presses that reach the window's items.
    function probe() {
        return createTemporaryObject(probeComponent, main.contentItem);
    }

    // A press of the person's, noted.
    function press(act) {
        act();
        echoCase.pressedAt = Date.now();
    }

    // The interval since the test's last press is over, and the press guard holds nothing: a
    // change now is the program's own.
    function waitPastLastPress() {
        ClickGuards.waitFor(echoCase);
        tryVerify(() => Date.now() - echoCase.pressedAt > echoCase.interval + 100, 20000, "the interval since the last press passed");
    }

    function serveAccount() {
        testBackend.reply("GET", "/v1/public/user/subscribe", {
            msg: "success",
            data: {
                list: [
                    {
                        id: 1,
                        token: "echo-token",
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

    // A control of the sign-in view (the other account views have fields of the same names).
    function onSignIn(name) {
        const found = findChild(child("loginView"), name);
        verify(found, name);
        return found;
    }

    // The window at its sign-in view, the keyboard in the e-mail field, both fields filled.
    function signInView() {
        serveAccount();
        const session = shellTest.sessionAuth();
        if (session.isLoggedIn)
            session.logout();
        main = createTemporaryObject(sessionMainComponent, echoCase);
        tryVerify(() => main.mainContent !== null, 20000, "the page host was made");
        verify(shellTest.finishVersionCheck("1.0.0", "https://example.com/download"));
        tryVerify(() => !main.authObject.isInitializing, 20000, "the session start is over");
        elapseStartDelay();
        main.requestActivate();
        tryVerify(() => main.active, 20000, "the window has the keyboard");
        tryCompare(child("menuOverlay"), "initialized", true);
        main.mainContent.showLoginPage();
        tryVerify(() => findChild(main, "loginView") !== null && onSignIn("emailField").activeFocus, 20000, "the sign-in view was made and took the keyboard");
        onSignIn("emailField").text = "me@example.com";
        onSignIn("passwordField").text = "Secret123";
    }

    // The window signed in, its card made and its connect button with the keyboard.
    function signedIn() {
        signInView();
        testBackend.reply("POST", "/v1/auth/login", {
            msg: "success",
            data: {
                token: "echo-token"
            }
        });
        verify(main.authObject.login("me@example.com", "Secret123"), "the sign-in was sent");
        tryCompare(main.authObject, "isLoggedIn", true, 20000);
        onConnectButton();
    }

    function onConnectButton() {
        tryVerify(() => subscribeHandler.subscriptionCount === 1 && !subscribeHandler.isLoading, 20000, "the subscription was listed");
        tryVerify(() => focused()?.objectName === "powerButton", 20000, `the connect button has the keyboard, not ${describe(focused())}`);
    }

    // The card's route button, once it is laid out where a click reaches it.
    function routeButton() {
        tryVerify(() => findChild(main, "subscriptionCardsList") !== null && child("subscriptionCardsList").itemAtIndex(0) !== null, 20000, "the card is made");
        const button = findChild(child("subscriptionCardsList").itemAtIndex(0), "nodeSelectorButton");
        verify(button, "the card's route button");
        tryVerify(() => FocusChain.shows(button), 20000, "the route button shows");
        waitForRendering(main.contentItem);
        return button;
    }

    function menuShows() {
        return main.mainContent.showingMenu && child("menuOverlay").x === 0;
    }

    function pickerShows() {
        const picker = findChild(main, "nodePickerPage");
        return picker !== null && picker.open && picker.opacity === 1;
    }
}
