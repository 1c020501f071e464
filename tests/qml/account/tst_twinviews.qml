import QtQuick
import QtTest
import appclient

// RegisterView and ResetPasswordView are twins: every table runs on both.
AccountTestCase {
    id: testCase
    name: "TwinViews"

    Component {
        id: registerComponent
        RegisterView {
            width: testCase.width
            height: testCase.height
        }
    }

    Component {
        id: resetComponent
        ResetPasswordView {
            width: testCase.width
            height: testCase.height
        }
    }

    SignalSpy {
        id: spy
    }

    readonly property var twins: ({
            register: {
                component: registerComponent,
                finalPath: "/v1/auth/register",
                submit: "createButton",
                idle: "Create Account",
                busy: "Creating Account...",
                state: () => auth.registrationState
            },
            reset: {
                component: resetComponent,
                finalPath: "/v1/auth/reset",
                submit: "resetButton",
                idle: "Reset Password",
                busy: "Resetting...",
                state: () => auth.passwordResetState
            }
        })

    function createView(twin) {
        const view = createTemporaryObject(twins[twin].component, testCase, {
            auth: auth
        });
        verify(view);
        return view;
    }

    function stages(view) {
        return {
            email: child(view, "emailStage").visible,
            code: child(view, "codeStage").visible,
            password: child(view, "passwordStage").visible,
            success: findChild(view, "successNotice") ? findChild(view, "successNotice").visible : false
        };
    }

    function sendCode(view, email) {
        child(view, "emailField").text = email === undefined ? "new@example.com" : email;
        clickItem(view, child(view, "sendCodeButton"));
    }

    function verifyCode(view) {
        child(view, "codeField").text = "123456";
        clickItem(view, child(view, "verifyButton"));
    }

    function typePasswords(view, password, confirmation) {
        child(view, "passwordField").text = password;
        child(view, "confirmPasswordField").text = confirmation === undefined ? password : confirmation;
    }

    // Brings the view's flow to the password stage.
    function toPasswordStage(view) {
        sendCode(view);
        verifyCode(view);
        verify(child(view, "passwordStage").visible);
    }

    // Every flow state, reached through the real session; the running states are looked at while
    // their call waits for the backend.
    function test_stages_data() {
        const rows = [];
        for (const twin of ["register", "reset"]) {
            const none = {
                email: false,
                code: false,
                password: false,
                success: false
            };
            rows.push({
                tag: `${twin} 0 idle`,
                twin,
                state: AuthHandler.RegistrationState.Idle,
                shown: Object.assign({}, none, {
                    email: true
                }),
                busy: false
            });
            rows.push({
                tag: `${twin} 1 sending`,
                twin,
                state: AuthHandler.RegistrationState.SendingCode,
                shown: Object.assign({}, none, {
                    email: true
                }),
                busy: true,
                button: "sendCodeButton",
                label: "Sending..."
            });
            rows.push({
                tag: `${twin} 2 code sent`,
                twin,
                state: AuthHandler.RegistrationState.CodeSent,
                shown: Object.assign({}, none, {
                    code: true
                }),
                busy: false
            });
            rows.push({
                tag: `${twin} 3 verifying`,
                twin,
                state: AuthHandler.RegistrationState.VerifyingCode,
                shown: Object.assign({}, none, {
                    code: true
                }),
                busy: true,
                button: "verifyButton",
                label: "Verifying..."
            });
            rows.push({
                tag: `${twin} 4 verified`,
                twin,
                state: AuthHandler.RegistrationState.CodeVerified,
                shown: Object.assign({}, none, {
                    password: true
                }),
                busy: false
            });
            rows.push({
                tag: `${twin} 5 finishing`,
                twin,
                state: twin === "reset" ? AuthHandler.PasswordResetState.Resetting : AuthHandler.RegistrationState.Registering,
                shown: Object.assign({}, none, {
                    password: true
                }),
                busy: true,
                button: twins[twin].submit,
                label: twins[twin].busy
            });
            // A completed registration has signed the new account in, which starts the flow anew.
            rows.push({
                tag: `${twin} 6 completed`,
                twin,
                state: twin === "reset" ? AuthHandler.PasswordResetState.Completed : AuthHandler.RegistrationState.Idle,
                shown: Object.assign({}, none, twin === "reset" ? {
                    success: true
                } : {
                    email: true
                }),
                busy: false
            });
        }
        return rows;
    }

    function test_stages(data) {
        const view = createView(data.twin);
        const twin = twins[data.twin];
        const look = () => ({
                    state: twin.state(),
                    shown: stages(view),
                    label: data.button ? label(child(view, data.button)) : undefined,
                    // Drawn disabled and taking no press (the button that has the keyboard
                    // keeps it, not a press).
                    disabled: data.button ? !child(view, data.button).ready : undefined
                });
        const expected = {
            state: data.state,
            shown: data.shown,
            label: data.label,
            disabled: data.busy ? true : undefined
        };
        let seen = null;
        // The flows share their values up to the code check.
        if (data.state === AuthHandler.RegistrationState.SendingCode)
            seen = whileHeld("/v1/common/send_code", () => sendCode(view), look);
        if (data.state >= AuthHandler.RegistrationState.CodeSent)
            sendCode(view);
        if (data.state === AuthHandler.RegistrationState.VerifyingCode)
            seen = whileHeld("/v1/common/check_verification_code", () => verifyCode(view), look);
        if (data.state >= AuthHandler.RegistrationState.CodeVerified)
            verifyCode(view);
        if (data.state >= AuthHandler.RegistrationState.Registering)
            typePasswords(view, "abcd1234");
        if (data.state === AuthHandler.RegistrationState.Registering)
            seen = whileHeld(twin.finalPath, () => clickItem(view, child(view, twin.submit)), look);
        if (data.state === AuthHandler.RegistrationState.Completed)
            clickItem(view, child(view, twin.submit));
        compare(seen || look(), expected);
        compare(child(view, "errorText").visible, false);
    }

    function test_controlChosenWhileMadeKeepsTheKeyboard_data() {
        return [
            {
                tag: "register",
                twin: "register"
            },
            {
                tag: "reset",
                twin: "reset"
            }
        ];
    }

    // Made while it shows, as the page host makes it off the frame: the foot link the user went
    // to before the view was complete keeps the keyboard.
    function test_controlChosenWhileMadeKeepsTheKeyboard(data) {
        const view = createView(data.twin);
        const link = child(view, "loginLink");
        link.forceActiveFocus(Qt.TabFocusReason);
        wait(0);
        wait(50);
        verify(link.activeFocus, "the foot link keeps the keyboard");
        verify(!child(view, "emailField").activeFocus);
    }

    function test_busyDisablesTheFlowButNotTheFootLink_data() {
        return [
            {
                tag: "register",
                twin: "register"
            },
            {
                tag: "reset",
                twin: "reset"
            }
        ];
    }

    function test_busyDisablesTheFlowButNotTheFootLink(data) {
        const view = createView(data.twin);
        sendCode(view);
        child(view, "codeField").text = "1";
        spy.target = view;
        spy.signalName = "navigateToLogin";
        spy.clear();
        const checks = testBackend.requestCount("POST", "/v1/common/check_verification_code");
        const seen = whileHeld("/v1/common/check_verification_code", () => clickItem(view, child(view, "verifyButton")), () => {
            const link = child(view, "loginLink");
            const seen = {
                code: child(view, "codeField").enabled,
                resend: child(view, "resendLink").active,
                verify: child(view, "verifyButton").ready
            };
            // A second press of the button that keeps the keyboard sends nothing.
            mouseClick(child(view, "verifyButton"));
            keyClick(Qt.Key_Space);
            mouseClick(link, 2, link.height / 2);
            seen.links = spy.count;
            seen.state = twins[data.twin].state();
            return seen;
        }, {
            msg: "invalid code"
        });
        compare(seen, {
            code: false,
            resend: false,
            verify: false,
            links: 1,
            state: 0
        });
        compare(testBackend.requestCount("POST", "/v1/common/check_verification_code"), checks + 1, "one check was sent");
        // The check's failure arrived after the flow was left: it still takes the flow back to the
        // code stage, with its notice, for the view's next visit.
        compare(twins[data.twin].state(), AuthHandler.RegistrationState.CodeSent);
        compare(stages(view).code, true);
        compare(child(view, "errorText").text, Translations.translateError("invalid code"));
    }

    function test_enterKeys_data() {
        return [
            {
                tag: "register e-mail",
                twin: "register",
                field: "emailField",
                text: "a@example.com",
                path: "/v1/common/send_code",
                sends: 0
            },
            {
                tag: "reset e-mail",
                twin: "reset",
                field: "emailField",
                text: "a@example.com",
                path: "/v1/common/send_code",
                sends: 0
            },
            {
                tag: "register code",
                twin: "register",
                field: "codeField",
                text: "12",
                path: "/v1/common/check_verification_code",
                sends: 1
            },
            {
                tag: "reset code",
                twin: "reset",
                field: "codeField",
                text: "12",
                path: "/v1/common/check_verification_code",
                sends: 1
            },
            {
                tag: "register empty code",
                twin: "register",
                field: "codeField",
                text: "",
                path: "/v1/common/check_verification_code",
                sends: 0
            },
            {
                tag: "reset empty code",
                twin: "reset",
                field: "codeField",
                text: "",
                path: "/v1/common/check_verification_code",
                sends: 0
            },
        ];
    }

    function test_enterKeys(data) {
        const view = createView(data.twin);
        if (data.field === "codeField") {
            sendCode(view);
            testBackend.clear();
            replyAll();
        }
        const field = child(view, data.field);
        field.text = data.text;
        field.forceActiveFocus();
        keyClick(Qt.Key_Return);
        compare(testBackend.requestCount("POST", data.path), data.sends);
        if (data.sends)
            compare(testBackend.lastRequestJson("POST", data.path).code, data.text);
    }

    // A stage that hides takes the keyboard focus with it: the next stage's first field has it,
    // and the keys typed next never reach the hidden field or button.
    function test_hiddenStageTakesNoKeys_data() {
        const rows = [];
        for (const twin of ["register", "reset"]) {
            rows.push({
                tag: `${twin} Space after Send`,
                twin,
                from: "email"
            });
            rows.push({
                tag: `${twin} Return in the code field`,
                twin,
                from: "code"
            });
        }
        return rows;
    }

    function test_hiddenStageTakesNoKeys(data) {
        const view = createView(data.twin);
        const sends = () => testBackend.requestCount("POST", "/v1/common/send_code");
        const checks = () => testBackend.requestCount("POST", "/v1/common/check_verification_code");
        typeText(child(view, "emailField"), "new@example.com");
        keyClick(Qt.Key_Tab);
        verify(child(view, "sendCodeButton").activeFocus);
        keyClick(Qt.Key_Space);
        compare(sends(), 1);
        verify(stages(view).code);
        verify(child(view, "codeField").activeFocus, "the code stage's field has the focus");
        if (data.from === "email") {
            keyClick(Qt.Key_Space);
            keyClick(Qt.Key_Return);
            compare(sends(), 1, "the hidden Send button took no key");
            compare(view.resendCooldown > 55, true);
            return;
        }
        typeText(child(view, "codeField"), "123456");
        keyClick(Qt.Key_Return);
        compare(checks(), 1);
        verify(stages(view).password);
        verify(child(view, "passwordField").activeFocus, "the password stage's first field has the focus");
        keyClick(Qt.Key_Backspace);
        keyClick(Qt.Key_Return);
        compare(child(view, "codeField").text, "123456", "the hidden code field took no key");
        compare(checks(), 1, "no second check");
        compare(twins[data.twin].state(), AuthHandler.RegistrationState.CodeVerified);
        verify(stages(view).password);
    }

    function test_codeRequestGoesOutAsTyped_data() {
        return [
            {
                tag: "register",
                twin: "register",
                type: 1
            },
            {
                tag: "reset",
                twin: "reset",
                type: 2
            }
        ];
    }

    function test_codeRequestGoesOutAsTyped(data) {
        const view = createView(data.twin);
        verify(!child(view, "sendCodeButton").enabled);
        sendCode(view, " <i>a</i>@example.com ");
        const body = testBackend.lastRequestJson("POST", "/v1/common/send_code");
        compare(body.email, " <i>a</i>@example.com ");
        compare(body.type, data.type);
        const prompt = child(view, "codePrompt");
        compare(prompt.text, "Code sent to  <i>a</i>@example.com ");
        compare(prompt.textFormat, Text.PlainText);
        const code = child(view, "codeField");
        typeText(code, "12345678");
        compare(code.text, "123456");
        clickItem(view, child(view, "verifyButton"));
        compare(testBackend.lastRequestJson("POST", "/v1/common/check_verification_code").account, " <i>a</i>@example.com ");
    }

    // The longest address an e-mail may have (254 characters, no word boundary) wraps inside the
    // card: no line of the prompt runs past its width or out of the window.
    function test_longAddressWrapsInTheCard_data() {
        return [
            {
                tag: "register",
                twin: "register"
            },
            {
                tag: "reset",
                twin: "reset"
            }
        ];
    }

    function test_longAddressWrapsInTheCard(data) {
        const view = createView(data.twin);
        const address = "a".repeat(64) + "@" + "b".repeat(63) + "." + "c".repeat(63) + "." + "d".repeat(61);
        compare(address.length, 254);
        sendCode(view, address);
        const prompt = child(view, "codePrompt");
        tryVerify(() => prompt.visible && prompt.width > 0, 20000, "the code stage shows");
        compare(prompt.text, "Code sent to " + address);
        verify(prompt.lineCount > 1, "the address breaks onto more lines");
        verify(prompt.contentWidth <= prompt.width, `the text fits its width: ${prompt.contentWidth} > ${prompt.width}`);
        const right = prompt.mapToItem(testCase, prompt.contentWidth, 0).x;
        verify(right <= testCase.width, `the prompt ends in the window: ${right}`);
    }

    function test_countdown_data() {
        return [
            {
                tag: "register",
                twin: "register"
            },
            {
                tag: "reset",
                twin: "reset"
            }
        ];
    }

    function test_countdown(data) {
        const view = createView(data.twin);
        sendCode(view);
        const link = child(view, "resendLink");
        compare(view.resendCooldown, 60);
        compare(link.text, "Resend in 60s");
        compare(link.color, Theme.authMutedTextColor);
        verify(!link.active);
        mouseClick(link);
        compare(testBackend.requestCount("POST", "/v1/common/send_code"), 1);
        tryCompare(view, "resendCooldown", 59, 20000);
        compare(link.text, "Resend in 59s");
        view.resendCooldown = 1;
        tryCompare(view, "resendCooldown", 0, 20000);
        compare(link.text, "Resend Code");
        compare(link.color, Theme.authAccentStrongColor);
        verify(link.active);
        wait(1100);
        compare(view.resendCooldown, 0); // the timer stopped at zero
        child(view, "emailField").text = "other@example.com"; // hidden now; the resend uses the captured address
        mouseClick(link);
        compare(testBackend.requestCount("POST", "/v1/common/send_code"), 2);
        compare(testBackend.lastRequestJson("POST", "/v1/common/send_code").email, "new@example.com");
        compare(view.resendCooldown, 60);
        compare(twins[data.twin].state(), AuthHandler.RegistrationState.CodeSent);
    }

    function test_passwordRules_data() {
        const rows = [
            {
                name: "empty",
                text: "",
                rules: [false, false, false],
                meets: false
            },
            {
                name: "seven characters",
                text: "abc1234",
                rules: [false, true, true],
                meets: false
            },
            {
                name: "eight characters",
                text: "abcd1234",
                rules: [true, true, true],
                meets: true
            },
            {
                name: "64 characters",
                text: "a1".repeat(32),
                rules: [true, true, true],
                meets: true
            },
            {
                name: "letters only",
                text: "abcdefgh",
                rules: [true, true, false],
                meets: false
            },
            {
                name: "digits only",
                text: "12345678",
                rules: [true, false, true],
                meets: false
            },
            {
                name: "upper case",
                text: "ABCDEFG1",
                rules: [true, true, true],
                meets: true
            },
            {
                name: "marks only",
                text: "!@#$%^&*()",
                rules: [true, false, false],
                meets: false
            },
            {
                name: "every mark",
                text: "a1!@#$%^&*()_+-=[]{};':\"\\|,.<>/?~",
                rules: [true, true, true],
                meets: true
            },
        ];
        const table = [];
        for (const twin of ["register", "reset"])
            for (const row of rows)
                table.push(Object.assign({
                    tag: `${twin} ${row.name}`,
                    twin: twin
                }, row));
        return table;
    }

    function test_passwordRules(data) {
        const view = createView(data.twin);
        toPasswordStage(view);
        child(view, "passwordField").text = data.text;
        compare(child(view, "passwordField").text, data.text);
        const rows = ["lengthRule", "letterRule", "numberRule"];
        for (let i = 0; i < rows.length; ++i) {
            const row = child(view, rows[i]);
            const mark = row.children[0];
            const text = row.children[1];
            compare(mark.text, data.rules[i] ? "✓" : "○", rows[i]);
            compare(mark.color, data.rules[i] ? Theme.authAccentStrongColor : Theme.authMutedTextColor, rows[i]);
            compare(text.color, data.rules[i] ? Theme.authTextColor : Theme.authMutedTextColor, rows[i]);
        }
        compare(child(view, "lengthRule").children[1].text, "8 to 64 characters");
        compare(child(view, "passwordStage").passwordMeetsRequirements(), data.meets);
        compare(child(view, "passwordStage").passwordHasValidCharacters(), data.text !== "");
    }

    function test_passwordFieldRefusesInput_data() {
        const table = [];
        for (const twin of ["register", "reset"])
            for (const field of ["passwordField", "confirmPasswordField"]) {
                table.push({
                    tag: `${twin} ${field} space`,
                    twin,
                    field,
                    start: "abc",
                    typed: " ",
                    expected: "abc"
                });
                table.push({
                    tag: `${twin} ${field} grave`,
                    twin,
                    field,
                    start: "abc",
                    typed: "`",
                    expected: "abc"
                });
                table.push({
                    tag: `${twin} ${field} accented`,
                    twin,
                    field,
                    start: "abc",
                    typed: "é",
                    expected: "abc"
                });
                table.push({
                    tag: `${twin} ${field} Chinese`,
                    twin,
                    field,
                    start: "abc",
                    typed: "密",
                    expected: "abc"
                });
                table.push({
                    tag: `${twin} ${field} past 64`,
                    twin,
                    field,
                    start: "a".repeat(64),
                    typed: "b",
                    expected: "a".repeat(64)
                });
                table.push({
                    tag: `${twin} ${field} marks`,
                    twin,
                    field,
                    start: "a",
                    typed: "\"'\\",
                    expected: "a\"'\\"
                });
            }
        return table;
    }

    function test_passwordFieldRefusesInput(data) {
        const view = createView(data.twin);
        toPasswordStage(view);
        const field = child(view, data.field);
        field.text = data.start;
        typeText(field, data.typed);
        compare(field.text, data.expected);
    }

    function test_mismatchAndSubmit_data() {
        const rows = [
            {
                name: "both empty",
                password: "",
                confirmation: "",
                mismatch: false,
                submit: false
            },
            {
                name: "no confirmation",
                password: "abcd1234",
                confirmation: "",
                mismatch: false,
                submit: false
            },
            {
                name: "confirmation only",
                password: "",
                confirmation: "a",
                mismatch: true,
                submit: false
            },
            {
                name: "equal",
                password: "abcd1234",
                confirmation: "abcd1234",
                mismatch: false,
                submit: true
            },
            {
                name: "case differs",
                password: "abcd1234",
                confirmation: "Abcd1234",
                mismatch: true,
                submit: false
            },
            {
                name: "beginning only",
                password: "abcd1234",
                confirmation: "abcd123",
                mismatch: true,
                submit: false
            },
            {
                name: "equal but no digit",
                password: "abcdefgh",
                confirmation: "abcdefgh",
                mismatch: false,
                submit: false
            },
            {
                name: "equal but short",
                password: "abc123",
                confirmation: "abc123",
                mismatch: false,
                submit: false
            },
        ];
        const table = [];
        for (const twin of ["register", "reset"])
            for (const row of rows)
                table.push(Object.assign({
                    tag: `${twin} ${row.name}`,
                    twin: twin
                }, row));
        return table;
    }

    function test_mismatchAndSubmit(data) {
        const view = createView(data.twin);
        toPasswordStage(view);
        typePasswords(view, data.password, data.confirmation);
        compare(child(view, "passwordMatchError").visible, data.mismatch);
        compare(child(view, twins[data.twin].submit).enabled, data.submit);
        // Enter in the confirmation submits exactly when the button would.
        child(view, "confirmPasswordField").forceActiveFocus();
        keyClick(Qt.Key_Return);
        compare(testBackend.requestCount("POST", twins[data.twin].finalPath), data.submit ? 1 : 0);
    }

    function test_toggleShowsBothPasswords_data() {
        return [
            {
                tag: "register",
                twin: "register"
            },
            {
                tag: "reset",
                twin: "reset"
            }
        ];
    }

    function test_toggleShowsBothPasswords(data) {
        const view = createView(data.twin);
        toPasswordStage(view);
        const fields = [child(view, "passwordField"), child(view, "confirmPasswordField")];
        mouseClick(findChild(fields[1], "toggle"));
        for (const field of fields) {
            compare(field.echoMode, TextInput.Normal);
            compare(findChild(field, "toggleIcon").source, "qrc:/icons/eye.svg");
        }
        mouseClick(findChild(fields[0], "toggle"));
        for (const field of fields)
            compare(field.echoMode, TextInput.Password);
    }

    // The password stage by keys alone: Tab reaches each field's eye after the field, with its
    // focus ring, named and saying whether the passwords show; Space and Return show or hide both.
    function test_passwordStageByKeys_data() {
        return [
            {
                tag: "register",
                twin: "register"
            },
            {
                tag: "reset",
                twin: "reset"
            }
        ];
    }

    function test_passwordStageByKeys(data) {
        const view = createView(data.twin);
        view.height = 420;
        const window = testCase.Window.window;
        window.requestActivate();
        tryVerify(() => window.active, 20000, "the window has the keyboard");
        toPasswordStage(view);
        const fields = [child(view, "passwordField"), child(view, "confirmPasswordField")];
        tryVerify(() => fields[0].activeFocus, 20000, "the stage takes the keyboard in its first field");
        screenReader.listen();
        for (const [i, field] of fields.entries()) {
            verify(field.activeFocus, field.objectName + " has the keyboard");
            for (const ch of "abcd1234")
                keyClick(ch);
            compare(field.text, "abcd1234");
            keyClick(Qt.Key_Tab);
            const eye = findChild(field, "toggle");
            verify(eye.activeFocus, "Tab goes from " + field.objectName + " to its eye");
            verify(findChild(eye, "focusRing").visible, "the eye shows the focus ring");
            let read = screenReader.read(eye);
            compare(read.name, Translations.t("show_password"));
            verify(read.checkable, "it says it can be on or off");
            verify(!read.checked, "the passwords are hidden");
            keyClick(i === 0 ? Qt.Key_Space : Qt.Key_Return);
            for (const each of fields)
                compare(each.echoMode, TextInput.Normal);
            verify(screenReader.read(eye).checked, "it says the passwords show");
            keyClick(i === 0 ? Qt.Key_Return : Qt.Key_Space);
            for (const each of fields)
                compare(each.echoMode, TextInput.Password);
            verify(!screenReader.read(eye).checked);
            keyClick(Qt.Key_Tab);
        }
        verify(!fields[1].activeFocus, "Tab went on past the confirmation's eye");
        keyClick(Qt.Key_Tab, Qt.ShiftModifier);
        verify(findChild(fields[1], "toggle").activeFocus, "Shift+Tab comes back to the eye");
        keyClick(Qt.Key_Tab, Qt.ShiftModifier);
        verify(fields[1].activeFocus, "and to the confirmation");
    }

    // In a short window, a refusal submitted with Return comes into sight below the form while
    // the keyboard stays in the field: of the passwords, and of the code.
    function test_refusalComesIntoSight_data() {
        return [
            {
                tag: "register, passwords",
                twin: "register",
                step: "password",
                height: 420
            },
            {
                tag: "reset, passwords",
                twin: "reset",
                step: "password",
                height: 400
            },
            {
                tag: "register, code",
                twin: "register",
                step: "code",
                height: 280
            },
            {
                tag: "reset, code",
                twin: "reset",
                step: "code",
                height: 280
            }
        ];
    }

    function test_refusalComesIntoSight(data) {
        const view = createView(data.twin);
        view.height = data.height;
        const window = testCase.Window.window;
        window.requestActivate();
        tryVerify(() => window.active, 20000, "the window has the keyboard");
        let field = null;
        if (data.step === "code") {
            sendCode(view);
            field = child(view, "codeField");
            tryVerify(() => field.activeFocus, 20000, "the code stage takes the keyboard");
            for (const ch of "654321")
                keyClick(ch);
            reply("/v1/common/check_verification_code", {
                msg: "Too many requests"
            });
        } else {
            toPasswordStage(view);
            const first = child(view, "passwordField");
            field = child(view, "confirmPasswordField");
            tryVerify(() => first.activeFocus, 20000, "the stage takes the keyboard in its first field");
            for (const ch of "abcd1234")
                keyClick(ch);
            for (let i = 0; i < 3 && !field.activeFocus; ++i)
                keyClick(Qt.Key_Tab);
            verify(field.activeFocus, "Tab reaches the confirmation");
            for (const ch of "abcd1234")
                keyClick(ch);
            reply(twins[data.twin].finalPath, {
                msg: "Too many requests"
            });
        }
        const scroller = child(view, "scroller");
        keyClick(Qt.Key_Return);
        const error = child(view, "errorText");
        tryVerify(() => error.visible, 20000, "the refusal is told");
        tryVerify(() => {
            const top = error.mapToItem(scroller, 0, 0).y;
            return top >= 0 && top + error.height <= scroller.height;
        }, 20000, "the refusal comes into sight");
        verify(field.activeFocus, "the keyboard stays in " + field.objectName);
    }

    function test_submitSendsTheCapturedAddress() {
        const view = createView("register");
        sendCode(view, "first@example.com");
        child(view, "emailField").text = "changed@example.com";
        verifyCode(view);
        typePasswords(view, "abcd1234");
        child(view, "inviteCodeField").text = " INV42 ";
        clickItem(view, child(view, "createButton"));
        const body = testBackend.lastRequestJson("POST", "/v1/auth/register");
        compare(body.email, "first@example.com");
        compare(body.password, "abcd1234");
        compare(body.invite, " INV42 ");
        compare(body.code, "123456");
        verify(auth.isLoggedIn);
    }

    function test_translatedErrors_data() {
        const rows = [];
        for (const twin of ["register", "reset"]) {
            rows.push({
                tag: `${twin} send`,
                twin,
                step: 1,
                body: {
                    msg: "email already exists"
                },
                expected: "This email is already registered",
                stage: "email",
                state: 0
            });
            rows.push({
                tag: `${twin} check`,
                twin,
                step: 2,
                body: {
                    msg: "verification code expired"
                },
                expected: "Verification code has expired",
                stage: "code",
                state: 2
            });
            rows.push({
                tag: `${twin} final`,
                twin,
                step: 3,
                body: {
                    msg: "Too many requests"
                },
                expected: "Too many requests, please try again later",
                stage: "password",
                state: 4
            });
            rows.push({
                tag: `${twin} final, unknown text plain`,
                twin,
                step: 3,
                body: {
                    msg: "<b>Nope</b>"
                },
                expected: "<b>Nope</b>",
                stage: "password",
                state: 4
            });
        }
        return rows;
    }

    function test_translatedErrors(data) {
        const view = createView(data.twin);
        const paths = ["/v1/common/send_code", "/v1/common/check_verification_code", twins[data.twin].finalPath];
        reply(paths[data.step - 1], data.body);
        sendCode(view);
        if (data.step >= 2)
            verifyCode(view);
        if (data.step >= 3) {
            typePasswords(view, "abcd1234");
            clickItem(view, child(view, twins[data.twin].submit));
        }
        compare(twins[data.twin].state(), data.state);
        verify(stages(view)[data.stage]);
        const error = child(view, "errorText");
        compare(error.text, data.expected);
        verify(error.visible);
        // An edit of a field of the stage clears it.
        const field = {
            email: "emailField",
            code: "codeField",
            password: "confirmPasswordField"
        }[data.stage];
        child(view, field).forceActiveFocus();
        keyClick(Qt.Key_Backspace);
        compare(error.text, "");
        verify(!error.visible);
    }

    function test_completedResetClearsPasswords() {
        const view = createView("reset");
        toPasswordStage(view);
        typePasswords(view, "abcd1234");
        mouseClick(findChild(child(view, "passwordField"), "toggle"));
        clickItem(view, child(view, "resetButton"));
        compare(auth.passwordResetState, AuthHandler.PasswordResetState.Completed);
        verify(child(view, "successNotice").visible);
        compare(child(view, "passwordField").text, "");
        compare(child(view, "confirmPasswordField").text, "");
        verify(!child(view, "passwordStage").passwordsVisible);
        compare(testBackend.lastRequestJson("POST", "/v1/auth/reset").password, "abcd1234");
    }

    // Hiding the view forgets the typed passwords but keeps the flow: shown again, it shows the
    // same stage. A change of signed-in account forgets everything the view showed.
    function test_clearing_data() {
        const rows = [];
        for (const twin of ["register", "reset"]) {
            rows.push({
                tag: `${twin} left at the password stage`,
                twin,
                at: 4,
                how: "hide",
                state: 4,
                stage: "password"
            });
            rows.push({
                tag: `${twin} signed out at the password stage`,
                twin,
                at: 4,
                how: "signOut",
                state: 0,
                stage: "email"
            });
            rows.push({
                tag: `${twin} signed in at the password stage`,
                twin,
                at: 4,
                how: "signIn",
                state: 0,
                stage: "email"
            });
            rows.push({
                tag: `${twin} left at the code stage`,
                twin,
                at: 2,
                how: "hide",
                state: 2,
                stage: "code"
            });
            rows.push({
                tag: `${twin} signed in at the code stage`,
                twin,
                at: 2,
                how: "signIn",
                state: 0,
                stage: "email"
            });
        }
        rows.push({
            tag: "reset left after success",
            twin: "reset",
            at: 6,
            how: "hide",
            state: 6,
            stage: "success"
        });
        rows.push({
            tag: "reset signed out after success",
            twin: "reset",
            at: 6,
            how: "signOut",
            state: 0,
            stage: "email"
        });
        return rows;
    }

    function test_clearing(data) {
        const view = createView(data.twin);
        reply("/v1/common/check_verification_code", {
            msg: "Too many requests"
        });
        sendCode(view);
        verifyCode(view);
        verify(child(view, "errorText").text !== "");
        if (data.at >= 4) {
            reply("/v1/common/check_verification_code");
            verifyCode(view);
            typePasswords(view, "abcd1234");
            mouseClick(findChild(child(view, "passwordField"), "toggle"));
            verify(child(view, "passwordStage").passwordsVisible);
        }
        if (data.at === 6)
            clickItem(view, child(view, "resetButton"));
        if (data.how === "hide") {
            view.visible = false;
        } else if (data.how === "signIn") {
            verify(testBackend.signIn("someone@example.com", "token"));
        } else {
            verify(testBackend.signIn("someone@example.com", "token"));
            auth.logout();
        }
        compare(twins[data.twin].state(), data.state);
        compare(child(view, "passwordField").text, "");
        compare(child(view, "confirmPasswordField").text, "");
        verify(!child(view, "passwordStage").passwordsVisible);
        view.visible = true;
        const shown = stages(view);
        compare(shown[data.stage], true, data.stage);
        const accountChanged = data.how !== "hide";
        compare(child(view, "emailField").text, accountChanged ? "" : "new@example.com");
        compare(child(view, "codeField").text, accountChanged ? "" : "123456");
        compare(view.pendingEmail, accountChanged ? "" : "new@example.com");
        compare(child(view, "errorText").text !== "", !accountChanged && data.at === 2);
        if (accountChanged)
            compare(view.resendCooldown, 0);
        if (data.twin === "register")
            compare(child(view, "inviteCodeField").text, "");
    }

    // A step whose reply arrives while the view is hidden still takes effect: shown again, the
    // view shows its outcome, and a successful registration has signed the new account in.
    function test_outcomeWhileHidden_data() {
        const rows = [];
        for (const twin of ["register", "reset"]) {
            rows.push({
                tag: `${twin} code accepted`,
                twin,
                step: "check",
                body: undefined,
                state: 4,
                stage: "password"
            });
            rows.push({
                tag: `${twin} code refused`,
                twin,
                step: "check",
                body: {
                    msg: "verification code expired"
                },
                state: 2,
                stage: "code",
                error: "Verification code has expired"
            });
            rows.push({
                tag: `${twin} final step refused`,
                twin,
                step: "final",
                body: {
                    msg: "Too many requests"
                },
                state: 4,
                stage: "password",
                error: "Too many requests, please try again later"
            });
        }
        rows.push({
            tag: "register succeeded",
            twin: "register",
            step: "final",
            body: undefined,
            state: 0,
            stage: "email",
            signedIn: true
        });
        rows.push({
            tag: "reset succeeded",
            twin: "reset",
            step: "final",
            body: undefined,
            state: 6,
            stage: "success"
        });
        return rows;
    }

    function test_outcomeWhileHidden(data) {
        const view = createView(data.twin);
        const twin = twins[data.twin];
        sendCode(view);
        if (data.step === "final") {
            verifyCode(view);
            typePasswords(view, "abcd1234");
        } else {
            child(view, "codeField").text = "123456";
        }
        const path = data.step === "final" ? twin.finalPath : "/v1/common/check_verification_code";
        const button = data.step === "final" ? twin.submit : "verifyButton";
        whileHeld(path, () => clickItem(view, child(view, button)), () => {
            view.visible = false;
            return true;
        }, data.body);
        compare(auth.isLoggedIn, !!data.signedIn);
        if (data.signedIn)
            compare(auth.userEmail, "new@example.com");
        compare(twin.state(), data.state);
        view.visible = true;
        compare(stages(view)[data.stage], true, data.stage);
        compare(child(view, "errorText").text, data.error || "");
    }

    // The foot link during the final step resets the flow at once and leaves the view; the
    // running call still ends with its own outcome: a registration signs the new account in, a
    // reset shows its success notice, and a refusal shows the password stage with its notice the
    // next time the view is on screen.
    function test_lateFinalOutcomeApplies_data() {
        const rows = [];
        for (const twin of ["register", "reset"]) {
            rows.push({
                tag: `${twin} failure`,
                twin,
                body: {
                    msg: "Too many requests"
                },
                state: 4,
                stage: "password",
                error: "Too many requests, please try again later"
            });
        }
        rows.push({
            tag: "register success",
            twin: "register",
            body: undefined,
            state: 0,
            stage: "email",
            signedIn: true
        });
        rows.push({
            tag: "reset success",
            twin: "reset",
            body: undefined,
            state: 6,
            stage: "success"
        });
        return rows;
    }

    function test_lateFinalOutcomeApplies(data) {
        const view = createView(data.twin);
        const twin = twins[data.twin];
        toPasswordStage(view);
        typePasswords(view, "abcd1234");
        spy.target = view;
        spy.signalName = "navigateToLogin";
        spy.clear();
        const seen = whileHeld(twin.finalPath, () => clickItem(view, child(view, twin.submit)), () => {
            const link = child(view, "loginLink");
            mouseClick(link, link.width / 2, link.height / 2);
            const left = {
                state: twin.state(),
                navigated: spy.count
            };
            view.visible = false; // the host shows the sign-in view
            return left;
        }, data.body);
        compare(seen, {
            state: 0,
            navigated: 1
        });
        compare(auth.isLoggedIn, !!data.signedIn);
        if (data.signedIn) {
            compare(auth.userEmail, "new@example.com");
            compare(testBackend.lastRequestJson("POST", "/v1/auth/register").password, "abcd1234");
        }
        compare(twin.state(), data.state);
        view.visible = true;
        const shown = stages(view);
        for (const stage of ["email", "code", "password", "success"])
            compare(shown[stage], stage === data.stage, stage);
        compare(child(view, "errorText").text, data.error || "");
    }

    // The foot link and the resend link by keys: Tab reaches them after the stage's button, a
    // ring shows the focus, Space or Return acts; the resend link takes the keyboard only while
    // it can send.
    function test_linksByKeys_data() {
        const rows = [];
        for (const twin of ["register", "reset"]) {
            rows.push({
                tag: `${twin} foot link, Return`,
                twin,
                key: Qt.Key_Return
            });
            rows.push({
                tag: `${twin} foot link, Space`,
                twin,
                key: Qt.Key_Space
            });
            rows.push({
                tag: `${twin} resend link, Space`,
                twin,
                key: Qt.Key_Space,
                resend: true
            });
            rows.push({
                tag: `${twin} resend link, Return`,
                twin,
                key: Qt.Key_Return,
                resend: true
            });
        }
        return rows;
    }

    function test_linksByKeys(data) {
        const view = createView(data.twin);
        const foot = child(view, "loginLink");
        const resend = child(view, "resendLink");
        // The foot link's ring is its own child; the resend link's sits beside its text.
        const ring = item => findChild(item === resend ? item.parent : item, "focusRing");
        const sends = () => testBackend.requestCount("POST", "/v1/common/send_code");
        spy.target = view;
        spy.signalName = "navigateToLogin";
        spy.clear();
        typeText(child(view, "emailField"), "new@example.com");
        keyClick(Qt.Key_Tab);
        verify(child(view, "sendCodeButton").activeFocus);
        keyClick(Qt.Key_Tab);
        verify(foot.activeFocus, "the foot link follows the stage's button");
        verify(ring(foot).visible);
        compare(ring(foot).border.color, Theme.focusRingColor);
        keyClick(Qt.Key_Tab, Qt.ShiftModifier);
        verify(child(view, "sendCodeButton").activeFocus);
        verify(!ring(foot).visible);
        keyClick(Qt.Key_Space);
        compare(sends(), 1);
        const code = child(view, "codeField");
        verify(code.activeFocus);
        // Counting down, the resend link is passed over (and so is the confirm button while the
        // code is empty).
        keyClick(Qt.Key_Tab);
        verify(foot.activeFocus, "Tab from the empty code field reaches the foot link");
        keyClick(Qt.Key_Tab, Qt.ShiftModifier);
        verify(code.activeFocus, "Shift+Tab passes over the counting resend link");
        if (!data.resend) {
            keyClick(Qt.Key_Tab);
            keyClick(data.key);
            compare(spy.count, 1);
            compare(twins[data.twin].state(), AuthHandler.RegistrationState.Idle);
            compare(sends(), 1);
            return;
        }
        view.resendCooldown = 0; // the countdown has run out
        typeText(code, "12");
        keyClick(Qt.Key_Tab);
        verify(child(view, "verifyButton").activeFocus);
        keyClick(Qt.Key_Tab);
        verify(resend.activeFocus, "the resend link follows the confirm button");
        verify(ring(resend).visible);
        keyClick(Qt.Key_Tab);
        verify(foot.activeFocus);
        keyClick(Qt.Key_Tab, Qt.ShiftModifier);
        verify(resend.activeFocus, "Shift+Tab from the foot link reaches the resend link");
        keyClick(data.key);
        compare(sends(), 2);
        compare(testBackend.lastRequestJson("POST", "/v1/common/send_code").email, "new@example.com");
        compare(twins[data.twin].state(), AuthHandler.RegistrationState.CodeSent);
        compare(view.resendCooldown, 60);
        verify(code.activeFocus, "the code field has the focus again");
        compare(testBackend.requestCount("POST", "/v1/common/check_verification_code"), 0);
        compare(spy.count, 0);
    }

    function test_footLinkKeepsTheForm_data() {
        return [
            {
                tag: "register",
                twin: "register"
            },
            {
                tag: "reset",
                twin: "reset"
            }
        ];
    }

    function test_footLinkKeepsTheForm(data) {
        const view = createView(data.twin);
        reply("/v1/common/send_code", {
            msg: "Failed to send code"
        });
        sendCode(view);
        compare(child(view, "errorText").text, "Failed to send verification code");
        spy.target = view;
        spy.signalName = "navigateToLogin";
        spy.clear();
        const link = child(view, "loginLink");
        mouseClick(link, 2, link.height - 2);
        compare(spy.count, 1);
        compare(child(view, "errorText").text, "Failed to send verification code");
        compare(child(view, "emailField").text, "new@example.com");
        compare(view.pendingEmail, "new@example.com");
    }

    // The card grows into its gaps before it scrolls: the password stage with a notice fits the
    // page of the default 400 x 760 window (671 high) and scrolls only in a really short one,
    // where the button and the foot link can still be scrolled into the card.
    function test_passwordStageScrolls_data() {
        return [
            {
                tag: "register default, mismatch",
                twin: "register",
                height: 671,
                notice: "mismatch",
                scrolls: false
            },
            {
                tag: "register default, error",
                twin: "register",
                height: 671,
                notice: "error",
                scrolls: false
            },
            {
                tag: "register short, mismatch",
                twin: "register",
                height: 480,
                notice: "mismatch",
                scrolls: true
            },
            {
                tag: "reset default, error",
                twin: "reset",
                height: 671,
                notice: "error",
                scrolls: false
            },
            {
                tag: "reset short, mismatch",
                twin: "reset",
                height: 420,
                notice: "mismatch",
                scrolls: true
            },
        ];
    }

    function test_passwordStageScrolls(data) {
        const view = createView(data.twin);
        view.height = data.height;
        toPasswordStage(view);
        if (data.notice === "mismatch") {
            typePasswords(view, "abcd1234", "abcd");
            verify(child(view, "passwordMatchError").visible);
        } else {
            reply(twins[data.twin].finalPath, {
                msg: "Too many requests"
            });
            typePasswords(view, "abcd1234");
            clickItem(view, child(view, twins[data.twin].submit));
            verify(child(view, "errorText").visible);
        }
        const scroller = child(view, "scroller");
        waitForRendering(view);
        compare(scroller.interactive, data.scrolls, `content ${scroller.contentHeight} in ${scroller.height}`);
        verify(scroller.height <= view.height);
        scroller.contentY = Math.max(0, scroller.contentHeight - scroller.height);
        for (const name of [twins[data.twin].submit, "loginLink"]) {
            const item = child(view, name);
            const bottom = item.mapToItem(scroller, 0, item.height).y;
            verify(bottom <= scroller.height, `${name} ends at ${bottom} in ${scroller.height}`);
        }
        // Back at the e-mail stage nothing scrolls.
        auth[data.twin === "register" ? "resetRegistrationState" : "resetPasswordResetState"]();
        tryVerify(() => !scroller.interactive);
        compare(scroller.contentY, 0);
    }
}
