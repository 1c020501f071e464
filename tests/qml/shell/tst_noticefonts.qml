import QtQuick
import QtTest
import appclient

// The start-up notice of file problems as start-up shows it: laid out before the first frame in
// the faces registered by then, and laid out again when the large faces (the Chinese one, which
// the font stack names first) arrive after that frame. At every window size its text shows to
// its last line, whole or scrolled to by the wheel and by keys. The large faces register once a
// process: each screen runs this in a process of its own (APPCLIENT_TEST_START_FONTS).
TestCase {
    id: testCase
    name: "NoticeFonts"
    when: windowShown

    property var main: null

    Component {
        id: mainComponent
        Main {
            authObject: auth
            serviceObject: service
            subscriptionObject: subscription
            subscribeHandlerObject: subscribeHandler
            storeObject: store
            ticketObject: ticket
            announcementObject: announcement
            versionCheckerObject: versionChecker
            trayHandlerObject: trayHandler
        }
    }

    function child(name) {
        const found = findChild(main, name);
        verify(found, "found " + name);
        return found;
    }

    // What keeps the text's last line from being read where the notice stands now, or "".
    function lastLineFault() {
        const scroll = child("messageBodyScroll");
        const body = child("messageBodyText");
        const last = body.positionToRectangle(body.text.length);
        if (last.y + last.height > body.height + 0.5)
            return `the text's last line ends at ${last.y + last.height}, below its item's ${body.height}`;
        const bottom = body.mapToItem(scroll, 0, last.y + last.height).y;
        if (bottom > scroll.height + 0.5)
            return `the last line ends at ${bottom}, below the view's ${scroll.height}`;
        return "";
    }

    function save(name) {
        const scale = Screen.devicePixelRatio > 1 ? "-" + Math.round(Screen.devicePixelRatio * 100) : "";
        shellTest.saveScreenshot(main, `notice-${main.height}${scale}-${name}-light-en`);
    }

    function test_lastLineAfterTheLargeFaces() {
        shellTest.clearIni();
        shellTest.resetHandlers();
        const problems = shellTest.publishFileProblems("dataFolderIsAFile");
        compare(problems.length, 1);
        main = createTemporaryObject(mainComponent, testCase);
        verify(main);
        tryVerify(() => main.mainContent !== null, 20000, "the page host was made");
        verify(shellTest.finishVersionCheck("1.0.0", "https://example.com/download"));
        auth.setInitializing(false);
        const timer = child("startupLoadingTimer");
        timer.stop();
        timer.triggered();
        const dialog = child("messageDialog");
        tryCompare(dialog, "opened", true);
        waitForRendering(main.contentItem);
        main.requestActivate();
        tryVerify(() => main.active, 20000, "the window has the keyboard");
        tryVerify(() => child("messageCloseX").activeFocus, 20000, "the notice opens on its cross");

        const scroll = child("messageBodyScroll");
        const body = child("messageBodyText");
        const lineBefore = body.positionToRectangle(0).height;
        if (shellTest.registerDeferredFonts() === 0)
            skip("no large bundled face here (the fonts are fetched by scripts/fetch-resources)");
        tryVerify(() => body.positionToRectangle(0).height !== lineBefore, 20000, "the text is laid out in the large face");
        waitForRendering(main.contentItem);
        // The notice and its OK stay within the window.
        const top = dialog.contentItem.mapToItem(main.contentItem, 0, 0).y;
        verify(top >= 0 && top + dialog.height <= main.height, `the notice lies in the window: ${top} + ${dialog.height} of ${main.height}`);
        const ok = child("messageOkButton");
        const okTop = ok.mapToItem(main.contentItem, 0, 0).y;
        verify(okTop + ok.height <= main.height, "OK lies in the window");
        save("open");

        // By keys: End shows the last line, Home the first.
        keyClick(Qt.Key_End);
        compare(lastLineFault(), "");
        save("end");
        keyClick(Qt.Key_Home);
        compare(scroll.contentY, 0);
        // By the wheel, as far as it goes.
        for (let i = 0; i < 20 && scroll.interactive && !scroll.atYEnd; ++i) {
            mouseWheel(scroll, scroll.width / 2, scroll.height / 2, 0, -120);
            tryVerify(() => !scroll.moving, 20000);
        }
        compare(lastLineFault(), "");
        keyClick(Qt.Key_Escape);
        tryCompare(dialog, "opened", false);
    }
}
