import QtQuick
import QtTest
import appclient
import "../common/clickGuards.js" as ClickGuards

// A sign-in that cannot be saved opens its notice in the same turn as the page switches away
// from the sign-in view: the second press of the double press that signed in, or the repeats of
// the key held down, leave the notice open with the keyboard in it.
ShellTestCase {
    id: testCase
    name: "SignInNotice"

    function focused() {
        return main.activeFocusItem;
    }

    function describe(item) {
        return item === null ? "nothing" : (item.objectName !== "" ? item.objectName : String(item));
    }

    function cleanup() {
        shellTest.blockSecretKey(false);
    }

    // The notice is open and has the keyboard.
    function noticeHasTheKeyboard() {
        const dialog = findChild(main, "messageDialog");
        return dialog !== null && dialog.opened && FocusChain.within(focused(), dialog.contentItem.parent);
    }

    function test_secondPressLeavesTheNotice_data() {
        return [
            {
                tag: "Return in the password field, then Return",
                first: Qt.Key_Return,
                second: Qt.Key_Return
            },
            {
                tag: "Return in the password field, then Enter",
                first: Qt.Key_Return,
                second: Qt.Key_Enter
            },
            {
                tag: "Return in the password field, then Space",
                first: Qt.Key_Return,
                second: Qt.Key_Space
            },
            {
                tag: "Space on the sign-in button, twice",
                first: Qt.Key_Space,
                second: Qt.Key_Space,
                button: true
            },
            {
                tag: "Return on the sign-in button, twice",
                first: Qt.Key_Return,
                second: Qt.Key_Return,
                button: true
            },
            {
                tag: "Return held in the password field",
                first: Qt.Key_Return,
                held: true
            },
        ];
    }

    function test_secondPressLeavesTheNotice(data) {
        // The key that protects the sign-in cannot be made: the sign-in holds for this run only.
        verify(shellTest.blockSecretKey(true));
        testBackend.reply("GET", "/v1/public/user/subscribe", {
            msg: "success",
            data: {
                list: []
            }
        });
        testBackend.reply("POST", "/v1/auth/login", {
            msg: "success",
            data: {
                token: "notice-token"
            }
        });
        createReadyMain();
        main.requestActivate();
        tryVerify(() => main.active, 20000, "the window has the keyboard");
        tryCompare(child("menuOverlay"), "initialized", true);
        main.mainContent.showLoginPage();
        tryVerify(() => findChild(main, "loginView") !== null && findChild(main, "emailField").activeFocus, 20000, "the sign-in view was made and took the keyboard");
        ClickGuards.waitFor(testCase);
        for (const ch of "me@example.com")
            keyClick(ch);
        keyClick(Qt.Key_Tab);
        tryCompare(focused(), "objectName", "passwordField");
        for (const ch of "Secret123")
            keyClick(ch);
        if (data.button) {
            for (let i = 0; i < 6 && focused().objectName !== "loginButton"; ++i)
                keyClick(Qt.Key_Tab);
            compare(focused().objectName, "loginButton");
        }
        ClickGuards.waitFor(testCase);
        // A loaded machine may open the notice later than the platform's interval after the
        // first press: the test's interval is longer meanwhile.
        doubleClickInterval.set(2000);
        try {
            if (data.held) {
                ClickGuards.holdKey(testCase, data.first, noticeHasTheKeyboard);
            } else {
                keyClick(data.first);
                ClickGuards.waitNaming(testCase, noticeHasTheKeyboard, "the sign-in opened its notice");
                keyClick(data.second);
            }
        } finally {
            doubleClickInterval.set(0);
        }
        ClickGuards.waitFor(testCase);
        verify(auth.isLoggedIn, "signed in");
        const dialog = child("messageDialog");
        verify(dialog.opened, "the notice stays open");
        compare(child("messageTitleText").text, Translations.t("notice"));
        verify(noticeHasTheKeyboard(), `the notice keeps the keyboard, not ${describe(focused())}`);
        // Read, it closes by Escape.
        keyClick(Qt.Key_Escape);
        tryCompare(dialog, "visible", false);
    }
}
