pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

// Last stage of the code flows: a new password with its requirement checklist, typed twice,
// and for a new account an optional invitation code.
ColumnLayout {
    id: stage

    required property bool busy
    // The label key of the first field.
    required property string passwordKey
    required property string submitIdleKey
    required property string submitBusyKey
    required property bool asksInvite
    property alias submitName: submitButton.objectName

    property bool passwordsVisible: false
    readonly property int minPasswordLength: 8
    readonly property int maxPasswordLength: 64

    signal submitted(password: string, inviteCode: string)
    signal edited

    function passwordLengthValid(): bool {
        const length = passwordField.text.length;
        return length >= stage.minPasswordLength && length <= stage.maxPasswordLength;
    }

    // The marks a password may hold beside ASCII letters and digits.
    readonly property string allowedMarks: "!@#$%^&*()_+-=[]{};':\"\\|,.<>/?~"

    function isLetter(c: string): bool {
        return (c >= "A" && c <= "Z") || (c >= "a" && c <= "z");
    }

    function isDigit(c: string): bool {
        return c >= "0" && c <= "9";
    }

    function isAllowedMark(c: string): bool {
        const marks = stage.allowedMarks;
        for (let i = 0; i < marks.length; ++i) {
            if (marks[i] === c)
                return true;
        }
        return false;
    }

    function passwordHasLetter(): bool {
        const text = passwordField.text;
        for (let i = 0; i < text.length; ++i) {
            if (stage.isLetter(text[i]))
                return true;
        }
        return false;
    }

    function passwordHasNumber(): bool {
        const text = passwordField.text;
        for (let i = 0; i < text.length; ++i) {
            if (stage.isDigit(text[i]))
                return true;
        }
        return false;
    }

    function passwordHasValidCharacters(): bool {
        const text = passwordField.text;
        for (let i = 0; i < text.length; ++i) {
            const c = text[i];
            if (!stage.isLetter(c) && !stage.isDigit(c) && !stage.isAllowedMark(c))
                return false;
        }
        return text.length > 0;
    }

    function passwordMeetsRequirements(): bool {
        return stage.passwordLengthValid() && stage.passwordHasLetter() && stage.passwordHasNumber() && stage.passwordHasValidCharacters();
    }

    // Typed passwords and the shown state are forgotten once they have served or been left.
    function forgetPasswords(): void {
        passwordField.clear();
        confirmPasswordField.clear();
        stage.passwordsVisible = false;
    }

    function clearInvite(): void {
        inviteCodeField.clear();
    }

    function takeFocus(): void {
        passwordField.forceActiveFocus();
    }

    objectName: "passwordStage"
    Layout.fillWidth: true
    spacing: 8

    component RuleRow: RowLayout {
        id: rule
        required property bool met
        required property string text
        Layout.fillWidth: true
        spacing: 8

        Text {
            text: rule.met ? "✓" : "○"
            color: rule.met ? Theme.authAccentStrongColor : Theme.authMutedTextColor
            font.pixelSize: 13
            font.weight: Theme.emphasisFontWeight
        }

        Text {
            Layout.fillWidth: true
            Accessible.role: Accessible.StaticText
            Accessible.name: rule.text
            Accessible.checkable: true
            Accessible.checked: rule.met
            text: rule.text
            color: rule.met ? Theme.authTextColor : Theme.authMutedTextColor
            font.pixelSize: 12
            font.weight: Theme.bodyFontWeight
            wrapMode: Text.WordWrap
        }
    }

    AccountFieldLabel {
        key: stage.passwordKey
    }

    PasswordField {
        id: passwordField
        objectName: "passwordField"
        key: stage.passwordKey
        busy: stage.busy
        shown: stage.passwordsVisible
        onShownToggled: stage.passwordsVisible = !stage.passwordsVisible
        onTextEdited: stage.edited()
    }

    ColumnLayout {
        objectName: "checklist"
        Layout.fillWidth: true
        Layout.leftMargin: 2
        Layout.topMargin: 2
        Layout.bottomMargin: 4
        spacing: 5

        RuleRow {
            objectName: "lengthRule"
            met: stage.passwordLengthValid()
            text: Translations.t("password_requirement_length").arg(stage.minPasswordLength).arg(stage.maxPasswordLength)
        }

        RuleRow {
            objectName: "letterRule"
            met: stage.passwordHasLetter()
            text: Translations.t("password_requirement_letter")
        }

        RuleRow {
            objectName: "numberRule"
            met: stage.passwordHasNumber()
            text: Translations.t("password_requirement_number")
        }
    }

    AccountFieldLabel {
        key: "confirm_password"
    }

    PasswordField {
        id: confirmPasswordField
        objectName: "confirmPasswordField"
        key: "confirm_password"
        busy: stage.busy
        shown: stage.passwordsVisible
        onShownToggled: stage.passwordsVisible = !stage.passwordsVisible
        onTextEdited: stage.edited()
        onAccepted: {
            if (submitButton.enabled)
                submitButton.clicked();
        }
    }

    AccountFieldLabel {
        key: "invite_code_optional"
        visible: stage.asksInvite
    }

    AccountField {
        id: inviteCodeField
        objectName: "inviteCodeField"
        key: "invite_code_optional"
        busy: stage.busy
        visible: stage.asksInvite
        onTextEdited: stage.edited()
    }

    AccountNotice {
        objectName: "passwordMatchError"
        visible: confirmPasswordField.text.length > 0 && passwordField.text !== confirmPasswordField.text
        text: Translations.t("passwords_no_match")
    }

    AccountButton {
        id: submitButton
        idleKey: stage.submitIdleKey
        busyKey: stage.submitBusyKey
        busy: stage.busy
        Layout.topMargin: Theme.mobile ? 8 : 10
        ready: stage.passwordMeetsRequirements() && passwordField.text === confirmPasswordField.text && !stage.busy
        onSubmitted: stage.submitted(passwordField.text, inviteCodeField.text)
    }
}
