pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

// The plan card: one flat row per plan option, with its per-day price, price, struck-through
// price before reduction, "Hot" badge and radio mark. A click, or Space or Return on the row
// that has the keyboard focus (Tab), chooses the option.
Rectangle {
    id: card

    required property StorePlanModel plans
    // The chosen option, by plan and number of periods (0: none).
    required property int selectedPlanId
    required property int selectedQuantity
    required property string currencySymbol
    required property string language
    // The chosen option's own price preview (with its coupon), shown in place of its row's.
    required property bool livePreview
    required property real liveAmount
    required property real livePrice

    readonly property int cardRadius: 14

    signal planChosen(int planId, int quantity)

    implicitHeight: plansColumn.implicitHeight
    radius: card.cardRadius
    color: Theme.surfaceColor
    clip: true

    Column {
        id: plansColumn
        objectName: "plansColumn"
        width: parent.width

        Repeater {
            model: card.plans
            delegate: Item {
                id: planRow
                required property int index
                required property int planId
                required property int quantity
                required property string unitTime
                required property string titleKey
                required property real price
                required property real originalPrice
                required property bool discounted
                readonly property bool first: index === 0
                readonly property bool last: index === card.plans.count - 1
                readonly property bool selected: planId === card.selectedPlanId && quantity === card.selectedQuantity
                readonly property bool live: selected && card.livePreview
                readonly property real shownPrice: live ? card.liveAmount : price
                readonly property real shownOriginalPrice: live && card.livePrice > 0 ? card.livePrice : originalPrice
                readonly property bool shownDiscount: live ? card.livePrice > card.liveAmount : discounted
                readonly property string badgeLabel: StoreFormat.badge(quantity, card.language)

                function choose(): void {
                    card.planChosen(planRow.planId, planRow.quantity);
                }

                objectName: "planRow" + index
                width: plansColumn.width
                height: 72
                activeFocusOnTab: true
                Keys.onSpacePressed: planRow.choose()
                Keys.onReturnPressed: planRow.choose()
                Keys.onEnterPressed: planRow.choose()

                Rectangle {
                    objectName: "rowBackground"
                    anchors.fill: parent
                    color: planRow.selected ? Theme.activeBackgroundColor
                         : planMouse.containsMouse || planRow.activeFocus || planMouse.pressed ? Theme.hoverBackgroundColor
                         : "transparent"
                    border.width: planRow.activeFocus ? 2 : 0
                    border.color: Theme.accentColor
                    topLeftRadius: planRow.first ? card.cardRadius : 0
                    topRightRadius: planRow.first ? card.cardRadius : 0
                    bottomLeftRadius: planRow.last ? card.cardRadius : 0
                    bottomRightRadius: planRow.last ? card.cardRadius : 0
                }

                Rectangle {
                    objectName: "rowDivider"
                    visible: !planRow.first
                    width: parent.width
                    height: 1
                    color: Theme.dividerColor
                }

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    spacing: 12

                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                        spacing: 3

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 6
                            Text {
                                objectName: "planLabel"
                                // Whole pixels, or the layout's rounding elides a short title.
                                Layout.fillWidth: planRow.badgeLabel === ""
                                Layout.preferredWidth: Math.ceil(implicitWidth)
                                Layout.maximumWidth: Math.ceil(implicitWidth)
                                text: planRow.titleKey !== "" ? Translations.t(planRow.titleKey)
                                    : StoreFormat.quantityLabel(planRow.quantity, planRow.unitTime, card.language)
                                textFormat: Text.PlainText
                                color: Theme.textColor
                                font.pixelSize: Theme.bodyFontSize
                                font.weight: Theme.emphasisFontWeight
                                elide: Text.ElideRight
                            }
                            Rectangle {
                                visible: planRow.badgeLabel !== ""
                                implicitHeight: 18
                                implicitWidth: pillText.implicitWidth + 10
                                radius: 9
                                color: Theme.accentColor
                                Text {
                                    id: pillText
                                    objectName: "pillText"
                                    anchors.centerIn: parent
                                    text: planRow.badgeLabel
                                    font.pixelSize: 9
                                    font.weight: Theme.emphasisFontWeight
                                    color: Theme.accentForegroundColor
                                }
                            }
                            Item { Layout.fillWidth: true }
                        }
                        Text {
                            objectName: "planSubLabel"
                            Layout.fillWidth: true
                            text: StoreFormat.perDayLabel(planRow.quantity, planRow.unitTime, card.currencySymbol,
                                                          planRow.shownPrice, card.language)
                            textFormat: Text.PlainText
                            color: Theme.mutedTextColor
                            font.pixelSize: Theme.metaFontSize
                            elide: Text.ElideRight
                        }
                    }

                    RowLayout {
                        Layout.alignment: Qt.AlignVCenter
                        spacing: 12

                        ColumnLayout {
                            Layout.alignment: Qt.AlignVCenter
                            spacing: 1
                            Text {
                                objectName: "planPrice"
                                Layout.alignment: Qt.AlignRight
                                text: StoreFormat.price(card.currencySymbol, planRow.shownPrice)
                                color: Theme.textColor
                                font.pixelSize: Theme.bodyFontSize
                                font.weight: Theme.strongFontWeight
                            }
                            Text {
                                objectName: "planOriginalPrice"
                                Layout.alignment: Qt.AlignRight
                                visible: planRow.shownDiscount
                                text: StoreFormat.price(card.currencySymbol, planRow.shownOriginalPrice)
                                color: Theme.mutedTextColor
                                font.pixelSize: Theme.metaFontSize
                                font.strikeout: true
                            }
                        }

                        Rectangle {
                            objectName: "planRadio"
                            implicitWidth: 24
                            implicitHeight: 24
                            radius: 12
                            border.width: 1.5
                            border.color: planRow.selected ? Theme.accentColor : Theme.dividerColor
                            color: planRow.selected ? Theme.accentColor : "transparent"
                            AppIcon {
                                anchors.centerIn: parent
                                width: 13
                                height: 13
                                visible: planRow.selected
                                source: "qrc:/icons/check.svg"
                                tint: "white"
                            }
                        }
                    }
                }

                MouseArea {
                    id: planMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: planRow.choose()
                }
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: card.cardRadius
        color: "transparent"
        border.width: 1
        border.color: Theme.dividerColor
    }
}
