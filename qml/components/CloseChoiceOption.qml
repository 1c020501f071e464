import QtQuick
import QtQuick.Controls.Basic

// One answer of the close choice: a round mark and a label on a row that lights on hover.
// Return and Enter choose it as Space does.
RadioButton {
    id: option

    hoverEnabled: true
    // The selection mirrors the owner's choice; a click only reports it.
    checkable: false
    autoExclusive: false
    Accessible.name: option.text
    Accessible.checkable: true
    Accessible.checked: option.checked
    Keys.onReturnPressed: option.click()
    Keys.onEnterPressed: option.click()

    indicator: Item {
        implicitWidth: 0
        implicitHeight: 0
    }

    background: Rectangle {
        radius: Theme.menuItemRadius
        color: option.pressed || option.hovered ? Theme.hoverBackgroundColor : "transparent"
        Behavior on color { ColorAnimation { duration: 120 } }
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
