import QtQuick
import QtTest
import appclient
import "../common/clickGuards.js" as ClickGuards

// The checkout sheet on its own: number formats, the apply and submit rules, the payment rows
// and the signals it sends.
TestCase {
    id: testCase
    name: "PlanCheckoutDrawer"
    when: windowShown
    visible: true // a TestCase is hidden, and so would be the sheet in it
    width: 400
    height: 760

    Component {
        id: drawerComponent
        PlanCheckoutDrawer {}
    }

    SignalSpy {
        id: paymentSpy
        signalName: "paymentChosen"
    }
    SignalSpy {
        id: couponSpy
        signalName: "couponApplied"
    }
    SignalSpy {
        id: clearSpy
        signalName: "errorClearRequested"
    }
    SignalSpy {
        id: submitSpy
        signalName: "submitRequested"
    }

    function createDrawer(properties) {
        const drawer = createTemporaryObject(drawerComponent, testCase, Object.assign({
            methods: store.paymentMethodModel
        }, properties || {}));
        for (const spy of [paymentSpy, couponSpy, clearSpy, submitSpy]) {
            spy.clear();
            spy.target = drawer;
        }
        return drawer;
    }

    function openDrawer(drawer) {
        drawer.open();
        tryCompare(drawer, "opened", true);
        ClickGuards.waitFor(testCase);
    }

    function cleanup() {
        Translations.currentLanguage = "en";
        if (auth.isLoggedIn)
            auth.logout();
        testBackend.clear();
    }

    function test_amounts_data() {
        return [
            {
                tag: "balance short of cost",
                balance: 100,
                cost: 350,
                required: "-350 points",
                remaining: "0 points"
            },
            {
                tag: "fractional cost",
                balance: 7.0004,
                cost: 12.5,
                required: "-12.50 points",
                remaining: "0 points"
            },
            {
                tag: "exact balance",
                balance: 30,
                cost: 30,
                required: "-30 points",
                remaining: "0 points"
            },
            {
                tag: "enough",
                balance: 50.5,
                cost: 30,
                required: "-30 points",
                remaining: "20.50 points"
            }
        ];
    }

    function test_amounts(data) {
        const drawer = createDrawer({
            pointsMode: true,
            pointsBalance: data.balance,
            pointsCost: data.cost
        });
        openDrawer(drawer);
        compare(findChild(drawer.contentItem, "pointsRequiredRow").value, data.required);
        compare(findChild(drawer.contentItem, "pointsRemaining").text, data.remaining);
    }

    function test_breakdownRows() {
        const drawer = createDrawer({
            displayedDiscount: 5,
            displayedAmount: 12,
            hasBreakdownRows: false,
            currencySymbol: "$"
        });
        openDrawer(drawer);
        verify(findChild(drawer.contentItem, "discountRow").visible, "a discount shows its row");
        compare(findChild(drawer.contentItem, "discountRow").value, "-$5.00");
        verify(!findChild(drawer.contentItem, "subtotalRow").visible, "no subtotal without breakdown rows");
        compare(findChild(drawer.contentItem, "totalAmount").text, "$12.00");
        compare(findChild(drawer.contentItem, "totalAmount").color, Theme.textColor);
        drawer.hasBreakdownRows = true;
        compare(findChild(drawer.contentItem, "totalAmount").color, Theme.successColor);
    }

    function test_buttonRules_data() {
        return [
            {
                tag: "ready",
                canSubmit: true,
                preview: false,
                action: false,
                apply: true,
                submit: true,
                label: "Purchase"
            },
            {
                tag: "not ready",
                canSubmit: false,
                preview: false,
                action: false,
                apply: false,
                submit: false,
                label: "Purchase"
            },
            {
                tag: "preview running",
                canSubmit: true,
                preview: true,
                action: false,
                apply: false,
                submit: true,
                label: "Purchase"
            },
            {
                tag: "action running",
                canSubmit: true,
                preview: false,
                action: true,
                apply: false,
                submit: false,
                label: "Processing..."
            }
        ];
    }

    function test_buttonRules(data) {
        const drawer = createDrawer({
            canSubmit: data.canSubmit,
            previewLoading: data.preview,
            actionInProgress: data.action
        });
        openDrawer(drawer);
        const apply = findChild(drawer.contentItem, "applyCouponButton");
        const submit = findChild(drawer.contentItem, "submitButton");
        compare(apply.available, data.apply);
        compare(submit.available, data.submit);
        // A wait leaves them enabled, so the one pressed keeps the keyboard focus.
        compare(apply.enabled, data.canSubmit);
        compare(submit.enabled, data.canSubmit);
        compare(submit.text, data.label);
        compare(findChild(drawer.contentItem, "totalBusy").visible, data.preview);
        mouseClick(submit);
        mouseClick(apply);
        compare(submitSpy.count, data.submit ? 1 : 0, "an unavailable submit emits nothing");
        compare(couponSpy.count, data.apply ? 1 : 0, "an unavailable apply emits nothing");
    }

    function test_couponSignals() {
        const drawer = createDrawer({
            canSubmit: true
        });
        openDrawer(drawer);
        const field = findChild(drawer.contentItem, "couponField");
        field.forceActiveFocus();
        keyClick(Qt.Key_A);
        keyClick(Qt.Key_B);
        compare(clearSpy.count, 2, "every edit asks to clear the error");
        keyClick(Qt.Key_Return);
        compare(couponSpy.count, 0, "Return applies nothing");
        field.text = " \u3000 SAVE10\t ";
        compare(clearSpy.count, 2, "a programmatic change is no edit");
        mouseClick(findChild(drawer.contentItem, "applyCouponButton"));
        compare(couponSpy.signalArguments[0][0], "SAVE10");
        field.text = "   ";
        mouseClick(findChild(drawer.contentItem, "applyCouponButton"));
        compare(couponSpy.signalArguments[1][0], "", "a blank field applies the empty coupon");
        drawer.resetCoupon();
        compare(field.text, "");
        compare(clearSpy.count, 2, "resetCoupon emits nothing");
    }

    function test_paymentRows() {
        verify(testBackend.signIn("drawer@example.com", "drawer-token"));
        testBackend.reply("GET", "/v1/common/site/config", {
            msg: "success",
            data: {
                currency: {
                    currency_symbol: "¥"
                }
            }
        });
        testBackend.reply("GET", "/v1/public/subscribe/list", {
            msg: "success",
            data: {
                list: []
            }
        });
        testBackend.reply("GET", "/v1/public/portal/payment-method", {
            msg: "success",
            data: {
                list: [
                    {
                        id: 4,
                        name: "<b>Card</b>",
                        platform: "stripe",
                        icon: ""
                    },
                    {
                        id: 5,
                        name: "Alipay",
                        platform: "alipay",
                        icon: ""
                    },
                    {
                        id: 6,
                        name: "",
                        platform: "stripe",
                        icon: ""
                    }
                ]
            }
        });
        store.refreshStoreData();
        tryCompare(store, "hasStoreData", true);
        const drawer = createDrawer({
            selectedPaymentId: 5
        });
        openDrawer(drawer);
        const first = findChild(drawer.contentItem, "paymentButton0");
        const second = findChild(drawer.contentItem, "paymentButton1");
        compare(findChild(first, "paymentTitle").text, "<b>Card</b>", "server names stay plain text");
        compare(findChild(first, "paymentTitle").textFormat, Text.PlainText);
        compare(findChild(first, "paymentGlyph").text, "¥");
        compare(findChild(second, "paymentTitle").text, "Alipay");
        compare(findChild(second, "paymentGlyph").text, "A");
        compare(findChild(findChild(drawer.contentItem, "paymentButton2"), "paymentTitle").text, "Payment:", "a method without a name is named by its role");
        verify(second.selected && !first.selected);
        mouseClick(second);
        mouseClick(first);
        compare(paymentSpy.count, 2, "the selected row emits again");
        compare(paymentSpy.signalArguments[0][0], 5);
        compare(paymentSpy.signalArguments[1][0], 4);
        compare(drawer.selectedPaymentId, 5, "the drawer leaves the choice to its host");
        drawer.selectedPaymentId = 7;
        verify(!first.selected && !second.selected, "an unknown method highlights nothing");
        Translations.currentLanguage = "zh";
        compare(findChild(second, "paymentTitle").text, "支付宝");
    }

    function test_sheetSize() {
        const drawer = createDrawer({
            pointsMode: true
        });
        openDrawer(drawer);
        compare(drawer.width, testCase.width);
        verify(drawer.height <= testCase.height * 0.95 + 0.5);
        // Purchase stands below the scrolling body, 4 above it and the column's 14 beside it: the
        // sheet is as tall as with Purchase at the body's end.
        const submit = findChild(drawer.contentItem, "submitButton");
        compare(drawer.height, Math.min(testCase.height * 0.95, findChild(drawer.contentItem, "checkoutContent").implicitHeight + 14 + 4 + submit.height + 150));
        verify(!findChild(drawer.contentItem, "couponField").visible, "points mode has no coupon");
        drawer.errorMessage = "A long failure text that has to wrap onto more than one line inside the sheet body";
        tryVerify(() => findChild(drawer.contentItem, "drawerError").lineCount > 1, 20000, "a long error wraps");
    }
}
