import QtQuick
import QtQuick.Layouts

// What a country row of the node picker shows: the country's flag (a globe without one), its
// name and the check mark or chevron.
RowLayout {
    id: rowContent

    // The flag picture's address; "" for none.
    required property string flagIcon
    required property string displayName
    // The row is the current choice.
    required property bool active

    spacing: 14

    Item {
        Layout.preferredWidth: 22
        Layout.preferredHeight: 22
        AppIcon {
            anchors.fill: parent
            visible: rowContent.flagIcon === ""
            source: "qrc:/icons/globe.svg"
            tint: rowContent.active ? Theme.accentColor : Theme.iconColor
        }
        Image {
            id: nodePickerFlagImage
            objectName: "nodePickerFlagImage"
            width: 22
            height: 16
            anchors.centerIn: parent
            visible: rowContent.flagIcon !== ""
            source: rowContent.flagIcon
            fillMode: Image.PreserveAspectFit
            sourceSize.width: 88
            sourceSize.height: 66
            smooth: true
            asynchronous: true
        }
        Rectangle {
            anchors.fill: nodePickerFlagImage
            visible: nodePickerFlagImage.visible
            color: "transparent"
            border.width: 1
            border.color: Theme.hairlineColor
        }
    }
    Text {
        objectName: "nodePickerName"
        Layout.fillWidth: true
        text: rowContent.displayName
        textFormat: Text.PlainText
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: 15
        font.weight: rowContent.active ? Theme.emphasisFontWeight : Theme.bodyFontWeight
        color: rowContent.active ? Theme.accentColor : Theme.textColor
    }
    CheckOrChevron {
        active: rowContent.active
    }
}
