import QtQuick
import QtTest
import appclient
import "../common/clickGuards.js" as ClickGuards

// A reply on its way, with the real ticket handler against the fake backend: "Sending..." is the
// replied ticket's alone, and a reply that meets the renewal of an expired login waits for it.
TestCase {
    id: testCase
    name: "TicketReplyWait"
    when: windowShown
    visible: true // a TestCase is hidden, and so would be the pages in it
    width: 480
    height: 640

    readonly property string listPath: "/v1/public/ticket/list"
    readonly property string detailPath: "/v1/public/ticket/detail"
    readonly property string followPath: "/v1/public/ticket/follow"
    readonly property string loginPath: "/v1/auth/login"

    SignalSpy {
        id: sessionExpiredSpy
        target: auth
        signalName: "sessionExpired"
    }

    Component {
        id: pageComponent
        TicketPage {
            width: testCase.width
            height: testCase.height
        }
    }

    Component {
        id: timerComponent
        Timer {}
    }

    function ticketJson(id, title) {
        return {
            id: id,
            title: title,
            description: "about " + title,
            status: 1
        };
    }

    function detailBody(id, follows) {
        return {
            msg: "success",
            data: {
                id: id,
                title: "Ticket " + id,
                description: "Help with " + id,
                status: 1,
                follow: follows
            }
        };
    }

    function followSent(id, content) {
        return {
            id: id,
            ticket_id: 1,
            from: "User",
            type: 1,
            content: content
        };
    }

    // Runs fn once, from the event loop (also inside a waiting handler call), as soon as
    // condition holds.
    function once(condition, fn) {
        const timer = createTemporaryObject(timerComponent, testCase, {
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

    // Lets the event loop run until fn() holds or ms pass; whether it held. Usable inside a call
    // that waits, where a failed tryVerify could not end the test.
    function waitUntil(fn, ms) {
        for (let waited = 0; waited < ms && !fn(); waited += 20)
            wait(20);
        return fn();
    }

    function typeText(text) {
        for (const c of text)
            keyClick(c);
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

    function init() {
        if (auth.isLoggedIn)
            auth.logout();
        testBackend.clear();
        verify(testBackend.signIn("replies@example.com", "reply-token"));
        // The announcements a sign-in fetches: asked for before the requests are forgotten.
        tryVerify(() => testBackend.requestCount("GET", "/v1/public/announcement/list") > 0);
        testBackend.clear();
        sessionExpiredSpy.clear();
    }

    function cleanup() {
        if (auth.isLoggedIn)
            auth.logout();
        testBackend.clear();
    }

    // An active page listing tickets, with the first of them open in the drawer.
    function pageWithOpenTicket(tickets) {
        testBackend.reply("GET", listPath, {
            msg: "success",
            data: {
                page: 1,
                size: 50,
                total: tickets.length,
                list: tickets
            }
        });
        const page = createTemporaryObject(pageComponent, testCase, {
            auth: auth,
            ticket: ticket
        });
        page.active = true;
        tryCompare(page, "pendingPageRefresh", false);
        waitForRendering(page);
        testBackend.reply("GET", detailPath, detailBody(1, []));
        tryVerify(() => findRow(page, 1) !== null, 20000, "row of ticket 1");
        mouseClick(findRow(page, 1));
        tryCompare(page.detailDrawer, "opened", true);
        tryCompare(page.detailDrawer, "showsCurrentTicket", true);
        ClickGuards.waitFor(testCase);
        return page;
    }

    // While a reply to the first ticket goes, the second ticket's conversation takes a reply of
    // its own: its field is not read-only and its button does not read "Sending...".
    function test_sendingBelongsToTheRepliedTicket() {
        const page = pageWithOpenTicket([ticketJson(1, "First"), ticketJson(2, "Second")]);
        const drawer = page.detailDrawer;
        mouseClick(drawer.replyInput);
        typeText("to the first");
        testBackend.hold("POST", followPath);
        let during = null;
        once(() => testBackend.requestCount("POST", followPath) === 1, () => {
            during = {
                firstText: drawer.replyButton.text,
                firstReadOnly: drawer.replyInput.readOnly
            };
            mouseClick(drawer.replyInput);
            keyClick(Qt.Key_Escape);
            during.closed = waitUntil(() => !drawer.visible, 3000);
            testBackend.reply("GET", detailPath, detailBody(2, []));
            mouseClick(findRow(page, 2));
            during.second = waitUntil(() => drawer.opened && drawer.showsCurrentTicket && drawer.currentTicketId === 2, 5000);
            during.secondText = drawer.replyButton.text;
            during.secondReadOnly = drawer.replyInput.readOnly;
            waitUntil(() => !ClickGuards.holding(), 3000);
            mouseClick(drawer.replyInput);
            keyClick(Qt.Key_O);
            keyClick(Qt.Key_K);
            during.typed = drawer.replyInput.text;
            testBackend.release({
                msg: "success",
                data: {
                    id: 21
                }
            });
        });
        mouseClick(drawer.replyButton);
        tryVerify(() => during !== null && during.typed !== undefined, 10000);
        compare(during.firstText, "Sending...");
        verify(during.firstReadOnly, "the replied ticket's field waits");
        verify(during.closed, "the drawer closed by Escape");
        verify(during.second, "the second ticket shown");
        compare(during.secondText, "Reply");
        verify(!during.secondReadOnly, "the second ticket's field takes keys");
        compare(during.typed, "ok");
        tryCompare(drawer, "replySending", false);
        compare(testBackend.requestCount("POST", followPath), 1);
        compare(drawer.currentTicketId, 2);
        compare(drawer.replyInput.text, "ok");
        verify(drawer.replyButton.enabled);
    }

    // The drawer's refresh meets an expired login and renews it; a reply sent meanwhile meets
    // that renewal, waits for it and goes once with the renewed login. The drawer stays open.
    function test_replyDuringARenewingRefreshGoesAfterIt() {
        const page = pageWithOpenTicket([ticketJson(1, "First")]);
        const drawer = page.detailDrawer;
        mouseClick(drawer.replyInput);
        typeText("after the renewal");
        const unauthorized = {
            msg: "Unauthorized"
        };
        testBackend.reply("GET", detailPath, unauthorized, 401);
        testBackend.reply("POST", followPath, unauthorized, 401);
        testBackend.hold("POST", loginPath);
        let replied = false;
        // The refresh renews: the reply is clicked while the login waits.
        once(() => testBackend.requestCount("POST", loginPath) === 1, () => {
            drawer.refreshTimer.interval = 60000;
            once(() => testBackend.requestCount("POST", followPath) === 1, () => {
                testBackend.reply("POST", followPath, {
                    msg: "success",
                    data: {
                        id: 21
                    }
                });
                testBackend.reply("GET", detailPath, detailBody(1, [followSent(21, "after the renewal")]));
                testBackend.release({
                    msg: "success",
                    data: {
                        token: "renewed-token"
                    }
                });
            });
            mouseClick(drawer.replyButton);
            replied = true;
        });
        drawer.refreshTimer.interval = 40;
        tryVerify(() => replied, 10000);
        tryCompare(drawer, "replySending", false);
        compare(testBackend.requestCount("POST", followPath), 2, "sent again once");
        compare(testBackend.lastRequestJson("POST", followPath).content, "after the renewal");
        compare(testBackend.requestCount("POST", loginPath), 1, "one renewal");
        verify(auth.isLoggedIn);
        compare(sessionExpiredSpy.count, 0);
        verify(drawer.visible, "the drawer stays open");
        compare(drawer.replyInput.text, "");
        tryCompare(drawer.followsList, "count", 2);
        wait(50); // a toast would show from the event loop
        verify(!page.ticketFlash.active, "no toast: " + page.ticketFlash.message);
    }
}
