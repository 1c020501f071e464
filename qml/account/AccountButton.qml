pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The wide button of an account view; while a request runs it spins and says what it does.
FocusableButton {
    id: button
    required property string idleKey
    required property string busyKey
    required property bool busy
    Layout.fillWidth: true
    Layout.preferredHeight: 56
    hoverEnabled: true
    focusRadius: 18
    text: Translations.t(button.busy ? button.busyKey : button.idleKey)

    HoverHandler {
        cursorShape: button.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
    }

    background: Rectangle {
        radius: 18
        color: !button.enabled ? Theme.authButtonDisabledColor : button.down ? Theme.authAccentPressedColor : button.hovered ? Theme.authAccentHoverColor : Theme.authAccentColor
    }

    contentItem: RowLayout {
        spacing: 10

        BusyIndicator {
            visible: button.busy
            running: button.busy
            implicitWidth: 18
            implicitHeight: 18
            Layout.alignment: Qt.AlignVCenter
        }

        Text {
            objectName: "buttonLabel"
            Layout.alignment: Qt.AlignCenter
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: button.text
            color: Theme.authButtonTextColor
            font.pixelSize: 16
            font.weight: Theme.emphasisFontWeight
        }
    }
}
