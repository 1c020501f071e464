import QtQuick
import QtTest
import appclient
import "../common/clickGuards.js" as ClickGuards
import "../store/StoreFixture.js" as Fixture

ShellTestCase {
    id: testCase
    name: "CloseBehavior"

    function overlay() {
        return child("closeChoiceOverlay");
    }

    // The close choice shows; it is made the first time it is asked.
    function overlayShown() {
        const found = findChild(main, "closeChoiceOverlay");
        return found !== null && (found.opened || found.visible);
    }

    function test_closeRequest_data() {
        return [
            {
                tag: "no tray",
                tray: false,
                behavior: "ask",
                outcome: "closed"
            },
            {
                tag: "no tray, behaviour exit",
                tray: false,
                behavior: "exit",
                outcome: "closed"
            },
            {
                tag: "exit requested",
                tray: true,
                behavior: "ask",
                exitRequested: true,
                outcome: "exit"
            },
            {
                tag: "update required, behaviour tray",
                tray: true,
                behavior: "tray",
                updateRequired: true,
                outcome: "exit"
            },
            {
                tag: "update required, behaviour ask",
                tray: true,
                behavior: "ask",
                updateRequired: true,
                outcome: "exit"
            },
            {
                tag: "behaviour exit",
                tray: true,
                behavior: "exit",
                outcome: "exit"
            },
            {
                tag: "behaviour tray",
                tray: true,
                behavior: "tray",
                outcome: "tray"
            },
            {
                tag: "behaviour ask",
                tray: true,
                behavior: "ask",
                outcome: "ask"
            },
        ];
    }

    function test_closeRequest(data) {
        shellTest.resetTray(data.tray, data.behavior);
        createReadyMain();
        if (data.exitRequested)
            trayHandler.exitApplication();
        if (data.updateRequired) {
            versionChecker.checkMinimumSupportedVersion();
            verify(shellTest.finishVersionCheck("2.0", "https://example.com/download"));
        }
        const exitsBefore = trayHandler.exitCalls;

        main.close();

        compare(main.visible, data.outcome === "exit" || data.outcome === "ask");
        compare(trayHandler.exitCalls - exitsBefore, data.outcome === "exit" ? 1 : 0);
        compare(trayHandler.minimizeCalls, data.outcome === "tray" ? 1 : 0);
        compare(overlayShown(), data.outcome === "ask");
        if (data.outcome === "ask") {
            compare(main.selectedCloseBehavior, "tray");
            verify(child("minimizeToTrayOption").checked);
            verify(!child("exitAppOption").checked);
            verify(!child("rememberCloseChoice").checked);
        }
        compare(trayHandler.closeBehavior, data.behavior, "a close request stores nothing");
    }

    function askAndWaitForOverlay() {
        main.close();
        tryCompare(overlay(), "opened", true);
    }

    function test_confirm_data() {
        return [
            {
                tag: "minimize, not remembered",
                option: "minimizeToTrayOption",
                remember: false,
                stored: "ask",
                exits: 0,
                hidden: true
            },
            {
                tag: "minimize, remembered",
                option: "minimizeToTrayOption",
                remember: true,
                stored: "tray",
                exits: 0,
                hidden: true
            },
            {
                tag: "exit, not remembered",
                option: "exitAppOption",
                remember: false,
                stored: "ask",
                exits: 1,
                hidden: false
            },
            {
                tag: "exit, remembered",
                option: "exitAppOption",
                remember: true,
                stored: "exit",
                exits: 1,
                hidden: false
            },
        ];
    }

    function test_confirm(data) {
        createReadyMain();
        askAndWaitForOverlay();
        mouseClick(child(data.option));
        if (data.remember)
            mouseClick(child("rememberCloseChoice"));
        compare(child("rememberCloseChoice").checked, data.remember);
        verify(child(data.option).checked);
        mouseClick(child("closeChoiceOkButton"));

        compare(trayHandler.closeBehavior, data.stored);
        compare(trayHandler.exitCalls, data.exits);
        compare(trayHandler.minimizeCalls, data.hidden ? 1 : 0);
        compare(main.visible, !data.hidden);
        if (data.exits)
            verify(overlay().visible, "the overlay stays while the application ends");
        else
            tryCompare(overlay(), "visible", false);
    }

    function test_rememberedTrayHidesWithoutAsking() {
        createReadyMain();
        askAndWaitForOverlay();
        mouseClick(child("rememberCloseChoice"));
        mouseClick(child("closeChoiceOkButton"));
        compare(trayHandler.closeBehavior, "tray");
        trayHandler.requestShowWindow();
        verify(main.visible);
        main.close();
        verify(!main.visible);
        verify(!overlay().visible);
        compare(trayHandler.minimizeCalls, 2);
    }

    function test_dismissKeepsTheWindow() {
        createReadyMain();
        askAndWaitForOverlay();
        mouseClick(child("exitAppOption"));
        mouseClick(child("closeChoiceDismissButton"));
        tryCompare(overlay(), "visible", false);
        verify(main.visible);
        compare(trayHandler.closeBehavior, "ask");
        compare(trayHandler.exitCalls, 0);
    }

    function test_escapeAndBackdropDoNothing() {
        createReadyMain();
        askAndWaitForOverlay();
        keyClick(Qt.Key_Escape);
        mouseClick(main.contentItem, 4, 4);
        mouseClick(main.contentItem, 4, main.height - 4, Qt.RightButton);
        verify(overlay().opened);
        verify(main.visible);
    }

    function test_secondCloseResetsTheChoice() {
        createReadyMain();
        askAndWaitForOverlay();
        mouseClick(child("exitAppOption"));
        mouseClick(child("rememberCloseChoice"));
        main.close();
        verify(overlay().opened);
        verify(main.visible);
        compare(main.selectedCloseBehavior, "tray");
        verify(child("minimizeToTrayOption").checked);
        verify(!child("exitAppOption").checked);
        verify(!child("rememberCloseChoice").checked);
    }

    function test_behaviourChangedWhileAsking_data() {
        return [
            {
                tag: "exit",
                behavior: "exit",
                exits: 1,
                visible: true
            },
            {
                tag: "tray",
                behavior: "tray",
                exits: 0,
                visible: false
            },
        ];
    }

    function test_behaviourChangedWhileAsking(data) {
        createReadyMain();
        askAndWaitForOverlay();
        trayHandler.setCloseBehavior(data.behavior);
        main.close();
        compare(trayHandler.exitCalls, data.exits);
        compare(main.visible, data.visible);
        if (!data.visible)
            tryCompare(overlay(), "visible", false);
    }

    function test_showRequestRestoresTheWindow_data() {
        return [
            {
                tag: "while asking",
                ask: true,
                visibility: Window.Windowed
            },
            {
                tag: "from minimised",
                ask: false,
                visibility: Window.Minimized
            },
            {
                tag: "from maximised",
                ask: false,
                visibility: Window.Maximized
            },
            {
                tag: "from the tray",
                ask: false,
                hidden: true,
                visibility: Window.Windowed
            },
        ];
    }

    function test_showRequestRestoresTheWindow(data) {
        createReadyMain();
        if (data.ask)
            askAndWaitForOverlay();
        if (data.hidden)
            main.hide();
        else
            main.visibility = data.visibility;
        trayHandler.requestShowWindow();
        tryVerify(() => !overlayShown());
        verify(main.visible);
        tryCompare(main, "visibility", Window.Windowed);
        compare(trayHandler.closeBehavior, "ask");
    }

    function test_afterExitEveryCloseExitsAgain() {
        createReadyMain();
        trayHandler.exitApplication();
        main.close();
        main.close();
        compare(trayHandler.exitCalls, 3);
        verify(!overlayShown());
    }

    function test_overlayOpensAboveAnOpenDialog() {
        createReadyMain();
        main.showMessage("Title", "Text");
        const dialog = child("messageDialog");
        tryCompare(dialog, "opened", true);
        askAndWaitForOverlay();
        verify(dialog.visible, "the dialog stays open beneath");
        verify(overlay().z > dialog.z);
    }

    function test_textsFollowTheLanguage() {
        createReadyMain();
        askAndWaitForOverlay();
        Translations.currentLanguage = "zh";
        compare(child("minimizeToTrayOption").text, Translations.t("minimize_to_tray"));
        compare(child("exitAppOption").text, Translations.t("exit_application"));
        compare(child("rememberCloseChoice").text, Translations.t("remember_close_choice"));
        compare(child("closeChoiceOkButton").text, Translations.t("ok"));
    }

    function within(item, scope) {
        for (let at = item; at !== null; at = at.parent) {
            if (at === scope)
                return true;
        }
        return false;
    }

    function describe(item) {
        return item === null ? "nothing" : (item.objectName !== "" ? item.objectName : String(item));
    }

    // The store section shown with its page made.
    function storePage() {
        const view = child("mainContent");
        view.currentSection = 1;
        tryVerify(() => {
            const page = findChild(view, "storePage");
            return page !== null && page.parent.status === Loader.Ready;
        }, 20000, "the store page was made");
        return findChild(view, "storePage");
    }

    // A plan bought as a person buys it: a click on its row, Purchase in the checkout sheet by keys;
    // the payment page opens and the payment overlay waits for the payment.
    function purchase() {
        Fixture.script(testBackend, [Fixture.plan(7, "Basic", 1000, "Month", [])], [Fixture.method(4, "Card", "stripe")], "¥");
        testBackend.reply("POST", "/v1/public/order/pre", Fixture.preview(1000, 1000));
        // No subscription yet: a new order.
        testBackend.reply("GET", "/v1/public/user/subscribe", {
            msg: "success",
            data: {
                list: []
            }
        });
        testBackend.reply("POST", "/v1/public/order/purchase", {
            msg: "success",
            data: {
                order_no: "T1"
            }
        });
        testBackend.reply("POST", "/v1/public/portal/order/checkout", {
            msg: "success",
            data: {
                checkout_url: "https://pay.example/t1"
            }
        });
        testBackend.reply("GET", "/v1/public/order/detail", {
            msg: "success",
            data: {
                order_no: "T1",
                status: 1
            }
        });
        const page = storePage();
        // The catalogue as scripted here, not as the sign-in found it.
        store.refreshStoreData();
        tryVerify(() => findChild(page, "planRow0") !== null && !page.showingPageLoading, 20000, "the plans are listed");
        verify(waitForPolish(main), "the page was laid out");
        ClickGuards.waitFor(testCase);
        mouseClick(findChild(page, "planRow0"));
        const drawer = child("purchaseDrawer");
        tryCompare(drawer, "opened", true);
        tryVerify(() => !page.previewLoading, 20000, "the price is known");
        const submit = findChild(drawer.contentItem, "submitButton");
        tryVerify(() => submit.enabled, 20000, "Purchase can be pressed");
        ClickGuards.waitFor(testCase);
        for (let i = 0; i < 12 && !submit.activeFocus; ++i)
            keyClick(Qt.Key_Tab);
        verify(submit.activeFocus, "Tab reaches Purchase");
        keyClick(Qt.Key_Return);
        tryVerify(() => page.paymentState === "waiting", 20000, "the payment waits, not " + page.paymentState + " " + page.paymentStatusDetail + " " + JSON.stringify(shellTest.openedUrls));
        tryCompare(drawer, "visible", false);
        compare(shellTest.openedUrls, ["https://pay.example/t1"]);
    }

    // "Minimize to tray", chosen by keys while a layer is open beneath the close choice, and the
    // tray's Open bring the window back with the keyboard on that layer: Tab and Return act there
    // without a click first.
    function test_windowFromTheTrayGivesTheKeyboardToItsTopLayer_data() {
        return [
            {
                tag: "payment overlay waiting",
                layer: "payment"
            },
            {
                tag: "notice open",
                layer: "notice"
            },
        ];
    }

    function test_windowFromTheTrayGivesTheKeyboardToItsTopLayer(data) {
        createReadyMain();
        testBackend.reply("POST", "/v1/auth/login", {
            msg: "success",
            data: {
                token: "tray-token"
            }
        });
        auth.login("me@example.com", "Secret123");
        tryCompare(auth, "isLoggedIn", true);
        // The store's requests go out under the session and the site of the handlers start-up
        // published.
        verify(shellTest.showPopupAnnouncements([]), "signed in");
        verify(testBackend.passVersionCheck("https://example.com/download"));
        main.requestActivate();
        tryVerify(() => main.active, 20000, "the window has the keyboard");
        let layerItem;
        let button;
        if (data.layer === "payment") {
            purchase();
            layerItem = child("paymentOverlayLayer");
            button = child("paymentReturnButton");
        } else {
            main.showMessage("Title", "Text");
            tryCompare(child("messageDialog"), "opened", true);
            layerItem = child("messageDialog").contentItem.parent;
            button = child("messageCloseX");
        }
        tryVerify(() => button.activeFocus, 20000, "the layer has the keyboard");
        ClickGuards.waitFor(testCase);
        askAndWaitForOverlay();
        ClickGuards.waitFor(testCase);
        const ok = child("closeChoiceOkButton");
        for (let i = 0; i < 8 && !ok.activeFocus; ++i)
            keyClick(Qt.Key_Tab);
        verify(ok.activeFocus, "Tab reaches OK");
        keyClick(Qt.Key_Return);
        tryCompare(main, "visible", false);
        compare(trayHandler.minimizeCalls, 1);

        trayHandler.requestShowWindow();
        tryCompare(main, "visible", true);
        tryVerify(() => main.active, 20000, "the window has the keyboard");
        tryVerify(() => within(main.activeFocusItem, layerItem) && main.activeFocusItem !== layerItem, 20000, "the keyboard is on a control of the layer, not on " + describe(main.activeFocusItem));
        ClickGuards.waitFor(testCase);
        keyClick(Qt.Key_Tab);
        verify(within(main.activeFocusItem, layerItem), "Tab stays in the layer, not on " + describe(main.activeFocusItem));
        for (let i = 0; i < 8 && !button.activeFocus; ++i)
            keyClick(Qt.Key_Tab);
        verify(button.activeFocus, "Tab reaches " + button.objectName);
        keyClick(Qt.Key_Return);
        if (data.layer === "payment")
            tryCompare(storePage(), "paymentOverlayOpen", false);
        else
            tryCompare(child("messageDialog"), "visible", false);
    }

    // Space goes down on the choice's dismiss button while a notice opens beneath the choice: the
    // layer on top is the same, so the release acts there and the choice goes.
    function test_layerBeneathLeavesTheKeyOnTop() {
        createReadyMain();
        main.requestActivate();
        tryVerify(() => main.active, 20000, "the window has the keyboard");
        askAndWaitForOverlay();
        ClickGuards.waitFor(testCase);
        const dismiss = child("closeChoiceDismissButton");
        dismiss.forceActiveFocus(Qt.TabFocusReason);
        keyPress(Qt.Key_Space);
        try {
            tryVerify(() => dismiss.pressed, 20000, "Space pressed the dismiss button");
            main.showMessage("Notice", "Beneath the choice");
            tryCompare(child("messageDialog"), "opened", true);
        } finally {
            keyRelease(Qt.Key_Space);
        }
        tryCompare(overlay(), "visible", false);
        verify(!dismiss.pressed, "the button was let go");
        verify(main.visible);
    }
}
