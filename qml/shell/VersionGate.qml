import QtQuick
import QtQuick.Layouts

// Covers the window while the running version is below the backend's minimum (or the check
// failed): the versions, a download link when the backend gave one, and an exit button.
Item {
    id: versionBlocker

    required property VersionChecker versionChecker

    property string downloadUrl: versionChecker.updateUrl
    readonly property bool checkFailed: versionChecker.errorMessage !== ""
    // A certificate refused for its dates: the computer's clock, not the connection.
    readonly property bool clockWrong: checkFailed && versionChecker.errorKind === Failure.Clock

    signal downloadRequested(string url)
    signal exitRequested

    // The gate holds the keyboard from the start, on its first button, in sight: Return and
    // Space act without a Tab first, once the gate shows it there. Beneath a layer that shows
    // (the start-up notice, the close choice) it waits for that layer to go.
    function takeFocus(): void {
        if (!versionBlocker.visible || layerOrder.waiting)
            return;
        PressGuard.moveKeyboard(downloadButton.visible ? downloadButton : exitButton);
    }

    visible: versionChecker.updateRequired
    Accessible.role: Accessible.Pane
    onVisibleChanged: {
        if (versionBlocker.visible)
            layerOrder.enter(versionBlocker);
        else
            layerOrder.leave();
        focusTimer.restart();
    }
    Component.onCompleted: {
        if (versionBlocker.visible)
            layerOrder.enter(versionBlocker);
        focusTimer.restart();
    }

    LayerOrder {
        id: layerOrder
        onUncovered: {
            if (!layerOrder.hasFocus())
                versionBlocker.takeFocus();
        }
    }

    // After the gate is in the window.
    Timer {
        id: focusTimer
        interval: 0
        onTriggered: versionBlocker.takeFocus()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.appBackgroundColor
    }

    MouseArea {
        anchors.fill: parent
        enabled: versionBlocker.visible
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        preventStealing: true
    }

    Rectangle {
        objectName: "versionCard"
        anchors.centerIn: parent
        width: Math.min(versionBlocker.width - 36, 340)
        height: versionLayout.implicitHeight + 36
        radius: Theme.menuItemRadius
        color: Theme.elevatedSurfaceColor
        border.width: 1
        border.color: Theme.hairlineColor

        ColumnLayout {
            id: versionLayout
            anchors.fill: parent
            anchors.margins: 18
            spacing: 14

            Text {
                id: versionTitleText
                objectName: "versionTitleText"
                Accessible.role: Accessible.StaticText
                Accessible.name: versionTitleText.text
                Layout.fillWidth: true
                text: Translations.t(versionBlocker.checkFailed ? "version_check_failed_title" : "update_required_title")
                textFormat: Text.PlainText
                color: Theme.textColor
                font.pixelSize: Theme.emphasisFontSize
                font.weight: Theme.emphasisFontWeight
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }

            Text {
                id: versionMessageText
                objectName: "versionMessageText"
                Accessible.role: Accessible.StaticText
                Accessible.name: versionMessageText.text
                Layout.fillWidth: true
                text: Translations.t(versionBlocker.clockWrong ? "error_clock" : versionBlocker.checkFailed ? "version_check_failed_message" : "update_required_message")
                textFormat: Text.PlainText
                color: Theme.mutedTextColor
                font.pixelSize: Theme.bodyFontSize
                lineHeight: 1.25
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }

            Text {
                id: versionNumbersText
                objectName: "versionNumbersText"
                Accessible.role: Accessible.StaticText
                Accessible.name: versionNumbersText.text
                Layout.fillWidth: true
                text: Translations.t("current_version_label") + ": " + versionBlocker.versionChecker.currentVersion + (versionBlocker.versionChecker.minimumVersion !== "" ? "\n" + Translations.t("minimum_version_label") + ": " + versionBlocker.versionChecker.minimumVersion : "")
                textFormat: Text.PlainText
                color: Theme.mutedTextColor
                font.pixelSize: Theme.captionFontSize
                lineHeight: 1.25
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }

            // The manifest's download address is not https: it is not offered.
            Text {
                id: updateLinkRefusedText
                objectName: "updateLinkRefusedText"
                Accessible.role: Accessible.StaticText
                Accessible.name: updateLinkRefusedText.text
                Layout.fillWidth: true
                visible: versionBlocker.versionChecker.updateUrlRefused
                text: Translations.t("update_link_refused")
                textFormat: Text.PlainText
                color: Theme.mutedTextColor
                font.pixelSize: Theme.captionFontSize
                lineHeight: 1.25
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }

            FocusableButton {
                id: downloadButton
                objectName: "downloadButton"

                property bool pointerHovered: false
                readonly property bool lit: down || pointerHovered

                Layout.fillWidth: true
                Layout.preferredHeight: 42
                visible: versionBlocker.downloadUrl !== ""
                enabled: versionBlocker.downloadUrl !== ""
                onVisibleChanged: focusTimer.restart()
                hoverEnabled: true
                focusRadius: Theme.menuItemRadius
                text: Translations.t("update_download_link")
                onClicked: versionBlocker.downloadRequested(versionBlocker.downloadUrl)

                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                    onHoveredChanged: downloadButton.pointerHovered = hovered
                }

                background: Rectangle {
                    radius: Theme.menuItemRadius
                    color: downloadButton.down ? Theme.accentStrongColor : downloadButton.pointerHovered ? Theme.accentColor : Theme.hoverBackgroundColor
                    border.width: 1
                    border.color: downloadButton.lit ? Theme.accentColor : Theme.dividerColor
                    Behavior on color {
                        ColorAnimation {
                            duration: 120
                        }
                    }
                    Behavior on border.color {
                        ColorAnimation {
                            duration: 120
                        }
                    }
                }

                contentItem: Text {
                    text: downloadButton.text
                    color: downloadButton.lit ? Theme.accentForegroundColor : Theme.accentColor
                    font.pixelSize: Theme.bodyFontSize
                    font.weight: Theme.emphasisFontWeight
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    Behavior on color {
                        ColorAnimation {
                            duration: 120
                        }
                    }
                }
            }

            PrimaryButton {
                id: exitButton
                objectName: "exitButton"
                Layout.fillWidth: true
                Layout.preferredHeight: 44
                text: Translations.t("ok")
                onClicked: versionBlocker.exitRequested()
            }
        }
    }
}
