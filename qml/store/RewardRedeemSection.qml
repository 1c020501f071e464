pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The points balance, the one plan option that points buy and the redeem button.
ColumnLayout {
    id: section

    required property RewardPageBase page

    spacing: 12

    Text {
        Layout.fillWidth: true
        Layout.leftMargin: 4
        text: Translations.t("reward_points")
        color: Theme.textColor
        font.pixelSize: section.page.sectionTitleSize
        font.weight: Theme.emphasisFontWeight
    }

    Text {
        objectName: "pointsBalanceText"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: section.page.auth.isLoggedIn ? StoreFormat.fixed(section.page.rewardPointsValue, 2)
                                           : Translations.t("reward_points_login_hint")
        color: section.page.auth.isLoggedIn ? Theme.textColor : Theme.mutedTextColor
        font.pixelSize: section.page.auth.isLoggedIn ? 26 : section.page.bodySize
        font.weight: section.page.auth.isLoggedIn ? Theme.strongFontWeight : Theme.bodyFontWeight
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4

        Repeater {
            model: section.page.redeemOptions
            delegate: Rectangle {
                id: optionButton
                required property int index
                required property var modelData
                readonly property bool optionSelected: true

                objectName: "optionButton" + index
                Layout.fillWidth: true
                Layout.preferredHeight: section.page.rowHeight
                radius: section.page.rowRadius
                color: Theme.activeBackgroundColor

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 16
                    spacing: 14

                    Rectangle {
                        implicitWidth: 20
                        implicitHeight: 20
                        radius: 10
                        color: "transparent"
                        border.width: 2
                        border.color: optionButton.optionSelected ? Theme.accentColor : Theme.dividerColor
                        Rectangle {
                            anchors.centerIn: parent
                            width: 10
                            height: 10
                            radius: 5
                            visible: optionButton.optionSelected
                            color: Theme.accentColor
                        }
                    }
                    Text {
                        objectName: "optionLabel"
                        Layout.fillWidth: true
                        text: optionButton.modelData.label
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.accentColor
                        font.pixelSize: section.page.bodySize
                        font.weight: Theme.emphasisFontWeight
                    }
                    Text {
                        objectName: "optionCost"
                        text: optionButton.modelData.cost
                        color: Theme.accentColor
                        font.pixelSize: section.page.bodySize
                    }
                }
            }
        }
    }

    Button {
        id: redeemButton
        objectName: "redeemButton"
        Layout.fillWidth: true
        Layout.preferredHeight: section.page.controlHeight
        Layout.topMargin: 4
        enabled: section.page.auth.isLoggedIn ? section.page.rewardStorePlanReady : true
        hoverEnabled: enabled
        text: section.page.redeemBalanceUnavailable ? Translations.t("balance_payment_unavailable")
            : section.page.redeemBalanceInsufficient ? Translations.t("balance_insufficient")
            : Translations.t("redeem")
        onClicked: section.page.redeemSelectedPlan()
        Keys.onReturnPressed: section.page.redeemSelectedPlan()
        Keys.onEnterPressed: section.page.redeemSelectedPlan()

        HoverHandler { cursorShape: redeemButton.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }

        background: Rectangle {
            radius: section.page.rowRadius
            color: !redeemButton.enabled ? Theme.hoverBackgroundColor
                 : section.page.redeemBalanceInsufficient || section.page.redeemBalanceUnavailable ? Theme.dangerColor
                 : redeemButton.down || redeemButton.hovered ? Theme.accentStrongColor
                 : Theme.accentColor
            Behavior on color { ColorAnimation { duration: 120 } }
        }
        contentItem: Text {
            text: redeemButton.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: section.page.bodySize
            font.weight: Theme.emphasisFontWeight
            color: !redeemButton.enabled ? Theme.subtleTextColor : Theme.accentForegroundColor
        }
    }
}
