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

    // The row of the option (the first row for plan 0) is to take the keyboard focus.
    signal rowFocusWanted(int planId, int quantity)
    // A row took the keyboard focus: the part of the card to bring into view.
    signal rowFocused(real top, real bottom)

    // Gives the keyboard focus to the row of the option (the first row for plan 0); whether
    // there is one.
    function focusPlan(planId: int, quantity: int): bool {
        card.rowFocusWanted(planId, quantity);
        const focused = card.Window.activeFocusItem;
        return focused !== null && focused.parent === plansColumn;
    }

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
            delegate: FocusableButton {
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
                readonly property string priceText: StoreFormat.price(card.currencySymbol, planRow.shownPrice)

                objectName: "planRow" + index
                width: plansColumn.width
                height: 72
                padding: 0
                leftPadding: 16
                rightPadding: 16
                // A click chooses without moving the keyboard focus.
                focusPolicy: Qt.TabFocus
                hoverEnabled: true
                focusRadius: planRow.first || planRow.last ? card.cardRadius : 0
                text: planRow.titleKey !== "" ? Translations.t(planRow.titleKey) : StoreFormat.quantityLabel(planRow.quantity, planRow.unitTime, card.language)
                Accessible.role: Accessible.ListItem
                Accessible.name: planRow.text + ", " + planRow.priceText
                // A list item: Qt lists no Press of its own for it.
                Accessible.onPressAction: LayerStack.press(planRow)
                Accessible.description: planSubLabel.text
                Accessible.selectable: true
                Accessible.selected: planRow.selected
                onClicked: card.planChosen(planRow.planId, planRow.quantity)
                onActiveFocusChanged: {
                    if (planRow.activeFocus)
                        card.rowFocused(planRow.y, planRow.y + planRow.height);
                }

                Connections {
                    target: card
                    function onRowFocusWanted(planId: int, quantity: int) {
                        if (planId === 0 ? planRow.first : planId === planRow.planId && quantity === planRow.quantity)
                            planRow.forceActiveFocus(Qt.TabFocusReason);
                    }
                }

                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                }

                background: Item {
                    Rectangle {
                        objectName: "rowBackground"
                        anchors.fill: parent
                        color: planRow.selected ? Theme.activeBackgroundColor : planRow.hovered || planRow.activeFocus || planRow.down ? Theme.hoverBackgroundColor : "transparent"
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
                }

                contentItem: RowLayout {
                    spacing: 12

                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                        spacing: 3

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 6
                            StoreText {
                                objectName: "planLabel"
                                // Whole pixels, or the layout's rounding elides a short title.
                                Layout.fillWidth: planRow.badgeLabel === ""
                                Layout.preferredWidth: Math.ceil(implicitWidth)
                                Layout.maximumWidth: Math.ceil(implicitWidth)
                                text: planRow.text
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
                                StoreText {
                                    id: pillText
                                    objectName: "pillText"
                                    anchors.centerIn: parent
                                    text: planRow.badgeLabel
                                    font.pixelSize: 9
                                    font.weight: Theme.emphasisFontWeight
                                    color: Theme.accentForegroundColor
                                }
                            }
                            Item {
                                Layout.fillWidth: true
                            }
                        }
                        StoreText {
                            id: planSubLabel
                            objectName: "planSubLabel"
                            Layout.fillWidth: true
                            text: StoreFormat.perDayLabel(planRow.quantity, planRow.unitTime, card.currencySymbol, planRow.shownPrice, card.language)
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
                            StoreText {
                                objectName: "planPrice"
                                Layout.alignment: Qt.AlignRight
                                text: planRow.priceText
                                color: Theme.textColor
                                font.pixelSize: Theme.bodyFontSize
                                font.weight: Theme.strongFontWeight
                            }
                            StoreText {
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
