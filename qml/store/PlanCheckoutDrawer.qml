pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The bottom sheet that confirms a purchase (money mode) or a points redemption (points mode).
// It owns no business state: the host binds what it shows and answers its signals.
Drawer {
    id: drawer

    required property PaymentMethodModel methods

    property bool pointsMode: false
    property string planTitle: Translations.t("purchase")
    property string planSubtitle: ""
    // The chosen payment method's id; 0 for none.
    property int selectedPaymentId: 0
    property bool previewLoading: false
    property bool actionInProgress: false
    property string errorMessage: ""
    // The coupon the price holds; "" for none.
    property string appliedCoupon: ""
    property string currencySymbol: "¥"
    property real displayedOriginalPrice: 0
    property real displayedDiscount: 0
    // The reduction for the number of periods and the payment method's fee: with the coupon's
    // reduction, the lines add up to the total.
    property real displayedPeriodDiscount: 0
    property real displayedFee: 0
    property real displayedAmount: 0
    property bool hasBreakdownRows: false
    property real pointsBalance: 0
    property real pointsCost: 0
    property bool canSubmit: false
    property string actionText: Translations.t("purchase")
    property string processingText: Translations.t("processing")

    readonly property int rowRadius: Theme.menuItemRadius
    readonly property int controlHeight: 44
    readonly property int sectionTitleSize: Theme.emphasisFontSize
    readonly property int bodySize: Theme.bodyFontSize
    readonly property int metaSize: Theme.metaFontSize
    // What the sheet needs beside its scrolling body: the handle, the titles, the action below
    // the body, the spacing and the margins.
    readonly property real footHeight: 150 + submitButton.Layout.topMargin + submitButton.implicitHeight + 14

    signal paymentChosen(int methodId)
    signal couponApplied(string code)
    signal errorClearRequested
    signal submitRequested
    // The first payment method's row is to take the keyboard focus.
    signal firstMethodFocusWanted

    // Where the host's toast shows while the sheet is open: under the sheet's shade it would be
    // dimmed.
    readonly property alias toastLayer: toastLayer

    edge: Qt.BottomEdge
    modal: true
    // The keyboard works in the sheet while it is open.
    focus: true
    interactive: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: parent ? parent.width : 0
    height: parent ? Math.min(parent.height * 0.95, checkoutContent.implicitHeight + drawer.footHeight) : checkoutContent.implicitHeight + drawer.footHeight

    background: Rectangle {
        color: Theme.surfaceColor
        topLeftRadius: 22
        topRightRadius: 22
    }

    Announcer {
        text: drawer.errorMessage
    }

    Announcer {
        text: drawer.appliedCoupon !== "" ? Translations.t("coupon_applied").arg(drawer.appliedCoupon) : ""
    }

    function resetCoupon(): void {
        couponField.text = "";
    }

    // Every opening starts at the sheet's first control, whatever had the focus when it closed:
    // the first payment method, else the coupon field, or the action in the points layout.
    onAboutToShow: {
        if (drawer.pointsMode)
            submitButton.forceActiveFocus(Qt.TabFocusReason);
        else if (drawer.methods.count > 0)
            drawer.firstMethodFocusWanted();
        else
            couponField.forceActiveFocus(Qt.TabFocusReason);
    }

    Item {
        id: toastLayer
        anchors.fill: parent
        z: 80
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 14

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 44
            implicitHeight: 5
            radius: 3
            color: Theme.dividerColor
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            StoreText {
                objectName: "drawerTitle"
                Layout.fillWidth: true
                text: drawer.planTitle
                textFormat: Text.PlainText
                color: Theme.textColor
                font.pixelSize: drawer.sectionTitleSize
                font.weight: Theme.emphasisFontWeight
                elide: Text.ElideRight
            }
            StoreText {
                objectName: "drawerSubtitle"
                Layout.fillWidth: true
                text: drawer.planSubtitle
                textFormat: Text.PlainText
                color: Theme.mutedTextColor
                font.pixelSize: drawer.bodySize
                elide: Text.ElideRight
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.dividerColor
        }

        ScrollView {
            id: bodyScroll
            // A node of its own, which says it is focused only while it has the keyboard itself,
            // not beside the control inside it that has it.
            Accessible.role: Accessible.Pane
            Layout.fillWidth: true
            Layout.fillHeight: true
            // The scroll bar stands in the sheet's margin, beside the body rather than over it.
            Layout.rightMargin: -12
            rightPadding: 12
            clip: true
            // Scroll bars only where something scrolls: one that is not drawn is not in the
            // accessibility tree either. Where the body scrolls its bar stays drawn, saying so.
            ScrollBar.horizontal: DrawnScrollBar {
                name: bodyBar.name
                policy: ScrollBar.AlwaysOff
            }
            ScrollBar.vertical: ViewScrollBar {
                id: bodyBar
                view: bodyScroll
                name: drawer.pointsMode ? Translations.t("redeem") : Translations.t("checkout")
                alwaysShown: true
            }

            FocusFlickable {
                contentWidth: bodyScroll.availableWidth
                contentHeight: checkoutContent.implicitHeight

                ColumnLayout {
                    id: checkoutContent
                    objectName: "checkoutContent"
                    width: bodyScroll.availableWidth
                    spacing: 14

                    StoreText {
                        visible: !drawer.pointsMode
                        Layout.fillWidth: true
                        Layout.leftMargin: 4
                        Accessible.role: Accessible.Heading
                        text: Translations.t("payment")
                        color: Theme.textColor
                        font.pixelSize: drawer.sectionTitleSize
                        font.weight: Theme.emphasisFontWeight
                    }

                    ColumnLayout {
                        visible: !drawer.pointsMode
                        Layout.fillWidth: true
                        spacing: 4

                        Repeater {
                            model: drawer.methods
                            delegate: PaymentMethodRow {
                                id: paymentRow
                                Layout.fillWidth: true
                                selected: paymentRow.methodId !== 0 && paymentRow.methodId === drawer.selectedPaymentId
                                onClicked: drawer.paymentChosen(paymentRow.methodId)

                                Connections {
                                    target: drawer
                                    function onFirstMethodFocusWanted() {
                                        if (paymentRow.index === 0)
                                            paymentRow.forceActiveFocus(Qt.TabFocusReason);
                                    }
                                }
                            }
                        }
                    }

                    // The methods' load failed and none is listed: nothing can be paid with.
                    StoreText {
                        objectName: "methodsUnavailableText"
                        visible: !drawer.pointsMode && drawer.methods.failed && drawer.methods.count === 0
                        Layout.fillWidth: true
                        Layout.leftMargin: 4
                        Layout.rightMargin: 4
                        text: Translations.t("payment_methods_unavailable")
                        color: Theme.dangerColor
                        font.pixelSize: drawer.metaSize
                        wrapMode: Text.WordWrap
                    }

                    Rectangle {
                        visible: !drawer.pointsMode
                        Layout.fillWidth: true
                        implicitHeight: 1
                        color: Theme.dividerColor
                    }

                    StoreText {
                        objectName: "drawerError"
                        visible: drawer.errorMessage !== ""
                        Layout.fillWidth: true
                        Layout.leftMargin: 4
                        Layout.rightMargin: 4
                        text: drawer.errorMessage
                        textFormat: Text.PlainText
                        color: Theme.dangerColor
                        font.pixelSize: drawer.metaSize
                        wrapMode: Text.WordWrap
                    }

                    RowLayout {
                        visible: !drawer.pointsMode
                        Layout.fillWidth: true
                        spacing: 10

                        TextField {
                            id: couponField
                            objectName: "couponField"
                            Layout.fillWidth: true
                            implicitHeight: drawer.controlHeight
                            placeholderText: Translations.t("enter_coupon")
                            placeholderTextColor: Theme.mutedTextColor
                            color: Theme.textColor
                            font.pixelSize: drawer.bodySize
                            leftPadding: 14
                            rightPadding: 14
                            verticalAlignment: TextInput.AlignVCenter
                            selectByMouse: true
                            onTextEdited: drawer.errorClearRequested()
                            background: Rectangle {
                                radius: drawer.rowRadius
                                color: couponField.activeFocus ? Theme.activeBackgroundColor : Theme.hoverBackgroundColor
                                Behavior on color {
                                    ColorAnimation {
                                        duration: 120
                                    }
                                }
                            }
                            Accessible.name: couponField.placeholderText

                            FocusRing {
                                radius: drawer.rowRadius
                            }
                        }

                        FocusableButton {
                            id: applyCouponButton
                            objectName: "applyCouponButton"
                            // As wide as its text and padding need in every language.
                            implicitWidth: Math.max(110, applyCouponButton.implicitContentWidth + applyCouponButton.leftPadding + applyCouponButton.rightPadding)
                            implicitHeight: drawer.controlHeight
                            leftPadding: 14
                            rightPadding: 14
                            focusRadius: drawer.rowRadius
                            text: Translations.t("apply_coupon")
                            // While a price or the order is awaited it only looks and acts
                            // unavailable: disabled, it would drop the keyboard focus.
                            enabled: drawer.canSubmit
                            readonly property bool available: enabled && !drawer.previewLoading && !drawer.actionInProgress
                            hoverEnabled: available
                            onClicked: if (available)
                                drawer.couponApplied(StoreFormat.couponCode(couponField.text))

                            HoverHandler {
                                cursorShape: applyCouponButton.available ? Qt.PointingHandCursor : Qt.ArrowCursor
                            }

                            background: Rectangle {
                                radius: drawer.rowRadius
                                color: applyCouponButton.available && (applyCouponButton.hovered || applyCouponButton.down) ? Theme.hoverBackgroundColor : "transparent"
                            }
                            contentItem: Text {
                                text: applyCouponButton.text
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                font.pixelSize: drawer.bodySize
                                font.weight: Theme.emphasisFontWeight
                                color: applyCouponButton.available ? Theme.accentColor : Theme.subtleTextColor
                            }
                        }
                    }

                    CheckoutSummary {
                        Layout.fillWidth: true
                        Layout.leftMargin: 4
                        Layout.rightMargin: 4
                        pointsMode: drawer.pointsMode
                        previewLoading: drawer.previewLoading
                        currencySymbol: drawer.currencySymbol
                        pointsBalance: drawer.pointsBalance
                        pointsCost: drawer.pointsCost
                        originalPrice: drawer.displayedOriginalPrice
                        periodDiscount: drawer.displayedPeriodDiscount
                        couponDiscount: drawer.displayedDiscount
                        fee: drawer.displayedFee
                        amount: drawer.displayedAmount
                        hasBreakdownRows: drawer.hasBreakdownRows
                    }
                }
            }
        }

        // Below the scrolling part: the sheet's action shows whatever its height.
        FocusableButton {
            id: submitButton
            objectName: "submitButton"
            Layout.fillWidth: true
            Layout.topMargin: 4
            implicitHeight: 48
            focusRadius: drawer.rowRadius
            text: drawer.actionInProgress ? drawer.processingText : drawer.actionText
            // Kept enabled while its order is under way, as Apply Coupon.
            enabled: drawer.canSubmit
            readonly property bool available: enabled && !drawer.actionInProgress
            hoverEnabled: available
            onClicked: if (available)
                drawer.submitRequested()

            HoverHandler {
                cursorShape: submitButton.available ? Qt.PointingHandCursor : Qt.ArrowCursor
            }

            background: Rectangle {
                radius: drawer.rowRadius
                color: !submitButton.available ? Theme.hoverBackgroundColor : submitButton.down || submitButton.hovered ? Theme.accentStrongColor : Theme.accentColor
                Behavior on color {
                    ColorAnimation {
                        duration: 120
                    }
                }
            }
            contentItem: Text {
                text: submitButton.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: drawer.sectionTitleSize
                font.weight: Theme.emphasisFontWeight
                color: !submitButton.available ? Theme.subtleTextColor : Theme.accentForegroundColor
            }
        }
    }

    // Out of the accessibility tree while a layer above it shows. It takes the keyboard as it
    // opens, and gives way at once to the payment overlay its Purchase opens beneath it.
    AccessibleGate {
        target: bodyScroll
    }

    LayerOrder {
        id: layerOrder
        modal: true
        waits: false
        Component.onCompleted: layerOrder.popup = drawer
    }

    PopupName {
        popup: drawer
        name: drawer.pointsMode ? Translations.t("redeem") : Translations.t("checkout")
    }
}
