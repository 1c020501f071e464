import QtQuick

// A password field of an account view with an eye that shows or hides what is typed; it takes
// only the characters a password may hold.
AccountField {
    id: passwordInput
    required property bool shown
    readonly property int maxLength: 64
    signal shownToggled
    rightPadding: 48
    echoMode: passwordInput.shown ? TextInput.Normal : TextInput.Password
    maximumLength: passwordInput.maxLength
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
        source: passwordInput.shown ? "qrc:/icons/eye.svg" : "qrc:/icons/eye-off.svg"
        tint: Theme.authPlaceholderColor
    }

    onShownChanged: toggleButton.checked = passwordInput.shown

    // Tab reaches it after the field, Space and Return press it; it says whether the password
    // shows.
    FocusableButton {
        id: toggleButton
        objectName: "toggle"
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
        checked: passwordInput.shown
        enabled: passwordInput.enabled
        background: null
        contentItem: Item {}
        onToggled: passwordInput.shownToggled()

        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }
    }
}
