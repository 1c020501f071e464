import QtQuick
import QtTest
import appclient

// A refused sign-in in a short window: with the error shown, a scroll bar a screen reader meets is
// drawn and named, and Tab meets the eye, the forgot-password link, the sign-in button and the
// register link in the order they stand, each brought into view, and Shift+Tab goes back.
SmallWindowCase {
    id: testCase
    name: "SmallSignIn"

    function test_tabFollowsTheViewAfterAnError() {
        createMain();
        main.requestActivate();
        tryVerify(() => main.active, 20000, "the window has the keyboard");
        openMenu();
        mouseClick(placed("profileArea"));
        tryVerify(() => findChild(main, "loginView") !== null && child("loginView").visible, testCase.patience, "the sign-in view shows");
        const login = child("loginView");
        const email = findChild(login, "emailField");
        tryVerify(() => email.activeFocus, 20000, "the e-mail field has the keyboard");
        testBackend.reply("POST", "/v1/auth/login", {
            msg: "user password error"
        });
        for (const ch of "me@example.com")
            keyClick(ch);
        keyClick(Qt.Key_Tab);
        for (const ch of "Secret123")
            keyClick(ch);
        keyClick(Qt.Key_Return);
        tryCompare(findChild(login, "errorNotice"), "visible", true);
        verify(findChild(login, "passwordField").activeFocus);
        compare(scrollBarFaults(), [], "the view's scroll bar on " + screenName());

        const order = ["passwordToggle", "forgotLink", "loginButton", "registerLink"];
        for (const name of order) {
            keyClick(Qt.Key_Tab);
            const item = findChild(login, name);
            verify(item.activeFocus, name + " has the focus on " + screenName() + ", not " + (focused() ? focused().objectName || focused() : "nothing"));
            tryVerify(() => showsWhole(item), testCase.patience, name + " is scrolled into view on " + screenName());
        }
        for (let i = order.length - 2; i >= 0; --i) {
            keyClick(Qt.Key_Tab, Qt.ShiftModifier);
            verify(findChild(login, order[i]).activeFocus, "Shift+Tab is back on " + order[i]);
        }
    }
}
