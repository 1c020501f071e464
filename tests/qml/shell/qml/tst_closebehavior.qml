import QtQuick
import QtTest
import appclient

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
}
