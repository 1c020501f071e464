import QtQuick
import QtTest
import appclient

// The handlers' enums reach QML through the registered types, with the values the C++ uses.
TestCase {
    name: "HandlerTypes"

    function test_authStates_data() {
        return [
            {
                tag: "registration idle",
                value: AuthHandler.RegistrationState.Idle,
                expected: 0
            },
            {
                tag: "code sent",
                value: AuthHandler.RegistrationState.CodeSent,
                expected: 2
            },
            {
                tag: "registering",
                value: AuthHandler.Registering,
                expected: 5
            },
            {
                tag: "registration completed",
                value: AuthHandler.RegistrationState.Completed,
                expected: 6
            },
            {
                tag: "resetting",
                value: AuthHandler.Resetting,
                expected: 5
            },
            {
                tag: "reset code verified",
                value: AuthHandler.PasswordResetState.CodeVerified,
                expected: 4
            },
        ];
    }

    function test_authStates(data) {
        compare(data.value, data.expected);
    }

    function test_signedOutStatesAreIdle() {
        compare(auth.registrationState, AuthHandler.RegistrationState.Idle);
        compare(auth.passwordResetState, AuthHandler.PasswordResetState.Idle);
    }
}
