pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

// Password reset in three stages that follow auth.passwordResetState: e-mail, code, new password;
// ends with a success notice. Nobody is signed in by it.
Rectangle {
    id: resetView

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
        resetView.pendingEmail = "";
        resetView.resendCooldown = 0;
        resetView.clearErrors();
        resetView.auth.resetPasswordResetState();
    }

    // The stage the flow state shows: 0 e-mail, 1 code, 2 password, -1 none.
    readonly property int shownStage: {
        switch (resetView.auth.passwordResetState) {
        case AuthHandler.PasswordResetState.Idle:
        case AuthHandler.PasswordResetState.SendingCode:
            return 0;
        case AuthHandler.PasswordResetState.CodeSent:
        case AuthHandler.PasswordResetState.VerifyingCode:
            return 1;
        case AuthHandler.PasswordResetState.CodeVerified:
        case AuthHandler.PasswordResetState.Resetting:
            return 2;
        default:
            return -1;
        }
    }

    // The keyboard focus follows the shown stage to its first field, so a hidden field or button
    // never takes a key; with no stage shown the view itself holds it.
    function focusShownStage(): void {
        if (resetView.shownStage === 0)
            emailStage.takeFocus();
        else if (resetView.shownStage === 1)
            codeStage.takeFocus();
        else if (resetView.shownStage === 2)
            passwordStage.takeFocus();
        else
            resetView.forceActiveFocus();
    }

    onShownStageChanged: {
        if (resetView.visible)
            resetView.focusShownStage();
    }

    color: "transparent"

    // Made while it shows: it takes the keyboard like a view shown later, unless the user went
    // to one of its controls while it was being made.
    function focusIfShown(): void {
        if (resetView.visible && !FocusChain.within(resetView.Window.activeFocusItem, resetView))
            resetView.focusShownStage();
    }

    Component.onCompleted: Qt.callLater(resetView.focusIfShown)

    // Hidden, the view keeps its flow (a reply still arrives and shows next time) but not the
    // typed passwords; shown, the keyboard goes to the first field of its stage.
    onVisibleChanged: {
        if (visible)
            resetView.focusShownStage();
        else
            passwordStage.forgetPasswords();
    }

    // A refusal is told below the form and comes into sight there; the keyboard stays where it
    // is.
    function showError(error: string): void {
        errorText.text = Translations.translateError(error);
        resetCard.revealShown(errorText);
    }

    Connections {
        target: resetView.auth

        function onPasswordResetCodeFailed(error: string) {
            resetView.showError(error);
        }

        function onPasswordResetCodeVerificationFailed(error: string) {
            resetView.showError(error);
        }

        function onPasswordResetFailed(error: string) {
            resetView.showError(error);
        }

        function onPasswordResetCodeSent() {
            resetView.clearErrors();
            resetView.resendCooldown = resetView.resendCooldownSeconds;
        }

        function onPasswordResetCodeVerified() {
            resetView.clearErrors();
        }

        function onPasswordResetSucceeded() {
            resetView.clearErrors();
            passwordStage.forgetPasswords();
        }

        // Every sign-in and sign-out changes the account.
        function onIsLoggedInChanged() {
            resetView.forgetAll();
        }
    }

    Timer {
        interval: 1000
        repeat: true
        running: resetView.resendCooldown > 0
        onTriggered: resetView.resendCooldown = Math.max(0, resetView.resendCooldown - 1)
    }

    AccountCard {
        id: resetCard
        title: Translations.t("reset_password")

        EmailStage {
            id: emailStage
            visible: resetView.shownStage === 0
            busy: resetView.auth.isLoading
            onEdited: resetView.clearErrors()
            onCodeRequested: email => {
                resetView.pendingEmail = email;
                resetView.clearErrors();
                resetView.auth.sendPasswordResetCode(email);
            }
        }

        CodeStage {
            id: codeStage
            visible: resetView.shownStage === 1
            busy: resetView.auth.isLoading
            email: resetView.pendingEmail
            resendCooldown: resetView.resendCooldown
            nextItem: footLink
            onEdited: resetView.clearErrors()
            onResendRequested: resetView.auth.sendPasswordResetCode(resetView.pendingEmail)
            onCodeSubmitted: code => {
                resetView.clearErrors();
                resetView.auth.verifyPasswordResetCode(resetView.pendingEmail, code);
            }
        }

        NewPasswordStage {
            id: passwordStage
            visible: resetView.shownStage === 2
            busy: resetView.auth.isLoading
            passwordKey: "new_password"
            submitIdleKey: "reset_password"
            submitBusyKey: "resetting_password"
            submitName: "resetButton"
            asksInvite: false
            onEdited: resetView.clearErrors()
            onSubmitted: password => {
                resetView.clearErrors();
                resetView.auth.resetPassword(resetView.pendingEmail, password);
            }
        }

        AccountNotice {
            objectName: "successNotice"
            visible: resetView.auth.passwordResetState === AuthHandler.PasswordResetState.Completed
            text: Translations.t("password_reset_success")
            color: Theme.authSuccessBackgroundColor
            border.color: Theme.authSuccessBorderColor
            textColor: Theme.authSuccessTextColor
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
            key: "back_to_login"
            centered: true
            previousItems: resetView.shownStage === 1 ? codeStage.backwardFromBelow : []
            onClicked: {
                resetView.auth.resetPasswordResetState();
                resetView.navigateToLogin();
            }
        }

        Item {
            Layout.fillHeight: true
        }
    }
}
