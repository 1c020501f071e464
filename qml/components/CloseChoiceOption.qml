import QtQuick
import QtQuick.Controls.Basic

// One answer of the close choice: a round mark and a label on a row that lights on hover.
// Return, Enter and a screen reader's Press choose it as Space does, where it may act
// (LayerStack.press).
RadioButton {
    id: option

    hoverEnabled: true
    // Whether the owner's choice is this one; the check mark follows it and a click only
    // reports the click.
    property bool chosen: false

    autoExclusive: false
    checked: option.chosen
    onClicked: option.checked = option.chosen
    onChosenChanged: option.checked = option.chosen
    Accessible.name: option.text
    Keys.onReturnPressed: LayerStack.press(option)
    Keys.onEnterPressed: LayerStack.press(option)

    function accessiblePressAction(): void {
        LayerStack.press(option);
    }

    // A reader's Toggle chooses as a click does, rather than Qt setting checked itself.
    function accessibleToggleAction(): void {
        LayerStack.press(option);
    }

    indicator: Item {
        implicitWidth: 0
        implicitHeight: 0
    }

    background: Rectangle {
        radius: Theme.menuItemRadius
        color: option.pressed || option.hovered ? Theme.hoverBackgroundColor : "transparent"
        Behavior on color {
            ColorAnimation {
                duration: 120
            }
        }
    }

    contentItem: Item {
        Row {
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 12
            spacing: 10

            Rectangle {
                width: 20
                height: 20
                radius: 10
                anchors.verticalCenter: parent.verticalCenter
                color: Theme.contentBackgroundColor
                border.width: 2
                border.color: option.checked ? Theme.accentColor : Theme.dividerColor

                Rectangle {
                    anchors.centerIn: parent
                    width: 10
                    height: 10
                    radius: 5
                    visible: option.checked
                    color: Theme.accentColor
                }
            }

            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 30
                text: option.text
                color: option.checked ? Theme.accentColor : Theme.textColor
                font.pixelSize: Theme.bodyFontSize
                font.weight: option.checked ? Theme.emphasisFontWeight : Theme.bodyFontWeight
                elide: Text.ElideRight
            }
        }
    }

    FocusRing {
        radius: Theme.menuItemRadius
    }
}
