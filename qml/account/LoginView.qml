pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// Sign-in with an e-mail address and a password; links to registration and password reset.
Rectangle {
    id: loginView

    required property AuthHandler auth

    readonly property bool isMobile: Qt.platform.os === "android" || Qt.platform.os === "ios"

    readonly property color shellColor: Theme.authShellColor
    readonly property color accentColor: Theme.authAccentColor
    readonly property color accentDarkColor: Theme.authAccentStrongColor
    readonly property color accentHoverColor: Theme.authAccentHoverColor
    readonly property color accentPressedColor: Theme.authAccentPressedColor
    readonly property color textColor: Theme.authTextColor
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

    readonly property int labelFontSize: 13
    readonly property int bodyFontSize: 15

    property bool passwordVisible: false

    signal navigateToRegister()
    signal navigateToResetPassword()

    function resetForm(clearEmail: bool): void {
        if (clearEmail)
            emailField.text = ""
        passwordField.text = ""
        loginView.passwordVisible = false
        errorText.text = ""
    }

    function signIn(): void {
        errorText.text = ""
        loginView.auth.login(emailField.text, passwordField.text)
    }

    color: "transparent"

    // Made while it shows: it takes the keyboard like a view shown later.
    function focusIfShown(): void {
        if (loginView.visible)
            emailField.forceActiveFocus()
    }

    Component.onCompleted: Qt.callLater(loginView.focusIfShown)

    // Keeps the item with the keyboard focus in sight in the card.
    function revealFocused(item: Item): void {
        const top = item.mapToItem(scroller.contentItem, 0, 0).y
        if (top < scroller.contentY)
            scroller.contentY = Math.max(0, top - 8)
        else if (top + item.height > scroller.contentY + scroller.height)
            scroller.contentY = Math.min(top + item.height + 8 - scroller.height,
                                         scroller.contentHeight - scroller.height)
    }

    // A typed password never stays behind in a hidden view; a shown view takes the keyboard in
    // its first field.
    onVisibleChanged: {
        if (!loginView.auth)
            return
        if (!visible) {
            loginView.resetForm(false)
            return
        }
        if (!loginView.auth.isLoggedIn)
            loginView.resetForm(true)
        emailField.forceActiveFocus()
    }

    Connections {
        target: loginView.auth

        function onIsLoggedInChanged() {
            if (!loginView.auth.isLoggedIn)
                loginView.resetForm(true)
        }

        function onLoginSucceeded() {
            loginView.resetForm(false)
        }

        function onLoginFailed(error: string) {
            errorText.text = Translations.translateError(error)
        }
    }

    function clearError(): void {
        if (errorText.text !== "")
            errorText.text = ""
    }

    component FieldLabel: Text {
        required property string key
        Layout.fillWidth: true
        text: Translations.t(key)
        color: loginView.textColor
        font.pixelSize: loginView.labelFontSize
        font.weight: Theme.bodyFontWeight
        horizontalAlignment: Text.AlignLeft
    }

    component AccountField: TextField {
        id: field
        required property string key
        Layout.fillWidth: true
        implicitHeight: 54
        font.pixelSize: loginView.bodyFontSize
        placeholderText: Translations.t(key)
        placeholderTextColor: loginView.placeholderColor
        enabled: !loginView.auth.isLoading
        color: loginView.textColor
        selectedTextColor: Theme.authButtonTextColor
        selectionColor: loginView.accentColor
        leftPadding: 16
        rightPadding: 16
        topPadding: 16
        bottomPadding: 16
        background: Rectangle {
            radius: 16
            color: field.enabled ? loginView.fieldFillColor : loginView.fieldDisabledFillColor
            border.width: field.activeFocus ? 2 : 1
            border.color: field.activeFocus ? loginView.accentColor : loginView.fieldBorderColor
        }
        onActiveFocusChanged: if (activeFocus) Qt.callLater(loginView.revealFocused, field)
        onTextEdited: loginView.clearError()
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

    // A link line: a click on the row, or Space or Return while it has the keyboard focus, which
    // it shows by a ring around the text.
    component LinkRow: Item {
        id: row
        required property string key
        property bool centered: false
        property alias link: linkText
        property list<Item> nextItems
        property list<Item> previousItems
        signal clicked()
        Layout.fillWidth: true
        implicitHeight: linkText.implicitHeight + (centered ? 12 : 0)
        activeFocusOnTab: true
        Accessible.role: Accessible.Link
        Accessible.name: linkText.text
        Accessible.onPressAction: row.clicked()
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true
                row.clicked()
            } else {
                loginView.moveFocus(event, row.nextItems, row.previousItems)
            }
        }
        onActiveFocusChanged: if (activeFocus) Qt.callLater(loginView.revealFocused, row)

        Rectangle {
            objectName: "focusRing"
            anchors.fill: linkText
            anchors.margins: -4
            radius: 8
            color: "transparent"
            border.width: 2
            border.color: loginView.accentColor
            visible: row.activeFocus
        }

        Text {
            id: linkText
            anchors.right: row.centered ? undefined : row.right
            anchors.centerIn: row.centered ? row : undefined
            text: Translations.t(row.key)
            color: loginView.accentDarkColor
            font.pixelSize: loginView.labelFontSize
            font.weight: Theme.bodyFontWeight
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: row.clicked()
        }
    }

    Rectangle {
        id: shell
        anchors.centerIn: parent
        width: parent.width
        // The card keeps its gaps and cap while its content fits in them, and grows into the gaps
        // (up to the whole view) before it has to scroll.
        height: Math.min(parent.height,
                         Math.max(Math.min(parent.height - (loginView.isMobile ? 24 : 64), loginView.isMobile ? 620 : 560),
                                  mainColumn.implicitHeight + 2 * scroller.margin))
        radius: loginView.isMobile ? 28 : 34
        color: loginView.shellColor

        Item {
            anchors.fill: parent

            // Scrolls only when the content is taller than the whole view.
            Flickable {
                id: scroller
                objectName: "scroller"
                readonly property int margin: loginView.isMobile ? 16 : 24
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
                    spacing: loginView.isMobile ? 16 : 18

                    Item {
                        Layout.fillHeight: loginView.isMobile
                        Layout.preferredHeight: loginView.isMobile ? 0 : 8
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 8

                        FieldLabel { key: "email" }

                        AccountField {
                            id: emailField
                            objectName: "emailField"
                            key: "email"
                            inputMethodHints: Qt.ImhEmailCharactersOnly
                        }
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 8

                        FieldLabel { key: "password" }

                        AccountField {
                            id: passwordField
                            objectName: "passwordField"
                            key: "password"
                            rightPadding: 48
                            echoMode: loginView.passwordVisible ? TextInput.Normal : TextInput.Password
                            // Tab goes on to sign in; the links follow the button.
                            Keys.onPressed: event => loginView.moveFocus(event, [loginButton, forgotLink, registerLink], [])
                            onAccepted: {
                                if (loginButton.enabled)
                                    loginButton.clicked()
                            }

                            AppIcon {
                                objectName: "passwordToggleIcon"
                                anchors.right: parent.right
                                anchors.rightMargin: 14
                                anchors.verticalCenter: parent.verticalCenter
                                implicitWidth: 18
                                implicitHeight: 18
                                source: loginView.passwordVisible ? "qrc:/icons/eye.svg" : "qrc:/icons/eye-off.svg"
                                tint: loginView.placeholderColor
                            }

                            MouseArea {
                                objectName: "passwordToggle"
                                anchors.right: parent.right
                                anchors.rightMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                width: 32
                                height: 32
                                cursorShape: Qt.PointingHandCursor
                                enabled: passwordField.enabled
                                onClicked: loginView.passwordVisible = !loginView.passwordVisible
                            }
                        }

                        LinkRow {
                            id: forgotLink
                            objectName: "forgotLink"
                            key: "forgot_password"
                            nextItems: [registerLink]
                            previousItems: [loginButton, passwordField, emailField]
                            onClicked: loginView.navigateToResetPassword()
                        }
                    }

                    Rectangle {
                        objectName: "errorNotice"
                        Layout.fillWidth: true
                        visible: errorText.text !== ""
                        radius: 16
                        color: loginView.errorBackgroundColor
                        border.color: loginView.errorBorderColor
                        border.width: 1
                        implicitHeight: errorText.implicitHeight + 22

                        Text {
                            id: errorText
                            objectName: "errorText"
                            anchors.fill: parent
                            anchors.margins: 11
                            color: loginView.errorTextColor
                            wrapMode: Text.WordWrap
                            verticalAlignment: Text.AlignVCenter
                            textFormat: Text.PlainText
                        }
                    }

                    Button {
                        id: loginButton
                        objectName: "loginButton"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 56
                        enabled: emailField.text !== "" && passwordField.text !== "" && !loginView.auth.isLoading
                        hoverEnabled: true
                        onClicked: loginView.signIn()
                        // Return and Enter press it as Space does.
                        Keys.onPressed: event => {
                            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                                event.accepted = true
                                if (loginButton.enabled)
                                    loginButton.clicked()
                            } else {
                                loginView.moveFocus(event, [forgotLink, registerLink], [passwordField, emailField])
                            }
                        }

                        onActiveFocusChanged: if (activeFocus) Qt.callLater(loginView.revealFocused, loginButton)

                        HoverHandler {
                            cursorShape: loginButton.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                        }

                        background: Rectangle {
                            radius: 18
                            color: !loginButton.enabled ? loginView.disabledButtonColor
                                 : loginButton.down ? loginView.accentPressedColor
                                 : loginButton.hovered ? loginView.accentHoverColor
                                 : loginView.accentColor
                        }

                        contentItem: RowLayout {
                            spacing: 10

                            BusyIndicator {
                                visible: loginView.auth.isLoading
                                running: loginView.auth.isLoading
                                implicitWidth: 18
                                implicitHeight: 18
                                Layout.alignment: Qt.AlignVCenter
                            }

                            Text {
                                objectName: "buttonLabel"
                                Layout.alignment: Qt.AlignCenter
                                Layout.fillWidth: true
                                horizontalAlignment: Text.AlignHCenter
                                text: Translations.t(loginView.auth.isLoading ? "logging_in" : "login")
                                color: loginView.buttonTextColor
                                font.pixelSize: 16
                                font.weight: Theme.emphasisFontWeight
                            }
                        }
                    }

                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: 1
                        color: loginView.dividerColor
                    }

                    LinkRow {
                        id: registerLink
                        objectName: "registerLink"
                        previousItems: [forgotLink]
                        key: "no_account"
                        centered: true
                        onClicked: loginView.navigateToRegister()
                    }

                    Item {
                        Layout.fillHeight: true
                    }
                }
            }
        }
    }
}
