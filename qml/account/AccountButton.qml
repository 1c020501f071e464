pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The wide button of an account view; while a request runs it spins and says what it does.
// It acts (submitted) only while ready; not ready, it is disabled, but the button that has the
// keyboard keeps it (its request runs), so the focus does not fall out of the view.
FocusableButton {
    id: button
    required property string idleKey
    required property string busyKey
    required property bool busy
    // What the view has filled in lets it act, and no request runs.
    required property bool ready

    signal submitted

    enabled: button.ready || button.activeFocus
    onClicked: if (button.ready)
        button.submitted()
    Layout.fillWidth: true
    Layout.preferredHeight: 56
    hoverEnabled: true
    focusRadius: 18
    text: Translations.t(button.busy ? button.busyKey : button.idleKey)

    HoverHandler {
        cursorShape: button.ready ? Qt.PointingHandCursor : Qt.ArrowCursor
    }

    background: Rectangle {
        radius: 18
        color: !button.ready ? Theme.authButtonDisabledColor : button.down ? Theme.authAccentPressedColor : button.hovered ? Theme.authAccentHoverColor : Theme.authAccentColor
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
