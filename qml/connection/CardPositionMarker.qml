import QtQuick

// Which card of the list shows, and how many there are ("1 / 2"): shown only while there is
// more than one.
Rectangle {
    id: marker

    // The shown card's row, from 0.
    required property int row
    required property int count

    visible: marker.count > 1
    implicitWidth: positionText.implicitWidth + 20
    implicitHeight: positionText.implicitHeight + 8
    radius: marker.implicitHeight / 2
    color: Theme.hoverBackgroundColor
    border.width: 1
    border.color: Theme.hairlineColor

    Text {
        id: positionText
        objectName: "cardPositionText"
        anchors.centerIn: parent
        text: (marker.row + 1) + " / " + marker.count
        textFormat: Text.PlainText
        color: Theme.accentColor
        font.pixelSize: Theme.metaFontSize
        font.weight: Theme.emphasisFontWeight
        Accessible.role: Accessible.StaticText
        Accessible.name: Translations.t("subscription_position").arg(marker.row + 1).arg(marker.count)
    }
}
