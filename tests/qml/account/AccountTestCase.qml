import QtQuick
import QtTest
import appclient

// Shared by the account view tests: a clean session and flows before each test, scripted
// backend routes, and a way to look at a view while a call of auth waits for the backend.
TestCase {
    id: testCase
    when: windowShown
    visible: true // a TestCase is hidden, and so would be the views in it
    width: 400
    height: 760

    readonly property var okReplies: ({
            "/v1/auth/login": {
                msg: "success",
                data: {
                    token: "login-token"
                }
            },
            "/v1/auth/register": {
                msg: "success",
                data: {
                    token: "register-token"
                }
            },
            "/v1/auth/reset": {
                msg: "success"
            },
            "/v1/common/send_code": {
                msg: "success",
                data: {
                    status: true
                }
            },
            "/v1/common/check_verification_code": {
                msg: "success",
                data: {
                    status: true
                }
            }
        })

    // Runs act(), which calls auth, with the request to path held; observe() runs while the
    // call waits, once the request has reached the backend (a busy machine delivers it late),
    // then the request is answered with body and status. Returns what observe saw.
    function whileHeld(path, act, observe, body, status) {
        testBackend.hold("POST", path);
        let seen = "the call never waited for the backend";
        probe.action = () => {
            seen = testCase.waitForHeldRequest() ? observe() : "the request never reached the backend";
            if (!testBackend.release(body === undefined ? okReplies[path] : body, status === undefined ? 200 : status))
                seen = "no request was held";
        };
        probe.start();
        act();
        probe.stop();
        reply(path);
        return seen;
    }

    // Whether a held request reached the backend within a generous time.
    function waitForHeldRequest() {
        for (let waited = 0; testBackend.heldCount() < 1 && waited < 30000; waited += 20)
            wait(20);
        return testBackend.heldCount() >= 1;
    }

    function reply(path, body, status) {
        testBackend.reply("POST", path, body === undefined ? okReplies[path] : body, status === undefined ? 200 : status);
    }

    function replyAll() {
        for (const path in okReplies)
            reply(path);
    }

    function child(view, name) {
        const found = findChild(view, name);
        verify(found, name);
        return found;
    }

    // Scrolls the view's card so item is in sight, then clicks it.
    function clickItem(view, item) {
        const scroller = child(view, "scroller");
        const top = item.mapToItem(scroller.contentItem, 0, 0).y;
        if (top < scroller.contentY || top + item.height > scroller.contentY + scroller.height)
            scroller.contentY = Math.max(0, Math.min(top - 8, scroller.contentHeight - scroller.height));
        mouseClick(item);
    }

    function typeText(field, text) {
        field.forceActiveFocus();
        field.cursorPosition = field.text.length;
        for (const ch of text) {
            if (ch.charCodeAt(0) < 128)
                keyClick(ch);
            else
                field.insert(field.cursorPosition, ch); // keyClick takes ASCII only
        }
    }

    function label(button) {
        return findChild(button, "buttonLabel").text;
    }

    Timer {
        id: probe
        property var action: null
        interval: 5
        repeat: true
        onTriggered: {
            if (!auth.isLoading)
                return;
            stop();
            const act = action;
            action = null;
            act();
        }
    }

    function init() {
        testBackend.clear();
        if (auth.isLoggedIn)
            auth.logout();
        auth.resetRegistrationState();
        auth.resetPasswordResetState();
        Theme.darkMode = false;
        Translations.currentLanguage = "en";
        replyAll();
    }

    function cleanup() {
        Translations.currentLanguage = "en";
        Theme.darkMode = false;
    }
}
