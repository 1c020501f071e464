// Connects as a person does, once the restored session shows the main view: a click on the menu
// button opens the side menu, a click on its connection button shows the subscription cards, a
// click on the first card's power button connects; a notice that shows is read and closed with
// its OK button. Prints "[Connect driver]" lines: "clicked connect", each notice's text, each
// flash's ("flash: " and its title and message), and
// "connected" or "not connected" once the power button is offered again after the click, or why
// it could not go on. The window's thread runs every step: one held by the click prints nothing
// more.
import QtQuick
import QtTest
import appclient

QtObject {
    id: driver

    required property var window
    property var tools

    property TestEvent events: TestEvent {}
    property string step: "session"
    property int ticks: 0
    property real clickedAt: 0
    property int quietTicks: 0
    property var notices: []
    property var flashes: []
    property bool advancing: false

    property Timer timer: Timer {
        interval: 100
        repeat: true
        running: true
        onTriggered: driver.advance()
    }

    function report(text: string): void {
        console.log("[Connect driver] " + text);
    }

    function findAll(root: var, name: string, into: var): var {
        const found = into || [];
        if (!root)
            return found;
        if (root.objectName === name)
            found.push(root);
        const children = root.children || [];
        for (let i = 0; i < children.length; ++i)
            findAll(children[i], name, found);
        return found;
    }

    function shown(item: var): bool {
        if (!item || !item.visible || item.opacity === 0)
            return false;
        for (let p = item.parent; p; p = p.parent) {
            if (p.opacity === 0)
                return false;
        }
        return true;
    }

    function find(name: string): var {
        const all = findAll(driver.window.contentItem, name);
        for (let i = 0; i < all.length; ++i) {
            if (driver.shown(all[i]))
                return all[i];
        }
        return null;
    }

    function clickOn(name: string): bool {
        const item = driver.find(name);
        if (!item || item.enabled === false || item.width <= 0 || item.height <= 0)
            return false;
        if (PressGuard.holding())
            return false;
        return driver.events.mouseClick(item, item.width / 2, item.height / 2, Qt.LeftButton, Qt.NoModifier, -1);
    }

    // Every flash that shows, once.
    function lookForFlashes(item: var): void {
        if (!item)
            return;
        if (item.objectName === "claimFlash" && item.active && driver.shown(item)) {
            const text = item.title + ": " + item.message;
            if (driver.flashes.indexOf(text) < 0) {
                driver.flashes.push(text);
                driver.report("flash: " + text);
            }
        }
        const children = item.children || [];
        for (let i = 0; i < children.length; ++i)
            driver.lookForFlashes(children[i]);
    }

    function menuShows(): bool {
        const overlay = driver.find("menuOverlay");
        return overlay && overlay.x === 0;
    }

    function advance(): void {
        if (driver.advancing || driver.step === "done")
            return;
        driver.advancing = true;
        try {
            driver.advanceStep();
        } finally {
            driver.advancing = false;
        }
    }

    function advanceStep(): void {
        if (++driver.ticks > 900) {
            driver.report("no progress in step " + driver.step);
            driver.step = "done";
            return;
        }
        driver.lookForFlashes(driver.window.contentItem);
        const body = driver.find("messageBodyText");
        if (body && driver.find("messageOkButton")) {
            const text = body.Accessible.name;
            if (driver.notices.indexOf(text) < 0) {
                driver.notices.push(text);
                driver.report("notice: " + text);
            }
            driver.quietTicks = 0;
            driver.clickOn("messageOkButton");
            return;
        }
        // qmllint disable unqualified
        const signedIn = auth.isLoggedIn;
        const connected = service.isConnected;
        const listed = subscribeHandler.hasFetchedNodes && !subscribeHandler.isLoading;
        // qmllint enable unqualified
        if (driver.step === "session") {
            if (signedIn)
                driver.step = "menu";
            return;
        }
        if (driver.step === "menu") {
            if (driver.menuShows()) {
                driver.step = "page";
            } else if (Date.now() - driver.clickedAt > 3000 && driver.clickOn("menuButton")) {
                driver.clickedAt = Date.now();
                return;
            }
        }
        if (driver.step === "page") {
            if (!driver.menuShows() && driver.find("powerButton") && listed) {
                driver.step = "connect";
            } else if (driver.menuShows() && driver.clickOn("connectButton")) {
                return;
            }
        }
        if (driver.step === "connect" && ++driver.quietTicks >= 10 && driver.clickOn("powerButton")) {
            driver.report("clicked connect");
            driver.quietTicks = 0;
            driver.step = "outcome";
            return;
        }
        if (driver.step === "outcome" && ++driver.quietTicks >= 10 && driver.find("powerButton") && (connected || driver.flashes.length > 0)) {
            driver.report(connected ? "connected" : "not connected");
            driver.step = "done";
        }
    }
}
