import QtQuick
import QtTest
import appclient

// What a screen reader is told on the support pages: a staff reply that arrives in the open
// ticket, and a list that failed to load, each once.
TestCase {
    id: testCase
    name: "SupportSpeech"
    when: windowShown
    visible: true // a TestCase is hidden, and so would be the pages in it
    width: 480
    height: 640

    readonly property string listPath: "/v1/public/ticket/list"
    readonly property string detailPath: "/v1/public/ticket/detail"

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

    function detailBody(follows) {
        return {
            msg: "success",
            data: {
                id: 1,
                title: "Help",
                description: "It does not connect",
                status: 1,
                follow: follows
            }
        };
    }

    function follow(id, from, content) {
        return {
            id: id,
            ticket_id: 1,
            from: from,
            type: 1,
            content: content
        };
    }

    function init() {
        if (auth.isLoggedIn)
            auth.logout();
        testBackend.clear();
        verify(testBackend.signIn("speech@example.com", "speech-token"));
        tryVerify(() => testBackend.requestCount("GET", "/v1/public/announcement/list") > 0);
        testBackend.clear();
        screenReader.listen();
        screenReader.clear();
    }

    function cleanup() {
        Translations.currentLanguage = "en";
        if (auth.isLoggedIn)
            auth.logout();
        testBackend.clear();
    }

    function test_staffReplyInTheOpenTicketIsSaid_data() {
        return ["en", "zh"].map(language => ({
                    tag: language,
                    language: language
                }));
    }

    function test_staffReplyInTheOpenTicketIsSaid(data) {
        Translations.currentLanguage = data.language;
        testBackend.reply("GET", listPath, {
            msg: "success",
            data: {
                page: 1,
                size: 50,
                total: 1,
                list: [
                    {
                        id: 1,
                        title: "Help",
                        description: "It does not connect",
                        status: 1
                    }
                ]
            }
        });
        const page = createTemporaryObject(ticketPageComponent, testCase, {
            auth: auth,
            ticket: ticket
        });
        page.active = true;
        tryCompare(page, "pendingPageRefresh", false);
        waitForRendering(page);
        const earlier = [follow(10, "Admin", "Which country?"), follow(11, "User", "Japan")];
        testBackend.reply("GET", detailPath, detailBody(earlier));
        let row = null;
        tryVerify(() => {
            const list = page.ticketList;
            for (let i = 0; i < list.count; ++i) {
                const item = list.itemAtIndex(i);
                if (item && item.ticketId === 1)
                    row = item;
            }
            return row !== null;
        }, 20000, "the ticket's row");
        mouseClick(row);
        const drawer = page.detailDrawer;
        tryCompare(drawer, "opened", true);
        tryCompare(drawer, "showsCurrentTicket", true);
        compare(screenReader.said, [], "opening a ticket reads no earlier reply");

        // The next fetch brings nothing new, then the user's own message, then a staff reply.
        testBackend.reply("GET", detailPath, detailBody(earlier));
        verify(ticket.fetchTicketDetail(1));
        wait(20);
        testBackend.reply("GET", detailPath, detailBody(earlier.concat([follow(12, "User", "Still down")])));
        verify(ticket.fetchTicketDetail(1));
        wait(20);
        compare(screenReader.said, []);
        testBackend.reply("GET", detailPath, detailBody(earlier.concat([follow(12, "User", "Still down"), follow(13, "Admin", "Fixed now")])));
        verify(ticket.fetchTicketDetail(1));
        tryCompare(screenReader.said, "length", 1);
        compare(screenReader.said[0], Translations.t("support_replied").arg("Fixed now"));
        verify(ticket.fetchTicketDetail(1));
        wait(20);
        compare(screenReader.said.length, 1, "the same reply is said once");
    }

    function test_failedListIsSaidOnce_data() {
        return [
            {
                tag: "tickets",
                component: ticketPageComponent,
                path: "/v1/public/ticket/list",
                properties: () => ({
                            auth: auth,
                            ticket: ticket
                        })
            },
            {
                tag: "announcements",
                component: announcementPageComponent,
                path: "/v1/public/announcement/list",
                properties: () => ({
                            auth: auth,
                            announcement: announcement
                        })
            },
        ];
    }

    function test_failedListIsSaidOnce(data) {
        testBackend.reply("GET", data.path, {
            msg: ""
        }, 503);
        const page = createTemporaryObject(data.component, testCase, data.properties());
        page.active = true;
        tryVerify(() => screenReader.said.length > 0, 20000, "the failure was said");
        wait(50);
        compare(screenReader.said.length, 1, screenReader.said.join(" | "));
        verify(screenReader.said[0] !== "");
    }
}
