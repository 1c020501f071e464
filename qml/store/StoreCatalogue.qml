pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

// The plan card: one flat row per plan option, with its per-day price, price, struck-through
// price before reduction, "Hot" badge and radio mark. A click, or Space or Return on the row
// that has the keyboard focus (Tab), selects the option.
Rectangle {
    id: card

    required property StorePageBase page

    implicitHeight: plansColumn.implicitHeight
    radius: card.page.cardRadius
    color: Theme.surfaceColor
    clip: true

    Column {
        id: plansColumn
        objectName: "plansColumn"
        width: parent.width

        Repeater {
            model: card.page.catalogPlanOptions
            delegate: Item {
                id: planRow
                required property var modelData
                required property int index
                readonly property bool first: index === 0
                readonly property bool last: index === card.page.catalogPlanOptions.length - 1
                readonly property bool selected: modelData.subscribe_index === card.page.selectedSubIndex
                                                 && modelData.option_index === card.page.selectedPlanOptionIndex
                readonly property string badgeLabel: card.page.badgeLabelFor(modelData)

                objectName: "planRow" + index
                width: plansColumn.width
                height: 72
                activeFocusOnTab: true
                Keys.onSpacePressed: card.page.selectPlanItem(planRow.modelData)
                Keys.onReturnPressed: card.page.selectPlanItem(planRow.modelData)
                Keys.onEnterPressed: card.page.selectPlanItem(planRow.modelData)

                Rectangle {
                    objectName: "rowBackground"
                    anchors.fill: parent
                    color: card.page.rowBackground(planRow.selected, planMouse.containsMouse || planRow.activeFocus,
                                                   planMouse.pressed)
                    border.width: planRow.activeFocus ? 2 : 0
                    border.color: Theme.accentColor
                    topLeftRadius: planRow.first ? card.page.cardRadius : 0
                    topRightRadius: planRow.first ? card.page.cardRadius : 0
                    bottomLeftRadius: planRow.last ? card.page.cardRadius : 0
                    bottomRightRadius: planRow.last ? card.page.cardRadius : 0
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
                                text: planRow.modelData.label
                                textFormat: Text.PlainText
                                color: Theme.textColor
                                font.pixelSize: card.page.bodySize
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
                            text: card.page.planSubLabel(planRow.modelData)
                            textFormat: Text.PlainText
                            color: Theme.mutedTextColor
                            font.pixelSize: card.page.metaSize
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
                                text: card.page.priceText(card.page.displayPriceForPlanItem(planRow.modelData))
                                color: Theme.textColor
                                font.pixelSize: card.page.bodySize
                                font.weight: Theme.strongFontWeight
                            }
                            Text {
                                objectName: "planOriginalPrice"
                                Layout.alignment: Qt.AlignRight
                                visible: card.page.hasBackendDiscountForPlanItem(planRow.modelData)
                                text: card.page.priceText(card.page.originalPriceForPlanItem(planRow.modelData))
                                color: Theme.mutedTextColor
                                font.pixelSize: card.page.metaSize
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
                    onClicked: card.page.selectPlanItem(planRow.modelData)
                }
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: card.page.cardRadius
        color: "transparent"
        border.width: 1
        border.color: Theme.dividerColor
    }
}
