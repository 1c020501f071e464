pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

// Second stage of the code flows: the code sent to the address, with a resend link that waits
// out its countdown.
ColumnLayout {
    id: stage

    required property bool busy
    required property string email
    required property int resendCooldown
    // Where Tab goes after the stage's own items.
    required property Item nextItem
    // Shift+Tab from below the stage visits these first.
    readonly property list<Item> backwardFromBelow: [resendLink, verifyButton, codeField]
    // Tab from the code goes on to confirm; the resend link follows the button.
    readonly property list<Item> afterCode: [verifyButton, resendLink, stage.nextItem]
    readonly property list<Item> afterResend: [stage.nextItem]
    readonly property list<Item> beforeResend: [verifyButton, codeField]
    readonly property list<Item> afterVerify: [resendLink, stage.nextItem]
    readonly property list<Item> beforeVerify: [codeField]
    readonly property list<Item> none: []

    signal codeSubmitted(code: string)
    signal resendRequested
    signal edited

    function clear(): void {
        codeField.clear();
    }

    function takeFocus(): void {
        codeField.forceActiveFocus();
    }

    objectName: "codeStage"
    Layout.fillWidth: true
    spacing: 14

    Text {
        id: codePrompt
        objectName: "codePrompt"
        Accessible.role: Accessible.StaticText
        Accessible.name: codePrompt.text
        Layout.fillWidth: true
        text: Translations.t("enter_code_sent_to") + " " + stage.email
        textFormat: Text.PlainText
        color: Theme.authMutedTextColor
        font.pixelSize: 13
        // An address has no word boundary: a long one breaks where it must.
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
    }

    AccountField {
        id: codeField
        objectName: "codeField"
        key: "verification_code"
        busy: stage.busy
        inputMethodHints: Qt.ImhDigitsOnly
        maximumLength: 6
        Keys.onPressed: event => FocusChain.moveFocus(event, stage.afterCode, stage.none)
        onTextEdited: stage.edited()
        onAccepted: {
            if (verifyButton.enabled)
                verifyButton.clicked();
        }
    }

    Item {
        Layout.fillWidth: true
        implicitHeight: resendLink.implicitHeight

        Text {
            id: resendLink
            objectName: "resendLink"
            readonly property bool active: stage.resendCooldown === 0 && !stage.busy
            anchors.right: parent.right
            text: stage.resendCooldown > 0 ? Translations.t("resend_in").arg(stage.resendCooldown) : Translations.t("resend_code")
            color: active ? Theme.authAccentStrongColor : Theme.authMutedTextColor
            font.pixelSize: 13
            font.weight: Theme.bodyFontWeight
            // Takes the keyboard, and Space or Return, only while it can send.
            enabled: resendLink.active
            activeFocusOnTab: true
            Accessible.role: Accessible.Link
            Accessible.name: resendLink.text
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    event.accepted = true;
                    LayerStack.press(resendLink);
                } else {
                    FocusChain.moveFocus(event, stage.afterResend, stage.beforeResend);
                }
            }

            // What LayerStack.press calls, where the link may act: a key, a click and a screen
            // reader's Press reach it only through there.
            function click(): void {
                if (resendLink.active)
                    stage.resendRequested();
            }

            function accessiblePressAction(): void {
                LayerStack.press(resendLink);
            }

            MouseArea {
                anchors.fill: parent
                cursorShape: resendLink.active ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: LayerStack.press(resendLink)
            }

            FocusRing {
                anchors.margins: -4
            }
        }
    }

    AccountButton {
        id: verifyButton
        objectName: "verifyButton"
        idleKey: "confirm"
        busyKey: "verifying"
        busy: stage.busy
        Keys.onPressed: event => FocusChain.moveFocus(event, stage.afterVerify, stage.beforeVerify)
        ready: codeField.text.length > 0 && !stage.busy
        onSubmitted: stage.codeSubmitted(codeField.text)
    }
}
