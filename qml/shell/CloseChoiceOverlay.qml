import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// Asked when the window is closed while a tray exists and no behaviour is remembered: minimize
// to the tray or exit, optionally remembered. It covers the whole window.
Popup {
    id: closeChoiceOverlay

    // "tray" or "exit"; the owner keeps it and sets it on choiceClicked.
    property string selectedBehavior: "tray"
    // "Remember my choice"; the owner clears it each time it opens the choice.
    property alias rememberChecked: rememberCloseChoice.checked

    signal choiceClicked(string behavior)
    signal dismissRequested
    signal confirmed

    parent: Overlay.overlay
    x: 0
    y: 0
    z: 100000
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.NoAutoClose
    onAboutToShow: layerOrder.enter(closeChoiceOverlay.contentItem.parent)
    // The keyboard on its first control, as a dialog opens.
    onOpened: if (!layerOrder.waiting)
        FocusChain.giveBack(dismissButton)
    onClosed: layerOrder.leave()

    background: Rectangle {
        color: Theme.appBackgroundColor
    }

    contentItem: Item {
        MouseArea {
            anchors.fill: parent
            enabled: closeChoiceOverlay.visible
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            preventStealing: true
        }

        Rectangle {
            anchors.centerIn: parent
            width: Math.min(closeChoiceOverlay.width - 36, 344)
            height: closeChoiceLayout.implicitHeight + 36
            radius: Theme.menuItemRadius
            color: Theme.elevatedSurfaceColor
            border.width: 1
            border.color: Theme.hairlineColor

            ColumnLayout {
                id: closeChoiceLayout
                anchors.fill: parent
                anchors.margins: 18
                spacing: 14

                Item {
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.max(36, closeChoiceTitle.implicitHeight)

                    Text {
                        id: closeChoiceTitle
                        objectName: "closeChoiceTitle"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: closeChoiceTitle.text
                        anchors.centerIn: parent
                        width: parent.width - 80
                        text: Translations.t("close_behavior")
                        color: Theme.textColor
                        font.pixelSize: Theme.emphasisFontSize
                        font.weight: Theme.emphasisFontWeight
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                    }

                    DialogCloseButton {
                        id: dismissButton
                        objectName: "closeChoiceDismissButton"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 36
                        height: 36
                        iconSize: 18
                        animated: true
                        onClicked: closeChoiceOverlay.dismissRequested()
                    }
                }

                CloseChoiceOption {
                    objectName: "minimizeToTrayOption"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 44
                    text: Translations.t("minimize_to_tray")
                    chosen: closeChoiceOverlay.selectedBehavior === "tray"
                    onClicked: closeChoiceOverlay.choiceClicked("tray")
                }

                CloseChoiceOption {
                    objectName: "exitAppOption"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 44
                    text: Translations.t("exit_application")
                    chosen: closeChoiceOverlay.selectedBehavior === "exit"
                    onClicked: closeChoiceOverlay.choiceClicked("exit")
                }

                CheckBox {
                    id: rememberCloseChoice
                    objectName: "rememberCloseChoice"
                    Layout.fillWidth: true
                    Layout.topMargin: 2
                    text: Translations.t("remember_close_choice")
                    Accessible.name: rememberCloseChoice.text

                    function accessiblePressAction(): void {
                        LayerStack.press(rememberCloseChoice);
                    }

                    // Rather than Qt setting checked itself, whatever may act.
                    function accessibleToggleAction(): void {
                        LayerStack.press(rememberCloseChoice);
                    }
                    checked: false
                    hoverEnabled: true

                    indicator: Rectangle {
                        implicitWidth: 20
                        implicitHeight: 20
                        x: 18
                        anchors.verticalCenter: parent.verticalCenter
                        radius: 5
                        color: rememberCloseChoice.checked ? Theme.accentColor : Theme.contentBackgroundColor
                        border.width: 1
                        border.color: rememberCloseChoice.checked ? Theme.accentColor : Theme.dividerColor

                        AppIcon {
                            anchors.centerIn: parent
                            implicitWidth: 14
                            implicitHeight: 14
                            visible: rememberCloseChoice.checked
                            source: "qrc:/icons/check.svg"
                            tint: Theme.accentForegroundColor
                        }
                    }

                    FocusRing {
                        radius: Theme.menuItemRadius
                    }

                    contentItem: Text {
                        leftPadding: rememberCloseChoice.indicator.implicitWidth + 22
                        text: rememberCloseChoice.text
                        color: Theme.mutedTextColor
                        font.pixelSize: Theme.bodyFontSize
                        verticalAlignment: Text.AlignVCenter
                        wrapMode: Text.WordWrap
                    }
                }

                PrimaryButton {
                    objectName: "closeChoiceOkButton"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 44
                    text: Translations.t("ok")
                    onClicked: closeChoiceOverlay.confirmed()
                }
            }
        }
    }

    LayerOrder {
        id: layerOrder
        modal: true
    }

    PopupName {
        popup: closeChoiceOverlay
        name: Translations.t("close_behavior")
    }
}
