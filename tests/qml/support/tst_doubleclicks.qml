import QtQuick
import QtTest
import appclient
import "../common/clickGuards.js" as ClickGuards

// A double-click on a ticket row opens its conversation, and one on New the new-ticket dialog,
// and nothing more: the second press neither closes what opened nor acts inside it; so does a
// double press of Return, Enter or Space, while Escape, Tab and typing act at once. A press
// after the double-click interval closes them as ever. Closing by a double press, or by a key held
// down, opens nothing again from the control that takes the keyboard back; nor does a second press
// that a busy machine hands over late.
TestCase {
    id: testCase
    name: "TicketDoubleClicks"
    when: windowShown
    visible: true // a TestCase is hidden, and so would be the page in it
    width: 480
    height: 640

    readonly property string listPath: "/v1/public/ticket/list"
    readonly property string detailPath: "/v1/public/ticket/detail"

    Component {
        id: pageComponent
        TicketPage {
            width: testCase.width
            height: testCase.height
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function init() {
        if (auth.isLoggedIn)
            auth.logout();
        testBackend.clear();
        verify(testBackend.signIn("tickets@example.com", "ticket-token"));
    }

    function cleanup() {
        if (auth.isLoggedIn)
            auth.logout();
        testBackend.clear();
    }

    // The page with one ticket listed, whose conversation the backend answers.
    function ticketPage() {
        testBackend.reply("GET", listPath, {
            msg: "success",
            data: {
                page: 1,
                size: 50,
                total: 1,
                list: [
                    {
                        id: 5,
                        title: "Slow line",
                        description: "about it",
                        status: 1
                    }
                ]
            }
        });
        testBackend.reply("GET", detailPath, {
            msg: "success",
            data: {
                id: 5,
                title: "Slow line",
                description: "about it",
                status: 1,
                follow: []
            }
        });
        const page = createTemporaryObject(pageComponent, testCase, {
            auth: auth,
            ticket: ticket
        });
        page.active = true;
        tryVerify(() => findChild(page, "ticketRow0") !== null, 20000, "the ticket is listed");
        waitForRendering(page);
        return page;
    }

    function test_doubleClickOpensOnce_data() {
        return [
            {
                tag: "ticket row",
                opener: "ticketRow0",
                layer: page => page.detailDrawer,
                closer: "drawerBackButton"
            },
            {
                tag: "New",
                opener: "createTicketButton",
                layer: page => page.createTicketDialog
            },
            {
                tag: "ticket row, two quick clicks",
                opener: "ticketRow0",
                layer: page => page.detailDrawer,
                closer: "drawerBackButton",
                twoClicks: true
            },
            {
                tag: "New, two quick clicks",
                opener: "createTicketButton",
                layer: page => page.createTicketDialog,
                twoClicks: true
            }
        ];
    }

    function test_doubleClickOpensOnce(data) {
        const page = ticketPage();
        const opener = findChild(page, data.opener);
        const layer = data.layer(page);
        if (data.twoClicks) {
            mouseClick(opener);
            mouseClick(opener);
        } else {
            mouseDoubleClickSequence(opener);
        }
        verify(layer.visible, "it opened");
        tryCompare(layer, "opened", true);
        tryVerify(() => !ClickGuards.holding(), 20000, "the click guards let clicks through");
        verify(layer.visible, "it stays open");

        // A click after the interval closes it: on the drawer's back button, or outside the
        // dialog.
        if (data.closer)
            mouseClick(findChild(layer.contentItem.parent, data.closer));
        else
            mouseClick(page, 4, page.height - 4);
        tryCompare(layer, "visible", false);
    }

    function test_doublePressOpensOnce_data() {
        const rows = [];
        for (const key of [[Qt.Key_Return, "Return"], [Qt.Key_Enter, "Enter"], [Qt.Key_Space, "Space"]]) {
            rows.push({
                tag: "ticket row, " + key[1],
                opener: "ticketRow0",
                layer: page => page.detailDrawer,
                focused: "drawerBackButton",
                key: key[0]
            });
            rows.push({
                tag: "New, " + key[1],
                opener: "createTicketButton",
                layer: page => page.createTicketDialog,
                focused: "subjectInput",
                key: key[0]
            });
        }
        return rows;
    }

    // Return, Enter or Space pressed twice on the opener: the second press neither closes the
    // layer nor acts in it (the conversation's back button stays unpressed, no space is typed).
    // The same key after the interval acts: it closes the conversation, types in the dialog.
    function test_doublePressOpensOnce(data) {
        const page = ticketPage();
        const layer = data.layer(page);
        findChild(page, data.opener).forceActiveFocus(Qt.TabFocusReason);
        ClickGuards.doublePress(testCase, data.key, doubleClickInterval);
        verify(layer.visible, "it opened");
        const focused = findChild(layer.contentItem.parent, data.focused);
        tryCompare(layer, "opened", true);
        ClickGuards.waitFor(testCase);
        verify(layer.visible, "it stays open");
        verify(focused.activeFocus, data.focused + " keeps the focus");
        if (data.focused === "subjectInput") {
            compare(focused.text, "", "nothing typed");
            keyClick(data.key);
            compare(focused.text, data.key === Qt.Key_Space ? " " : "");
            keyClick(Qt.Key_Escape);
        } else {
            keyClick(data.key);
        }
        tryCompare(layer, "visible", false);
    }

    // Within the interval after New opened the dialog, typing (its spaces too, once typing has
    // begun), Tab and Escape act at once.
    function test_otherKeysActAtOnce() {
        const page = ticketPage();
        const dialog = page.createTicketDialog;
        findChild(page, "createTicketButton").forceActiveFocus(Qt.TabFocusReason);
        ClickGuards.press(testCase, Qt.Key_Return);
        verify(dialog.visible);
        verify(ClickGuards.holding(), "within the interval");
        keyClick(Qt.Key_A);
        keyClick(Qt.Key_Space);
        keyClick(Qt.Key_B);
        compare(dialog.subjectInput.text, "a b");
        keyClick(Qt.Key_Tab);
        verify(dialog.contentInput.activeFocus, "Tab moved on");
        keyClick(Qt.Key_C);
        compare(dialog.contentInput.text, "c");
        keyClick(Qt.Key_Escape);
        verify(!dialog.visible || !dialog.opened, "Escape closes it");
        tryCompare(dialog, "visible", false);
    }

    function test_closingOpensNothingAgain_data() {
        const conversation = {
            opener: "ticketRow0",
            layer: page => page.detailDrawer,
            closer: "drawerBackButton"
        };
        const newTicket = {
            opener: "createTicketButton",
            layer: page => page.createTicketDialog,
            closer: "cancelButton"
        };
        return ClickGuards.closingKinds("conversation's back", conversation).concat(ClickGuards.closingKinds("new ticket's Cancel", newTicket));
    }

    // The back button and Cancel give the keyboard back to the row or New, which opened the layer:
    // the second press, or the held key's repeats, do not open it again. A press after the
    // interval does.
    function test_closingOpensNothingAgain(data) {
        const page = ticketPage();
        const layer = data.layer(page);
        const opener = findChild(page, data.opener);
        opener.forceActiveFocus(Qt.TabFocusReason);
        ClickGuards.press(testCase, Qt.Key_Return);
        tryCompare(layer, "opened", true);
        ClickGuards.waitFor(testCase);
        const closer = findChild(layer.contentItem.parent, data.closer);
        closer.forceActiveFocus(Qt.TabFocusReason);
        const openings = createTemporaryObject(spyComponent, testCase, {
            target: layer,
            signalName: "aboutToShow"
        });
        ClickGuards.pressClosing(testCase, data, () => !layer.visible && opener.activeFocus, doubleClickInterval);
        compare(openings.count, 0, "it did not open again");
        verify(!layer.visible);
        verify(opener.activeFocus, data.opener + " has the focus");

        keyClick(data.key);
        tryCompare(layer, "visible", true);
    }

    function test_latePressOfADoublePress_data() {
        const rows = [];
        for (const key of [[Qt.Key_Return, "Return"], [Qt.Key_Enter, "Enter"], [Qt.Key_Space, "Space"]]) {
            rows.push({
                tag: "opening the conversation, " + key[1],
                opening: true,
                key: key[0]
            });
            rows.push({
                tag: "closing the conversation, " + key[1],
                opening: false,
                key: key[0]
            });
        }
        return rows;
    }

    // A busy machine hands the second press of a double press to the window only once the guard's
    // time, counted from when the window handled the first, has run out: made 100 ms after the
    // first, it is still that double press's second half. It does not close the conversation the
    // first one opened (from its row, the back button with the keyboard), nor open again the one
    // the first closed (from its back button, the row with the keyboard). A press made after the
    // interval acts.
    function test_latePressOfADoublePress(data) {
        const page = ticketPage();
        const drawer = page.detailDrawer;
        const row = findChild(page, "ticketRow0");
        row.forceActiveFocus(Qt.TabFocusReason);
        ClickGuards.press(testCase, data.key);
        tryCompare(drawer, "opened", true);
        const back = findChild(drawer.contentItem.parent, "drawerBackButton");
        verify(back.activeFocus, "the back button has the keyboard");
        if (!data.opening) {
            ClickGuards.waitFor(testCase);
            keyClick(data.key);
            ClickGuards.waitNaming(testCase, () => !drawer.visible && row.activeFocus, "the back button closed the conversation");
        }
        const openings = createTemporaryObject(spyComponent, testCase, {
            target: drawer,
            signalName: "aboutToShow"
        });
        const closings = createTemporaryObject(spyComponent, testCase, {
            target: drawer,
            signalName: "aboutToHide"
        });
        ClickGuards.waitFor(testCase);
        lateKeys.click(row, data.key, 100);
        ClickGuards.waitFor(testCase);
        compare(openings.count, 0, "the late second press opened nothing");
        compare(closings.count, 0, "the late second press closed nothing");
        verify((data.opening ? back : row).activeFocus, "the keyboard stays where it was");

        keyClick(data.key);
        tryCompare(drawer, "visible", !data.opening);
    }
}
