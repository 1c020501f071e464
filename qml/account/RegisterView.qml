pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// Registration in three stages that follow auth.registrationState: e-mail, code, password (with an
// optional invitation code). A successful registration signs the new account in.
Rectangle {
    id: registerView

    required property AuthHandler auth

    readonly property bool isMobile: Qt.platform.os === "android" || Qt.platform.os === "ios"

    readonly property color shellColor: Theme.authShellColor
    readonly property color accentColor: Theme.authAccentColor
    readonly property color accentDarkColor: Theme.authAccentStrongColor
    readonly property color accentHoverColor: Theme.authAccentHoverColor
    readonly property color accentPressedColor: Theme.authAccentPressedColor
    readonly property color textColor: Theme.authTextColor
    readonly property color mutedTextColor: Theme.authMutedTextColor
    readonly property color fieldBorderColor: Theme.authFieldBorderColor
    readonly property color fieldFillColor: Theme.authFieldFillColor
    readonly property color fieldDisabledFillColor: Theme.authFieldDisabledFillColor
    readonly property color placeholderColor: Theme.authPlaceholderColor
    readonly property color dividerColor: Theme.authDividerColor
    readonly property color errorBackgroundColor: Theme.authErrorBackgroundColor
    readonly property color errorBorderColor: Theme.authErrorBorderColor
    readonly property color errorTextColor: Theme.authErrorTextColor
    readonly property color disabledButtonColor: Theme.authButtonDisabledColor
    readonly property color buttonTextColor: Theme.authButtonTextColor

    readonly property int metaFontSize: 12
    readonly property int labelFontSize: 13
    readonly property int bodyFontSize: 15

    readonly property int stateIdle: 0
    readonly property int stateSendingCode: 1
    readonly property int stateCodeSent: 2
    readonly property int stateVerifyingCode: 3
    readonly property int stateCodeVerified: 4
    readonly property int stateRegistering: 5

    property string pendingEmail: ""
    property int resendCooldown: 0
    readonly property int resendCooldownSeconds: 60

    readonly property int minPasswordLength: 8
    readonly property int maxPasswordLength: 64

    property bool passwordsVisible: false

    signal navigateToLogin()

    function clearErrors(): void {
        errorText.text = ""
    }

    function passwordLengthValid(): bool {
        const length = passwordField.text.length
        return length >= registerView.minPasswordLength && length <= registerView.maxPasswordLength
    }

    function passwordHasLetter(): bool {
        return /[A-Za-z]/.test(passwordField.text)
    }

    function passwordHasNumber(): bool {
        return /[0-9]/.test(passwordField.text)
    }

    function passwordHasValidCharacters(): bool {
        return passwordField.text.length > 0
            && /^[A-Za-z0-9!@#$%^&*()_+\-=\[\]{};':"\\|,.<>\/?~]+$/.test(passwordField.text)
    }

    function passwordMeetsRequirements(): bool {
        return registerView.passwordLengthValid() && registerView.passwordHasLetter()
            && registerView.passwordHasNumber() && registerView.passwordHasValidCharacters()
    }

    // Typed passwords and the shown state are forgotten once they have served or been left.
    function forgetPasswords(): void {
        passwordField.clear()
        confirmPasswordField.clear()
        registerView.passwordsVisible = false
    }

    // A change of signed-in account: nothing typed, shown or half done stays for the next one.
    function forgetAll(): void {
        registerView.forgetPasswords()
        emailField.clear()
        codeField.clear()
        inviteCodeField.clear()
        registerView.pendingEmail = ""
        registerView.resendCooldown = 0
        registerView.clearErrors()
        registerView.auth.resetRegistrationState()
    }

    // The stage the flow state shows: 0 e-mail, 1 code, 2 password, -1 none.
    readonly property int shownStage: {
        const state = registerView.auth ? registerView.auth.registrationState : registerView.stateIdle
        return state <= registerView.stateSendingCode ? 0 : state <= registerView.stateVerifyingCode ? 1
             : state <= registerView.stateRegistering ? 2 : -1
    }

    // The keyboard focus follows the shown stage to its first field, so a hidden field or button
    // never takes a key; with no stage shown the view itself holds it.
    function focusShownStage(): void {
        const field = [emailField, codeField, passwordField][registerView.shownStage]
        if (field)
            field.forceActiveFocus()
        else
            registerView.forceActiveFocus()
    }

    // Keeps the item with the keyboard focus in sight in the card.
    function revealFocused(item: Item): void {
        const top = item.mapToItem(scroller.contentItem, 0, 0).y
        if (top < scroller.contentY)
            scroller.contentY = Math.max(0, top - 8)
        else if (top + item.height > scroller.contentY + scroller.height)
            scroller.contentY = Math.min(top + item.height + 8 - scroller.height,
                                         scroller.contentHeight - scroller.height)
    }

    onShownStageChanged: {
        if (registerView.visible)
            registerView.focusShownStage()
    }

    color: "transparent"

    // Made while it shows: it takes the keyboard like a view shown later.
    function focusIfShown(): void {
        if (registerView.visible)
            registerView.focusShownStage()
    }

    Component.onCompleted: Qt.callLater(registerView.focusIfShown)

    // Hidden, the view keeps its flow (a reply still arrives and shows next time) but not the
    // typed passwords; shown, the keyboard goes to the first field of its stage.
    onVisibleChanged: {
        if (!registerView.auth)
            return
        if (visible)
            registerView.focusShownStage()
        else
            registerView.forgetPasswords()
    }

    Connections {
        target: registerView.auth

        function onVerificationCodeFailed(error: string) {
            errorText.text = Translations.translateError(error)
        }

        function onCodeVerificationFailed(error: string) {
            errorText.text = Translations.translateError(error)
        }

        function onRegistrationFailed(error: string) {
            errorText.text = Translations.translateError(error)
        }

        function onVerificationCodeSent() {
            registerView.clearErrors()
            registerView.resendCooldown = registerView.resendCooldownSeconds
        }

        function onCodeVerified() {
            registerView.clearErrors()
        }

        function onRegistrationSucceeded() {
            registerView.forgetPasswords()
        }

        // Every sign-in and sign-out changes the account.
        function onIsLoggedInChanged() {
            registerView.forgetAll()
        }
    }

    Timer {
        id: resendTimer
        interval: 1000
        repeat: true
        running: registerView.resendCooldown > 0
        onTriggered: registerView.resendCooldown = Math.max(0, registerView.resendCooldown - 1)
    }

    component FieldLabel: Text {
        required property string key
        Layout.fillWidth: true
        text: Translations.t(key)
        color: registerView.textColor
        font.pixelSize: registerView.labelFontSize
        font.weight: Theme.bodyFontWeight
        horizontalAlignment: Text.AlignLeft
    }

    component AccountField: TextField {
        id: field
        required property string key
        Layout.fillWidth: true
        implicitHeight: 54
        font.pixelSize: registerView.bodyFontSize
        placeholderText: Translations.t(key)
        placeholderTextColor: registerView.placeholderColor
        enabled: !registerView.auth.isLoading
        color: registerView.textColor
        selectedTextColor: Theme.authButtonTextColor
        selectionColor: registerView.accentColor
        leftPadding: 16
        rightPadding: 16
        topPadding: 16
        bottomPadding: 16
        background: Rectangle {
            radius: 16
            color: field.enabled ? registerView.fieldFillColor : registerView.fieldDisabledFillColor
            border.width: field.activeFocus ? 2 : 1
            border.color: field.activeFocus ? registerView.accentColor : registerView.fieldBorderColor
        }
        onActiveFocusChanged: if (activeFocus) Qt.callLater(registerView.revealFocused, field)
        onTextEdited: registerView.clearErrors()
    }

    component PasswordField: AccountField {
        id: passwordInput
        rightPadding: 48
        echoMode: registerView.passwordsVisible ? TextInput.Normal : TextInput.Password
        maximumLength: registerView.maxPasswordLength
        validator: RegularExpressionValidator {
            regularExpression: /^[A-Za-z0-9!@#$%^&*()_+\-=\[\]{};':"\\|,.<>\/?~]*$/
        }

        AppIcon {
            objectName: "toggleIcon"
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 18
            implicitHeight: 18
            source: registerView.passwordsVisible ? "qrc:/icons/eye.svg" : "qrc:/icons/eye-off.svg"
            tint: registerView.placeholderColor
        }

        MouseArea {
            objectName: "toggle"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 32
            height: 32
            cursorShape: Qt.PointingHandCursor
            enabled: passwordInput.enabled
            onClicked: registerView.passwordsVisible = !registerView.passwordsVisible
        }
    }

    // Tab and Shift+Tab to the first of the given items that can take the focus; with none given,
    // the window's own chain goes on.
    function moveFocus(event: KeyEvent, forward: list<Item>, backward: list<Item>): void {
        if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier))
            return
        const back = event.key === Qt.Key_Backtab
                  || (event.key === Qt.Key_Tab && (event.modifiers & Qt.ShiftModifier))
        if (!back && event.key !== Qt.Key_Tab)
            return
        for (const item of back ? backward : forward) {
            if (item.visible && item.enabled) {
                item.forceActiveFocus(back ? Qt.BacktabFocusReason : Qt.TabFocusReason)
                event.accepted = true
                return
            }
        }
    }

    // The keyboard focus of a link: a ring around its text, declared beside the text.
    component FocusRing: Rectangle {
        required property Item target
        required property bool shown
        objectName: "focusRing"
        x: target.x - 4
        y: target.y - 4
        width: target.width + 8
        height: target.height + 8
        radius: 8
        color: "transparent"
        border.width: 2
        border.color: registerView.accentColor
        visible: shown
    }

    component PrimaryButton: Button {
        id: button
        required property string idleKey
        required property string busyKey
        Layout.fillWidth: true
        Layout.preferredHeight: 56
        hoverEnabled: true

        HoverHandler {
            cursorShape: button.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        }

        onActiveFocusChanged: if (activeFocus) Qt.callLater(registerView.revealFocused, button)

        background: Rectangle {
            radius: 18
            color: !button.enabled ? registerView.disabledButtonColor
                 : button.down ? registerView.accentPressedColor
                 : button.hovered ? registerView.accentHoverColor
                 : registerView.accentColor
        }

        contentItem: RowLayout {
            spacing: 10

            BusyIndicator {
                visible: registerView.auth.isLoading
                running: registerView.auth.isLoading
                implicitWidth: 18
                implicitHeight: 18
                Layout.alignment: Qt.AlignVCenter
            }

            Text {
                objectName: "buttonLabel"
                Layout.alignment: Qt.AlignCenter
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: Translations.t(registerView.auth.isLoading ? button.busyKey : button.idleKey)
                color: registerView.buttonTextColor
                font.pixelSize: 16
                font.weight: Theme.emphasisFontWeight
            }
        }
    }

    component Notice: Rectangle {
        id: notice
        property alias text: noticeText.text
        property color textColor: registerView.errorTextColor
        Layout.fillWidth: true
        radius: 16
        color: registerView.errorBackgroundColor
        border.color: registerView.errorBorderColor
        border.width: 1
        implicitHeight: noticeText.implicitHeight + 22

        Text {
            id: noticeText
            anchors.fill: parent
            anchors.margins: 11
            color: notice.textColor
            wrapMode: Text.WordWrap
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
        }
    }

    component RuleRow: RowLayout {
        id: rule
        required property bool met
        required property string text
        Layout.fillWidth: true
        spacing: 8

        Text {
            text: rule.met ? "✓" : "○"
            color: rule.met ? registerView.accentDarkColor : registerView.mutedTextColor
            font.pixelSize: 13
            font.weight: Theme.emphasisFontWeight
        }

        Text {
            Layout.fillWidth: true
            text: rule.text
            color: rule.met ? registerView.textColor : registerView.mutedTextColor
            font.pixelSize: registerView.metaFontSize
            font.weight: Theme.bodyFontWeight
            wrapMode: Text.WordWrap
        }
    }

    Rectangle {
        id: shell
        anchors.centerIn: parent
        width: parent.width
        // The card keeps its gaps and cap while its content fits in them, and grows into the gaps
        // (up to the whole view) before it has to scroll.
        height: Math.min(parent.height,
                         Math.max(Math.min(parent.height - (registerView.isMobile ? 24 : 64), registerView.isMobile ? 620 : 560),
                                  mainColumn.implicitHeight + 2 * scroller.margin))
        radius: registerView.isMobile ? 28 : 34
        color: registerView.shellColor

        Item {
            anchors.fill: parent

            // Scrolls only when the content is taller than the whole view.
            Flickable {
                id: scroller
                objectName: "scroller"
                readonly property int margin: registerView.isMobile ? 16 : 24
                anchors.fill: parent
                contentWidth: width
                contentHeight: Math.max(height, mainColumn.implicitHeight + 2 * margin)
                interactive: contentHeight > height
                clip: interactive
                boundsBehavior: Flickable.StopAtBounds
                onContentHeightChanged: returnToBounds()
                ScrollBar.vertical: ScrollBar { policy: scroller.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

                ColumnLayout {
                    id: mainColumn
                    x: scroller.margin
                    y: scroller.margin
                    width: scroller.width - 2 * scroller.margin
                    height: scroller.contentHeight - 2 * scroller.margin
                    spacing: registerView.isMobile ? 16 : 18

                    Item {
                        Layout.fillHeight: registerView.isMobile
                        Layout.preferredHeight: registerView.isMobile ? 0 : 8
                    }

                    ColumnLayout {
                        objectName: "emailStage"
                        Layout.fillWidth: true
                        spacing: 8
                        visible: registerView.auth.registrationState === registerView.stateIdle
                              || registerView.auth.registrationState === registerView.stateSendingCode

                        FieldLabel { key: "email" }

                        AccountField {
                            id: emailField
                            objectName: "emailField"
                            key: "email"
                            inputMethodHints: Qt.ImhEmailCharactersOnly
                        }

                        PrimaryButton {
                            id: sendCodeButton
                            objectName: "sendCodeButton"
                            idleKey: "send_verification_code"
                            busyKey: "sending"
                            Layout.topMargin: registerView.isMobile ? 8 : 10
                            enabled: emailField.text.length > 0 && !registerView.auth.isLoading
                            onClicked: {
                                registerView.pendingEmail = emailField.text
                                registerView.clearErrors()
                                registerView.auth.sendVerificationCode(emailField.text)
                            }
                        }
                    }

                    ColumnLayout {
                        objectName: "codeStage"
                        Layout.fillWidth: true
                        spacing: 14
                        visible: registerView.auth.registrationState === registerView.stateCodeSent
                              || registerView.auth.registrationState === registerView.stateVerifyingCode

                        Text {
                            objectName: "codePrompt"
                            Layout.fillWidth: true
                            text: Translations.t("enter_code_sent_to") + " " + registerView.pendingEmail
                            textFormat: Text.PlainText
                            color: registerView.mutedTextColor
                            font.pixelSize: registerView.labelFontSize
                            wrapMode: Text.WordWrap
                            horizontalAlignment: Text.AlignLeft
                        }

                        AccountField {
                            id: codeField
                            objectName: "codeField"
                            key: "verification_code"
                            inputMethodHints: Qt.ImhDigitsOnly
                            maximumLength: 6
                            // Tab goes on to confirm; the resend link follows the button.
                            Keys.onPressed: event => registerView.moveFocus(event, [verifyButton, resendLink, footLink], [])
                            onAccepted: {
                                if (verifyButton.enabled)
                                    verifyButton.clicked()
                            }
                        }

                        Item {
                            Layout.fillWidth: true
                            implicitHeight: resendLink.implicitHeight

                            FocusRing {
                                target: resendLink
                                shown: resendLink.activeFocus
                            }

                            Text {
                                id: resendLink
                                objectName: "resendLink"
                                readonly property bool active: registerView.resendCooldown === 0 && !registerView.auth.isLoading
                                anchors.right: parent.right
                                text: registerView.resendCooldown > 0
                                      ? Translations.t("resend_in").arg(registerView.resendCooldown)
                                      : Translations.t("resend_code")
                                color: active ? registerView.accentDarkColor : registerView.mutedTextColor
                                font.pixelSize: registerView.labelFontSize
                                font.weight: Theme.bodyFontWeight
                                // Takes the keyboard, and Space or Return, only while it can send.
                                enabled: resendLink.active
                                activeFocusOnTab: true
                                Accessible.role: Accessible.Link
                                Accessible.name: resendLink.text
                                Accessible.onPressAction: resendLink.send()
                                Keys.onPressed: event => {
                                    if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                                        event.accepted = true
                                        resendLink.send()
                                    } else {
                                        registerView.moveFocus(event, [footLink], [verifyButton, codeField])
                                    }
                                }
                                onActiveFocusChanged: if (activeFocus) Qt.callLater(registerView.revealFocused, resendLink)

                                function send(): void {
                                    if (resendLink.active)
                                        registerView.auth.sendVerificationCode(registerView.pendingEmail)
                                }

                                MouseArea {
                                    anchors.fill: parent
                                    cursorShape: resendLink.active ? Qt.PointingHandCursor : Qt.ArrowCursor
                                    onClicked: resendLink.send()
                                }
                            }
                        }

                        PrimaryButton {
                            id: verifyButton
                            objectName: "verifyButton"
                            idleKey: "confirm"
                            busyKey: "verifying"
                            Keys.onPressed: event => registerView.moveFocus(event, [resendLink, footLink], [codeField])
                            enabled: codeField.text.length > 0 && !registerView.auth.isLoading
                            onClicked: {
                                registerView.clearErrors()
                                registerView.auth.verifyCode(registerView.pendingEmail, codeField.text)
                            }
                        }
                    }

                    ColumnLayout {
                        objectName: "passwordStage"
                        Layout.fillWidth: true
                        spacing: 8
                        visible: registerView.auth.registrationState === registerView.stateCodeVerified
                              || registerView.auth.registrationState === registerView.stateRegistering

                        FieldLabel { key: "password" }

                        PasswordField {
                            id: passwordField
                            objectName: "passwordField"
                            key: "password"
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
                                met: registerView.passwordLengthValid()
                                text: Translations.t("password_requirement_length")
                                      .arg(registerView.minPasswordLength).arg(registerView.maxPasswordLength)
                            }

                            RuleRow {
                                objectName: "letterRule"
                                met: registerView.passwordHasLetter()
                                text: Translations.t("password_requirement_letter")
                            }

                            RuleRow {
                                objectName: "numberRule"
                                met: registerView.passwordHasNumber()
                                text: Translations.t("password_requirement_number")
                            }
                        }

                        FieldLabel { key: "confirm_password" }

                        PasswordField {
                            id: confirmPasswordField
                            objectName: "confirmPasswordField"
                            key: "confirm_password"
                            onAccepted: {
                                if (createButton.enabled)
                                    createButton.clicked()
                            }
                        }

                        FieldLabel { key: "invite_code_optional" }

                        AccountField {
                            id: inviteCodeField
                            objectName: "inviteCodeField"
                            key: "invite_code_optional"
                        }

                        Notice {
                            objectName: "passwordMatchError"
                            visible: confirmPasswordField.text.length > 0 && passwordField.text !== confirmPasswordField.text
                            text: Translations.t("passwords_no_match")
                        }

                        PrimaryButton {
                            id: createButton
                            objectName: "createButton"
                            idleKey: "create_account"
                            busyKey: "creating_account"
                            Layout.topMargin: registerView.isMobile ? 8 : 10
                            enabled: registerView.passwordMeetsRequirements()
                                     && passwordField.text === confirmPasswordField.text
                                     && !registerView.auth.isLoading
                            onClicked: {
                                registerView.clearErrors()
                                registerView.auth.registerAccount(registerView.pendingEmail, passwordField.text,
                                                                  inviteCodeField.text)
                            }
                        }
                    }

                    Notice {
                        id: errorText
                        objectName: "errorText"
                        visible: text !== ""
                    }

                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: 1
                        color: registerView.dividerColor
                    }

                    Item {
                        id: footLink
                        objectName: "loginLink"
                        Layout.fillWidth: true
                        implicitHeight: loginLink.implicitHeight + 12
                        activeFocusOnTab: true
                        Accessible.role: Accessible.Link
                        Accessible.name: loginLink.text
                        Accessible.onPressAction: footLink.leave()
                        Keys.onPressed: event => {
                            if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                                event.accepted = true
                                footLink.leave()
                            } else if (registerView.shownStage === 1) {
                                registerView.moveFocus(event, [], [resendLink, verifyButton, codeField])
                            }
                        }
                        onActiveFocusChanged: if (activeFocus) Qt.callLater(registerView.revealFocused, footLink)

                        function leave(): void {
                            registerView.auth.resetRegistrationState()
                            registerView.navigateToLogin()
                        }

                        FocusRing {
                            target: loginLink
                            shown: footLink.activeFocus
                        }

                        Text {
                            id: loginLink
                            anchors.centerIn: parent
                            text: Translations.t("have_account")
                            color: registerView.accentDarkColor
                            font.pixelSize: registerView.labelFontSize
                            font.weight: Theme.bodyFontWeight
                        }

                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: footLink.leave()
                        }
                    }

                    Item {
                        Layout.fillHeight: true
                    }
                }
            }
        }
    }
}
