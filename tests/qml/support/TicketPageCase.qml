import QtQuick
import QtTest
import appclient
import "../common/clickGuards.js" as ClickGuards

// Shared by the ticket page tests: a fresh sign-in before each test, the page with the real
// ticket handler, the fake backend's ticket routes, and helpers that act from the event loop.
TestCase {
    id: ticketCase
    when: windowShown
    visible: true // a TestCase is hidden, and so would be the pages in it
    width: 480
    height: 640

    readonly property string listPath: "/v1/public/ticket/list"
    readonly property string detailPath: "/v1/public/ticket/detail"
    readonly property string createPath: "/v1/public/ticket/"
    readonly property string followPath: "/v1/public/ticket/follow"
    readonly property string loginPath: "/v1/auth/login"

    readonly property SignalSpy sessionExpiredSpy: SignalSpy {
        target: auth
        signalName: "sessionExpired"
    }

    readonly property Component pageComponent: Component {
        TicketPage {
            width: ticketCase.width
            height: ticketCase.height
        }
    }

    // The page as in the main view's content panel.
    readonly property Component insetPageComponent: Component {
        TicketPage {
            x: 12
            y: 48
            width: ticketCase.width - 24
            height: ticketCase.height - 60
        }
    }

    Component {
        id: timerComponent
        Timer {}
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

    function detailBody(id, status, description, follows) {
        return {
            msg: "success",
            data: {
                id: id,
                title: "Ticket " + id,
                description: description,
                status: status,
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

    // Runs fn once, delay ms from now, from the event loop (also inside a waiting handler call).
    function later(delay, fn) {
        const timer = createTemporaryObject(timerComponent, ticketCase, {
            interval: delay
        });
        timer.triggered.connect(fn);
        timer.start();
    }

    // Runs fn once, from the event loop (also inside a waiting handler call), as soon as
    // condition holds.
    function once(condition, fn) {
        const timer = createTemporaryObject(timerComponent, ticketCase, {
            interval: 10,
            repeat: true
        });
        timer.triggered.connect(() => {
            if (!timer.running || !condition())
                return;
            timer.stop();
            fn();
        });
        timer.start();
    }

    function init() {
        if (auth.isLoggedIn)
            auth.logout();
        testBackend.clear();
        verify(testBackend.signIn("tickets@example.com", "ticket-token"));
        // The announcements a sign-in fetches: asked for before the requests are forgotten.
        tryVerify(() => testBackend.requestCount("GET", "/v1/public/announcement/list") > 0);
        testBackend.clear();
    }

    function cleanup() {
        Translations.currentLanguage = "en";
        if (auth.isLoggedIn)
            auth.logout();
        testBackend.clear();
    }

    // An active page with the pending list loaded.
    function loadedPage(tickets) {
        testBackend.reply("GET", listPath, listBody(tickets));
        const page = createTemporaryObject(pageComponent, ticketCase, {
            auth: auth,
            ticket: ticket
        });
        page.active = true;
        tryCompare(page, "pendingPageRefresh", false);
        compare(testBackend.requestCount("GET", listPath), 1);
        // Rows laid out before anything is clicked.
        waitForRendering(page);
        return page;
    }

    function openTicket(page, id, body) {
        testBackend.reply("GET", detailPath, body);
        // A page made without loadedPage may still be waiting for its list.
        tryVerify(() => findRow(page, id) !== null, 20000, "row of ticket " + id);
        mouseClick(findRow(page, id));
        tryCompare(page.detailDrawer, "opened", true);
        ClickGuards.waitFor(ticketCase);
    }

    // The ticket numbers of the selected tab's rows.
    function visibleIds(page) {
        const model = page.visibleTickets;
        const ids = [];
        for (let i = 0; i < model.rowCount(); ++i)
            ids.push(model.data(model.index(i, 0), TicketListModel.TicketIdRole));
        return ids;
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

    // Lets the event loop run until fn() holds or ms pass; whether it held. Usable inside a call
    // that waits, where a failed tryVerify could not end the test.
    function waitUntil(fn, ms) {
        for (let waited = 0; waited < ms && !fn(); waited += 20)
            wait(20);
        return fn();
    }

    function findRow(page, id) {
        const list = page.ticketList;
        for (let i = 0; i < list.count; ++i) {
            const item = list.itemAtIndex(i);
            if (item && item.ticketId === id)
                return item;
        }
        return null;
    }

    function typeText(text) {
        for (const c of text)
            keyClick(c);
    }
}
