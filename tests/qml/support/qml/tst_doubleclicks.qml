import QtQuick
import QtTest
import appclient
import "../../common/clickGuards.js" as ClickGuards

// A double-click on a ticket row opens its conversation, and one on New the new-ticket dialog,
// and nothing more: the second press neither closes what opened nor acts inside it. A press
// after the double-click interval closes them as ever.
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
        tryVerify(() => findChild(page, "ticketRow0") !== null, 5000, "the ticket is listed");
        waitForRendering(page);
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
        tryVerify(() => !ClickGuards.holding(testCase.Window.window.contentItem), 5000, "the click guards let clicks through");
        verify(layer.visible, "it stays open");

        // A click after the interval closes it: on the drawer's back button, or outside the
        // dialog.
        if (data.closer)
            mouseClick(findChild(layer.contentItem.parent, data.closer));
        else
            mouseClick(page, 4, page.height - 4);
        tryCompare(layer, "visible", false);
    }
}
