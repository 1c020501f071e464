import QtQuick
import QtTest
import appclient

// What a screen reader is told in the store: a coupon applied or refused, the payment overlay
// as it opens and waits, and how a payment ended; and the coupon button's room in every language.
StorePageCase {
    id: testCase
    name: "StoreSpeech"
    signedInAs: "buyer@example.com"

    SignalSpy {
        id: statusAnswers
        target: store
        signalName: "orderStatusUpdated"
    }

    // Fires after every zero-interval timer started before it, the announcers' included.
    Timer {
        id: afterSettling
        property bool fired: false
        interval: 0
        onTriggered: fired = true
    }

    function languages() {
        return ["en", "zh", "zh-Hant"].map(language => ({
                    tag: language,
                    language: language
                }));
    }

    function test_couponIsSaid_data() {
        return languages();
    }

    function test_couponIsSaid(data) {
        Translations.currentLanguage = data.language;
        screenReader.listen();
        scriptCatalogue();
        const page = createStorePage();
        scriptPreview(3000, 3000);
        const drawer = openSelection(page, 1);
        screenReader.clear();

        scriptPreview(3000, 2500, 500);
        drawerItem(drawer, "couponField").text = "SAVE5";
        mouseClick(drawerItem(drawer, "applyCouponButton"));
        priced(page);
        compare(page.appliedCoupon, "SAVE5");
        tryCompare(screenReader.said, "length", 1);
        compare(screenReader.said, [Translations.t("coupon_applied").arg("SAVE5")]);

        testBackend.reply("POST", "/v1/public/order/pre", {
            msg: "Coupon Not Found"
        });
        drawerItem(drawer, "couponField").text = "BOGUS";
        mouseClick(drawerItem(drawer, "applyCouponButton"));
        priced(page);
        compare(page.drawerErrorMessage, Translations.t("coupon_invalid"));
        tryCompare(screenReader.said, "length", 2);
        compare(screenReader.said, [Translations.t("coupon_applied").arg("SAVE5"), Translations.t("coupon_invalid")]);

        // A new price for the same coupon (the method clicked again) says nothing.
        scriptPreview(3000, 2500, 500);
        drawerItem(drawer, "couponField").forceActiveFocus();
        keyClick(Qt.Key_X);
        const previews = testBackend.requestCount("POST", "/v1/public/order/pre");
        mouseClick(drawerItem(drawer, "paymentButton0"));
        tryVerify(() => testBackend.requestCount("POST", "/v1/public/order/pre") > previews && !page.previewLoading, 20000);
        wait(50); // an announcement would come from the event loop
        compare(screenReader.said.length, 2, screenReader.said.join(" | "));
    }

    function test_paymentOutcomeIsSaid_data() {
        return [
            {
                tag: "paid",
                status: 2,
                state: "success",
                title: "payment_success_title"
            },
            {
                tag: "cancelled",
                status: 3,
                state: "failed",
                title: "payment_failed_title"
            },
        ];
    }

    function test_paymentOutcomeIsSaid(data) {
        screenReader.listen();
        verify(testBackend.passVersionCheck("https://site.example/app"));
        scriptCatalogue();
        const page = createStorePage();
        scriptPreview(3000, 3000);
        const drawer = openSelection(page, 1);
        scriptOrder("P-7", {
            type: "stripe",
            checkout_url: "https://pay.example/checkout/P-7"
        });
        testBackend.reply("GET", "/v1/public/order/detail", {
            msg: "success",
            data: {
                order_no: "P-7",
                status: data.status
            }
        });
        screenReader.clear();
        mouseClick(drawerItem(drawer, "submitButton"));
        tryVerify(() => page.paymentState === data.state || page.paymentState === "failed", 20000);
        compare(page.paymentState + " " + page.paymentStatusDetail, data.state + " " + page.paymentStatusDetail);
        tryCompare(screenReader.said, "length", 3);
        compare(screenReader.said, [Translations.t("payment_processing_title"), TextRules.withoutJoiners(Translations.t("payment_waiting_message")), Translations.t(data.title)]);
        clickOverlayButton(page, "paymentOkButton");
        wait(50);
        compare(screenReader.said.length, 3);
    }

    // The overlay is a dialog named by its title. Opening it says the title, and the wait for the
    // browser says what to do there, once, in the window's language.
    function test_paymentOverlaySaysWhatItWaitsFor_data() {
        return languages();
    }

    function test_paymentOverlaySaysWhatItWaitsFor(data) {
        Translations.currentLanguage = data.language;
        screenReader.listen();
        scriptCatalogue();
        const page = createStorePage();
        screenReader.clear();
        const poll = startWaiting(page);
        const title = Translations.t("payment_processing_title");
        // Said without the joiners that keep its Chinese phrases on one line.
        const instruction = TextRules.withoutJoiners(Translations.t("payment_waiting_message"));
        tryCompare(screenReader.said, "length", 2);
        compare(screenReader.said, [title, instruction]);
        const layer = screenReader.read(overlayItem(page, "paymentOverlayLayer"));
        compare(layer.role, Accessible.Dialog);
        compare(layer.name, title);
        // A status check that finds the order still open says nothing again.
        const answers = statusAnswers.count;
        poll.triggered();
        tryVerify(() => statusAnswers.count > answers, 20000, "the status check was answered");
        afterSettling.fired = false;
        afterSettling.restart();
        tryVerify(() => afterSettling.fired, 20000);
        compare(screenReader.said, [title, instruction]);
    }

    // The button's text keeps the padding on both sides in every language.
    function test_applyCouponKeepsItsPadding_data() {
        return languages();
    }

    function test_applyCouponKeepsItsPadding(data) {
        Translations.currentLanguage = data.language;
        scriptCatalogue();
        const page = createStorePage();
        scriptPreview(3000, 3000);
        const drawer = openSelection(page, 1);
        const button = drawerItem(drawer, "applyCouponButton");
        waitForPolish(page.Window.window);
        const label = button.contentItem;
        verify(button.leftPadding >= 12 && button.rightPadding >= 12, "the button has padding");
        verify(label.implicitWidth <= button.availableWidth, "the text (" + label.implicitWidth + ") fits inside the padding (" + button.availableWidth + ")");
    }

    // A click on Apply Coupon shows no ring on it.
    function test_clickOnApplyCouponShowsNoRing() {
        scriptCatalogue();
        const page = createStorePage();
        scriptPreview(3000, 3000);
        const drawer = openSelection(page, 1);
        scriptPreview(3000, 2500, 500);
        drawerItem(drawer, "couponField").text = "SAVE5";
        const button = drawerItem(drawer, "applyCouponButton");
        mouseClick(button);
        priced(page);
        compare(page.appliedCoupon, "SAVE5");
        tryVerify(() => button.enabled);
        verify(!child(button, "focusRing").visible, "the click shows no ring");
    }
}
