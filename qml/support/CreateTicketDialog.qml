import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The new-ticket dialog: a title and a description, sent trimmed. The typed texts are emptied
// only when the ticket was created (the page calls clearInputs()) or the dialog was cancelled, so
// a failed call loses nothing. While the signed-in account's ticket is being created the dialog
// stays open, shows the wait and sends nothing more; it closes when that call has returned.
Dialog {
    id: createTicketDialog

    // The item the dialog is centred on.
    required property Item host

    // A create request of the signed-in account waits for its reply.
    required property bool submitting
    readonly property bool canSubmit: TextRules.hasText(subjectInput.text) && TextRules.hasText(contentInput.text) && !submitting
    readonly property alias subjectInput: subjectInput
    readonly property alias contentInput: contentInput
    readonly property alias okButton: okButton
    readonly property alias cancelButton: cancelButton
    readonly property int controlHeight: 44
    readonly property int rowRadius: Theme.menuItemRadius

    // The user sends this ticket; the page answers with finish().
    signal ticketSubmitted(subject: string, message: string)

    parent: host
    modal: true
    // The keys go to the dialog while it is open, starting in the title field.
    focus: true
    anchors.centerIn: parent
    width: Math.min(host.width * 0.92, 440)
    // Kept inside the window: in a short one the description box gives up height first.
    margins: 12
    padding: 20
    closePolicy: submitting ? Popup.NoAutoClose : Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // Each opening starts in the title field, wherever the focus was when it last closed.
    onAboutToShow: subjectInput.focus = true

    function clearInputs(): void {
        subjectInput.clear();
        contentInput.clear();
    }

    function submit(): void {
        const title = TextRules.trimmed(subjectInput.text);
        const description = TextRules.trimmed(contentInput.text);
        if (!canSubmit || title.length === 0 || description.length === 0)
            return;
        ticketSubmitted(title, description);
    }

    // The call has returned: created or refused, the dialog makes way for the outcome.
    onSubmittingChanged: {
        if (!submitting)
            close();
    }

    // The account changed: nothing typed for the previous one stays.
    function forget(): void {
        close();
        clearInputs();
    }

    background: DialogBackground {}

    header: Item {
        implicitHeight: 56
        Text {
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            text: Translations.t("create_ticket")
            textFormat: Text.PlainText
            color: Theme.textColor
            font.pixelSize: Theme.emphasisFontSize
            font.weight: Theme.emphasisFontWeight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            height: 1
            color: Theme.dividerColor
        }
    }

    contentItem: ColumnLayout {
        spacing: 12

        Text {
            Layout.fillWidth: true
            text: Translations.t("ticket_subject")
            textFormat: Text.PlainText
            color: Theme.textColor
            font.pixelSize: Theme.bodyFontSize
            font.weight: Theme.emphasisFontWeight
        }

        TextField {
            id: subjectInput
            objectName: "subjectInput"
            Layout.fillWidth: true
            focus: true
            Accessible.role: Accessible.EditableText
            Accessible.name: Translations.t("ticket_subject")
            readOnly: createTicketDialog.submitting
            Layout.preferredHeight: createTicketDialog.controlHeight
            placeholderText: Translations.t("ticket_subject")
            placeholderTextColor: Theme.mutedTextColor
            color: Theme.textColor
            font.pixelSize: Theme.bodyFontSize
            selectByMouse: true
            leftPadding: 14
            rightPadding: 14
            verticalAlignment: TextInput.AlignVCenter
            background: Rectangle {
                radius: createTicketDialog.rowRadius
                color: subjectInput.activeFocus ? Theme.activeBackgroundColor : Theme.hoverBackgroundColor
                Behavior on color {
                    ColorAnimation {
                        duration: 120
                    }
                }
            }

            FocusRing {
                radius: createTicketDialog.rowRadius
            }
        }

        Text {
            Layout.fillWidth: true
            text: Translations.t("ticket_content")
            textFormat: Text.PlainText
            color: Theme.textColor
            font.pixelSize: Theme.bodyFontSize
            font.weight: Theme.emphasisFontWeight
        }

        Rectangle {
            objectName: "descriptionBox"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: 110
            Layout.minimumHeight: 60
            radius: createTicketDialog.rowRadius
            color: contentInput.activeFocus ? Theme.activeBackgroundColor : Theme.hoverBackgroundColor
            Behavior on color {
                ColorAnimation {
                    duration: 120
                }
            }

            ScrollView {
                id: contentScroll
                anchors.fill: parent
                anchors.margins: 4
                clip: true
                // The text wraps; the bar shows once it is longer than its room.
                ScrollBar.horizontal: DrawnScrollBar {
                    name: Translations.t("ticket_content")
                    policy: ScrollBar.AlwaysOff
                }
                ScrollBar.vertical: ViewScrollBar {
                    view: contentScroll
                    name: Translations.t("ticket_content")
                }

                TextArea {
                    id: contentInput
                    objectName: "contentInput"
                    readOnly: createTicketDialog.submitting
                    placeholderText: Translations.t("ticket_content")
                    placeholderTextColor: Theme.mutedTextColor
                    color: Theme.textColor
                    font.pixelSize: Theme.bodyFontSize
                    selectByMouse: true
                    wrapMode: TextArea.Wrap
                    textFormat: TextEdit.PlainText
                    leftPadding: 10
                    rightPadding: 10
                    topPadding: 8
                    bottomPadding: 8
                    background: null
                    Accessible.role: Accessible.EditableText
                    Accessible.name: Translations.t("ticket_content")
                    // Tab and Shift+Tab move on, as in every other field: a description needs no
                    // tab character.
                    KeyNavigation.priority: KeyNavigation.BeforeItem
                    KeyNavigation.tab: cancelButton.enabled ? cancelButton : okButton
                    KeyNavigation.backtab: subjectInput
                }
            }

            FocusRing {
                radius: createTicketDialog.rowRadius
                shown: contentInput.activeFocus
            }

            // The scroll view says it is focused only while it has the keyboard itself, not
            // beside its text box.
            AccessibleGate {
                target: contentScroll
            }
        }
    }

    footer: DialogButtonBox {
        spacing: 8
        padding: 16
        alignment: Qt.AlignRight
        background: null

        SupportButton {
            id: cancelButton
            objectName: "cancelButton"
            implicitWidth: 96
            implicitHeight: 40
            // The request cannot be taken back once sent.
            enabled: !createTicketDialog.submitting
            text: Translations.t("cancel")
            Accessible.name: cancelButton.text
            // The same role as Submit, so that the two keep their order: Cancel, then Submit.
            DialogButtonBox.buttonRole: DialogButtonBox.ActionRole
            onClicked: createTicketDialog.reject()
            background: Rectangle {
                radius: createTicketDialog.rowRadius
                color: cancelButton.hovered || cancelButton.down ? Theme.hoverBackgroundColor : Theme.hoverBackgroundTransparentColor
            }
            contentItem: Text {
                text: cancelButton.text
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: Theme.textColor
                font.pixelSize: Theme.bodyFontSize
            }
        }

        SupportButton {
            id: okButton
            objectName: "okButton"
            implicitWidth: 96
            implicitHeight: 40
            enabled: createTicketDialog.canSubmit
            text: Translations.t(createTicketDialog.submitting ? "sending" : "submit")
            Accessible.name: okButton.text
            // Not an accepting role: the dialog closes once the request has been answered.
            DialogButtonBox.buttonRole: DialogButtonBox.ActionRole
            onClicked: createTicketDialog.submit()
            background: Rectangle {
                radius: createTicketDialog.rowRadius
                color: !okButton.enabled ? Theme.hoverBackgroundColor : (okButton.down || okButton.hovered) ? Theme.accentStrongColor : Theme.accentColor
                Behavior on color {
                    ColorAnimation {
                        duration: 120
                    }
                }
            }
            contentItem: Text {
                text: okButton.text
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: Theme.bodyFontSize
                font.weight: Theme.emphasisFontWeight
                color: !okButton.enabled ? Theme.subtleTextColor : Theme.accentForegroundColor
            }
        }
    }

    onRejected: clearInputs()

    // Out of the accessibility tree while a layer above it shows.
    LayerOrder {
        id: layerOrder
        modal: true
        Component.onCompleted: layerOrder.popup = createTicketDialog
    }

    PopupName {
        popup: createTicketDialog
        name: Translations.t("new_ticket")
    }
}
