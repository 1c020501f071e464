pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The points balance, the one plan option that points buy and the redeem button.
ColumnLayout {
    id: section

    required property bool signedIn
    required property real points
    // The plan that points buy is loaded.
    required property bool planReady
    // The one option: its title and its cost.
    required property string optionLabel
    required property string optionCost
    required property bool balanceInsufficient
    required property bool balanceUnavailable

    readonly property int rowRadius: Theme.menuItemRadius

    signal redeemRequested

    function focusRedeemButton(): void {
        redeemButton.forceActiveFocus(Qt.TabFocusReason);
    }

    spacing: 12

    StoreText {
        Layout.fillWidth: true
        Layout.leftMargin: 4
        Accessible.role: Accessible.Heading
        text: Translations.t("reward_points")
        color: Theme.textColor
        font.pixelSize: Theme.emphasisFontSize
        font.weight: Theme.emphasisFontWeight
    }

    StoreText {
        objectName: "pointsBalanceText"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: section.signedIn ? StoreFormat.fixed(section.points, 2) : Translations.t("reward_points_login_hint")
        color: section.signedIn ? Theme.textColor : Theme.mutedTextColor
        font.pixelSize: section.signedIn ? 26 : Theme.bodyFontSize
        font.weight: section.signedIn ? Theme.strongFontWeight : Theme.bodyFontWeight
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4

        Rectangle {
            id: optionButton
            readonly property bool optionSelected: true

            objectName: "optionButton0"
            Accessible.role: Accessible.ListItem
            Accessible.name: section.optionLabel + ", " + section.optionCost
            Accessible.selectable: true
            Accessible.selected: optionButton.optionSelected
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            radius: section.rowRadius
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
                StoreText {
                    objectName: "optionLabel"
                    Layout.fillWidth: true
                    text: section.optionLabel
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.accentColor
                    font.pixelSize: Theme.bodyFontSize
                    font.weight: Theme.emphasisFontWeight
                }
                StoreText {
                    objectName: "optionCost"
                    text: section.optionCost
                    color: Theme.accentColor
                    font.pixelSize: Theme.bodyFontSize
                }
            }
        }
    }

    FocusableButton {
        id: redeemButton
        objectName: "redeemButton"
        Layout.fillWidth: true
        Layout.preferredHeight: 48
        Layout.topMargin: 4
        enabled: section.signedIn ? section.planReady : true
        hoverEnabled: enabled
        text: section.balanceUnavailable ? Translations.t("balance_payment_unavailable") : section.balanceInsufficient ? Translations.t("balance_insufficient") : Translations.t("redeem")
        focusRadius: section.rowRadius
        onClicked: section.redeemRequested()

        HoverHandler {
            cursorShape: redeemButton.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        }

        background: Rectangle {
            radius: section.rowRadius
            color: !redeemButton.enabled ? Theme.hoverBackgroundColor : section.balanceInsufficient || section.balanceUnavailable ? Theme.dangerColor : redeemButton.down || redeemButton.hovered ? Theme.accentStrongColor : Theme.accentColor
            Behavior on color {
                ColorAnimation {
                    duration: 120
                }
            }
        }
        contentItem: Text {
            text: redeemButton.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: Theme.bodyFontSize
            font.weight: Theme.emphasisFontWeight
            color: !redeemButton.enabled ? Theme.subtleTextColor : Theme.accentForegroundColor
        }
    }
}
