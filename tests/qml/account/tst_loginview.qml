import QtQuick
import QtTest
import appclient

// The sign-in view against the real session.
AccountTestCase {
    id: testCase
    name: "LoginView"

    Component {
        id: loginComponent
        LoginView {
            width: testCase.width
            height: testCase.height
        }
    }

    SignalSpy {
        id: spy
    }

    function createView() {
        const view = createTemporaryObject(loginComponent, testCase, {
            auth: auth
        });
        verify(view);
        return view;
    }

    // Made while it shows, as the page host makes it off the frame: a field the user went to
    // before the view was complete keeps the keyboard; without one the first field takes it.
    function test_fieldChosenWhileMadeKeepsTheKeyboard_data() {
        return [
            {
                tag: "password field clicked",
                chosen: "passwordField",
                focused: "passwordField"
            },
            {
                tag: "nothing chosen",
                chosen: "",
                focused: "emailField"
            },
        ];
    }

    function test_fieldChosenWhileMadeKeepsTheKeyboard(data) {
        const view = createView();
        if (data.chosen !== "") {
            // The click is delivered before the view's completion is handled.
            mouseClick(child(view, data.chosen));
            keyClick(Qt.Key_S);
        }
        wait(0);
        tryVerify(() => child(view, data.focused).activeFocus, 20000, data.focused + " has the keyboard");
        wait(50);
        verify(child(view, data.focused).activeFocus, data.focused + " keeps the keyboard");
        if (data.chosen !== "")
            compare(child(view, data.chosen).text, "s");
    }

    function test_buttonEnableRule_data() {
        return [
            {
                tag: "both empty",
                email: "",
                password: "",
                enabled: false
            },
            {
                tag: "no password",
                email: "a@example.com",
                password: "",
                enabled: false
            },
            {
                tag: "no email",
                email: "",
                password: "secret",
                enabled: false
            },
            {
                tag: "spaces count as an address",
                email: "   ",
                password: "x",
                enabled: true
            },
            {
                tag: "both filled",
                email: "a@example.com",
                password: "secret",
                enabled: true
            },
        ];
    }

    function test_buttonEnableRule(data) {
        const view = createView();
        child(view, "emailField").text = data.email;
        child(view, "passwordField").text = data.password;
        compare(child(view, "loginButton").enabled, data.enabled);
    }

    function test_enterInPasswordSignsInOnlyWhenTheButtonIsEnabled_data() {
        return [
            {
                tag: "filled",
                field: "passwordField",
                email: "a@example.com",
                sends: 1
            },
            {
                tag: "no email",
                field: "passwordField",
                email: "",
                sends: 0
            },
            {
                tag: "in the e-mail field",
                field: "emailField",
                email: "a@example.com",
                sends: 0
            },
        ];
    }

    function test_enterInPasswordSignsInOnlyWhenTheButtonIsEnabled(data) {
        const view = createView();
        child(view, "emailField").text = data.email;
        child(view, "passwordField").text = "secret";
        child(view, data.field).forceActiveFocus();
        keyClick(Qt.Key_Return);
        compare(testBackend.requestCount("POST", "/v1/auth/login"), data.sends);
        if (data.sends) {
            const body = testBackend.lastRequestJson("POST", "/v1/auth/login");
            compare(body.email, data.email);
            compare(body.password, "secret");
            verify(auth.isLoggedIn);
        }
    }

    function test_busyWhileSigningIn() {
        const view = createView();
        child(view, "emailField").text = "  a@example.com ";
        child(view, "passwordField").text = "secret";
        const button = child(view, "loginButton");
        spy.target = view;
        spy.signalName = "navigateToResetPassword";
        spy.clear();
        const seen = whileHeld("/v1/auth/login", () => mouseClick(button), () => {
            // The button keeps the keyboard while its request runs, and takes no second press.
            verify(button.activeFocus, "the button keeps the keyboard");
            keyClick(Qt.Key_Space);
            mouseClick(button);
            const forgot = child(view, "forgotLink");
            mouseClick(forgot, 4, forgot.height / 2); // the empty part left of the text
            return {
                label: label(button),
                button: button.ready,
                requests: testBackend.requestCount("POST", "/v1/auth/login"),
                email: child(view, "emailField").enabled,
                password: child(view, "passwordField").enabled,
                toggle: child(view, "passwordToggle").enabled,
                error: child(view, "errorText").text,
                links: spy.count
            };
        }, {
            msg: "user password error"
        });
        compare(seen, {
            label: "Logging in...",
            button: false,
            requests: 1,
            email: false,
            password: false,
            toggle: false,
            error: "",
            links: 1
        });
        compare(testBackend.lastRequestJson("POST", "/v1/auth/login").email, "  a@example.com ");
        compare(label(button), "Login");
        verify(button.enabled);
        compare(child(view, "errorText").text, "Invalid email or password");
    }

    function test_translatedErrors_data() {
        return [
            {
                tag: "phrase",
                language: "en",
                body: {
                    msg: "User password error"
                },
                status: 200,
                expected: "Invalid email or password"
            },
            {
                tag: "phrase in Chinese",
                language: "zh",
                body: {
                    msg: "user does not exist"
                },
                status: 200,
                expected: "error_user_not_found"
            },
            {
                tag: "refused with 401",
                language: "en",
                body: {},
                status: 401,
                expected: "Invalid email or password"
            },
            {
                tag: "server error",
                language: "en",
                body: {},
                status: 502,
                expected: "Server error, please try again later"
            },
            {
                tag: "unknown text as sent, plain",
                language: "en",
                body: {
                    msg: "<b>Account</b> locked"
                },
                status: 200,
                expected: "<b>Account</b> locked"
            },
        ];
    }

    function test_translatedErrors(data) {
        Translations.currentLanguage = data.language;
        const view = createView();
        reply("/v1/auth/login", data.body, data.status);
        child(view, "emailField").text = "a@example.com";
        child(view, "passwordField").text = "secret";
        mouseClick(child(view, "loginButton"));
        const expected = data.expected.startsWith("error_") ? Translations.t(data.expected) : data.expected;
        verify(!data.expected.startsWith("error_") || expected !== Translations.en[data.expected]);
        const errorText = child(view, "errorText");
        compare(errorText.text, expected);
        compare(errorText.textFormat, Text.PlainText);
        verify(child(view, "errorNotice").visible);
        verify(!auth.isLoggedIn);
    }

    function test_editingClearsTheError_data() {
        return [
            {
                tag: "email",
                field: "emailField"
            },
            {
                tag: "password",
                field: "passwordField"
            }
        ];
    }

    function test_editingClearsTheError(data) {
        const view = createView();
        reply("/v1/auth/login", {
            msg: "wrong password"
        });
        child(view, "emailField").text = "a@example.com";
        child(view, "passwordField").text = "secret";
        mouseClick(child(view, "loginButton"));
        verify(child(view, "errorNotice").visible);
        typeText(child(view, data.field), "x");
        compare(child(view, "errorText").text, "");
        verify(!child(view, "errorNotice").visible);
    }

    function test_toggleShowsAndMasks() {
        const view = createView();
        const field = child(view, "passwordField");
        const icon = child(view, "passwordToggleIcon");
        compare(field.echoMode, TextInput.Password);
        compare(icon.source, "qrc:/icons/eye-off.svg");
        mouseClick(child(view, "passwordToggle"));
        compare(field.echoMode, TextInput.Normal);
        compare(icon.source, "qrc:/icons/eye.svg");
    }

    function test_formResets_data() {
        return [
            {
                tag: "sign-in keeps the address",
                act: "signIn",
                email: "a@example.com"
            },
            {
                tag: "sign-out",
                act: "signOut",
                email: ""
            },
            {
                tag: "shown again while signed out",
                act: "show",
                email: ""
            },
            {
                tag: "hidden",
                act: "hide",
                email: "a@example.com"
            },
        ];
    }

    function test_formResets(data) {
        const view = createView();
        child(view, "emailField").text = "a@example.com";
        child(view, "passwordField").text = "secret";
        mouseClick(child(view, "passwordToggle"));
        if (data.act === "signIn") {
            mouseClick(child(view, "loginButton"));
            verify(auth.isLoggedIn);
        } else if (data.act === "signOut") {
            verify(testBackend.signIn("b@example.com", "token"));
            auth.logout();
        } else if (data.act === "show") {
            view.visible = false;
            view.visible = true;
        } else {
            view.visible = false;
        }
        compare(child(view, "emailField").text, data.email);
        compare(child(view, "passwordField").text, "");
        verify(!view.passwordVisible);
        compare(child(view, "errorText").text, "");
    }

    function test_linksAskForTheOtherViews_data() {
        return [
            {
                tag: "register",
                link: "registerLink",
                signal: "navigateToRegister"
            },
            {
                tag: "reset",
                link: "forgotLink",
                signal: "navigateToResetPassword"
            },
        ];
    }

    function test_linksAskForTheOtherViews(data) {
        const view = createView();
        spy.target = view;
        spy.signalName = data.signal;
        spy.clear();
        const row = child(view, data.link);
        mouseClick(row, 2, row.height - 2);
        compare(spy.count, 1);
    }

    // Tab meets the forgot link before the sign-in button and the register link after it, in the
    // order they stand (a disabled button is passed over); a link shows a ring while it has the
    // focus and opens its view on Space or Return.
    function test_linksByKeys_data() {
        const rows = [];
        for (const key of [Qt.Key_Space, Qt.Key_Return, Qt.Key_Enter]) {
            const name = key === Qt.Key_Space ? "Space" : key === Qt.Key_Return ? "Return" : "Enter";
            rows.push({
                tag: `forgot, ${name}`,
                link: "forgotLink",
                key,
                filled: true,
                signal: "navigateToResetPassword"
            });
            rows.push({
                tag: `register, ${name}`,
                link: "registerLink",
                key,
                filled: true,
                signal: "navigateToRegister"
            });
        }
        rows.push({
            tag: "forgot, empty form",
            link: "forgotLink",
            key: Qt.Key_Space,
            filled: false,
            signal: "navigateToResetPassword"
        });
        rows.push({
            tag: "register, empty form",
            link: "registerLink",
            key: Qt.Key_Return,
            filled: false,
            signal: "navigateToRegister"
        });
        return rows;
    }

    function test_linksByKeys(data) {
        const view = createView();
        const email = child(view, "emailField");
        const password = child(view, "passwordField");
        const button = child(view, "loginButton");
        const forgot = child(view, "forgotLink");
        const register = child(view, "registerLink");
        const ring = link => findChild(link, "focusRing");
        waitForRendering(view); // the view has given its first field the focus
        mouseClick(email);
        verify(email.activeFocus);
        if (data.filled)
            typeText(email, "keys@example.com");
        keyClick(Qt.Key_Tab);
        verify(password.activeFocus);
        if (data.filled)
            typeText(password, "Secret123");
        keyClick(Qt.Key_Tab);
        verify(child(view, "passwordToggle").activeFocus, "Tab goes from the password to its eye");
        verify(!ring(forgot).visible);
        keyClick(Qt.Key_Tab);
        verify(forgot.activeFocus, "the forgot link follows the eye");
        verify(ring(forgot).visible);
        compare(ring(forgot).border.color, Theme.focusRingColor);
        if (data.filled) {
            keyClick(Qt.Key_Tab);
            verify(button.activeFocus, "the sign-in button follows the forgot link");
        }
        keyClick(Qt.Key_Tab);
        verify(register.activeFocus, "the register link comes last");
        verify(!ring(forgot).visible);
        verify(ring(register).visible);
        // Shift+Tab walks the same way back.
        keyClick(Qt.Key_Tab, Qt.ShiftModifier);
        verify((data.filled ? button : forgot).activeFocus);
        keyClick(Qt.Key_Tab, Qt.ShiftModifier);
        verify((data.filled ? forgot : child(view, "passwordToggle")).activeFocus);
        for (let i = 0; i < 3 && !child(view, data.link).activeFocus; ++i)
            keyClick(Qt.Key_Tab);
        spy.target = view;
        spy.signalName = data.signal;
        spy.clear();
        keyClick(data.key);
        compare(spy.count, 1);
        compare(testBackend.requestCount("POST", "/v1/auth/login"), 0, "the key did not sign in");
        verify(!auth.isLoggedIn);
    }
}
