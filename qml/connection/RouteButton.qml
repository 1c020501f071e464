import QtQuick
import QtQuick.Layouts

// A route entry button below a hero: a leading icon (or a framed flag), a one-line label and a
// chevron. Placed in a column layout; the owner names it. A screen reader hears the label.
KeyButton {
    id: routeButton

    required property string label
    required property string iconSource
    property string flagSource: ""
    property bool showFlag: false

    Layout.preferredWidth: 208
    Layout.preferredHeight: 56
    Layout.alignment: Qt.AlignHCenter
    Layout.topMargin: 12
    Accessible.name: routeButton.label

    background: Rectangle {
        radius: Theme.menuItemRadius
        color: routeButton.hovered || routeButton.down ? Theme.activeBackgroundColor : Theme.hoverBackgroundColor
        border.width: 1
        border.color: Theme.hairlineColor
    }

    leftPadding: 16
    rightPadding: 16

    contentItem: RowLayout {
        spacing: 12

        Item {
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            Layout.alignment: Qt.AlignVCenter

            AppIcon {
                objectName: "routeIcon"
                anchors.fill: parent
                visible: !routeButton.showFlag
                source: routeButton.iconSource
                tint: Theme.accentColor
            }
            Image {
                id: flagImage
                objectName: "nodeSelectorFlagImage"
                width: 24
                height: 18
                anchors.centerIn: parent
                visible: routeButton.showFlag
                source: routeButton.showFlag ? routeButton.flagSource : ""
                fillMode: Image.PreserveAspectFit
                sourceSize.width: 96
                sourceSize.height: 72
                smooth: true
            }
            Rectangle {
                anchors.fill: flagImage
                visible: flagImage.visible
                color: "transparent"
                border.width: 1
                border.color: Theme.hairlineColor
            }
        }

        Text {
            objectName: "routeLabel"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: routeButton.label
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignLeft
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 16
            font.weight: Theme.emphasisFontWeight
            color: Theme.textColor
        }

        AppIcon {
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            Layout.alignment: Qt.AlignVCenter
            source: "qrc:/icons/chevron-right.svg"
            tint: Theme.mutedTextColor
        }
    }
}
