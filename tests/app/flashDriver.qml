// Reads the window as a person does: prints "[Flash driver] <title>: <message>" for each notice
// that a page flashes, once it shows.
import QtQuick

QtObject {
    id: driver

    required property var window
    property var tools

    property var told: []

    property Timer timer: Timer {
        interval: 100
        repeat: true
        running: true
        onTriggered: driver.look(driver.window.contentItem)
    }

    function shows(item: var): bool {
        for (let p = item; p; p = p.parent) {
            if (!p.visible || p.opacity === 0)
                return false;
        }
        return true;
    }

    function look(item: var): void {
        if (!item)
            return;
        if (item.objectName === "claimFlash" && item.active && driver.shows(item)) {
            const text = item.title + ": " + item.message;
            if (driver.told.indexOf(text) < 0) {
                driver.told.push(text);
                console.log("[Flash driver] " + text);
            }
        }
        const children = item.children || [];
        for (let i = 0; i < children.length; ++i)
            driver.look(children[i]);
    }
}
