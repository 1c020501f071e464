pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

// Registration in three stages that follow auth.registrationState: e-mail, code, password (with an
// optional invitation code). A successful registration signs the new account in.
Rectangle {
    id: registerView

    required property AuthHandler auth

    property string pendingEmail: ""
    property int resendCooldown: 0
    readonly property int resendCooldownSeconds: 60

    signal navigateToLogin

    function clearErrors(): void {
        errorText.text = "";
    }

    // A change of signed-in account: nothing typed, shown or half done stays for the next one.
    function forgetAll(): void {
        passwordStage.forgetPasswords();
        emailStage.clear();
        codeStage.clear();
        passwordStage.clearInvite();
        registerView.pendingEmail = "";
        registerView.resendCooldown = 0;
        registerView.clearErrors();
        registerView.auth.resetRegistrationState();
    }

    // The stage the flow state shows: 0 e-mail, 1 code, 2 password, -1 none.
    readonly property int shownStage: {
        switch (registerView.auth.registrationState) {
        case AuthHandler.RegistrationState.Idle:
        case AuthHandler.RegistrationState.SendingCode:
            return 0;
        case AuthHandler.RegistrationState.CodeSent:
        case AuthHandler.RegistrationState.VerifyingCode:
            return 1;
        case AuthHandler.RegistrationState.CodeVerified:
        case AuthHandler.RegistrationState.Registering:
            return 2;
        default:
            return -1;
        }
    }

    // The keyboard focus follows the shown stage to its first field, so a hidden field or button
    // never takes a key; with no stage shown the view itself holds it.
    function focusShownStage(): void {
        if (registerView.shownStage === 0)
            emailStage.takeFocus();
        else if (registerView.shownStage === 1)
            codeStage.takeFocus();
        else if (registerView.shownStage === 2)
            passwordStage.takeFocus();
        else
            registerView.forceActiveFocus();
    }

    onShownStageChanged: {
        if (registerView.visible)
            registerView.focusShownStage();
    }

    color: "transparent"

    // Made while it shows: it takes the keyboard like a view shown later, unless the user went
    // to one of its controls while it was being made.
    function focusIfShown(): void {
        if (registerView.visible && !FocusChain.within(registerView.Window.activeFocusItem, registerView))
            registerView.focusShownStage();
    }

    Component.onCompleted: Qt.callLater(registerView.focusIfShown)

    // Hidden, the view keeps its flow (a reply still arrives and shows next time) but not the
    // typed passwords; shown, the keyboard goes to the first field of its stage.
    onVisibleChanged: {
        if (visible)
            registerView.focusShownStage();
        else
            passwordStage.forgetPasswords();
    }

    // A refusal is told below the form and comes into sight there; the keyboard stays where it
    // is.
    function showError(error: string): void {
        errorText.text = Translations.translateError(error);
        registerCard.revealShown(errorText);
    }

    Connections {
        target: registerView.auth

        function onVerificationCodeFailed(error: string) {
            registerView.showError(error);
        }

        function onCodeVerificationFailed(error: string) {
            registerView.showError(error);
        }

        function onRegistrationFailed(error: string) {
            registerView.showError(error);
        }

        function onVerificationCodeSent() {
            registerView.clearErrors();
            registerView.resendCooldown = registerView.resendCooldownSeconds;
        }

        function onCodeVerified() {
            registerView.clearErrors();
        }

        function onRegistrationSucceeded() {
            passwordStage.forgetPasswords();
        }

        // Every sign-in and sign-out changes the account.
        function onIsLoggedInChanged() {
            registerView.forgetAll();
        }
    }

    Timer {
        interval: 1000
        repeat: true
        running: registerView.resendCooldown > 0
        onTriggered: registerView.resendCooldown = Math.max(0, registerView.resendCooldown - 1)
    }

    AccountCard {
        id: registerCard
        title: Translations.t("create_account")

        EmailStage {
            id: emailStage
            visible: registerView.shownStage === 0
            busy: registerView.auth.isLoading
            onEdited: registerView.clearErrors()
            onCodeRequested: email => {
                registerView.pendingEmail = email;
                registerView.clearErrors();
                registerView.auth.sendVerificationCode(email);
            }
        }

        CodeStage {
            id: codeStage
            visible: registerView.shownStage === 1
            busy: registerView.auth.isLoading
            email: registerView.pendingEmail
            resendCooldown: registerView.resendCooldown
            nextItem: footLink
            onEdited: registerView.clearErrors()
            onResendRequested: registerView.auth.sendVerificationCode(registerView.pendingEmail)
            onCodeSubmitted: code => {
                registerView.clearErrors();
                registerView.auth.verifyCode(registerView.pendingEmail, code);
            }
        }

        NewPasswordStage {
            id: passwordStage
            visible: registerView.shownStage === 2
            busy: registerView.auth.isLoading
            passwordKey: "password"
            submitIdleKey: "create_account"
            submitBusyKey: "creating_account"
            submitName: "createButton"
            asksInvite: true
            onEdited: registerView.clearErrors()
            onSubmitted: (password, inviteCode) => {
                registerView.clearErrors();
                registerView.auth.registerAccount(registerView.pendingEmail, password, inviteCode);
            }
        }

        AccountNotice {
            id: errorText
            objectName: "errorText"
            visible: text !== ""
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.authDividerColor
        }

        AccountLink {
            id: footLink
            objectName: "loginLink"
            key: "have_account"
            centered: true
            previousItems: registerView.shownStage === 1 ? codeStage.backwardFromBelow : []
            onClicked: {
                registerView.auth.resetRegistrationState();
                registerView.navigateToLogin();
            }
        }

        Item {
            Layout.fillHeight: true
        }
    }
}
