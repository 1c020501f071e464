import QtQuick
import QtQuick.Layouts

// A link line of an account view: a click on the row, Space or Return while it has the keyboard
// focus, which it shows by a ring around the text, or a screen reader's Press, where it may act
// (LayerStack.press).
Item {
    id: row
    required property string key
    property bool centered: false
    property alias link: linkText
    property list<Item> nextItems
    property list<Item> previousItems
    signal clicked
    Layout.fillWidth: true
    implicitHeight: linkText.implicitHeight + (centered ? 12 : 0)
    activeFocusOnTab: true
    Accessible.role: Accessible.Link
    Accessible.name: linkText.text
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true;
            LayerStack.press(row);
        } else {
            FocusChain.moveFocus(event, row.nextItems, row.previousItems);
        }
    }

    Text {
        id: linkText
        anchors.right: row.centered ? undefined : row.right
        anchors.centerIn: row.centered ? row : undefined
        text: Translations.t(row.key)
        color: Theme.authAccentStrongColor
        font.pixelSize: 13
        font.weight: Theme.bodyFontWeight

        FocusRing {
            anchors.margins: -4
            shown: row.activeFocus
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: LayerStack.press(row)
    }

    // What LayerStack.press calls, where the row may act.
    function click(): void {
        row.clicked();
    }

    function accessiblePressAction(): void {
        LayerStack.press(row);
    }
}
