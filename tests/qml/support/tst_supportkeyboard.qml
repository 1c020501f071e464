import QtQuick
import QtTest
import appclient
import "../common/clickGuards.js" as ClickGuards

// The support pages by keyboard alone, with the real handlers and the fake backend: Tab and
// Shift+Tab through every control in reading order, Space and Return act, F5 and Ctrl+R refresh,
// Escape closes, the focus comes back to what opened a drawer or dialog, and the focused control
// shows the focus ring. Every control has a role and a name.
TestCase {
    id: testCase
    name: "SupportKeyboard"
    when: windowShown
    visible: true // a TestCase is hidden, and so would be the pages in it
    width: 480
    height: 640

    readonly property string listPath: "/v1/public/ticket/list"
    readonly property string detailPath: "/v1/public/ticket/detail"
    readonly property string createPath: "/v1/public/ticket/"
    readonly property string followPath: "/v1/public/ticket/follow"
    readonly property string announcementPath: "/v1/public/announcement/list"

    Component {
        id: ticketPageComponent
        TicketPage {
            width: testCase.width
            height: testCase.height
        }
    }

    Component {
        id: announcementPageComponent
        AnnouncementPage {
            width: testCase.width
            height: testCase.height
        }
    }

    // The page with the window's announcement dialog, wired as the window wires them.
    Component {
        id: announcementWithDialogComponent
        Item {
            id: pair
            required property AuthHandler authObject
            required property AnnouncementHandler announcementObject
            property alias page: pairPage
            property alias dialog: pairDialog
            width: testCase.width
            height: testCase.height
            AnnouncementPage {
                id: pairPage
                anchors.fill: parent
                auth: pair.authObject
                announcement: pair.announcementObject
                onAnnouncementSelected: item => {
                    pairDialog.announcement = item;
                    pairDialog.headline = item.title;
                    pairDialog.open();
                }
            }
            AnnouncementDialog {
                id: pairDialog
                onClosed: pairPage.focusBack()
            }
        }
    }

    // The window's own background behind the page, as in the main view.
    Component {
        id: backdropComponent
        Rectangle {
            width: testCase.width
            height: testCase.height
            color: Theme.contentBackgroundColor
        }
    }

    Component {
        id: timerComponent
        Timer {}
    }

    // Runs fn once, delay ms from now, from the event loop (also inside a waiting handler call).
    function later(delay, fn) {
        const timer = createTemporaryObject(timerComponent, testCase, {
            interval: delay
        });
        timer.triggered.connect(fn);
        timer.start();
    }

    SignalSpy {
        id: selectedSpy
        signalName: "announcementSelected"
    }

    function listBody(tickets) {
        return {
            msg: "success",
            data: {
                page: 1,
                size: 50,
                total: tickets.length,
                list: tickets
            }
        };
    }

    function ticketJson(id, title, status) {
        return {
            id: id,
            title: title,
            description: "about " + title,
            status: status
        };
    }

    function detailBody(id, status, follows) {
        return {
            msg: "success",
            data: {
                id: id,
                title: "Ticket " + id,
                description: "Help with " + id,
                status: status,
                follow: follows
            }
        };
    }

    // One announcement per [id, title].
    function announcementsBody(entries) {
        return {
            msg: "success",
            data: {
                total: entries.length,
                announcements: entries.map(e => ({
                            id: e[0],
                            title: e[1],
                            content: "<p>" + e[1] + "</p>",
                            show: true,
                            pinned: false,
                            popup: false,
                            created_at: 1000 + e[0],
                            updated_at: 2000 + e[0]
                        }))
            }
        };
    }

    function init() {
        if (auth.isLoggedIn)
            auth.logout();
        testBackend.clear();
        verify(testBackend.signIn("keys@example.com", "keys-token"));
        // The announcements a sign-in fetches: asked for before the requests are forgotten.
        tryVerify(() => testBackend.requestCount("GET", announcementPath) > 0);
        testBackend.clear();
    }

    function cleanup() {
        Theme.darkMode = false;
        if (auth.isLoggedIn)
            auth.logout();
        testBackend.clear();
    }

    function ticketPage(tickets) {
        testBackend.reply("GET", listPath, listBody(tickets));
        const page = createTemporaryObject(ticketPageComponent, testCase, {
            auth: auth,
            ticket: ticket
        });
        page.active = true;
        tryCompare(page, "showingPageLoading", false);
        waitForRendering(page);
        page.forceActiveFocus();
        return page;
    }

    function announcementPage(entries) {
        testBackend.reply("GET", announcementPath, announcementsBody(entries));
        const page = createTemporaryObject(announcementPageComponent, testCase, {
            auth: auth,
            announcement: announcement
        });
        selectedSpy.target = page;
        selectedSpy.clear();
        page.active = true;
        tryCompare(page, "showingPageLoading", false);
        tryCompare(page.announcements, "count", entries.length);
        waitForRendering(page);
        page.forceActiveFocus();
        return page;
    }

    function focused() {
        return testCase.Window.activeFocusItem;
    }

    // The focus ring of item: its own, or that of the box a field sits in.
    function ringOf(item) {
        let at = item;
        for (let level = 0; at && level < 5; ++level) {
            for (const child of at.children) {
                if (child.objectName === "focusRing")
                    return child;
            }
            at = at.parent;
        }
        return null;
    }

    // The focus is on the item named name, which shows it and says what it is.
    function checkFocus(name, message) {
        const item = focused();
        verify(item, message + ": something has the focus");
        compare(item.objectName, name, message);
        const ring = ringOf(item);
        verify(ring && ring.visible, message + ": the focus ring of " + name + " shows");
        verify(item.Accessible.role !== Accessible.NoRole, message + ": " + name + " has a role");
        verify(item.Accessible.name.length > 0, message + ": " + name + " has a name");
    }

    // Tab (or Shift+Tab) through names, each taking the focus in turn.
    function walk(names, backwards) {
        for (const name of names) {
            if (backwards)
                keyClick(Qt.Key_Backtab, Qt.ShiftModifier);
            else
                keyClick(Qt.Key_Tab);
            checkFocus(name, (backwards ? "Shift+Tab to " : "Tab to ") + name);
        }
    }

    function test_ticketPageInReadingOrder() {
        const page = ticketPage([ticketJson(1, "Cannot connect", 1), ticketJson(2, "Refund", 2), ticketJson(3, "Slow", 1)]);
        const order = ["filterButton-2", "filterButton4", "createTicketButton", "ticketRow0", "ticketRow1", "ticketRow2"];
        walk(order, false);
        walk(order.slice(0, -1).reverse(), true);

        // What a screen reader says of a row and the tabs.
        const row = findChild(page.ticketList, "ticketRow1");
        compare(row.Accessible.role, Accessible.ListItem);
        compare(row.Accessible.name, "Refund");
        compare(row.Accessible.description, "Pending, #2");
        for (const name of ["ticketSubject", "ticketNumber", "ticketStatus"]) {
            const text = findChild(row, name);
            compare(text.Accessible.role, Accessible.StaticText, name);
            compare(text.Accessible.name, text.text, name);
        }
        const pending = findChild(page.ticketList, "filterButton-2");
        const closed = findChild(page.ticketList, "filterButton4");
        compare(pending.Accessible.role, Accessible.PageTab);
        verify(pending.Accessible.selected);
        verify(!closed.Accessible.selected);
    }

    function test_spaceAndReturnChooseTheTab_data() {
        return [
            {
                tag: "space",
                key: Qt.Key_Space
            },
            {
                tag: "return",
                key: Qt.Key_Return
            },
            {
                tag: "enter",
                key: Qt.Key_Enter
            },
        ];
    }

    function test_spaceAndReturnChooseTheTab(data) {
        const page = ticketPage([ticketJson(1, "Open", 1)]);
        walk(["filterButton-2", "filterButton4"], false);
        testBackend.reply("GET", listPath, listBody([ticketJson(4, "Done", 4)]));
        keyClick(data.key);
        compare(page.statusFilter, 4);
        tryCompare(page, "showingPageLoading", false);
        compare(testBackend.lastRequestQuery("GET", listPath).status, "4");
        const closed = findChild(page.ticketList, "filterButton4");
        verify(closed.Accessible.selected);
        verify(!findChild(page.ticketList, "filterButton-2").Accessible.selected);
        // The tab keeps the focus, in sight.
        checkFocus("filterButton4", "after choosing the tab");
    }

    function test_drawerByKeyboardAndBackToTheRow_data() {
        return [
            {
                tag: "escape",
                close: () => keyClick(Qt.Key_Escape)
            },
            {
                tag: "back button by return",
                close: () => {
                    checkFocus("drawerBackButton", "the drawer opens on its back button");
                    keyClick(Qt.Key_Return);
                }
            },
            {
                tag: "back button by space",
                close: () => {
                    checkFocus("drawerBackButton", "the drawer opens on its back button");
                    keyClick(Qt.Key_Space);
                }
            },
        ];
    }

    function test_drawerByKeyboardAndBackToTheRow(data) {
        const page = ticketPage([ticketJson(1, "First", 1), ticketJson(2, "Second", 1)]);
        walk(["filterButton-2", "filterButton4", "createTicketButton", "ticketRow0", "ticketRow1"], false);
        testBackend.reply("GET", detailPath, detailBody(2, 1, []));
        keyClick(Qt.Key_Return);
        const drawer = page.detailDrawer;
        tryCompare(drawer, "opened", true);
        ClickGuards.waitFor(testCase);
        compare(drawer.currentTicketId, 2);
        tryCompare(drawer, "hasDetail", true);
        checkFocus("drawerBackButton", "the drawer opens on its back button");
        data.close();
        tryCompare(drawer, "visible", false);
        checkFocus("ticketRow1", "back on the row that opened the drawer");
    }

    function test_drawerControlsByKeyboard() {
        const page = ticketPage([ticketJson(1, "First", 1)]);
        walk(["filterButton-2", "filterButton4", "createTicketButton", "ticketRow0"], false);
        testBackend.reply("GET", detailPath, detailBody(1, 1, [
            {
                id: 11,
                ticket_id: 1,
                from: "Admin",
                type: 1,
                content: "Which country?"
            }
        ]));
        keyClick(Qt.Key_Space);
        const drawer = page.detailDrawer;
        tryCompare(drawer, "hasDetail", true);
        // The conversation and the ticket's title and status are read as text.
        const title = findChild(drawer.contentItem, "drawerTitle");
        compare(title.Accessible.name, "Ticket 1");
        compare(findChild(drawer.contentItem, "drawerStatus").Accessible.name, "Pending");
        const list = drawer.followsList;
        tryCompare(list, "count", 2);
        tryVerify(() => list.itemAtIndex(0) !== null && list.itemAtIndex(1) !== null);
        compare(list.itemAtIndex(0).Accessible.role, Accessible.StaticText);
        compare(list.itemAtIndex(0).Accessible.name, "You: Help with 1");
        compare(list.itemAtIndex(1).Accessible.name, "Admin: Which country?");

        walk(["replyInput"], false);
        keyClick(Qt.Key_N);
        keyClick(Qt.Key_L);
        testBackend.reply("POST", followPath, {
            msg: "success",
            data: {
                id: 12
            }
        });
        testBackend.reply("GET", detailPath, detailBody(1, 1, [
            {
                id: 11,
                ticket_id: 1,
                from: "Admin",
                type: 1,
                content: "Which country?"
            },
            {
                id: 12,
                ticket_id: 1,
                from: "User",
                type: 1,
                content: "nl"
            }
        ]));
        walk(["replyButton"], false);
        ClickGuards.press(testCase, Qt.Key_Return);
        compare(testBackend.lastRequestJson("POST", followPath).content, "nl");
        tryCompare(list, "count", 3);
        checkFocus("replyInput", "the keyboard stays at the reply field");
        // Tab stays inside the drawer: round to the back button.
        walk(["drawerBackButton"], false);
        walk(["replyInput"], true);
    }

    // A slide that a busy machine draws slowly: the drawer opens in 1.5 s.
    Component {
        id: slowSlideComponent
        Transition {
            NumberAnimation {
                property: "position"
                from: 0
                to: 1
                duration: 1500
            }
        }
    }

    // Tab and typing while the drawer still slides in: the keys stay where they went when the
    // slide ends.
    function test_keysDuringTheSlideStay() {
        const page = ticketPage([ticketJson(1, "First", 1)]);
        const drawer = page.detailDrawer;
        drawer.enter = createTemporaryObject(slowSlideComponent, testCase);
        walk(["filterButton-2", "filterButton4", "createTicketButton", "ticketRow0"], false);
        testBackend.reply("GET", detailPath, detailBody(1, 1, []));
        keyClick(Qt.Key_Space);
        tryCompare(drawer, "showsCurrentTicket", true);
        verify(!drawer.opened, "still sliding in");
        checkFocus("drawerBackButton", "the drawer opens on its back button");
        walk(["replyInput"], false);
        keyClick(Qt.Key_O);
        keyClick(Qt.Key_K);
        tryCompare(drawer, "opened", true);
        checkFocus("replyInput", "the keyboard stays at the reply field once the drawer is open");
        compare(drawer.replyInput.text, "ok");
        walk(["replyButton"], false);
    }

    function test_newTicketDialogByKeyboard() {
        const page = ticketPage([]);
        walk(["filterButton-2", "filterButton4", "createTicketButton"], false);
        keyClick(Qt.Key_Return);
        const dialog = page.createTicketDialog;
        tryCompare(dialog, "opened", true);
        ClickGuards.waitFor(testCase);
        checkFocus("subjectInput", "the dialog opens on its title field");
        keyClick(Qt.Key_A);
        walk(["contentInput"], false);
        keyClick(Qt.Key_B);
        // Tab leaves the description instead of typing a tab character into it.
        walk(["cancelButton", "okButton"], false);
        compare(dialog.contentInput.text, "b");
        walk(["cancelButton", "contentInput"], true);
        compare(dialog.contentInput.text, "b");
        walk(["subjectInput"], true);

        keyClick(Qt.Key_Escape);
        tryCompare(dialog, "visible", false);
        checkFocus("createTicketButton", "back on the New button after Escape");

        // Sent by Return on Submit: the dialog closes, the focus is back on New.
        keyClick(Qt.Key_Space);
        tryCompare(dialog, "opened", true);
        ClickGuards.waitFor(testCase);
        keyClick(Qt.Key_T);
        walk(["contentInput"], false);
        keyClick(Qt.Key_D);
        testBackend.reply("POST", createPath, {
            msg: "success",
            data: {
                id: 9
            }
        });
        testBackend.reply("GET", listPath, listBody([ticketJson(9, "t", 1)]));
        walk(["cancelButton", "okButton"], false);
        keyClick(Qt.Key_Return);
        tryCompare(dialog, "visible", false);
        compare(testBackend.lastRequestJson("POST", createPath), {
            title: "t",
            description: "d"
        });
        checkFocus("createTicketButton", "back on the New button after sending");
    }

    // Opened again after a click into the description, the dialog starts in its title field.
    function test_newTicketDialogOpensOnTheTitleAgain() {
        const page = ticketPage([]);
        walk(["filterButton-2", "filterButton4", "createTicketButton"], false);
        keyClick(Qt.Key_Space);
        const dialog = page.createTicketDialog;
        tryCompare(dialog, "opened", true);
        ClickGuards.waitFor(testCase);
        mouseClick(dialog.contentInput);
        verify(dialog.contentInput.activeFocus);
        keyClick(Qt.Key_Escape);
        tryCompare(dialog, "visible", false);
        checkFocus("createTicketButton", "back on New after Escape");
        keyClick(Qt.Key_Space);
        tryCompare(dialog, "opened", true);
        ClickGuards.waitFor(testCase);
        checkFocus("subjectInput", "the dialog opens on its title field again");
    }

    function test_refreshByKeyKeepsTheRow_data() {
        return [
            {
                tag: "F5",
                key: Qt.Key_F5,
                modifiers: Qt.NoModifier
            },
            {
                tag: "Ctrl+R",
                key: Qt.Key_R,
                modifiers: Qt.ControlModifier
            },
        ];
    }

    function test_refreshByKeyKeepsTheRow(data) {
        const page = ticketPage([ticketJson(1, "First", 1), ticketJson(2, "Second", 1)]);
        walk(["filterButton-2", "filterButton4", "createTicketButton", "ticketRow0", "ticketRow1"], false);
        // A new ticket comes first: the focus stays with ticket 2, now the third row. The fetch
        // waits for its reply in a loop of its own: the answer comes from a timer in that loop.
        testBackend.hold("GET", listPath);
        let released = false;
        later(50, () => {
            released = testBackend.release(listBody([ticketJson(3, "Third", 1), ticketJson(1, "First", 1), ticketJson(2, "Second", 1)]));
        });
        keyClick(data.key, data.modifiers);
        tryVerify(() => released, 20000, "the refresh was asked for and answered");
        compare(testBackend.requestCount("GET", listPath), 2);
        tryCompare(page.ticketList, "count", 3);
        const item = focused();
        compare(item.ticketId, 2);
        verify(ringOf(item).visible);
    }

    function test_refreshKeysDoNothingUnderTheDrawer() {
        const page = ticketPage([ticketJson(1, "First", 1)]);
        walk(["filterButton-2", "filterButton4", "createTicketButton", "ticketRow0"], false);
        testBackend.reply("GET", detailPath, detailBody(1, 1, []));
        keyClick(Qt.Key_Return);
        tryCompare(page.detailDrawer, "hasDetail", true);
        keyClick(Qt.Key_F5);
        keyClick(Qt.Key_R, Qt.ControlModifier);
        wait(50); // a refresh would be asked for from the event loop
        compare(testBackend.requestCount("GET", listPath), 1);
    }

    function test_announcementRowsByKeyboard() {
        const page = announcementPage([[101, "Maintenance"], [102, "New servers"], [103, ""]]);
        walk(["announcementRow0", "announcementRow1", "announcementRow2"], false);
        const row = findChild(page, "announcementRow2");
        compare(row.Accessible.role, Accessible.ListItem);
        compare(row.Accessible.name, "Announcement 3");
        compare(findChild(row, "announcementTitle").Accessible.role, Accessible.StaticText);
        walk(["announcementRow1"], true);
        keyClick(Qt.Key_Return);
        compare(selectedSpy.count, 1);
        compare(selectedSpy.signalArguments[0][0].title, "New servers");

        // The window's dialog took the focus and closed: it comes back to the row, by its id,
        // although a refresh put another announcement above it meanwhile.
        page.Window.contentItem.forceActiveFocus();
        testBackend.reply("GET", announcementPath, announcementsBody([[104, "First now"], [101, "Maintenance"], [102, "New servers"], [103, ""]]));
        keyClick(Qt.Key_F5);
        tryVerify(() => testBackend.requestCount("GET", announcementPath) === 2);
        tryCompare(page, "showingPageLoading", false);
        page.focusBack();
        verify(focused() !== null);
        compare(focused().Accessible.name, "New servers");
        verify(ringOf(focused()).visible);
        keyClick(Qt.Key_Space);
        compare(selectedSpy.count, 2);
    }

    function test_rowShowsItsFocusAfterTheDialog_data() {
        return [
            {
                tag: "Escape",
                close: () => keyClick(Qt.Key_Escape)
            },
            {
                tag: "Space on the cross",
                close: () => {
                    for (let i = 0; i < 6 && focused().objectName !== "announcementCloseX"; ++i)
                        keyClick(Qt.Key_Tab);
                    compare(focused().objectName, "announcementCloseX");
                    keyClick(Qt.Key_Space);
                }
            },
        ];
    }

    // The row opened by Space gets the focus back when the window's dialog closes, and shows it.
    function test_rowShowsItsFocusAfterTheDialog(data) {
        testBackend.reply("GET", announcementPath, announcementsBody([[101, "Maintenance"], [102, "New servers"]]));
        const pair = createTemporaryObject(announcementWithDialogComponent, testCase, {
            authObject: auth,
            announcementObject: announcement
        });
        pair.page.active = true;
        tryCompare(pair.page, "showingPageLoading", false);
        tryCompare(pair.page.announcements, "count", 2);
        waitForRendering(pair.page);
        pair.page.forceActiveFocus();
        walk(["announcementRow0", "announcementRow1"], false);
        keyClick(Qt.Key_Space);
        tryCompare(pair.dialog, "opened", true);
        ClickGuards.waitFor(testCase);
        verify(focused() !== findChild(pair.page, "announcementRow1"), "the dialog has the keyboard");
        data.close();
        tryCompare(pair.dialog, "visible", false);
        checkFocus("announcementRow1", "back on the row after the dialog");
    }

    // Whether item lies whole within view, in the window's coordinates.
    function inView(item, view) {
        const top = item.mapToItem(null, 0, 0).y;
        const viewTop = view.mapToItem(null, 0, 0).y;
        return top >= viewTop - 0.5 && top + item.height <= viewTop + view.height + 0.5;
    }

    function test_rowsReachedByKeyComeIntoView() {
        const tickets = [];
        for (let i = 1; i <= 12; ++i)
            tickets.push(ticketJson(i, "Ticket " + i, 1));
        const page = ticketPage(tickets);
        page.height = 260;
        walk(["filterButton-2", "filterButton4", "createTicketButton"], false);
        for (let i = 0; i < 12; ++i) {
            keyClick(Qt.Key_Tab);
            compare(focused().ticketId, i + 1);
            verify(inView(focused(), page.ticketList), "ticket row " + i + " is in view");
        }
        for (let i = 10; i >= 0; --i) {
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier);
            compare(focused().ticketId, i + 1);
            verify(inView(focused(), page.ticketList), "ticket row " + i + " is in view going back");
        }

        page.visible = false;
        const entries = [];
        for (let i = 1; i <= 12; ++i)
            entries.push([200 + i, "News " + i]);
        const news = announcementPage(entries);
        news.height = 260;
        for (let i = 0; i < 12; ++i) {
            keyClick(Qt.Key_Tab);
            compare(focused().objectName, "announcementRow" + i);
            verify(inView(focused(), news.announcementScroll), "announcement row " + i + " is in view");
        }
        for (let i = 10; i >= 0; --i) {
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier);
            verify(inView(focused(), news.announcementScroll), "announcement row " + i + " is in view going back");
        }
    }

    function test_newTicketDialogHasAnEdgeInDark() {
        Theme.darkMode = true;
        createTemporaryObject(backdropComponent, testCase);
        const page = ticketPage([]);
        page.createTicketDialog.open();
        tryCompare(page.createTicketDialog, "opened", true);
        ClickGuards.waitFor(testCase);
        waitForRendering(testCase);
        const background = page.createTicketDialog.background;
        const at = background.mapToItem(testCase, 0, background.height / 2);
        const image = grabImage(testCase);
        const luminance = c => {
            const lin = v => v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
            return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
        };
        const contrast = (a, b) => {
            const la = luminance(a), lb = luminance(b);
            return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
        };
        const outside = image.pixel(Math.round(at.x) - 3, Math.round(at.y));
        const edge = image.pixel(Math.round(at.x), Math.round(at.y));
        verify(contrast(edge, outside) >= 1.5, "the edge stands out: " + contrast(edge, outside).toFixed(2));
    }
}
