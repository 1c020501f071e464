pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The checkout sheet's sums: in points mode the balance, the cost and what remains; otherwise the
// price's breakdown (subtotal, period discount, coupon, fee) and the total, whose lines add up.
ColumnLayout {
    id: summary

    required property bool pointsMode
    // The price is being worked out again: the total shows the wait.
    required property bool previewLoading
    required property string currencySymbol
    required property real pointsBalance
    required property real pointsCost
    required property real originalPrice
    required property real periodDiscount
    required property real couponDiscount
    required property real fee
    required property real amount
    // The breakdown's lines show (the subtotal and the hairline above the total).
    required property bool hasBreakdownRows

    readonly property real remainingPoints: Math.max(0, summary.pointsBalance - summary.pointsCost)

    function pointsLabel(value: real): string {
        return StoreFormat.storeNumber(value) + " " + Translations.t("points_unit");
    }

    function priceLabel(value: real): string {
        return StoreFormat.price(summary.currencySymbol, value);
    }

    // Label-and-value row of the points and price blocks.
    component ValueRow: RowLayout {
        property alias label: labelText.text
        property alias value: valueText.text
        property alias valueColor: valueText.color
        Layout.fillWidth: true
        StoreText {
            id: labelText
            Layout.fillWidth: true
            color: Theme.mutedTextColor
            font.pixelSize: Theme.metaFontSize
        }
        StoreText {
            id: valueText
            color: Theme.textColor
            font.pixelSize: Theme.metaFontSize
        }
    }

    component Hairline: Item {
        Layout.fillWidth: true
        implicitHeight: 9
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: 1
            color: Theme.hairlineColor
        }
    }

    ColumnLayout {
        visible: summary.pointsMode
        Layout.fillWidth: true
        spacing: 6

        StoreText {
            objectName: "pointsTitle"
            text: Translations.t("reward_points")
            color: Theme.textColor
            font.pixelSize: Theme.emphasisFontSize
            font.weight: Theme.emphasisFontWeight
        }
        ValueRow {
            objectName: "pointsBalanceRow"
            label: Translations.t("points_balance")
            value: summary.pointsLabel(summary.pointsBalance)
        }
        ValueRow {
            objectName: "pointsRequiredRow"
            label: Translations.t("points_required")
            value: "-" + summary.pointsLabel(summary.pointsCost)
            valueColor: Theme.successColor
        }
        Hairline {}
        RowLayout {
            Layout.fillWidth: true
            StoreText {
                objectName: "pointsRemainingLabel"
                Layout.fillWidth: true
                text: Translations.t("points_remaining")
                color: Theme.mutedTextColor
                font.pixelSize: Theme.bodyFontSize
            }
            BusyIndicator {
                implicitWidth: 18
                implicitHeight: 18
                visible: summary.previewLoading
                running: visible
                palette.dark: Theme.iconColor
            }
            StoreText {
                objectName: "pointsRemaining"
                text: summary.pointsLabel(summary.remainingPoints)
                color: Theme.textColor
                font.pixelSize: Theme.emphasisFontSize
                font.weight: Theme.strongFontWeight
            }
        }
    }

    ColumnLayout {
        visible: !summary.pointsMode
        Layout.fillWidth: true
        spacing: 4

        ValueRow {
            objectName: "subtotalRow"
            visible: summary.hasBreakdownRows
            label: Translations.t("checkout_subtotal")
            value: summary.priceLabel(summary.originalPrice)
        }
        ValueRow {
            objectName: "periodDiscountRow"
            visible: summary.periodDiscount > 0
            label: Translations.t("checkout_period_discount")
            value: "-" + summary.priceLabel(summary.periodDiscount)
            valueColor: Theme.successColor
        }
        ValueRow {
            objectName: "discountRow"
            visible: summary.couponDiscount > 0
            label: Translations.t("checkout_coupon_discount")
            value: "-" + summary.priceLabel(summary.couponDiscount)
            valueColor: Theme.successColor
        }
        ValueRow {
            objectName: "feeRow"
            visible: summary.fee > 0
            label: Translations.t("checkout_fee")
            value: "+" + summary.priceLabel(summary.fee)
        }
        Hairline {
            visible: summary.hasBreakdownRows
        }
        RowLayout {
            Layout.fillWidth: true
            StoreText {
                objectName: "totalLabel"
                Layout.fillWidth: true
                text: Translations.t("total")
                color: Theme.mutedTextColor
                font.pixelSize: Theme.bodyFontSize
            }
            BusyIndicator {
                objectName: "totalBusy"
                implicitWidth: 18
                implicitHeight: 18
                visible: summary.previewLoading
                running: visible
                palette.dark: Theme.iconColor
            }
            StoreText {
                objectName: "totalAmount"
                text: summary.priceLabel(summary.amount)
                color: summary.hasBreakdownRows ? Theme.successColor : Theme.textColor
                font.pixelSize: Theme.emphasisFontSize
                font.weight: Theme.strongFontWeight
            }
        }
    }
}
