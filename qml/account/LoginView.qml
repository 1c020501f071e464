pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

// Sign-in with an e-mail address and a password; links to registration and password reset.
Rectangle {
    id: loginView

    required property AuthHandler auth

    property bool passwordVisible: false

    // Tab goes through the view in the order its controls stand: the fields, the eye, the
    // forgot-password link, the sign-in button and the register link.

    onPasswordVisibleChanged: passwordToggle.checked = loginView.passwordVisible

    signal navigateToRegister
    signal navigateToResetPassword

    function resetForm(clearEmail: bool): void {
        if (clearEmail)
            emailField.text = "";
        passwordField.text = "";
        loginView.passwordVisible = false;
        errorText.text = "";
    }

    function signIn(): void {
        errorText.text = "";
        loginView.auth.login(emailField.text, passwordField.text);
    }

    color: "transparent"

    // Made while it shows: it takes the keyboard like a view shown later, unless the user went
    // to one of its controls while it was being made.
    function focusIfShown(): void {
        if (loginView.visible && !FocusChain.within(loginView.Window.activeFocusItem, loginView))
            emailField.forceActiveFocus();
    }

    Component.onCompleted: Qt.callLater(loginView.focusIfShown)

    // A typed password never stays behind in a hidden view; a shown view takes the keyboard in
    // its first field.
    onVisibleChanged: {
        if (!visible) {
            loginView.resetForm(false);
            return;
        }
        if (!loginView.auth.isLoggedIn)
            loginView.resetForm(true);
        emailField.forceActiveFocus();
    }

    Connections {
        target: loginView.auth

        function onIsLoggedInChanged() {
            if (!loginView.auth.isLoggedIn)
                loginView.resetForm(true);
        }

        function onLoginSucceeded() {
            loginView.resetForm(false);
        }

        function onLoginFailed(error: string) {
            errorText.text = Translations.translateError(error);
            // Submitted by Return the focus stays up in the field: the error comes into sight.
            loginCard.revealShown(errorNotice);
        }
    }

    function clearError(): void {
        if (errorText.text !== "")
            errorText.text = "";
    }

    Announcer {
        text: errorText.text
    }

    AccountCard {
        id: loginCard
        title: Translations.t("login")

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8

            AccountFieldLabel {
                key: "email"
            }

            AccountField {
                id: emailField
                objectName: "emailField"
                key: "email"
                busy: loginView.auth.isLoading
                inputMethodHints: Qt.ImhEmailCharactersOnly
                onTextEdited: loginView.clearError()
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8

            AccountFieldLabel {
                key: "password"
            }

            AccountField {
                id: passwordField
                objectName: "passwordField"
                key: "password"
                busy: loginView.auth.isLoading
                rightPadding: 48
                echoMode: loginView.passwordVisible ? TextInput.Normal : TextInput.Password
                onTextEdited: loginView.clearError()
                onAccepted: {
                    if (loginButton.enabled)
                        loginButton.clicked();
                }

                AppIcon {
                    objectName: "passwordToggleIcon"
                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    implicitWidth: 18
                    implicitHeight: 18
                    source: loginView.passwordVisible ? "qrc:/icons/eye.svg" : "qrc:/icons/eye-off.svg"
                    tint: Theme.authPlaceholderColor
                }

                // Tab reaches it after the field; it says whether the password shows.
                FocusableButton {
                    id: passwordToggle
                    objectName: "passwordToggle"
                    Accessible.role: Accessible.CheckBox
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 32
                    height: 32
                    padding: 0
                    focusPolicy: Qt.TabFocus
                    focusRadius: 8
                    text: Translations.t("show_password")
                    checkable: true
                    checked: loginView.passwordVisible
                    enabled: passwordField.enabled
                    background: null
                    contentItem: Item {}
                    onToggled: loginView.passwordVisible = passwordToggle.checked

                    HoverHandler {
                        cursorShape: Qt.PointingHandCursor
                    }
                }
            }

            AccountLink {
                id: forgotLink
                objectName: "forgotLink"
                key: "forgot_password"
                onClicked: loginView.navigateToResetPassword()
            }
        }

        Rectangle {
            id: errorNotice
            objectName: "errorNotice"
            Layout.fillWidth: true
            visible: errorText.text !== ""
            radius: 16
            color: Theme.authErrorBackgroundColor
            border.color: Theme.authErrorBorderColor
            border.width: 1
            implicitHeight: errorText.implicitHeight + 22

            Text {
                id: errorText
                objectName: "errorText"
                Accessible.role: Accessible.StaticText
                Accessible.name: errorText.text
                anchors.fill: parent
                anchors.margins: 11
                color: Theme.authErrorTextColor
                wrapMode: Text.WordWrap
                verticalAlignment: Text.AlignVCenter
                textFormat: Text.PlainText
            }
        }

        AccountButton {
            id: loginButton
            objectName: "loginButton"
            idleKey: "login"
            busyKey: "logging_in"
            busy: loginView.auth.isLoading
            ready: emailField.text !== "" && passwordField.text !== "" && !loginView.auth.isLoading
            onSubmitted: loginView.signIn()
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.authDividerColor
        }

        AccountLink {
            id: registerLink
            objectName: "registerLink"
            key: "no_account"
            centered: true
            onClicked: loginView.navigateToRegister()
        }

        Item {
            Layout.fillHeight: true
        }
    }
}
