import QtQuick
import QtTest
import appclient

// The sign-in view as a screen reader and the keyboard meet it: what is said, what is named and
// what the keyboard reaches. (A refusal in a short window: tests/qml/shell/laptop.)
AccountTestCase {
    id: testCase
    name: "LoginSpeech"

    Component {
        id: loginComponent
        LoginView {}
    }

    function createView(height) {
        screenReader.listen();
        const view = createTemporaryObject(loginComponent, testCase, {
            auth: auth,
            width: 400,
            height: height
        });
        verify(view);
        return view;
    }

    function fill(view) {
        typeText(child(view, "emailField"), "a@example.com");
        typeText(child(view, "passwordField"), "secret");
    }

    function test_refusedSignInIsSaidOnce_data() {
        return ["en", "zh", "zh-Hant"].map(language => ({
                    tag: language,
                    language: language
                }));
    }

    function test_refusedSignInIsSaidOnce(data) {
        Translations.currentLanguage = data.language;
        const view = createView(760);
        reply("/v1/auth/login", {
            msg: "wrong password"
        });
        fill(view);
        screenReader.clear();
        keyClick(Qt.Key_Return);
        tryCompare(child(view, "errorNotice"), "visible", true);
        const error = child(view, "errorText").text;
        verify(error !== "");
        tryCompare(screenReader.said, "length", 1);
        compare(screenReader.said, [error]);
        // The same refusal again is a new failure, said again.
        keyClick(Qt.Key_Return);
        tryCompare(screenReader.said, "length", 2);
        compare(screenReader.said[1], error);
        // Another language shows the error in its words but reports no new failure.
        Translations.currentLanguage = data.language === "en" ? "zh" : "en";
        wait(50);
        compare(screenReader.said.length, 2);
    }

    function test_passwordFieldIsNamed_data() {
        const rows = [];
        for (const language of ["en", "zh", "zh-Hant"]) {
            rows.push({
                tag: language,
                language: language,
                readerFirst: true
            });
            rows.push({
                tag: language + ", the reader starting later",
                language: language,
                readerFirst: false
            });
        }
        return rows;
    }

    function test_passwordFieldIsNamed(data) {
        Translations.currentLanguage = data.language;
        let view = null;
        if (data.readerFirst) {
            view = createView(760);
        } else {
            screenReader.listen(false);
            view = createTemporaryObject(loginComponent, testCase, {
                auth: auth,
                width: 400,
                height: 760
            });
            screenReader.listen();
        }
        const read = screenReader.read(child(view, "passwordField"));
        compare(read.name, Translations.t("password"));
        compare(screenReader.read(child(view, "emailField")).name, Translations.t("email"));
    }

    // Tab reaches the eye after the password; Space and Return turn it, and it says whether
    // the password shows.
    function test_showPasswordByKeyboard_data() {
        return [
            {
                tag: "space",
                key: Qt.Key_Space
            },
            {
                tag: "return",
                key: Qt.Key_Return
            },
        ];
    }

    function test_showPasswordByKeyboard(data) {
        const view = createView(760);
        fill(view);
        const field = child(view, "passwordField");
        const toggle = child(view, "passwordToggle");
        verify(field.activeFocus);
        keyClick(Qt.Key_Tab);
        verify(toggle.activeFocus, "Tab reached the eye");
        let read = screenReader.read(toggle);
        compare(read.name, Translations.t("show_password"));
        verify(read.checkable, "it says it can be on or off");
        verify(!read.checked, "the password is hidden");
        keyClick(data.key);
        compare(field.echoMode, TextInput.Normal);
        read = screenReader.read(toggle);
        verify(read.checked, "it says the password shows");
        keyClick(data.key);
        compare(field.echoMode, TextInput.Password);
        verify(!screenReader.read(toggle).checked);
        keyClick(Qt.Key_Tab);
        verify(child(view, "forgotLink").activeFocus, "Tab goes on to the forgot link below");
        keyClick(Qt.Key_Backtab);
        verify(toggle.activeFocus, "Shift+Tab comes back to the eye");
        keyClick(Qt.Key_Backtab);
        verify(field.activeFocus);
    }

    // A click on Sign in leaves the focus there without a ring; Tab shows where it is.
    function test_clickOnSignInShowsNoRing() {
        const view = createView(760);
        reply("/v1/auth/login", {
            msg: "wrong password"
        });
        fill(view);
        const button = child(view, "loginButton");
        mouseClick(button);
        tryCompare(child(view, "errorNotice"), "visible", true);
        verify(!child(button, "focusRing").visible, "the click shows no ring");
        keyClick(Qt.Key_Tab);
        keyClick(Qt.Key_Backtab);
        verify(button.activeFocus);
        verify(child(button, "focusRing").visible, "the keyboard shows the ring");
    }
}
