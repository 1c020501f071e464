import QtQuick
import QtTest
import appclient
import "../common/clickGuards.js" as ClickGuards

// The support pages used as a person would, with the real handlers against the fake backend: a
// ticket is opened, answered by the staff, replied to and closed; an announcement is picked from
// the list.
TestCase {
    id: testCase
    name: "SupportFlow"
    when: windowShown
    visible: true // a TestCase is hidden, and so would be the pages in it
    width: 420
    height: 700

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

    function detailBody(status, follows) {
        return {
            msg: "success",
            data: {
                id: 90,
                title: "Slow at night",
                description: "Pages load slowly after 9 pm",
                status: status,
                follow: follows
            }
        };
    }

    function typeInto(field, text) {
        mouseClick(field);
        verify(field.activeFocus);
        for (const ch of text)
            keyClick(ch);
    }

    function init() {
        if (auth.isLoggedIn)
            auth.logout();
        testBackend.clear();
        verify(testBackend.signIn("flow@example.com", "flow-token"));
        testBackend.clear();
    }

    function cleanup() {
        if (auth.isLoggedIn)
            auth.logout();
        testBackend.clear();
    }

    // One role of every row of the selected tab.
    function visibleRows(page, role) {
        const model = page.visibleTickets;
        const rows = [];
        for (let i = 0; i < model.rowCount(); ++i)
            rows.push(model.data(model.index(i, 0), role));
        return rows;
    }

    // The shown conversation, one { content, is_admin } per message.
    function messages(drawer) {
        const model = drawer.conversation;
        const result = [];
        for (let i = 0; i < model.rowCount(); ++i) {
            const index = model.index(i, 0);
            result.push({
                content: model.data(index, TicketMessageModel.ContentRole),
                is_admin: model.data(index, TicketMessageModel.FromAdminRole)
            });
        }
        return result;
    }

    function test_ticketFromCreationToClosing() {
        testBackend.reply("GET", listPath, listBody([]));
        const page = createTemporaryObject(ticketPageComponent, testCase, {
            auth: auth,
            ticket: ticket
        });
        page.active = true;
        tryCompare(page, "showingPageLoading", false);
        verify(findChild(page.ticketList, "noTicketsText").visible);

        // A new ticket through the dialog.
        const dialog = page.createTicketDialog;
        mouseClick(findChild(page.ticketList, "createTicketButton"));
        tryCompare(dialog, "opened", true);
        ClickGuards.waitFor(testCase);
        typeInto(dialog.subjectInput, " Slow at night ");
        typeInto(dialog.contentInput, "Pages load slowly after 9 pm");
        testBackend.reply("POST", createPath, {
            msg: "success",
            data: {
                id: 90
            }
        });
        testBackend.reply("GET", listPath, listBody([
            {
                id: 90,
                title: "Slow at night",
                status: 1
            }
        ]));
        mouseClick(dialog.okButton);
        tryCompare(dialog, "visible", false);
        compare(testBackend.lastRequestJson("POST", createPath), {
            title: "Slow at night",
            description: "Pages load slowly after 9 pm"
        });
        compare(visibleRows(page, TicketListModel.SubjectRole), ["Slow at night"]);
        // The dialog closes as the create call returns; the row is laid out after it.
        tryVerify(() => page.ticketList.itemAtIndex(0) !== null);
        compare(findChild(page.ticketList.itemAtIndex(0), "ticketStatus").text, "Pending");

        // Opened: the description as the user's own message.
        const drawer = page.detailDrawer;
        drawer.refreshTimer.interval = 100;
        testBackend.reply("GET", detailPath, detailBody(1, []));
        mouseClick(page.ticketList.itemAtIndex(0));
        tryCompare(drawer, "opened", true);
        ClickGuards.waitFor(testCase);
        compare(testBackend.lastRequestQuery("GET", detailPath), {
            id: "90"
        });
        compare(messages(drawer).map(m => m.is_admin), [false]);

        // The staff's answer arrives with a refresh.
        testBackend.reply("GET", detailPath, detailBody(2, [
            {
                id: 91,
                ticket_id: 90,
                from: "Admin",
                type: 1,
                content: "Which server do you use?"
            }
        ]));
        tryVerify(() => messages(drawer).length === 2);
        compare(messages(drawer)[1].is_admin, true);
        compare(findChild(drawer.contentItem, "drawerStatus").text, "Pending");

        // The reply, sent with Return.
        testBackend.reply("POST", followPath, {
            msg: "success",
            data: {
                id: 92
            }
        });
        testBackend.reply("GET", detailPath, detailBody(2, [
            {
                id: 91,
                ticket_id: 90,
                from: "Admin",
                type: 1,
                content: "Which server do you use?"
            },
            {
                id: 92,
                ticket_id: 90,
                from: "User",
                type: 1,
                content: "Tokyo 2"
            }
        ]));
        typeInto(drawer.replyInput, "Tokyo 2 ");
        keyClick(Qt.Key_Return);
        compare(testBackend.lastRequestJson("POST", followPath), {
            ticket_id: 90,
            from: "User",
            type: 1,
            content: "Tokyo 2"
        });
        compare(drawer.replyInput.text, "");
        compare(messages(drawer).map(m => m.content), ["Pages load slowly after 9 pm", "Which server do you use?", "Tokyo 2"]);
        tryVerify(() => drawer.followsList.atYEnd, 20000, "the newest message is in view");

        // The staff close it: no reply row, no more refreshes.
        testBackend.reply("GET", detailPath, detailBody(4, [
            {
                id: 91,
                ticket_id: 90,
                from: "Admin",
                type: 1,
                content: "Which server do you use?"
            },
            {
                id: 92,
                ticket_id: 90,
                from: "User",
                type: 1,
                content: "Tokyo 2"
            }
        ]));
        tryCompare(drawer, "isClosed", true);
        verify(!drawer.refreshTimer.running);
        verify(findChild(drawer.contentItem, "closedNote").visible);
        mouseClick(findChild(drawer.contentItem, "drawerBackButton"));
        tryCompare(drawer, "visible", false);

        // The closed tab asks for status 4 and lists it.
        testBackend.reply("GET", listPath, listBody([
            {
                id: 90,
                title: "Slow at night",
                status: 4
            }
        ]));
        mouseClick(findChild(page.ticketList, "filterButton4"));
        tryCompare(page, "showingPageLoading", false);
        compare(testBackend.lastRequestQuery("GET", listPath), {
            page: "1",
            size: "50",
            status: "4"
        });
        compare(visibleRows(page, TicketListModel.TicketIdRole), [90]);
        // The row moves from one tab to the other; the view lays it out after the refill.
        tryVerify(() => page.ticketList.itemAtIndex(0) !== null && findChild(page.ticketList.itemAtIndex(0), "ticketStatus").text === "Closed");
    }

    function test_announcementPicked() {
        testBackend.reply("GET", announcementPath, {
            msg: "success",
            data: {
                total: 2,
                announcements: [
                    {
                        id: 1,
                        title: "Maintenance on Sunday",
                        content: "<p>From 2 to 4 am.</p>",
                        show: true,
                        pinned: false,
                        popup: false,
                        created_at: 1700000000,
                        updated_at: 1700000100
                    },
                    {
                        id: 2,
                        title: "New servers in Osaka",
                        content: "<p>Three new servers.</p>",
                        show: true,
                        pinned: true,
                        popup: true,
                        created_at: 1700000200,
                        updated_at: 1700000300
                    }
                ]
            }
        });
        const page = createTemporaryObject(announcementPageComponent, testCase, {
            auth: auth,
            announcement: announcement
        });
        selectedSpy.target = page;
        page.active = true;
        tryCompare(page, "showingPageLoading", false);
        // The sign-in's popup fetch may come in late; the page's own fetch is the one without "popup".
        const pageFetches = testBackend.requestQueries("GET", announcementPath).filter(query => !("popup" in query));
        compare(pageFetches, [
            {
                page: "1",
                size: "50"
            }
        ]);

        const pinned = findChild(page, "announcementRow0");
        compare(findChild(pinned, "announcementTitle").text, "New servers in Osaka");
        // Rows laid out before anything is clicked.
        waitForRendering(page);
        mouseClick(pinned);
        compare(selectedSpy.count, 1);
        // The body as the dialog shows it as its pictures fill their places, beside the rest.
        const picked = Object.assign({}, selectedSpy.signalArguments[0][0]);
        compare(picked.body.content, "<p>Three new servers.</p>");
        delete picked.body;
        compare(picked, {
            id: 2,
            title: "New servers in Osaka",
            content: "<p>Three new servers.</p>",
            show: true,
            pinned: true,
            popup: true,
            created_at: 1700000200,
            updated_at: 1700000300
        });
    }
}
