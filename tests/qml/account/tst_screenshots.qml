import QtQuick
import QtTest
import appclient

// Not part of the test run: saves pictures of the account views for a person to look at
// (docs/screenshots/README.md has the command).
AccountTestCase {
    id: testCase
    name: "AccountScreenshots"

    Component {
        id: frameComponent
        Rectangle {
            id: frame
            property Component view
            property Item item: loader.item
            color: Theme.contentBackgroundColor
            Loader {
                id: loader
                anchors.fill: parent
                sourceComponent: frame.view
            }
        }
    }

    Component {
        id: loginComponent
        LoginView {
            auth: testCase.authObject
        }
    }

    Component {
        id: registerComponent
        RegisterView {
            auth: testCase.authObject
        }
    }

    Component {
        id: resetComponent
        ResetPasswordView {
            auth: testCase.authObject
        }
    }

    readonly property AuthHandler authObject: auth

    function init_data() {
        return [
            {
                tag: "light en",
                dark: false,
                language: "en"
            },
            {
                tag: "dark en",
                dark: true,
                language: "en"
            },
            {
                tag: "light zh",
                dark: false,
                language: "zh"
            },
            {
                tag: "dark zh",
                dark: true,
                language: "zh"
            },
        ];
    }

    function open(data, component, height) {
        Theme.darkMode = data.dark;
        Translations.currentLanguage = data.language;
        const frame = createTemporaryObject(frameComponent, testCase, {
            view: component,
            width: 400,
            height: height || 760
        });
        verify(frame && frame.item);
        return frame;
    }

    function save(frame, name, data) {
        verify(screenshotDir !== "", "APPCLIENT_SCREENSHOT_DIR is set");
        waitForRendering(frame);
        let saved = false;
        const path = `${screenshotDir}/account-${name}-${data.dark ? "dark" : "light"}-${data.language}.png`;
        verify(frame.grabToImage(result => {
            saved = result.saveToFile(path);
        }));
        tryVerify(() => saved, 20000, path);
    }

    function toPasswordStage(view) {
        child(view, "emailField").text = "new.user@example.com";
        mouseClick(child(view, "sendCodeButton"));
        child(view, "codeField").text = "123456";
        mouseClick(child(view, "verifyButton"));
        child(view, "passwordField").text = "abcd1234";
        child(view, "confirmPasswordField").text = "abcd12";
    }

    function test_login(data) {
        reply("/v1/auth/login", {
            msg: "wrong password"
        });
        const frame = open(data, loginComponent);
        child(frame.item, "emailField").text = "user@example.com";
        child(frame.item, "passwordField").text = "secret";
        mouseClick(child(frame.item, "loginButton"));
        save(frame, "login-error", data);
    }

    function test_loginFocus(data) {
        const frame = open(data, loginComponent);
        child(frame.item, "emailField").text = "user@example.com";
        child(frame.item, "passwordField").text = "secret";
        const button = child(frame.item, "loginButton");
        child(frame.item, "emailField").forceActiveFocus();
        for (let i = 0; i < 6 && !button.activeFocus; ++i)
            keyClick(Qt.Key_Tab);
        verify(button.activeFocus, "Tab reaches the Sign-in button");
        save(frame, "login-focus", data);
    }

    function test_registerEmail(data) {
        const frame = open(data, registerComponent);
        save(frame, "register-email", data);
    }

    function test_registerCode(data) {
        reply("/v1/common/check_verification_code", {
            msg: "invalid code"
        });
        const frame = open(data, registerComponent);
        child(frame.item, "emailField").text = "new.user@example.com";
        mouseClick(child(frame.item, "sendCodeButton"));
        child(frame.item, "codeField").text = "12345";
        mouseClick(child(frame.item, "verifyButton"));
        save(frame, "register-code", data);
    }

    function test_registerPassword_data() {
        const rows = [];
        for (const row of init_data())
            for (const height of [760, 560])
                rows.push(Object.assign({}, row, {
                    tag: `${row.tag} ${height}`,
                    height: height
                }));
        return rows;
    }

    function test_registerPassword(data) {
        const frame = open(data, registerComponent, data.height);
        toPasswordStage(frame.item);
        child(frame.item, "inviteCodeField").text = "FRIEND1";
        save(frame, `register-password-${data.height}`, data);
    }

    function test_resetPassword_data() {
        return test_registerPassword_data();
    }

    function test_resetPassword(data) {
        const frame = open(data, resetComponent, data.height);
        toPasswordStage(frame.item);
        save(frame, `reset-password-${data.height}`, data);
    }

    function test_resetSuccess(data) {
        const frame = open(data, resetComponent);
        toPasswordStage(frame.item);
        child(frame.item, "confirmPasswordField").text = "abcd1234";
        mouseClick(child(frame.item, "resetButton"));
        save(frame, "reset-success", data);
    }
}
