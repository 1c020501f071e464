import QtQuick
import QtQuick.Layouts

// A short success or failure notice that slides in at the top of its parent and leaves by itself;
// a failure shown with showLasting stays, whole, until its cross dismisses it.
Item {
    id: flash

    property string title: ""
    property string message: ""
    property bool success: true
    property int displayDuration: 2800
    property bool active: false
    property bool lasting: false

    readonly property color successBackground: Theme.darkMode ? "#15301f" : "#eaf7ee"
    readonly property color successBorder: Theme.darkMode ? "#3b6f4d" : "#bee0c8"
    readonly property color failureBackground: Theme.darkMode ? "#351b1f" : "#fdecec"
    readonly property color failureBorder: Theme.darkMode ? "#7a3a43" : "#f1b8b8"

    function showSuccess(titleText: var, messageText: var): void {
        flash.show(true, titleText, messageText);
    }

    function showError(titleText: var, messageText: var): void {
        flash.show(false, titleText, messageText);
    }

    // A failure the user has to read: no time limit, no line limit.
    function showLasting(titleText: var, messageText: var): void {
        flash.show(false, titleText, messageText);
        flash.lasting = true;
        hideTimer.stop();
    }

    function show(isSuccess: bool, titleText: var, messageText: var): void {
        flash.success = isSuccess;
        flash.title = titleText ? titleText : "";
        flash.message = messageText ? messageText : "";
        flash.lasting = false;
        flash.active = true;
        hideTimer.restart();
    }

    // Only a lasting notice takes input: its cross.
    enabled: flash.lasting && flash.active
    width: parent ? Math.min(parent.width - 32, 440) : 440
    height: flashCard.implicitHeight
    y: active ? 16 : -height - 12
    opacity: active ? 1 : 0
    visible: opacity > 0.01

    Behavior on y {
        NumberAnimation {
            duration: 180
            easing.type: Easing.OutCubic
        }
    }
    Behavior on opacity {
        NumberAnimation {
            duration: 160
            easing.type: Easing.OutCubic
        }
    }

    Timer {
        id: hideTimer
        interval: flash.displayDuration
        repeat: false
        onTriggered: flash.active = false
    }

    Rectangle {
        id: flashCard
        objectName: "flashCard"
        anchors.fill: parent
        implicitHeight: flashContent.implicitHeight + 22
        radius: Theme.menuItemRadius
        border.width: 1
        color: flash.success ? flash.successBackground : flash.failureBackground
        border.color: flash.success ? flash.successBorder : flash.failureBorder

        RowLayout {
            id: flashContent
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10

            Rectangle {
                objectName: "flashBadge"
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 1
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                radius: 12
                color: flash.success ? Theme.successColor : Theme.dangerColor

                AppIcon {
                    objectName: "flashIcon"
                    anchors.centerIn: parent
                    implicitWidth: 14
                    implicitHeight: 14
                    source: flash.success ? "qrc:/icons/check.svg" : "qrc:/icons/close.svg"
                    tint: Theme.accentForegroundColor
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Text {
                    id: flashTitle
                    objectName: "flashTitle"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: flashTitle.text
                    Layout.fillWidth: true
                    text: flash.title
                    textFormat: Text.PlainText
                    color: Theme.textColor
                    font.pixelSize: Theme.bodyFontSize
                    font.weight: Theme.emphasisFontWeight
                    wrapMode: Text.WordWrap
                    maximumLineCount: flash.lasting ? 1000 : 2
                    elide: flash.lasting ? Text.ElideNone : Text.ElideRight
                }

                Text {
                    id: flashMessageText
                    objectName: "flashMessageText"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: flashMessageText.text
                    Layout.fillWidth: true
                    visible: flash.message !== ""
                    text: flash.message
                    textFormat: Text.PlainText
                    color: Theme.mutedTextColor
                    font.pixelSize: Theme.metaFontSize
                    lineHeight: 1.25
                    wrapMode: Text.WordWrap
                    maximumLineCount: flash.lasting ? 1000 : 3
                    elide: flash.lasting ? Text.ElideNone : Text.ElideRight
                }
            }

            DialogCloseButton {
                objectName: "flashDismissButton"
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: -6
                Layout.rightMargin: -8
                implicitWidth: 32
                implicitHeight: 32
                iconSize: 16
                visible: flash.lasting
                onClicked: flash.active = false
            }
        }
    }
}
