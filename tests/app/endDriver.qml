// Ends the client as a person does, once the start-up announcement shows: with its pictures
// drawn, or while one is still decoded (APPCLIENT_END_WHEN "shown" or "decoding"), by the road
// APPCLIENT_END_ROAD names: "tray" (the tray menu's Exit), "close" (the window closed, the close
// choice's Exit and OK clicked), "restart" (the elevated restart the connect button asks for,
// which starts the next copy and ends this one), "signal" (the test sends a termination signal),
// "display" (the test ends the display under the client) or "blocked" (the window's thread then
// waits in a call that never returns, and the test sends a termination signal).
// Prints "[End driver] quitting by <road>" as it takes the step that quits, with whether the
// pictures were still decoded as it set out on the road (the close choice takes a few clicks), or
// why it could not.
import QtQuick
import QtTest
import appclient

QtObject {
    id: driver

    required property var window
    property var tools

    property TestEvent events: TestEvent {}
    readonly property string road: driver.tools.env("APPCLIENT_END_ROAD")
    readonly property bool whileDecoding: driver.tools.env("APPCLIENT_END_WHEN") === "decoding"
    property string step: "waiting"
    property int ticks: 0
    property int drawnTicks: 0
    property bool setOutDecoding: false
    // Synthetic events may spin the event loop, and with it the timer.
    property bool advancing: false

    property Timer timer: Timer {
        interval: 20
        repeat: true
        running: true
        onTriggered: driver.advance()
    }

    function report(text: string): void {
        console.log("[End driver] " + text);
    }

    function reportQuitting(): void {
        driver.report("quitting by " + driver.road + (driver.setOutDecoding ? ", a picture decoding" : ", the pictures shown"));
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
        for (let p = item; p; p = p.parent) {
            if (!p.visible || p.opacity === 0)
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

    // The start-up announcement's dialog once it is open, else null.
    function openDialog(): var {
        const loader = findAll(driver.window.contentItem, "announcementDialogLoader")[0];
        const dialog = loader ? loader.item : null;
        return dialog && dialog.opened ? dialog : null;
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
        if (++driver.ticks > 3000) {
            driver.report("no progress in step " + driver.step);
            driver.step = "done";
            return;
        }
        if (driver.step === "waiting") {
            const dialog = driver.openDialog();
            const body = dialog ? dialog.announcement.body : null;
            if (!body)
                return;
            if (driver.whileDecoding) {
                if (body.settled) {
                    driver.report("the pictures were decoded before the quit");
                    driver.step = "done";
                    return;
                }
            } else {
                const text = driver.find("announcementContent");
                if (!body.settled || !text || !/image:\/\/announcement\/\d/.test(text.text))
                    return;
                // A few frames more, so that the pictures are drawn.
                if (++driver.drawnTicks < 10)
                    return;
            }
            driver.setOutDecoding = !body.settled;
            driver.step = driver.road;
            if (driver.road === "close") {
                driver.window.close();
                return;
            }
            driver.reportQuitting();
            driver.step = "done";
            if (driver.road === "tray") {
                // qmllint disable unqualified
                if (!driver.tools.triggerTrayExit(trayHandler))
                    driver.report("the tray has no Exit");
                // qmllint enable unqualified
            } else if (driver.road === "blocked") {
                driver.tools.blockInAPipe();
            } else if (driver.road === "restart") {
                // qmllint disable unqualified
                if (!service.requestPrivileges())
                    driver.report("the restart did not start");
                // qmllint enable unqualified
            }
            return;
        }
        if (driver.step === "close" && driver.clickOn("exitAppOption")) {
            driver.step = "confirm";
        } else if (driver.step === "confirm" && driver.clickOn("closeChoiceOkButton")) {
            // The click asked the event loop to end; it does once this returns.
            driver.reportQuitting();
            driver.step = "done";
        }
    }
}
