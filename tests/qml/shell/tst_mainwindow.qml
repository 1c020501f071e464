import QtQuick
import QtTest
import appclient

ShellTestCase {
    id: testCase
    name: "MainWindow"

    SignalSpy {
        id: widthSpy
        signalName: "widthChanged"
    }
    SignalSpy {
        id: heightSpy
        signalName: "heightChanged"
    }

    function test_firstRunSize() {
        createMain();
        compare(main.width, 400);
        compare(main.height, 760);
        compare(main.minimumWidth, 360);
        compare(main.minimumHeight, 560);
        compare(main.maximumWidth, 480);
        compare(main.maximumHeight, 1080);
        compare(main.title, "Dravelmont VPN");
        verify(Qt.colorEqual(main.color, Theme.appBackgroundColor));
    }

    function test_storedSize_data() {
        return [
            {
                tag: "inside the limits",
                width: 420,
                height: 700,
                expectedWidth: 420,
                expectedHeight: 700
            },
            {
                tag: "at the lower limits",
                width: 360,
                height: 560,
                expectedWidth: 360,
                expectedHeight: 560
            },
            {
                tag: "at the upper limits",
                width: 480,
                height: 1080,
                expectedWidth: 480,
                expectedHeight: 1080
            },
            {
                tag: "width below the minimum",
                width: 359,
                height: 700,
                expectedWidth: 400,
                expectedHeight: 700
            },
            {
                tag: "width above the maximum",
                width: 481,
                height: 700,
                expectedWidth: 400,
                expectedHeight: 700
            },
            {
                tag: "height above the screen",
                width: 420,
                height: 1081,
                expectedWidth: 420,
                expectedHeight: 760
            },
            {
                tag: "nothing saved",
                width: 0,
                height: 0,
                expectedWidth: 400,
                expectedHeight: 760
            },
            {
                tag: "not numbers",
                width: "wide",
                height: "tall",
                expectedWidth: 400,
                expectedHeight: 760
            },
        ];
    }

    function test_storedSize(data) {
        shellTest.setIniValue("Window/width", data.width);
        shellTest.setIniValue("Window/height", data.height);
        createMain();
        compare(main.width, data.expectedWidth);
        compare(main.height, data.expectedHeight);
        tryCompare(main.contentItem, "width", data.expectedWidth);
        tryCompare(main.contentItem, "height", data.expectedHeight);
    }

    function test_startSizeIsNeverSaved() {
        shellTest.setIniValue("Window/width", 420);
        shellTest.setIniValue("Window/height", 700);
        createMain();
        widthSpy.target = child("windowSettings");
        widthSpy.clear();
        wait(400); // past the save delay: nothing is to be saved
        compare(widthSpy.count, 0);
        compare(Number(shellTest.iniValue("Window/width")), 420);
    }

    function test_resizeRunSavesOnce() {
        createMain();
        const settings = child("windowSettings");
        widthSpy.target = settings;
        heightSpy.target = settings;
        widthSpy.clear();
        heightSpy.clear();
        main.width = 410;
        main.height = 600;
        main.width = 430;
        main.height = 640;
        compare(settings.width, 0, "nothing is saved before the delay");
        tryCompare(settings, "width", 430);
        compare(settings.height, 640);
        compare(widthSpy.count, 1);
        compare(heightSpy.count, 1);
        tryVerify(() => Number(shellTest.iniValue("Window/width")) === 430 && Number(shellTest.iniValue("Window/height")) === 640, 20000, "the INI file holds the size");
    }

    function test_savedSizeOpensTheNextWindow() {
        createMain();
        main.width = 450;
        main.height = 700;
        tryVerify(() => Number(shellTest.iniValue("Window/width")) === 450, 20000);
        tryVerify(() => Number(shellTest.iniValue("Window/height")) === 700, 20000);
        main.destroy();
        wait(0); // lets the window go before the next one opens
        createMain();
        compare(main.width, 450);
        compare(main.height, 700);
    }

    function test_startSequence() {
        // The start delay waits in the test's hand: a busy machine draws the first frame late.
        createMain(true);
        const startDelay = child("startupLoadingTimer");
        const overlay = child("startupLoadingOverlay");
        const content = child("mainContent");
        verify(trayHandler.menuTranslationCalls > 0);
        tryVerify(() => shellTest.versionCheckRequests() === 1);
        verify(versionChecker.isChecking);
        verify(overlay.active);
        verify(!content.visible);
        verify(!content.enabled);
        verify(!main.startupLoadingDelayElapsed);
        compare(auth.initializeCalls, 0);

        verify(shellTest.finishVersionCheck("1.0.0", "https://example.com/download"));
        compare(auth.initializeCalls, 1, "the stored login is restored as soon as use is allowed");
        verify(content.visible);
        verify(content.enabled);
        verify(overlay.active, "the overlay stays while the session starts");

        auth.setInitializing(false);
        verify(overlay.active, "the overlay stays for the start delay");
        startDelay.start();
        tryVerify(() => !overlay.active, 20000);
        verify(main.startupLoadingDelayElapsed);
    }

    // While the start-up layer covers the window (the stored sign-in still restoring), no key
    // reaches what it covers: Tab and Space never open the side menu or act on its rows. Once the
    // layer goes, the keyboard reaches the window again.
    function test_loadingLayerTakesNoKeys() {
        createMain();
        verify(shellTest.finishVersionCheck("1.0.0", "https://example.com/download"));
        elapseStartDelay();
        const overlay = child("startupLoadingOverlay");
        const content = child("mainContent");
        verify(auth.isInitializing);
        verify(overlay.active, "the layer shows while the session starts");
        main.requestActivate();
        tryVerify(() => main.active, 20000, "the window has the keyboard");
        tryVerify(() => findChild(main, "menuPage") !== null, 20000, "the menu was made");
        for (let i = 0; i < 16; ++i) {
            keyClick(Qt.Key_Tab);
            keyClick(Qt.Key_Space);
            keyClick(Qt.Key_Return);
            verify(!content.showingMenu, `Tab ${i + 1}: the menu stays closed`);
            compare(content.authPage, "", `Tab ${i + 1}: no account view opened`);
            compare(Theme.darkMode, false, `Tab ${i + 1}: the theme stays`);
        }
        let at = main.activeFocusItem;
        while (at !== null && at !== content)
            at = at.parent;
        verify(at === null, "nothing under the layer has the focus");

        auth.setInitializing(false);
        tryVerify(() => !overlay.active, 20000);
        const menuButton = child("menuButton");
        for (let i = 0; i < 12 && !menuButton.activeFocus; ++i)
            keyClick(Qt.Key_Tab);
        verify(menuButton.activeFocus, "Tab reaches the menu button once the layer is gone");
        keyClick(Qt.Key_Space);
        verify(content.showingMenu, "Space opens the menu");
    }

    function test_blockedGateNeverRestoresTheLogin_data() {
        return [
            {
                tag: "too old",
                fail: false
            },
            {
                tag: "check failed",
                fail: true
            },
        ];
    }

    function test_blockedGateNeverRestoresTheLogin(data) {
        createMain();
        if (data.fail)
            verify(shellTest.failVersionCheck());
        else
            verify(shellTest.finishVersionCheck("2.0", "https://example.com/download"));
        verify(child("versionBlocker").visible, "the gate is up before the start delay ends");
        verify(!child("mainContent").visible);
        tryVerify(() => !child("startupLoadingOverlay").active, 20000);
        compare(auth.initializeCalls, 0);
    }

    function test_loginIsRestoredOnlyOnce() {
        createMain();
        verify(shellTest.finishVersionCheck("1.0.0", "https://example.com/download"));
        auth.setInitializing(false);
        versionChecker.checkMinimumSupportedVersion();
        verify(!versionChecker.canUseApp);
        verify(shellTest.finishVersionCheck("1.0.0", "https://example.com/download"));
        verify(versionChecker.canUseApp);
        compare(auth.initializeCalls, 1);
    }

    function test_languageChangeResendsTrayTexts() {
        createMain();
        const sent = trayHandler.menuTranslationCalls;
        verify(sent > 0);
        const keys = ["open_app", "close_behavior", "ask_every_time", "exit_application", "minimize_to_tray"];
        compare(Object.keys(trayHandler.menuTranslations).sort(), keys.slice().sort());
        Translations.currentLanguage = "zh";
        compare(trayHandler.menuTranslationCalls, sent + 1);
        for (const key of keys)
            compare(trayHandler.menuTranslations[key], Translations.t(key));
        verify(trayHandler.menuTranslations.open_app !== "Open app");
    }

    function test_noTrayGetsNoTexts() {
        shellTest.resetTray(false, "ask");
        createMain();
        Translations.currentLanguage = "zh";
        compare(trayHandler.menuTranslationCalls, 0);
    }
}
