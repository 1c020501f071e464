import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// A notice with a title, a text and an OK button, centred in the window.
AppDialog {
    id: messageDialog

    property string messageTitle: Translations.t("notice")
    property string messageText: ""

    padding: 0
    anchors.centerIn: parent
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min((parent ? parent.width : 0) - 36, 340)
    // Never taller than the window: the text scrolls between the title and OK.
    height: Math.min(messageLayout.implicitHeight, (parent ? parent.height : messageLayout.implicitHeight) - 24)
    background: DialogBackground {}
    title: messageDialog.messageTitle
    firstControl: messageCloseX

    contentItem: ColumnLayout {
        id: messageLayout
        spacing: 0
        // The text scrolls by keys wherever the focus is in the notice.
        Keys.onPressed: event => event.accepted = messageBodyScroll.scrollByKey(event.key)

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 12
            Layout.topMargin: 16
            Layout.bottomMargin: 14
            spacing: 10

            Text {
                id: messageTitleText
                objectName: "messageTitleText"
                Accessible.role: Accessible.StaticText
                Accessible.name: messageTitleText.text
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                text: messageDialog.messageTitle
                textFormat: Text.PlainText
                color: Theme.textColor
                font.pixelSize: Theme.emphasisFontSize
                font.weight: Theme.emphasisFontWeight
                elide: Text.ElideRight
            }

            DialogCloseButton {
                id: messageCloseX
                objectName: "messageCloseX"
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                onClicked: messageDialog.close()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.dividerColor
        }

        // The text scrolls by the wheel and can be selected and copied (a fix to run).
        FocusFlickable {
            id: messageBodyScroll
            objectName: "messageBodyScroll"
            lineStep: messageBodyText.cursorRectangle.height
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: messageBodyText.implicitHeight + 36
            Layout.minimumHeight: Math.min(Layout.preferredHeight, 60)
            contentWidth: width
            contentHeight: messageBodyText.implicitHeight + 36
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentHeight > height
            ScrollBar.vertical: DrawnScrollBar {
                objectName: "messageBodyBar"
                visible: messageBodyScroll.interactive
                policy: ScrollBar.AlwaysOn
                name: messageDialog.messageTitle
            }

            TextEdit {
                id: messageBodyText
                objectName: "messageBodyText"
                Accessible.role: Accessible.StaticText
                Accessible.name: messageDialog.messageText
                x: 20
                y: 18
                width: messageBodyScroll.width - 40
                // A path or a command moves to the next line whole; what is copied is the text
                // as given (the copy shortcut below).
                text: TextRules.unbrokenPaths(messageDialog.messageText)
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                selectByKeyboard: true
                activeFocusOnPress: false
                color: Theme.mutedTextColor
                selectionColor: Theme.accentColor
                selectedTextColor: Theme.accentForegroundColor
                font.pixelSize: Theme.bodyFontSize
                wrapMode: TextEdit.Wrap

                // Faces registered after the text was laid out (the large ones come after the
                // first frame) change the height of its lines: a TextEdit draws them but keeps
                // the size it had, so it is measured again.
                readonly property int fontGeneration: TextRules.fontGeneration
                onFontGenerationChanged: {
                    messageBodyText.wrapMode = TextEdit.NoWrap;
                    messageBodyText.wrapMode = TextEdit.Wrap;
                }
            }
        }

        // The copy shortcut copies the selected text without the joiners that keep paths whole,
        // wherever the keyboard focus is in the dialog.
        Shortcut {
            sequences: [StandardKey.Copy]
            enabled: messageDialog.opened && messageBodyText.selectedText !== ""
            onActivated: {
                copyProxy.text = TextRules.withoutJoiners(messageBodyText.selectedText);
                copyProxy.selectAll();
                copyProxy.copy();
                copyProxy.deselect();
            }
        }

        TextEdit {
            id: copyProxy
            Accessible.ignored: true
            Layout.preferredWidth: 1
            Layout.preferredHeight: 0
            opacity: 0
            readOnly: true
            selectByMouse: false
            activeFocusOnPress: false
        }

        PrimaryButton {
            objectName: "messageOkButton"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.bottomMargin: 18
            Layout.preferredHeight: 44
            text: Translations.t("ok")
            pointerCursor: false
            onClicked: messageDialog.close()
        }
    }
}
