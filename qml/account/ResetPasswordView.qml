pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// Password reset in three stages that follow auth.passwordResetState: e-mail, code, new password;
// ends with a success notice. Nobody is signed in by it.
Rectangle {
    id: resetView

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
    readonly property color successBackgroundColor: Theme.authSuccessBackgroundColor
    readonly property color successBorderColor: Theme.authSuccessBorderColor
    readonly property color successTextColor: Theme.authSuccessTextColor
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
    readonly property int stateResetting: 5
    readonly property int stateCompleted: 6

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
        return length >= resetView.minPasswordLength && length <= resetView.maxPasswordLength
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
        return resetView.passwordLengthValid() && resetView.passwordHasLetter()
            && resetView.passwordHasNumber() && resetView.passwordHasValidCharacters()
    }

    // Typed passwords and the shown state are forgotten once they have served or been left.
    function forgetPasswords(): void {
        passwordField.clear()
        confirmPasswordField.clear()
        resetView.passwordsVisible = false
    }

    // A change of signed-in account: nothing typed, shown or half done stays for the next one.
    function forgetAll(): void {
        resetView.forgetPasswords()
        emailField.clear()
        codeField.clear()
        resetView.pendingEmail = ""
        resetView.resendCooldown = 0
        resetView.clearErrors()
        resetView.auth.resetPasswordResetState()
    }

    // The stage the flow state shows: 0 e-mail, 1 code, 2 password, -1 none.
    readonly property int shownStage: {
        const state = resetView.auth ? resetView.auth.passwordResetState : resetView.stateIdle
        return state <= resetView.stateSendingCode ? 0 : state <= resetView.stateVerifyingCode ? 1
             : state <= resetView.stateResetting ? 2 : -1
    }

    // The keyboard focus follows the shown stage to its first field, so a hidden field or button
    // never takes a key; with no stage shown the view itself holds it.
    function focusShownStage(): void {
        const field = [emailField, codeField, passwordField][resetView.shownStage]
        if (field)
            field.forceActiveFocus()
        else
            resetView.forceActiveFocus()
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
        if (resetView.visible)
            resetView.focusShownStage()
    }

    color: "transparent"

    // Made while it shows: it takes the keyboard like a view shown later.
    function focusIfShown(): void {
        if (resetView.visible)
            resetView.focusShownStage()
    }

    Component.onCompleted: Qt.callLater(resetView.focusIfShown)

    // Hidden, the view keeps its flow (a reply still arrives and shows next time) but not the
    // typed passwords; shown, the keyboard goes to the first field of its stage.
    onVisibleChanged: {
        if (!resetView.auth)
            return
        if (visible)
            resetView.focusShownStage()
        else
            resetView.forgetPasswords()
    }

    Connections {
        target: resetView.auth

        function onPasswordResetCodeFailed(error: string) {
            errorText.text = Translations.translateError(error)
        }

        function onPasswordResetCodeVerificationFailed(error: string) {
            errorText.text = Translations.translateError(error)
        }

        function onPasswordResetFailed(error: string) {
            errorText.text = Translations.translateError(error)
        }

        function onPasswordResetCodeSent() {
            resetView.clearErrors()
            resetView.resendCooldown = resetView.resendCooldownSeconds
        }

        function onPasswordResetCodeVerified() {
            resetView.clearErrors()
        }

        function onPasswordResetSucceeded() {
            resetView.clearErrors()
            resetView.forgetPasswords()
        }

        // Every sign-in and sign-out changes the account.
        function onIsLoggedInChanged() {
            resetView.forgetAll()
        }
    }

    Timer {
        id: resendTimer
        interval: 1000
        repeat: true
        running: resetView.resendCooldown > 0
        onTriggered: resetView.resendCooldown = Math.max(0, resetView.resendCooldown - 1)
    }

    component FieldLabel: Text {
        required property string key
        Layout.fillWidth: true
        text: Translations.t(key)
        color: resetView.textColor
        font.pixelSize: resetView.labelFontSize
        font.weight: Theme.bodyFontWeight
        horizontalAlignment: Text.AlignLeft
    }

    component AccountField: TextField {
        id: field
        required property string key
        Layout.fillWidth: true
        implicitHeight: 54
        font.pixelSize: resetView.bodyFontSize
        placeholderText: Translations.t(key)
        placeholderTextColor: resetView.placeholderColor
        enabled: !resetView.auth.isLoading
        color: resetView.textColor
        selectedTextColor: Theme.authButtonTextColor
        selectionColor: resetView.accentColor
        leftPadding: 16
        rightPadding: 16
        topPadding: 16
        bottomPadding: 16
        background: Rectangle {
            radius: 16
            color: field.enabled ? resetView.fieldFillColor : resetView.fieldDisabledFillColor
            border.width: field.activeFocus ? 2 : 1
            border.color: field.activeFocus ? resetView.accentColor : resetView.fieldBorderColor
        }
        onActiveFocusChanged: if (activeFocus) Qt.callLater(resetView.revealFocused, field)
        onTextEdited: resetView.clearErrors()
    }

    component PasswordField: AccountField {
        id: passwordInput
        rightPadding: 48
        echoMode: resetView.passwordsVisible ? TextInput.Normal : TextInput.Password
        maximumLength: resetView.maxPasswordLength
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
            source: resetView.passwordsVisible ? "qrc:/icons/eye.svg" : "qrc:/icons/eye-off.svg"
            tint: resetView.placeholderColor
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
            onClicked: resetView.passwordsVisible = !resetView.passwordsVisible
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
        border.color: resetView.accentColor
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

        onActiveFocusChanged: if (activeFocus) Qt.callLater(resetView.revealFocused, button)

        background: Rectangle {
            radius: 18
            color: !button.enabled ? resetView.disabledButtonColor
                 : button.down ? resetView.accentPressedColor
                 : button.hovered ? resetView.accentHoverColor
                 : resetView.accentColor
        }

        contentItem: RowLayout {
            spacing: 10

            BusyIndicator {
                visible: resetView.auth.isLoading
                running: resetView.auth.isLoading
                implicitWidth: 18
                implicitHeight: 18
                Layout.alignment: Qt.AlignVCenter
            }

            Text {
                objectName: "buttonLabel"
                Layout.alignment: Qt.AlignCenter
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: Translations.t(resetView.auth.isLoading ? button.busyKey : button.idleKey)
                color: resetView.buttonTextColor
                font.pixelSize: 16
                font.weight: Theme.emphasisFontWeight
            }
        }
    }

    component Notice: Rectangle {
        id: notice
        property alias text: noticeText.text
        property color textColor: resetView.errorTextColor
        Layout.fillWidth: true
        radius: 16
        color: resetView.errorBackgroundColor
        border.color: resetView.errorBorderColor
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
            color: rule.met ? resetView.accentDarkColor : resetView.mutedTextColor
            font.pixelSize: 13
            font.weight: Theme.emphasisFontWeight
        }

        Text {
            Layout.fillWidth: true
            text: rule.text
            color: rule.met ? resetView.textColor : resetView.mutedTextColor
            font.pixelSize: resetView.metaFontSize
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
                         Math.max(Math.min(parent.height - (resetView.isMobile ? 24 : 64), resetView.isMobile ? 620 : 560),
                                  mainColumn.implicitHeight + 2 * scroller.margin))
        radius: resetView.isMobile ? 28 : 34
        color: resetView.shellColor

        Item {
            anchors.fill: parent

            // Scrolls only when the content is taller than the whole view.
            Flickable {
                id: scroller
                objectName: "scroller"
                readonly property int margin: resetView.isMobile ? 16 : 24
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
                    spacing: resetView.isMobile ? 16 : 18

                    Item {
                        Layout.fillHeight: resetView.isMobile
                        Layout.preferredHeight: resetView.isMobile ? 0 : 8
                    }

                    ColumnLayout {
                        objectName: "emailStage"
                        Layout.fillWidth: true
                        spacing: 8
                        visible: resetView.auth.passwordResetState === resetView.stateIdle
                              || resetView.auth.passwordResetState === resetView.stateSendingCode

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
                            Layout.topMargin: resetView.isMobile ? 8 : 10
                            enabled: emailField.text.length > 0 && !resetView.auth.isLoading
                            onClicked: {
                                resetView.pendingEmail = emailField.text
                                resetView.clearErrors()
                                resetView.auth.sendPasswordResetCode(emailField.text)
                            }
                        }
                    }

                    ColumnLayout {
                        objectName: "codeStage"
                        Layout.fillWidth: true
                        spacing: 14
                        visible: resetView.auth.passwordResetState === resetView.stateCodeSent
                              || resetView.auth.passwordResetState === resetView.stateVerifyingCode

                        Text {
                            objectName: "codePrompt"
                            Layout.fillWidth: true
                            text: Translations.t("enter_code_sent_to") + " " + resetView.pendingEmail
                            textFormat: Text.PlainText
                            color: resetView.mutedTextColor
                            font.pixelSize: resetView.labelFontSize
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
                            Keys.onPressed: event => resetView.moveFocus(event, [verifyButton, resendLink, footLink], [])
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
                                readonly property bool active: resetView.resendCooldown === 0 && !resetView.auth.isLoading
                                anchors.right: parent.right
                                text: resetView.resendCooldown > 0
                                      ? Translations.t("resend_in").arg(resetView.resendCooldown)
                                      : Translations.t("resend_code")
                                color: active ? resetView.accentDarkColor : resetView.mutedTextColor
                                font.pixelSize: resetView.labelFontSize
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
                                        resetView.moveFocus(event, [footLink], [verifyButton, codeField])
                                    }
                                }
                                onActiveFocusChanged: if (activeFocus) Qt.callLater(resetView.revealFocused, resendLink)

                                function send(): void {
                                    if (resendLink.active)
                                        resetView.auth.sendPasswordResetCode(resetView.pendingEmail)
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
                            Keys.onPressed: event => resetView.moveFocus(event, [resendLink, footLink], [codeField])
                            enabled: codeField.text.length > 0 && !resetView.auth.isLoading
                            onClicked: {
                                resetView.clearErrors()
                                resetView.auth.verifyPasswordResetCode(resetView.pendingEmail, codeField.text)
                            }
                        }
                    }

                    ColumnLayout {
                        objectName: "passwordStage"
                        Layout.fillWidth: true
                        spacing: 8
                        visible: resetView.auth.passwordResetState === resetView.stateCodeVerified
                              || resetView.auth.passwordResetState === resetView.stateResetting

                        FieldLabel { key: "new_password" }

                        PasswordField {
                            id: passwordField
                            objectName: "passwordField"
                            key: "new_password"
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
                                met: resetView.passwordLengthValid()
                                text: Translations.t("password_requirement_length")
                                      .arg(resetView.minPasswordLength).arg(resetView.maxPasswordLength)
                            }

                            RuleRow {
                                objectName: "letterRule"
                                met: resetView.passwordHasLetter()
                                text: Translations.t("password_requirement_letter")
                            }

                            RuleRow {
                                objectName: "numberRule"
                                met: resetView.passwordHasNumber()
                                text: Translations.t("password_requirement_number")
                            }
                        }

                        FieldLabel { key: "confirm_password" }

                        PasswordField {
                            id: confirmPasswordField
                            objectName: "confirmPasswordField"
                            key: "confirm_password"
                            onAccepted: {
                                if (resetButton.enabled)
                                    resetButton.clicked()
                            }
                        }

                        Notice {
                            objectName: "passwordMatchError"
                            visible: confirmPasswordField.text.length > 0 && passwordField.text !== confirmPasswordField.text
                            text: Translations.t("passwords_no_match")
                        }

                        PrimaryButton {
                            id: resetButton
                            objectName: "resetButton"
                            idleKey: "reset_password"
                            busyKey: "resetting_password"
                            Layout.topMargin: resetView.isMobile ? 8 : 10
                            enabled: resetView.passwordMeetsRequirements()
                                     && passwordField.text === confirmPasswordField.text
                                     && !resetView.auth.isLoading
                            onClicked: {
                                resetView.clearErrors()
                                resetView.auth.resetPassword(resetView.pendingEmail, passwordField.text)
                            }
                        }
                    }

                    Notice {
                        objectName: "successNotice"
                        visible: resetView.auth.passwordResetState === resetView.stateCompleted
                        text: Translations.t("password_reset_success")
                        color: resetView.successBackgroundColor
                        border.color: resetView.successBorderColor
                        textColor: resetView.successTextColor
                    }

                    Notice {
                        id: errorText
                        objectName: "errorText"
                        visible: text !== ""
                    }

                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: 1
                        color: resetView.dividerColor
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
                            } else if (resetView.shownStage === 1) {
                                resetView.moveFocus(event, [], [resendLink, verifyButton, codeField])
                            }
                        }
                        onActiveFocusChanged: if (activeFocus) Qt.callLater(resetView.revealFocused, footLink)

                        function leave(): void {
                            resetView.auth.resetPasswordResetState()
                            resetView.navigateToLogin()
                        }

                        FocusRing {
                            target: loginLink
                            shown: footLink.activeFocus
                        }

                        Text {
                            id: loginLink
                            anchors.centerIn: parent
                            text: Translations.t("back_to_login")
                            color: resetView.accentDarkColor
                            font.pixelSize: resetView.labelFontSize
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
