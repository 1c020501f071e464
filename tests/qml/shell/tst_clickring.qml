import QtQuick
import QtTest
import appclient
import "../common/clickGuards.js" as ClickGuards
import "../common/windowWaits.js" as WindowWaits

// The focus ring shows for a focus that came by keyboard only: a click on the menu button, a
// dialog's cross or its OK leaves no ring anywhere in the window; the keys bring it back.
ShellTestCase {
    id: testCase
    name: "ClickRing"

    // The focus rings that show, anywhere in the window (popups included), by their control.
    function shownRings() {
        const shown = [];
        const visit = item => {
            if (!item.visible)
                return;
            if (item.objectName === "focusRing" && item.parent)
                shown.push(item.parent.objectName || String(item.parent));
            for (const childItem of item.children)
                visit(childItem);
        };
        visit(main.contentItem);
        return shown;
    }

    function readyWindow() {
        createReadyMain();
        main.requestActivate();
        tryVerify(() => main.active, 20000, "the window has the keyboard");
        tryCompare(child("menuOverlay"), "initialized", true);
        tryCompare(child("menuOverlay"), "x", -child("menuOverlay").width);
        tryCompare(child("startupLoadingOverlay"), "active", false);
    }

    function test_clickOnTheMenuButton() {
        readyWindow();
        mouseClick(child("menuButton"));
        tryCompare(child("menuOverlay"), "x", 0);
        compare(shownRings(), [], "the click shows no ring");
        ClickGuards.waitFor(testCase);
        mouseClick(placed("closeButton"));
        tryCompare(child("menuOverlay"), "x", -child("menuOverlay").width);
        tryVerify(() => child("menuButton").activeFocus, 20000, "the focus is back on the menu button");
        compare(shownRings(), [], "a menu closed by a click shows no ring");
        // The keyboard shows where the focus is.
        keyClick(Qt.Key_Tab);
        keyClick(Qt.Key_Backtab);
        verify(shownRings().length === 1, "Tab shows the ring: " + shownRings());
    }

    function test_clickOnADialogButton_data() {
        return [
            {
                tag: "about, its cross",
                about: true,
                button: "closeXButton"
            },
            {
                tag: "message, its OK",
                about: false,
                button: "messageOkButton"
            },
            {
                tag: "message, its cross",
                about: false,
                button: "messageCloseX"
            },
        ];
    }

    function test_clickOnADialogButton(data) {
        readyWindow();
        mouseClick(child("menuButton"));
        tryCompare(child("menuOverlay"), "x", 0);
        ClickGuards.waitFor(testCase);
        let dialog = null;
        if (data.about) {
            const tap = placed("versionTap");
            const at = tap.mapToItem(main.contentItem, tap.width / 2, tap.height / 2);
            const before = `at ${at.x},${at.y} lay ${itemsAt(at.x, at.y)}; guards holding: ${ClickGuards.holding()}`;
            let pressed = false;
            tap.pressedChanged.connect(() => pressed = true);
            mouseClick(tap);
            verify(WindowWaits.until(testCase, () => findChild(main, "aboutDialog") !== null, 20000), `the click made the about dialog; before it ${before}; pressed: ${pressed}; after: ${itemsAt(at.x, at.y)}`);
            dialog = child("aboutDialog");
        } else {
            main.showMessage("Notice", "Something to read");
            dialog = child("messageDialog");
        }
        tryCompare(dialog, "opened", true);
        ClickGuards.waitFor(testCase);
        const button = findChild(dialog.contentItem, data.button);
        verify(button, data.button);
        mouseClick(button);
        tryCompare(dialog, "visible", false);
        wait(20); // the focus goes back from the event loop
        compare(shownRings(), [], "the click shows no ring");
    }
}
