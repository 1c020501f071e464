import QtQuick
import QtTest
import appclient
import "../common/windowWaits.js" as WindowWaits

// Base of the window tests: resets the fake context objects and the INI file before each test
// and creates the real Main window on demand.
TestCase {
    id: shellCase

    property var main: null

    when: windowShown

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

    function init() {
        wait(0); // lets the previous test's window go before the files are reset
        shellTest.clearOpenedUrls();
        shellTest.clearIni();
        shellTest.resetHandlers();
        Translations.currentLanguage = "en";
        Theme.darkMode = false;
        main = null;
    }

    // With holdStartDelay, the start delay's timer is stopped as the window is made, before it
    // can fire: the test starts it or fires it (elapseStartDelay) itself.
    function createMain(holdStartDelay = false) {
        main = createTemporaryObject(mainComponent, shellCase);
        verify(main, "Main was created");
        if (holdStartDelay) {
            const timer = findChild(main, "startupLoadingTimer");
            verify(timer && timer.running, "the start delay runs");
            timer.stop();
        }
        // The page host is made after the first frame.
        tryVerify(() => main.mainContent !== null, 20000, "the page host was made");
        return main;
    }

    // Main past its gate, its session start and its start delay.
    function createReadyMain() {
        createMain();
        verify(shellTest.finishVersionCheck("1.0.0", "https://example.com/download"));
        auth.setInitializing(false);
        elapseStartDelay();
        return main;
    }

    // Fires the 800 ms start timer now instead of waiting for it.
    function elapseStartDelay() {
        const timer = findChild(main, "startupLoadingTimer");
        verify(timer);
        timer.stop();
        timer.triggered();
        verify(main.startupLoadingDelayElapsed);
        waitForRendering(main.contentItem);
    }

    // The control of that name once it is made and laid out where a click reaches it, at rest:
    // on a loaded machine a page or the menu shows while it is still being made.
    function placed(name) {
        return WindowWaits.placed(shellCase, main, name, 20000);
    }

    // The topmost shown, enabled item at a point of the window's content, as "outer > … > inner":
    // what a click there reaches first, for a failure to name.
    function itemsAt(x, y, item) {
        const at = item || main.contentItem;
        const kids = at.children || [];
        for (let i = kids.length - 1; i >= 0; --i) {
            const kid = kids[i];
            const p = main.contentItem.mapToItem(kid, x, y);
            if (kid.visible && kid.enabled && p.x >= 0 && p.y >= 0 && p.x < kid.width && p.y < kid.height) {
                const inner = itemsAt(x, y, kid);
                return (kid.objectName || String(kid)) + (inner !== "" ? " > " + inner : "");
            }
        }
        return "";
    }

    function child(name) {
        const found = findChild(main, name);
        verify(found, "found " + name);
        return found;
    }
}
