import QtQuick
import QtTest
import appclient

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

    function createMain() {
        main = createTemporaryObject(mainComponent, shellCase);
        verify(main, "Main was created");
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

    // The control of that name once it is made and laid out inside the window, at rest between
    // two looks, where a click reaches it: on a loaded machine a page or the menu shows while it
    // is still being made, and what is made in slices moves as the rest is laid out.
    function placed(name) {
        let last = null;
        tryVerify(() => {
            const found = findChild(main, name);
            if (found === null || !found.visible || found.width <= 0 || found.height <= 0) {
                last = null;
                return false;
            }
            const centre = found.mapToItem(main.contentItem, found.width / 2, found.height / 2);
            const inside = centre.x >= 0 && centre.y >= 0 && centre.x < main.width && centre.y < main.height;
            const still = last !== null && last.x === centre.x && last.y === centre.y;
            last = centre;
            return inside && still;
        }, 20000, name + " is laid out in the window, at rest");
        return child(name);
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
