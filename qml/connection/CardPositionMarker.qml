import QtQuick
import QtQuick.Layouts

// Which card of the list shows: its subscription's name beside its place among them
// ("Standard  1 / 2", read as "Standard, 1 of 2"); shown only while there is more than one. A
// name too long for its room ends with an ellipsis.
Rectangle {
    id: marker

    // The shown card's row, from 0, and its subscription's name.
    required property int row
    required property int count
    required property string name
    // The widest the marker grows.
    property real maximumWidth: 240

    visible: marker.count > 1
    implicitWidth: Math.min(marker.maximumWidth, Math.ceil(markerRow.implicitWidth) + 20)
    implicitHeight: markerRow.implicitHeight + 8
    width: marker.implicitWidth
    height: marker.implicitHeight
    radius: marker.implicitHeight / 2
    color: Theme.hoverBackgroundColor
    border.width: 1
    border.color: Theme.hairlineColor
    Accessible.role: Accessible.StaticText
    Accessible.name: Translations.t("subscription_card_named").arg(marker.name).arg(marker.row + 1).arg(marker.count)

    RowLayout {
        id: markerRow
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 6

        Text {
            id: nameText
            objectName: "cardPositionName"
            Accessible.ignored: true
            // Whole where it fits (a fraction of a pixel less would cut it).
            Layout.fillWidth: true
            Layout.preferredWidth: Math.ceil(nameText.implicitWidth)
            Layout.maximumWidth: Math.ceil(nameText.implicitWidth)
            visible: marker.name !== ""
            text: marker.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.textColor
            font.pixelSize: Theme.metaFontSize
            font.weight: Theme.bodyFontWeight
        }

        Text {
            id: positionText
            objectName: "cardPositionText"
            Accessible.ignored: true
            text: (marker.row + 1) + " / " + marker.count
            textFormat: Text.PlainText
            color: Theme.accentColor
            font.pixelSize: Theme.metaFontSize
            font.weight: Theme.emphasisFontWeight
        }
    }
}
