import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// Asks for the password where the platform's elevation wants it from the application. Closing it
// in any way but an accepted submit drops the waiting connection; the field is always emptied.
Dialog {
    id: elevationDialog

    required property Service service
    // The subscription whose connection waits for the rights ("": none).
    required property string pendingSubscriptionUrl
    property string errorMessage: ""
    property bool submitted: false

    // The rights were granted: the waiting connection may go on.
    signal privilegesGranted
    // Closed without the rights: the waiting connection is dropped.
    signal connectCancelled

    function submit(): void {
        if (passwordField.text.length === 0)
            return;
        if (elevationDialog.pendingSubscriptionUrl !== "")
            elevationDialog.service.preparePendingConnection(elevationDialog.pendingSubscriptionUrl);
        if (!elevationDialog.service.requestPrivilegesWithPassword(passwordField.text)) {
            elevationDialog.errorMessage = Translations.t("auth_failed");
            passwordField.clear();
            passwordField.forceActiveFocus();
            return;
        }
        elevationDialog.submitted = true;
        elevationDialog.close();
        elevationDialog.privilegesGranted();
    }

    function cancel(): void {
        elevationDialog.close();
    }

    objectName: "elevationDialog"
    title: Translations.t("admin_privileges_required")
    modal: true
    anchors.centerIn: parent
    width: 400

    onOpened: {
        elevationDialog.submitted = false;
        passwordField.clear();
        elevationDialog.errorMessage = "";
        passwordField.forceActiveFocus();
    }
    onClosed: {
        passwordField.clear();
        if (!elevationDialog.submitted)
            elevationDialog.connectCancelled();
        elevationDialog.submitted = false;
    }

    ColumnLayout {
        width: parent.width
        spacing: 10

        Label {
            Layout.fillWidth: true
            text: Translations.t("privilege_explanation")
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
        }
        NamedField {
            id: passwordField
            objectName: "passwordField"
            Layout.fillWidth: true
            placeholderText: Translations.t("enter_password")
            echoMode: TextInput.Password
            onAccepted: elevationDialog.submit()
        }
        Label {
            objectName: "elevationError"
            Layout.fillWidth: true
            visible: elevationDialog.errorMessage !== ""
            text: elevationDialog.errorMessage
            textFormat: Text.PlainText
            color: "red"
            wrapMode: Text.WordWrap
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 10

            Button {
                id: cancelButton
                objectName: "cancelButton"
                text: Translations.t("cancel")
                onClicked: elevationDialog.cancel()
                Keys.onReturnPressed: LayerStack.press(cancelButton)
                Keys.onEnterPressed: LayerStack.press(cancelButton)

                function accessiblePressAction(): void {
                    LayerStack.press(cancelButton);
                }

                FocusRing {
                    radius: 2
                }
            }
            Button {
                id: submitButton
                objectName: "submitButton"
                text: Translations.t("submit")
                highlighted: true
                enabled: passwordField.text.length > 0
                onClicked: elevationDialog.submit()
                Keys.onReturnPressed: LayerStack.press(submitButton)
                Keys.onEnterPressed: LayerStack.press(submitButton)

                function accessiblePressAction(): void {
                    LayerStack.press(submitButton);
                }

                FocusRing {
                    radius: 2
                }
            }
        }
    }

    // Out of the accessibility tree while a layer above it shows.
    LayerOrder {
        id: layerOrder
        modal: true
        Component.onCompleted: layerOrder.popup = elevationDialog
    }
}
