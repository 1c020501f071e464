import QtQuick
import QtQuick.Layouts

// First stage of the code flows: the e-mail address the code goes to.
ColumnLayout {
    id: stage

    required property bool busy

    signal codeRequested(email: string)
    signal edited

    function clear(): void {
        emailField.clear();
    }

    function takeFocus(): void {
        emailField.forceActiveFocus();
    }

    objectName: "emailStage"
    Layout.fillWidth: true
    spacing: 8

    AccountFieldLabel {
        key: "email"
    }

    AccountField {
        id: emailField
        objectName: "emailField"
        key: "email"
        busy: stage.busy
        inputMethodHints: Qt.ImhEmailCharactersOnly
        onTextEdited: stage.edited()
    }

    AccountButton {
        objectName: "sendCodeButton"
        idleKey: "send_verification_code"
        busyKey: "sending"
        busy: stage.busy
        Layout.topMargin: Theme.mobile ? 8 : 10
        ready: emailField.text.length > 0 && !stage.busy
        onSubmitted: stage.codeRequested(emailField.text)
    }
}
