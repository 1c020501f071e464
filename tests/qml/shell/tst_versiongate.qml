import QtQuick
import QtTest
import appclient
import "../common/clickGuards.js" as ClickGuards

ShellTestCase {
    id: testCase
    name: "VersionGate"

    Component {
        id: probeComponent
        MouseArea {
            property int presses: 0
            anchors.fill: parent
            z: 500
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            onPressed: presses += 1
        }
    }

    function closeGate(data) {
        if (data.failed)
            verify(shellTest.failVersionCheck());
        else
            verify(shellTest.finishVersionCheck(data.minimum, data.url));
    }

    // Not even made unless an update is required.
    function test_hiddenUnlessUpdateRequired() {
        createMain();
        compare(findChild(main, "versionBlocker"), null, "not made while checking");
        verify(shellTest.finishVersionCheck("1.0", "https://example.com/download"));
        compare(findChild(main, "versionBlocker"), null, "not made after a passed check");
    }

    function test_texts_data() {
        return [
            {
                tag: "update required",
                failed: false,
                minimum: "1.2.0",
                url: "https://example.com/download",
                title: "update_required_title",
                message: "update_required_message",
                shownMinimum: "1.2.0",
                download: true
            },
            // A manifest without a download page or without a minimum fails the check.
            {
                tag: "manifest without a download page",
                failed: false,
                minimum: "1.2.0",
                url: "",
                title: "version_check_failed_title",
                message: "version_check_failed_message",
                shownMinimum: "",
                download: false
            },
            {
                tag: "manifest without a minimum",
                failed: false,
                minimum: "",
                url: "https://example.com/download",
                title: "version_check_failed_title",
                message: "version_check_failed_message",
                shownMinimum: "",
                download: false
            },
            {
                tag: "check failed",
                failed: true,
                minimum: "",
                url: "",
                title: "version_check_failed_title",
                message: "version_check_failed_message",
                shownMinimum: "",
                download: false
            },
        ];
    }

    function test_texts(data) {
        createMain();
        closeGate(data);
        verify(child("versionBlocker").visible);
        compare(child("versionTitleText").text, Translations.t(data.title));
        compare(child("versionMessageText").text, Translations.t(data.message));
        let versions = Translations.t("current_version_label") + ": 1.0.0";
        if (data.shownMinimum !== "")
            versions += "\n" + Translations.t("minimum_version_label") + ": " + data.shownMinimum;
        compare(child("versionNumbersText").text, versions);
        compare(child("versionNumbersText").textFormat, Text.PlainText);
        compare(child("downloadButton").visible, data.download);
        verify(child("exitButton").visible);

        Translations.currentLanguage = "zh";
        compare(child("versionTitleText").text, Translations.t(data.title), "follows the language");
    }

    // A certificate refused for its dates is told as the computer's clock, not the connection.
    function test_certificateDatesTellOfTheClock_data() {
        return [
            {
                tag: "not yet valid",
                certificate: "notYetValid"
            },
            {
                tag: "expired",
                certificate: "expired"
            },
            {
                tag: "the trusted self-signed certificate, clock far ahead",
                certificate: "selfSignedFarAhead"
            },
        ];
    }

    function test_certificateDatesTellOfTheClock(data) {
        shellTest.serveCertificate(data.certificate);
        createMain();
        tryCompare(versionChecker, "checked", true, 20000);
        const gate = child("versionBlocker");
        verify(gate.visible);
        compare(child("versionTitleText").text, Translations.t("version_check_failed_title"));
        compare(child("versionMessageText").text, Translations.t("error_clock"));
        verify(Translations.t("error_clock").indexOf("date and time") >= 0);
        compare(shellTest.versionCheckRequests(), 0, "the request never reached the backend");

        Translations.currentLanguage = "zh-Hant";
        compare(child("versionMessageText").text, "伺服器憑證與電腦的時鐘不符。請檢查電腦的日期和時間。");
    }

    function test_cardWidth_data() {
        return [
            {
                tag: "smallest window",
                windowWidth: 360,
                cardWidth: 324
            },
            {
                tag: "from 376 up",
                windowWidth: 376,
                cardWidth: 340
            },
            {
                tag: "default window",
                windowWidth: 400,
                cardWidth: 340
            },
        ];
    }

    function test_cardWidth(data) {
        createMain();
        verify(shellTest.failVersionCheck());
        main.width = data.windowWidth;
        tryCompare(main.contentItem, "width", data.windowWidth);
        compare(child("versionCard").width, data.cardWidth);
    }

    function test_downloadOpensTheUpdatePage() {
        createReadyMainBehindGate("https://example.com/download");
        const button = child("downloadButton");
        mouseClick(button);
        mouseClick(button);
        compare(shellTest.openedUrls, ["https://example.com/download", "https://example.com/download"]);
        verify(child("versionBlocker").visible, "the gate stays up");
    }

    function test_downloadRefusesOtherSchemes_data() {
        return [
            {
                tag: "file",
                url: "file:///etc/passwd"
            },
            {
                tag: "javascript",
                url: "javascript:alert(1)"
            },
        ];
    }

    function test_downloadRefusesOtherSchemes(data) {
        createReadyMainBehindGate(data.url);
        // The checker refuses such a manifest: the gate shows a failed check without a download.
        verify(child("versionBlocker").checkFailed);
        verify(!child("downloadButton").visible);
        verify(!child("updateLinkRefusedText").visible);
        // The window's own guard refuses the address as well.
        ignoreWarning("[Main] Refused to open a link with an unsupported address");
        verify(!main.openExternalLink(data.url, ["https"]));
        compare(shellTest.openedUrls, []);
    }

    // A download address that is not https loses its link, not the check: the gate works and
    // says why there is no download.
    function test_plainHttpDownloadAddress_data() {
        return [
            {
                tag: "update required",
                minimum: "9.0",
                required: true
            },
            {
                tag: "version recent enough",
                minimum: "1.0",
                required: false
            },
        ];
    }

    function test_plainHttpDownloadAddress(data) {
        createMain();
        verify(shellTest.finishVersionCheck(data.minimum, "http://example.com/download"));
        verify(versionChecker.checked);
        compare(versionChecker.errorMessage, "");
        compare(versionChecker.canUseApp, !data.required);
        if (!data.required) {
            compare(findChild(main, "versionBlocker"), null, "no gate for a recent version");
            return;
        }
        elapseStartDelay();
        verify(child("versionBlocker").visible);
        compare(child("versionTitleText").text, Translations.t("update_required_title"));
        compare(child("versionMessageText").text, Translations.t("update_required_message"));
        verify(!child("downloadButton").visible);
        verify(child("updateLinkRefusedText").visible);
        compare(child("updateLinkRefusedText").text, Translations.t("update_link_refused"));
        compare(shellTest.openedUrls, []);
    }

    function test_okEndsTheApplication_data() {
        return [
            {
                tag: "with a tray",
                tray: true
            },
            {
                tag: "without a tray",
                tray: false
            },
        ];
    }

    function test_okEndsTheApplication(data) {
        shellTest.resetTray(data.tray, "ask");
        createReadyMainBehindGate("https://example.com/download");
        mouseClick(child("exitButton"));
        compare(trayHandler.exitCalls, data.tray ? 1 : 0);
        compare(trayHandler.exitRequested, data.tray);
        compare(versionChecker.exitCalls, data.tray ? 0 : 1);
    }

    // By keys: Tab reaches the download link and the exit button, each showing the focus ring
    // before Space or Return acts on it; nothing behind the gate takes the focus.
    function test_buttonsByKeys_data() {
        return [
            {
                tag: "download, Space",
                button: "downloadButton",
                key: Qt.Key_Space
            },
            {
                tag: "download, Return",
                button: "downloadButton",
                key: Qt.Key_Return
            },
            {
                tag: "exit, Space",
                button: "exitButton",
                key: Qt.Key_Space
            },
            {
                tag: "exit, Return",
                button: "exitButton",
                key: Qt.Key_Return
            },
        ];
    }

    function test_buttonsByKeys(data) {
        createReadyMainBehindGate("https://example.com/download");
        main.requestActivate();
        tryVerify(() => main.active, 20000, "the window has the keyboard");
        const gate = child("versionBlocker");
        const button = child(data.button);
        for (let i = 0; i < 6 && !button.activeFocus; ++i) {
            keyClick(Qt.Key_Tab);
            let at = main.activeFocusItem;
            while (at !== null && at !== gate)
                at = at.parent;
            verify(at === gate, `Tab ${i + 1} stays on the gate`);
        }
        verify(button.activeFocus, "Tab reaches " + data.button);
        verify(findChild(button, "focusRing").visible, data.button + " shows its focus ring");
        // A person's considered press: once the gate, come unasked, shows the keyboard on its
        // button (a press made before was aimed at what was there before).
        ClickGuards.waitFor(testCase);
        keyClick(data.key);
        if (data.button === "downloadButton")
            compare(shellTest.openedUrls, ["https://example.com/download"]);
        else
            compare(versionChecker.exitCalls + trayHandler.exitCalls, 1);
    }

    function test_pressAsTheGateAppearsActsNowhere_data() {
        return [
            {
                tag: "Return",
                key: Qt.Key_Return
            },
            {
                tag: "Enter",
                key: Qt.Key_Enter
            },
            {
                tag: "Space",
                key: Qt.Key_Space
            },
        ];
    }

    // The gate comes unasked with the keyboard on its download button: Return, Enter or Space
    // pressed as it appears, and again, before the window drew the gate, was aimed at what was
    // there before and acts on nothing in it, however late a loaded machine hands it over; once
    // the gate shows, a press opens the download page once.
    function test_pressAsTheGateAppearsActsNowhere(data) {
        doubleClickInterval.set(2000);
        try {
            createMain();
            elapseStartDelay();
            main.requestActivate();
            tryVerify(() => main.active, 20000, "the window has the keyboard");
            ClickGuards.waitFor(testCase);
            // A key of the person's before: the platform's stamps are known from it.
            keyClick(Qt.Key_Shift);
            const pressedAt = lateKeys.stampNow();
            verify(shellTest.finishVersionCheck("9.0", "https://example.com/download"));
            const button = child("downloadButton");
            tryVerify(() => button.activeFocus, 20000, "the gate's download button has the keyboard");
            lateKeys.clickStamped(button, data.key, pressedAt);
            lateKeys.clickStamped(button, data.key, pressedAt);
            compare(shellTest.openedUrls, [], "no download page opened");
            compare(versionChecker.exitCalls + trayHandler.exitCalls, 0, "the client did not quit");
            ClickGuards.press(testCase, data.key);
            compare(shellTest.openedUrls, ["https://example.com/download"], "a considered press acts once");
        } finally {
            doubleClickInterval.set(0);
        }
    }

    function test_gateTakesEveryPointerEvent() {
        createReadyMainBehindGate("https://example.com/download");
        const probe = createTemporaryObject(probeComponent, main.contentItem);
        mouseClick(main.contentItem, 10, 10);
        mouseClick(main.contentItem, 10, 10, Qt.RightButton);
        mouseMove(main.contentItem, 20, 20);
        mouseDrag(main.contentItem, 10, 10, 100, 200);
        compare(probe.presses, 0);
        verify(!probe.containsMouse);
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

    // A layer that shows when the gate comes keeps the keyboard, the gate waiting beneath it: the
    // start-up notice of a file problem (Escape closes it; Return acts on its own control, never
    // on the download link behind it) and the close choice. Once the layer closes, the gate has
    // the keyboard.
    function test_layerAboveTheGateKeepsTheKeyboard_data() {
        return [
            {
                tag: "notice, closed by Escape",
                layer: "notice",
                key: Qt.Key_Escape
            },
            {
                tag: "notice, closed by Return on its cross",
                layer: "notice",
                key: Qt.Key_Return
            },
            {
                tag: "close choice, dismissed by Return on its cross",
                layer: "close choice",
                key: Qt.Key_Return
            },
        ];
    }

    function test_layerAboveTheGateKeepsTheKeyboard(data) {
        if (data.layer === "notice")
            compare(shellTest.publishFileProblems("dataFolderIsAFile").length, 1);
        createMain();
        main.requestActivate();
        tryVerify(() => main.active, 20000, "the window has the keyboard");
        if (data.layer === "close choice")
            main.close();
        const layer = child(data.layer === "notice" ? "messageDialog" : "closeChoiceOverlay");
        tryCompare(layer, "opened", true);
        verify(shellTest.finishVersionCheck("9.0", "https://example.com/download"));
        tryVerify(() => findChild(main, "versionBlocker") !== null && findChild(main, "versionBlocker").visible, 20000, "the gate shows");
        // Past the layer's guard, and past the turn of the event loop the gate waits for.
        ClickGuards.waitFor(testCase);
        waitForRendering(main.contentItem);
        const layerItem = layer.contentItem.parent;
        verify(within(main.activeFocusItem, layerItem), "the layer keeps the keyboard, not " + describe(main.activeFocusItem));
        const cross = child(data.layer === "notice" ? "messageCloseX" : "closeChoiceDismissButton");
        for (let i = 0; i < 8 && data.key === Qt.Key_Return && !cross.activeFocus; ++i) {
            keyClick(Qt.Key_Tab);
            verify(within(main.activeFocusItem, layerItem), `Tab ${i + 1} stays in the layer, not on ${describe(main.activeFocusItem)}`);
        }
        keyClick(data.key);
        tryCompare(layer, "visible", false);
        compare(shellTest.openedUrls, [], "nothing behind the layer took the key");
        const download = child("downloadButton");
        tryVerify(() => download.activeFocus, 20000, "the gate has the keyboard");
        ClickGuards.waitFor(testCase);
        keyClick(Qt.Key_Return);
        compare(shellTest.openedUrls, ["https://example.com/download"]);
    }

    function createReadyMainBehindGate(url) {
        createMain();
        verify(shellTest.finishVersionCheck("9.0", url));
        elapseStartDelay();
    }

    function test_heldReturnAsTheGateAppears_data() {
        return [
            {
                tag: "with a download link",
                url: "https://example.com/download",
                button: "downloadButton"
            },
            {
                tag: "without a download link",
                url: "",
                button: "exitButton"
            },
        ];
    }

    // Return goes down before the gate shows and repeats as presses without a release while it
    // shows: nothing of it acts; pressed again once let go, the button acts once.
    function test_heldReturnAsTheGateAppears(data) {
        createMain();
        main.requestActivate();
        tryVerify(() => main.active, 20000, "the window has the keyboard");
        ClickGuards.waitFor(testCase);
        keyPress(Qt.Key_Return);
        try {
            verify(shellTest.finishVersionCheck("9.0", data.url));
            elapseStartDelay();
            const button = child(data.button);
            tryVerify(() => button.activeFocus, 20000, "the gate's button has the keyboard");
            for (let i = 0; i < 4; ++i)
                keyPress(Qt.Key_Return);
            compare(shellTest.openedUrls, [], "no download page opened");
            compare(versionChecker.exitCalls + trayHandler.exitCalls, 0, "the client did not quit");
        } finally {
            keyRelease(Qt.Key_Return);
        }
        compare(shellTest.openedUrls, [], "the release opened nothing");
        ClickGuards.press(testCase, Qt.Key_Return);
        if (data.url !== "")
            compare(shellTest.openedUrls, [data.url], "a deliberate press acts once");
        else
            compare(versionChecker.exitCalls + trayHandler.exitCalls, 1, "a deliberate press acts once");
    }
}
