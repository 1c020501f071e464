import QtQuick
import QtQuick.Layouts
import QtTest
import appclient

// End to end: the three views in one window, switched the way the main view switches them, with
// the real session against the fake backend.
AccountTestCase {
    id: testCase
    name: "AccountFlows"

    Component {
        id: hostComponent
        StackLayout {
            id: host
            width: testCase.width
            height: testCase.height
            currentIndex: 0

            Connections {
                target: testCase.authObject
                function onIsLoggedInChanged() {
                    host.currentIndex = testCase.authObject.isLoggedIn ? 3 : 0;
                }
            }

            LoginView {
                auth: testCase.authObject
                onNavigateToRegister: host.currentIndex = 1
                onNavigateToResetPassword: host.currentIndex = 2
            }
            RegisterView {
                auth: testCase.authObject
                onNavigateToLogin: host.currentIndex = 0
            }
            ResetPasswordView {
                auth: testCase.authObject
                onNavigateToLogin: host.currentIndex = 0
            }
            Item {}
        }
    }

    readonly property AuthHandler authObject: auth

    function typeInto(view, name, text) {
        const field = child(view, name);
        field.forceActiveFocus();
        field.selectAll();
        for (const ch of text)
            keyClick(ch);
        compare(field.text, text);
    }

    function test_signInRegisterAndReset() {
        const host = createTemporaryObject(hostComponent, testCase);
        verify(host);
        const login = host.children[0];
        const register = host.children[1];
        const reset = host.children[2];

        // Sign-in.
        verify(login.visible);
        typeInto(login, "emailField", "user@example.com");
        typeInto(login, "passwordField", "Secret123");
        keyClick(Qt.Key_Return);
        verify(auth.isLoggedIn);
        compare(auth.userEmail, "user@example.com");
        compare(host.currentIndex, 3);
        auth.logout();
        compare(host.currentIndex, 0);
        compare(child(login, "emailField").text, "");

        // Registration with a code and an invitation code.
        mouseClick(child(login, "registerLink"));
        verify(register.visible);
        typeInto(register, "emailField", "new@example.com");
        clickItem(register, child(register, "sendCodeButton"));
        typeInto(register, "codeField", "424242");
        keyClick(Qt.Key_Return);
        compare(auth.registrationState, AuthHandler.CodeVerified);
        typeInto(register, "passwordField", "Passw0rd!");
        typeInto(register, "confirmPasswordField", "Passw0rd!");
        typeInto(register, "inviteCodeField", "FRIEND1");
        child(register, "confirmPasswordField").forceActiveFocus();
        keyClick(Qt.Key_Return);
        const body = testBackend.lastRequestJson("POST", "/v1/auth/register");
        compare(body.email, "new@example.com");
        compare(body.password, "Passw0rd!");
        compare(body.code, "424242");
        compare(body.invite, "FRIEND1");
        verify(auth.isLoggedIn);
        compare(auth.userEmail, "new@example.com");
        compare(host.currentIndex, 3);
        compare(child(register, "passwordField").text, "");
        auth.logout();

        // Password reset with a code, then sign-in with the new password.
        mouseClick(child(login, "forgotLink"));
        verify(reset.visible);
        compare(auth.passwordResetState, AuthHandler.PasswordResetState.Idle);
        typeInto(reset, "emailField", "user@example.com");
        clickItem(reset, child(reset, "sendCodeButton"));
        compare(testBackend.lastRequestJson("POST", "/v1/common/send_code").type, 2);
        typeInto(reset, "codeField", "777777");
        clickItem(reset, child(reset, "verifyButton"));
        typeInto(reset, "passwordField", "N3wSecret");
        typeInto(reset, "confirmPasswordField", "N3wSecret");
        clickItem(reset, child(reset, "resetButton"));
        compare(auth.passwordResetState, AuthHandler.PasswordResetState.Completed);
        verify(child(reset, "successNotice").visible);
        compare(child(reset, "successNotice").text, "Password reset successfully. You can now log in with your new password.");
        verify(!auth.isLoggedIn);
        const resetBody = testBackend.lastRequestJson("POST", "/v1/auth/reset");
        compare(resetBody.code, "777777");
        compare(resetBody.password, "N3wSecret");
        const link = child(reset, "loginLink");
        mouseClick(link);
        compare(host.currentIndex, 0);
        compare(auth.passwordResetState, AuthHandler.PasswordResetState.Idle);
        typeInto(login, "emailField", "user@example.com");
        typeInto(login, "passwordField", "N3wSecret");
        mouseClick(child(login, "loginButton"));
        verify(auth.isLoggedIn);
        compare(testBackend.lastRequestJson("POST", "/v1/auth/login").password, "N3wSecret");
    }
}
