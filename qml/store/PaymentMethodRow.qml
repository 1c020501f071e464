pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

// One payment method of the checkout sheet: its icon (a glyph until the icon loads, or without
// one), its title and a check mark while it is the chosen one.
FocusableButton {
    id: paymentButton

    required property int index
    required property int methodId
    required property string name
    required property int kind
    required property string iconUrl
    required property bool selected

    objectName: "paymentButton" + index
    implicitHeight: 64
    leftPadding: 12
    rightPadding: 16
    hoverEnabled: true
    focusRadius: Theme.menuItemRadius
    text: StoreFormat.paymentTitle(paymentButton.kind, paymentButton.name, Translations.currentLanguage) || Translations.t("payment")
    Accessible.role: Accessible.ListItem
    // A list item: Qt lists no Press of its own for it.
    Accessible.onPressAction: LayerStack.press(paymentButton)
    Accessible.selectable: true
    Accessible.selected: paymentButton.selected

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    background: Rectangle {
        radius: Theme.menuItemRadius
        color: paymentButton.selected ? Theme.activeBackgroundColor : paymentButton.down || paymentButton.hovered ? Theme.hoverBackgroundColor : "transparent"
    }
    contentItem: RowLayout {
        spacing: 14
        Item {
            implicitWidth: 36
            implicitHeight: 36
            Image {
                id: paymentIcon
                anchors.fill: parent
                anchors.margins: 2
                // The store names https icons only; without one the glyph stays.
                source: paymentButton.iconUrl
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                cache: true
                visible: status === Image.Ready
            }
            Text {
                objectName: "paymentGlyph"
                anchors.centerIn: parent
                visible: paymentIcon.status !== Image.Ready
                text: StoreFormat.paymentGlyph(paymentButton.kind, Translations.currentLanguage)
                font.pixelSize: 18
                font.weight: Theme.emphasisFontWeight
                color: paymentButton.selected ? Theme.accentColor : Theme.mutedTextColor
            }
        }
        Text {
            objectName: "paymentTitle"
            Layout.fillWidth: true
            text: paymentButton.text
            textFormat: Text.PlainText
            font.pixelSize: Theme.bodyFontSize
            font.weight: paymentButton.selected ? Theme.emphasisFontWeight : Theme.bodyFontWeight
            color: paymentButton.selected ? Theme.accentColor : Theme.textColor
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        AppIcon {
            visible: paymentButton.selected
            implicitWidth: 18
            implicitHeight: 18
            source: "qrc:/icons/check.svg"
            tint: Theme.accentColor
        }
    }
}
