import QtQuick
import QtTest
import appclient
import "../common/clickGuards.js" as ClickGuards

// A change the program makes on its own, where no press of the person's came within the
// double-click interval before it, holds nothing: once the new frame is drawn, Return where the
// keyboard is and then a click act at once. Where a press did come (Return twice on "Sign in",
// the backend answering at once), its second is still held.
EchoCase {
    id: testCase
    name: "ProgramChanges"

    function test_changeHoldsNothing_data() {
        const onCard = {
            returnOn: "powerButton",
            returnSignal: "clicked",
            clickOn: "menuButton"
        };
        const onSignIn = {
            returnOn: "emailField",
            returnSignal: "accepted",
            clickOn: "registerLink"
        };
        const rows = [["a sign-in answered long after its press", onCard], ["the session ends under the menu", onSignIn], ["the session ends under the node picker", onSignIn], ["a language switch", onCard], ["a theme switch", onCard], ["a list refresh", onCard]];
        return rows.map(row => Object.assign({
                tag: row[0]
            }, row[1]));
    }

    // Answers the held sign-in, which waits for it, once the interval since its press is over.
    Timer {
        id: answer
        interval: 50
        repeat: true
        onTriggered: {
            if (Date.now() - testCase.pressedAt <= testCase.interval + 100 || testBackend.heldCount() < 1)
                return;
            answer.stop();
            testBackend.release({
                msg: "success",
                data: {
                    token: "echo-token"
                }
            });
        }
    }

    function test_changeHoldsNothing(data) {
        doubleClickInterval.set(testCase.interval);
        if (data.tag.startsWith("a sign-in")) {
            signInView();
            testBackend.hold("POST", "/v1/auth/login");
            onSignIn("loginButton").forceActiveFocus(Qt.TabFocusReason);
            ClickGuards.waitFor(testCase);
            testCase.pressedAt = Date.now();
            answer.start();
            // Returns once answered: the sign-in waits for its answer.
            keyClick(Qt.Key_Return);
            tryCompare(main.authObject, "isLoggedIn", true, 20000);
        } else {
            signedIn();
            ClickGuards.waitFor(testCase);
            if (data.tag.endsWith("menu")) {
                press(() => mouseClick(placed("menuButton")));
                tryVerify(menuShows, 20000, "the menu opened");
            } else if (data.tag.endsWith("picker")) {
                press(() => mouseClick(routeButton()));
                tryVerify(pickerShows, 20000, "the picker opened");
            }
        }
        if (data.tag.startsWith("a sign-in")) {
            answer.stop();
        } else if (data.tag.startsWith("the session")) {
            waitPastLastPress();
            main.authObject.logout();
            tryVerify(() => findChild(main, "loginView") !== null && child("loginView").visible, 20000, "the sign-in view shows");
        } else if (data.tag === "a language switch") {
            waitPastLastPress();
            Translations.currentLanguage = "zh";
        } else if (data.tag === "a theme switch") {
            waitPastLastPress();
            Theme.darkMode = true;
        } else {
            waitPastLastPress();
            verify(subscribeHandler.fetchNodes(), "the list is fetched");
            tryVerify(() => !subscribeHandler.isLoading, 20000, "the list was refreshed");
        }
        tryVerify(() => focused()?.objectName === data.returnOn, 20000, `${data.returnOn} has the keyboard, not ${describe(focused())}`);
        waitForRendering(main.contentItem);
        const returns = spy(focused(), data.returnSignal);
        keyClick(Qt.Key_Return);
        compare(returns.count, 1, `Return acted on ${data.returnOn}`);
        const target = placed(data.clickOn);
        const clicks = spy(target, "clicked");
        mouseClick(target);
        compare(clicks.count, 1, `a click acted on ${data.clickOn}`);
    }

    // Return twice on "Sign in", the backend answering at once: the second press is the first
    // one's echo on the page the answer shows: it neither signs in again nor connects. The Return after
    // the interval acts.
    function test_secondReturnAfterAnAnswerAtOnce() {
        signInView();
        testBackend.reply("POST", "/v1/auth/login", {
            msg: "success",
            data: {
                token: "echo-token"
            }
        });
        onSignIn("loginButton").forceActiveFocus(Qt.TabFocusReason);
        ClickGuards.doublePress(testCase, Qt.Key_Return, doubleClickInterval);
        tryCompare(main.authObject, "isLoggedIn", true, 20000);
        onConnectButton();
        ClickGuards.waitFor(testCase);
        compare(testBackend.requestCount("POST", "/v1/auth/login"), 1, "the second Return signed in again");
        verify(!service.isConnected, "the second Return connected");
        const clicks = spy(focused(), "clicked");
        keyClick(Qt.Key_Return);
        compare(clicks.count, 1, "the Return after the interval acts");
    }
}
