import QtQuick
import QtQuick.Controls.Basic

// The full-window payment status: a busy mark while an order is prepared, opened and paid, then
// the outcome with one button. It shows what the store page binds and reports the two buttons.
Item {
    id: overlay

    property bool open: false
    property string paymentState: "idle"
    // A server's status text; shown in place of the standard text while waiting or failed.
    property string detail: ""
    property string orderNo: ""
    // A checkout page that no browser took: shown with a copy button while waiting.
    property string unopenedUrl: ""
    readonly property bool terminal: paymentState === "success" || paymentState === "failed" || paymentState === "timeout"
    readonly property string title: {
        switch (overlay.paymentState) {
        case "success":
            return Translations.t("payment_success_title");
        case "failed":
            return Translations.t("payment_failed_title");
        case "timeout":
            return Translations.t("payment_timeout_title");
        }
        return Translations.t("payment_processing_title");
    }
    readonly property string message: {
        switch (overlay.paymentState) {
        case "preparing":
            return Translations.t("payment_preparing_message");
        case "opening":
            return Translations.t("payment_opening_message");
        case "success":
            return Translations.t("payment_success_message");
        case "failed":
            return overlay.detail !== "" ? overlay.detail : Translations.t("payment_failed_message");
        case "timeout":
            return Translations.t("payment_timeout_message");
        }
        if (overlay.detail !== "")
            return overlay.detail;
        return Translations.t(overlay.unopenedUrl !== "" ? "payment_waiting_unopened_message" : "payment_waiting_message");
    }
    readonly property list<Item> buttons: [fallback.copyButton, returnButton, okButton]
    readonly property Item overlayParent: overlay.Window.window ? overlay.Window.window.contentItem : overlay.parent

    signal returnRequested
    signal okRequested

    // While open the overlay holds the keyboard (its button, else the layer), so nothing
    // beneath it takes a key; beneath a layer that shows (a dialog, the close choice) it waits.
    // A layer not shown yet takes it as it shows, on its button.
    function takeFocus(): void {
        if (!overlay.open || layerOrder.waiting || !layer.visible)
            return;
        if (okButton.visible)
            okButton.forceActiveFocus();
        else if (returnButton.visible)
            returnButton.forceActiveFocus();
        else
            layer.forceActiveFocus();
    }

    // Tab and Shift+Tab go round the overlay's buttons that show.
    function moveFocus(forward: bool): void {
        const count = overlay.buttons.length;
        let at = forward ? count - 1 : 0;
        for (let i = 0; i < count; ++i) {
            if (overlay.buttons[i].activeFocus)
                at = i;
        }
        for (let step = 1; step <= count; ++step) {
            const next = overlay.buttons[(at + (forward ? step : count - step)) % count];
            if (FocusChain.shows(next)) {
                next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason);
                return;
            }
        }
    }

    // Each state it opens in or turns to puts the focus on a button of its own, which the second
    // press of a double press does not reach.
    function arrive(): void {
        if (overlay.open)
            LayerStack.changedInPlace(layer);
        Qt.callLater(overlay.takeFocus);
    }

    onOpenChanged: {
        if (overlay.open)
            layerOrder.enter(layer);
        else
            layerOrder.leave();
        // At once too: a sheet that closes beneath it then hands the focus nowhere else.
        overlay.takeFocus();
        overlay.arrive();
    }
    onPaymentStateChanged: overlay.arrive()

    z: 110

    LayerOrder {
        id: layerOrder
        modal: true
        onUncovered: {
            if (!layerOrder.hasFocus())
                overlay.takeFocus();
        }
    }

    // A screen reader hears the title as the overlay opens and as the payment ends, and the
    // instruction once the payment waits for the browser.
    Announcer {
        text: overlay.open ? overlay.title : ""
    }
    Announcer {
        text: overlay.open && overlay.paymentState === "waiting" ? TextRules.withoutJoiners(overlay.message) : ""
    }

    Rectangle {
        id: layer
        objectName: "paymentOverlayLayer"
        Accessible.role: Accessible.Dialog
        Accessible.name: overlay.title
        parent: overlay.overlayParent
        anchors.fill: parent
        visible: overlay.open
        onVisibleChanged: overlay.takeFocus()
        z: overlay.z
        color: Theme.contentBackgroundColor
        // Tab stays on the overlay.
        Keys.onTabPressed: event => overlay.moveFocus(!(event.modifiers & Qt.ShiftModifier))
        Keys.onBacktabPressed: overlay.moveFocus(false)

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            preventStealing: true
            onWheel: wheel => wheel.accepted = true
        }

        Column {
            anchors.centerIn: parent
            width: Math.min(layer.width - 40, 320)
            spacing: 18

            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 76
                height: 76

                Rectangle {
                    objectName: "paymentStatusMark"
                    anchors.fill: parent
                    radius: width / 2
                    color: overlay.paymentState === "success" ? Theme.successColor : overlay.paymentState === "failed" || overlay.paymentState === "timeout" ? Theme.dangerColor : Theme.activeBackgroundColor
                    opacity: overlay.terminal ? 1.0 : 0.45
                }
                BusyIndicator {
                    objectName: "paymentBusy"
                    anchors.centerIn: parent
                    width: 54
                    height: 54
                    visible: overlay.open && !overlay.terminal
                    running: visible
                    // The Basic style draws the dots in palette.dark, which vanishes in dark mode.
                    palette.dark: Theme.iconColor
                }
                AppIcon {
                    anchors.centerIn: parent
                    width: 34
                    height: 34
                    visible: overlay.terminal
                    source: overlay.paymentState === "success" ? "qrc:/icons/check.svg" : "qrc:/icons/close.svg"
                    tint: Theme.accentForegroundColor
                }
            }

            StoreText {
                objectName: "paymentOverlayTitle"
                width: parent.width
                text: overlay.title
                color: Theme.textColor
                font.pixelSize: 22
                font.weight: Theme.emphasisFontWeight
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }

            StoreText {
                objectName: "paymentOverlayMessage"
                width: parent.width
                text: overlay.message
                textFormat: Text.PlainText
                color: Theme.mutedTextColor
                font.pixelSize: Theme.bodyFontSize
                lineHeight: 1.3
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }

            StoreText {
                objectName: "paymentOrderNumber"
                width: parent.width
                visible: overlay.orderNo !== "" && !overlay.terminal
                text: overlay.orderNo
                textFormat: Text.PlainText
                color: Theme.subtleTextColor
                font.pixelSize: Theme.metaFontSize
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideMiddle
            }

            LinkFallback {
                id: fallback
                width: parent.width
                url: overlay.paymentState === "waiting" ? overlay.unopenedUrl : ""

                // Tab reaches the layer, which keeps it.
                Binding {
                    target: fallback.copyButton
                    property: "activeFocusOnTab"
                    value: false
                }
            }

            FocusableButton {
                id: returnButton
                activeFocusOnTab: false // Tab reaches the layer, which keeps it
                objectName: "paymentReturnButton"
                width: parent.width
                height: 46
                // While the order is prepared and opened too: the keyboard goes straight to a
                // button of the overlay, never to the overlay itself.
                visible: !overlay.terminal && overlay.paymentState !== "idle"
                hoverEnabled: true
                text: Translations.t("payment_return_to_store")
                focusRadius: Theme.menuItemRadius
                onClicked: overlay.returnRequested()
                background: Rectangle {
                    radius: Theme.menuItemRadius
                    border.width: 1
                    border.color: Theme.hairlineColor
                    color: returnButton.down ? Theme.activeBackgroundColor : returnButton.hovered ? Theme.hoverBackgroundColor : "transparent"
                }
                contentItem: Text {
                    text: returnButton.text
                    color: Theme.textColor
                    font.pixelSize: Theme.bodyFontSize
                    font.weight: Theme.emphasisFontWeight
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }

            FocusableButton {
                id: okButton
                activeFocusOnTab: false // Tab reaches the layer, which keeps it
                objectName: "paymentOkButton"
                width: parent.width
                height: 46
                visible: overlay.terminal
                hoverEnabled: true
                text: Translations.t("ok")
                focusRadius: Theme.menuItemRadius
                onClicked: overlay.okRequested()
                background: Rectangle {
                    radius: Theme.menuItemRadius
                    color: okButton.down || okButton.hovered ? Theme.accentStrongColor : Theme.accentColor
                }
                contentItem: Text {
                    text: okButton.text
                    color: Theme.accentForegroundColor
                    font.pixelSize: Theme.bodyFontSize
                    font.weight: Theme.emphasisFontWeight
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}
