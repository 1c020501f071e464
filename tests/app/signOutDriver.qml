// Signs out as a person does, once the restored session shows the main view: a click on the menu
// button opens the side menu, a click on its theme button switches the theme (saved in the theme's
// file), a click on its sign-out button signs out; a notice that shows is read and closed with its
// OK button. Prints "[Sign-out driver]" lines: each notice's text, "theme switched", and
// "signed out" once the window shows the sign-in page again (a second after, so that what the
// sign-out tells is read first), or why it could not. With APPCLIENT_SIGN_OUT_LINK_FIRST=1 it
// first opens a link through the client's opener and waits until the opener says it failed
// ("link failed").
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
    property real themeClickedAt: 0
    property bool darkBefore: false
    property int quietTicks: 0
    property var notices: []
    readonly property bool linkFirst: driver.tools.env("APPCLIENT_SIGN_OUT_LINK_FIRST") === "1"
    property bool linkFailed: false
    // Synthetic events may spin the event loop, and with it the timer.
    property bool advancing: false

    property Timer timer: Timer {
        interval: 100
        repeat: true
        running: true
        onTriggered: driver.advance()
    }

    property Connections linkWatch: Connections {
        target: LinkOpener
        function onFailed(url: string): void {
            driver.report("link failed");
            driver.linkFailed = true;
        }
    }

    function report(text: string): void {
        console.log("[Sign-out driver] " + text);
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

    // The first item named name that shows, or null.
    function find(name: string): var {
        const all = findAll(driver.window.contentItem, name);
        for (let i = 0; i < all.length; ++i) {
            if (driver.shown(all[i]))
                return all[i];
        }
        return null;
    }

    // A left click in the middle of the item once it shows, is enabled, and the press that
    // changed the layer on top just now has no echo left.
    function clickOn(name: string): bool {
        const item = driver.find(name);
        if (!item || item.enabled === false || item.width <= 0 || item.height <= 0)
            return false;
        if (PressGuard.holding())
            return false;
        return driver.events.mouseClick(item, item.width / 2, item.height / 2, Qt.LeftButton, Qt.NoModifier, -1);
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
        if (++driver.ticks > 600) {
            driver.report("no progress in step " + driver.step);
            driver.step = "done";
            return;
        }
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
        // qmllint enable unqualified
        if (driver.step === "session") {
            if (!signedIn)
                return;
            driver.step = driver.linkFirst ? "link" : "menu";
        }
        if (driver.step === "link") {
            if (!LinkOpener.open("https://dravelmont.net/")) {
                driver.report("the link was not opened");
                driver.step = "done";
                return;
            }
            driver.step = "linkOpened";
        }
        if (driver.step === "linkOpened") {
            if (!driver.linkFailed)
                return;
            driver.step = "menu";
        }
        if (driver.step === "menu") {
            if (driver.menuShows()) {
                driver.darkBefore = Theme.darkMode;
                driver.step = "theme";
            } else if (Date.now() - driver.clickedAt > 3000 && driver.clickOn("menuButton")) {
                driver.clickedAt = Date.now();
                return;
            }
        }
        if (driver.step === "theme") {
            if (Theme.darkMode !== driver.darkBefore) {
                driver.report("theme switched");
                driver.step = "signOut";
            } else if (Date.now() - driver.themeClickedAt > 3000 && driver.clickOn("themeButton")) {
                driver.themeClickedAt = Date.now();
                return;
            }
        }
        if (driver.step === "signOut" && driver.clickOn("logoutButton")) {
            driver.report("clicked sign out");
            driver.step = "signedOut";
            return;
        }
        if (driver.step === "signedOut" && !signedIn && driver.find("loginView") && ++driver.quietTicks >= 10) {
            driver.report("signed out");
            driver.step = "done";
        }
    }
}
