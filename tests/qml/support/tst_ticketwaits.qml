import QtQuick
import QtTest
import appclient
import "../common/clickGuards.js" as ClickGuards

// The ticket page while its calls wait, with the real ticket handler and the fake backend: slow
// sends and fetches, a change of account or an expired login meanwhile, and the drafts of each
// ticket.
TicketPageCase {
    id: testCase
    name: "TicketWaits"

    function test_accountChangeClearsTheConversation_data() {
        return [
            {
                tag: "sign-out",
                change: () => auth.logout()
            },
            {
                tag: "another account",
                change: () => verify(testBackend.signIn("other@example.com", "other-token"))
            },
        ];
    }

    function test_accountChangeClearsTheConversation(data) {
        const page = loadedPage([ticketJson(1, "Open", 1)]);
        const drawer = page.detailDrawer;
        openTicket(page, 1, detailBody(1, 1, "Private words", [follow(41, "Admin", "Private answer")]));
        compare(messages(drawer).length, 2);
        data.change();
        compare(messages(drawer).length, 0);
        verify(!drawer.hasDetail);
        compare(findChild(drawer.contentItem, "drawerTitle").text, "Loading...");
    }

    function test_expiredLoginClosesDialogAndDrawer_data() {
        return [
            {
                tag: "detail refused",
                method: "GET",
                path: detailPath,
                body: {
                    msg: "Authentication expired"
                },
                status: 401,
                call: () => ticket.fetchTicketDetail(1)
            },
            {
                tag: "detail: invalid access",
                method: "GET",
                path: detailPath,
                body: {
                    msg: "invalid access"
                },
                status: 200,
                call: () => ticket.fetchTicketDetail(1)
            },
            {
                tag: "reply: please sign in",
                method: "POST",
                path: followPath,
                body: {
                    msg: "请先登录"
                },
                status: 200,
                call: () => ticket.createFollow(1, "Hello")
            },
            {
                tag: "create refused",
                method: "POST",
                path: createPath,
                body: {
                    msg: ""
                },
                status: 403,
                call: () => ticket.createTicket("T", "D")
            },
        ];
    }

    function test_expiredLoginClosesDialogAndDrawer(data) {
        const page = loadedPage([ticketJson(1, "Open", 1)]);
        const drawer = page.detailDrawer;
        openTicket(page, 1, detailBody(1, 1, "Help", []));
        page.createTicketDialog.open();
        tryCompare(page.createTicketDialog, "opened", true);
        ClickGuards.waitFor(testCase);
        page.createTicketDialog.subjectInput.text = "Kept";
        testBackend.reply(data.method, data.path, data.body, data.status);
        data.call();
        tryCompare(drawer, "visible", false);
        tryCompare(page.createTicketDialog, "visible", false);
        compare(page.ticketFlash.title, "Something went wrong");
        compare(page.ticketFlash.message, "Your sign-in could not be renewed just now. Check your network connection and try again.");
        page.createTicketDialog.open();
        compare(page.createTicketDialog.subjectInput.text, "Kept");
    }

    function test_replyDuringASlowSendIsNotSentAgain() {
        const page = loadedPage([ticketJson(1, "Open", 1)]);
        const drawer = page.detailDrawer;
        openTicket(page, 1, detailBody(1, 1, "Help", []));
        mouseClick(drawer.replyInput);
        typeText("once");
        testBackend.hold("POST", followPath);
        let during = null;
        later(50, () => {
            during = {
                enabled: drawer.replyButton.enabled,
                text: drawer.replyButton.text
            };
            mouseClick(drawer.replyButton);
            mouseClick(drawer.replyButton);
            mouseClick(drawer.replyInput);
            keyClick(Qt.Key_Return);
            testBackend.reply("GET", detailPath, detailBody(1, 1, "Help", [follow(21, "User", "once")]));
            testBackend.release({
                msg: "success",
                data: {
                    id: 21
                }
            });
        });
        mouseClick(drawer.replyButton);
        tryVerify(() => during !== null);
        compare(during.enabled, false, "the button waits");
        compare(during.text, "Sending...");
        tryCompare(drawer, "replySending", false);
        compare(testBackend.requestCount("POST", followPath), 1);
        compare(drawer.replyInput.text, "");
        compare(drawer.replyButton.text, "Reply");
    }

    function test_submitDuringASlowCreateMakesOneTicket() {
        const page = loadedPage([ticketJson(1, "Open", 1)]);
        const dialog = page.createTicketDialog;
        const newButton = findChild(page.ticketList, "createTicketButton");
        mouseClick(newButton);
        tryCompare(dialog, "opened", true);
        ClickGuards.waitFor(testCase);
        verify(dialog.okButton.x > dialog.cancelButton.x, "Submit stays right of Cancel");
        mouseClick(dialog.subjectInput);
        typeText("Slow");
        mouseClick(dialog.contentInput);
        typeText("Body");
        testBackend.hold("POST", createPath);
        let during = null;
        later(50, () => {
            during = {
                opened: dialog.opened,
                enabled: dialog.okButton.enabled,
                text: dialog.okButton.text,
                cancel: dialog.cancelButton.enabled
            };
            // Escape, the New button and Submit again.
            keyClick(Qt.Key_Escape);
            mouseClick(newButton);
            mouseClick(dialog.okButton);
            testBackend.reply("GET", listPath, listBody([ticketJson(7, "Slow", 1), ticketJson(1, "Open", 1)]));
            testBackend.release({
                msg: "success",
                data: {
                    id: 7
                }
            });
        });
        mouseClick(dialog.okButton);
        tryVerify(() => during !== null);
        compare(during.opened, true, "the dialog stays while the ticket is made");
        compare(during.enabled, false);
        compare(during.text, "Sending...");
        compare(during.cancel, false);
        tryCompare(dialog, "visible", false);
        compare(testBackend.requestCount("POST", createPath), 1);
        compare(visibleIds(page), [7, 1]);
        compare(dialog.subjectInput.text, "");
        verify(!dialog.submitting);
    }

    function test_lateDetailReplyOfAnotherTicketIsNotShown() {
        const page = loadedPage([ticketJson(1, "First", 1), ticketJson(2, "Second", 1)]);
        const drawer = page.detailDrawer;
        // No slide: the window cannot draw while a reply is awaited inside a frame's work.
        drawer.enter = null;
        drawer.exit = null;
        testBackend.hold("GET", detailPath);
        let opened = false;
        later(50, () => {
            // The user goes back and picks the other ticket while the first still loads.
            tryCompare(drawer, "opened", true);
            ClickGuards.waitFor(testCase);
            mouseClick(findChild(drawer.contentItem, "drawerBackButton"));
            tryCompare(drawer, "visible", false);
            testBackend.reply("GET", detailPath, detailBody(2, 1, "Second words", []));
            // The row's own handler: a click on the list does not reach it inside this wait.
            page.openTicket(2);
            tryCompare(drawer, "opened", true);
            ClickGuards.waitFor(testCase);
            opened = true;
            testBackend.release(detailBody(1, 1, "First words", [follow(5, "Admin", "For the first")]));
        });
        mouseClick(findRow(page, 1));
        tryVerify(() => opened);
        compare(drawer.currentTicketId, 2);
        tryCompare(drawer, "showsCurrentTicket", true);
        wait(100); // the late reply of the first ticket must not replace it afterwards
        compare(drawer.conversation.ticketId, 2);
        compare(messages(drawer).map(m => m.content), ["Second words"]);
        compare(findChild(drawer.contentItem, "drawerTitle").text, "Ticket 2");
    }

    // Runs fn after delay, once a held request has reached the backend, however late a busy
    // machine delivers it.
    function laterWhenHeld(delay, fn) {
        later(delay, () => once(() => testBackend.heldCount() > 0, fn));
    }

    function test_refreshSendsNoDetailFetchWhileOneWaits() {
        const page = loadedPage([ticketJson(1, "Open", 1)]);
        const drawer = page.detailDrawer;
        openTicket(page, 1, detailBody(1, 1, "Help", []));
        const before = testBackend.requestCount("GET", detailPath);
        testBackend.hold("GET", detailPath);
        drawer.refreshTimer.interval = 40;
        let inFlight = -1;
        // Counted once the refresh timer has run many times.
        laterWhenHeld(700, () => {
            inFlight = testBackend.requestCount("GET", detailPath) - before;
            testBackend.reply("GET", detailPath, detailBody(1, 1, "Help", []));
            testBackend.release(detailBody(1, 1, "Help", []));
        });
        tryVerify(() => inFlight >= 0, 30000, "the held detail request was counted");
        compare(inFlight, 1, "one detail request waits, no more");
        drawer.close();
        tryCompare(drawer, "visible", false);
    }

    function test_accountChangeForgetsDraftsAndClosesEverything_data() {
        return [
            {
                tag: "sign-out",
                change: () => auth.logout()
            },
            {
                tag: "another account",
                change: () => verify(testBackend.signIn("other@example.com", "other-token"))
            },
        ];
    }

    function test_accountChangeForgetsDraftsAndClosesEverything(data) {
        const page = loadedPage([ticketJson(1, "Open", 1)]);
        const drawer = page.detailDrawer;
        openTicket(page, 1, detailBody(1, 1, "Private words", []));
        mouseClick(drawer.replyInput);
        typeText("draft");
        data.change();
        tryCompare(drawer, "visible", false);
        compare(drawer.replyInput.text, "");
        verify(!drawer.replyInput.activeFocus);

        if (data.tag === "sign-out")
            verify(testBackend.signIn("tickets@example.com", "ticket-token"));
        page.createTicketDialog.open();
        tryCompare(page.createTicketDialog, "opened", true);
        ClickGuards.waitFor(testCase);
        mouseClick(page.createTicketDialog.subjectInput);
        typeText("typed");
        data.change();
        tryCompare(page.createTicketDialog, "visible", false);
        verify(!page.createTicketDialog.subjectInput.activeFocus);
        page.createTicketDialog.open();
        compare(page.createTicketDialog.subjectInput.text, "");
    }

    // A reply sent while the drawer's periodic refresh waits on a slow backend shows as soon as
    // that refresh has returned, not at the next one.
    function test_replyDuringAWaitingRefreshShowsOnceItReturns() {
        const page = loadedPage([ticketJson(1, "Open", 1)]);
        const drawer = page.detailDrawer;
        openTicket(page, 1, detailBody(1, 1, "Help", []));
        tryCompare(drawer, "showsCurrentTicket", true);
        mouseClick(drawer.replyInput);
        typeText("sent meanwhile");
        const before = testBackend.requestCount("GET", detailPath);
        testBackend.hold("GET", detailPath);
        drawer.refreshTimer.interval = 40;
        let replied = null;
        // Once the refresh waits; the next one would come only after a minute.
        once(() => testBackend.requestCount("GET", detailPath) > before, () => {
            drawer.refreshTimer.interval = 60000;
            replied = {
                waiting: testBackend.requestCount("GET", detailPath) - before
            };
            testBackend.reply("POST", followPath, {
                msg: "success",
                data: {
                    id: 21
                }
            });
            mouseClick(drawer.replyButton);
            replied.sent = testBackend.requestCount("POST", followPath);
            testBackend.reply("GET", detailPath, detailBody(1, 1, "Help", [follow(21, "User", "sent meanwhile")]));
            // The waiting refresh answers with what the backend had before the reply.
            testBackend.release(detailBody(1, 1, "Help", []));
        });
        tryVerify(() => replied !== null, 10000);
        compare(replied.waiting, 1);
        compare(replied.sent, 1);
        tryCompare(drawer.followsList, "count", 2);
        compare(messages(drawer).map(m => m.content), ["Help", "sent meanwhile"]);
        compare(drawer.replyInput.text, "");
    }

    // A reply typed for one ticket stays with it: another ticket opens with its own (empty) field,
    // and the first finds its draft again.
    function test_replyDraftBelongsToItsTicket() {
        const page = loadedPage([ticketJson(1, "First", 1), ticketJson(2, "Second", 1)]);
        const drawer = page.detailDrawer;
        const back = findChild(drawer.contentItem, "drawerBackButton");
        const reopen = (id, description) => {
            mouseClick(back);
            tryCompare(drawer, "visible", false);
            openTicket(page, id, detailBody(id, 1, description, []));
            tryCompare(drawer, "showsCurrentTicket", true);
        };
        openTicket(page, 1, detailBody(1, 1, "One", []));
        tryCompare(drawer, "showsCurrentTicket", true);
        mouseClick(drawer.replyInput);
        typeText("for the first");

        reopen(2, "Two");
        compare(drawer.replyInput.text, "");
        verify(!drawer.replyButton.enabled);
        mouseClick(drawer.replyInput);
        typeText("for the second");

        reopen(1, "One");
        compare(drawer.replyInput.text, "for the first");
        // Sent, the first ticket's draft is gone; the second keeps its own.
        testBackend.reply("POST", followPath, {
            msg: "success",
            data: {
                id: 31
            }
        });
        testBackend.reply("GET", detailPath, detailBody(1, 1, "One", [follow(31, "User", "for the first")]));
        mouseClick(drawer.replyButton);
        tryCompare(drawer.replyInput, "text", "");
        compare(testBackend.lastRequestJson("POST", followPath).content, "for the first");

        reopen(2, "Two");
        compare(drawer.replyInput.text, "for the second");
        reopen(1, "One");
        compare(drawer.replyInput.text, "");
    }

    function test_previousAccountsSlowCallLeavesTheNextAlone_data() {
        return [
            {
                tag: "new ticket",
                method: "POST",
                path: createPath,
                answer: {
                    msg: "success",
                    data: {
                        id: 5
                    }
                },
                delay: 300,
                prepare: page => {
                    mouseClick(findChild(page.ticketList, "createTicketButton"));
                    tryCompare(page.createTicketDialog, "opened", true);
                    ClickGuards.waitFor(testCase);
                    mouseClick(page.createTicketDialog.subjectInput);
                    typeText("Old subject");
                    mouseClick(page.createTicketDialog.contentInput);
                    typeText("Old body");
                },
                act: page => mouseClick(page.createTicketDialog.okButton)
            },
            {
                tag: "reply",
                method: "POST",
                path: followPath,
                answer: {
                    msg: "success",
                    data: {
                        id: 9
                    }
                },
                delay: 300,
                prepare: page => {
                    openTicket(page, 1, detailBody(1, 1, "Help", []));
                    tryCompare(page.detailDrawer, "showsCurrentTicket", true);
                    mouseClick(page.detailDrawer.replyInput);
                    typeText("old reply");
                },
                act: page => mouseClick(page.detailDrawer.replyButton)
            },
            // The tab's list is fetched 280 ms after the click.
            {
                tag: "ticket list",
                method: "GET",
                path: listPath,
                answer: listBody([ticketJson(3, "Old closed", 4)]),
                delay: 800,
                prepare: page => {},
                act: page => mouseClick(findChild(page, "filterButton4"))
            },
        ];
    }

    // A call of the account signed in before that waits on a slow backend holds nothing of the
    // next account: no loading layer, no "Sending...", no dialog closed when it returns.
    function test_previousAccountsSlowCallLeavesTheNextAlone(data) {
        const page = loadedPage([ticketJson(1, "Open", 1)]);
        data.prepare(page);
        const before = testBackend.requestCount(data.method, data.path);
        testBackend.hold(data.method, data.path);
        let next = null;
        laterWhenHeld(data.delay, () => {
            next = {
                held: testBackend.requestCount(data.method, data.path) - before
            };
            testBackend.reply("GET", listPath, listBody([ticketJson(8, "Next account's", 1)]));
            testBackend.reply("GET", detailPath, detailBody(8, 1, "Theirs", []));
            testBackend.signIn("next@example.com", "next-token");
            // Back to the first tab, where the next account's ticket is.
            mouseClick(findChild(page, "filterButton-2"));
            next.overlayGone = waitUntil(() => !page.showingPageLoading && visibleIds(page).length === 1 && visibleIds(page)[0] === 8, 20000);
            waitUntil(() => !page.detailDrawer.visible && !page.createTicketDialog.visible, 20000);
            // The next account replies and starts a ticket while the old call still waits.
            waitUntil(() => findRow(page, 8) !== null, 20000);
            mouseClick(findRow(page, 8));
            waitUntil(() => page.detailDrawer.opened && page.detailDrawer.showsCurrentTicket, 20000);
            waitUntil(() => !ClickGuards.holding(), 20000);
            mouseClick(page.detailDrawer.replyInput);
            typeText("their reply");
            next.replyButton = {
                text: page.detailDrawer.replyButton.text,
                enabled: page.detailDrawer.replyButton.enabled
            };
            mouseClick(findChild(page.detailDrawer.contentItem, "drawerBackButton"));
            waitUntil(() => !page.detailDrawer.visible, 20000);
            mouseClick(findChild(page.ticketList, "createTicketButton"));
            waitUntil(() => page.createTicketDialog.opened, 20000);
            waitUntil(() => !ClickGuards.holding(), 20000);
            mouseClick(page.createTicketDialog.subjectInput);
            typeText("Their subject");
            next.okButton = page.createTicketDialog.okButton.text;
            next.subjectReadOnly = page.createTicketDialog.subjectInput.readOnly;
            testBackend.release(data.answer);
        });
        data.act(page);
        tryVerify(() => next !== null, 60000, "the next account's steps ran");
        compare(next.held, 1, "the old call waited");
        verify(next.overlayGone, "the next account's list shows, with no loading layer");
        compare(next.replyButton, {
            text: "Reply",
            enabled: true
        });
        compare(next.okButton, "Submit");
        verify(!next.subjectReadOnly);
        // The old call has returned: it leaves the next account's dialog and list as they are.
        wait(100);
        verify(page.createTicketDialog.opened);
        compare(page.createTicketDialog.subjectInput.text, "Their subject");
        compare(visibleIds(page), [8]);
        verify(!page.showingPageLoading);
        verify(!page.ticketFlash.active);
        verify(!ticket.isLoading);
    }

    function test_droppedLoginIsRenewedOrEndsTheSession_data() {
        const openRow = page => mouseClick(findRow(page, 1));
        const closedTab = page => mouseClick(findChild(page, "filterButton4"));
        return [
            {
                tag: "open a ticket, password still good",
                method: "GET",
                path: detailPath,
                start: openRow,
                delay: 300,
                renewed: true,
                answer: detailBody(1, 1, "Help", [])
            },
            {
                tag: "open a ticket, password changed",
                method: "GET",
                path: detailPath,
                start: openRow,
                delay: 300,
                renewed: false
            },
            // The tab's list is fetched 280 ms after the click.
            {
                tag: "another tab, password still good",
                method: "GET",
                path: listPath,
                start: closedTab,
                delay: 800,
                renewed: true,
                answer: listBody([ticketJson(4, "Closed one", 4)])
            },
            {
                tag: "another tab, password changed",
                method: "GET",
                path: listPath,
                start: closedTab,
                delay: 800,
                renewed: false
            },
        ];
    }

    // The backend no longer takes the session's token: the login is renewed with the saved
    // password and the call sent again, or, when the password is refused, the session ends as it
    // does on the other pages. The page never says to refresh it.
    function test_droppedLoginIsRenewedOrEndsTheSession(data) {
        const page = loadedPage([ticketJson(1, "Open", 1)]);
        sessionExpiredSpy.clear();
        testBackend.hold(data.method, data.path);
        let refused = false;
        laterWhenHeld(data.delay, () => {
            if (data.renewed) {
                testBackend.reply("POST", loginPath, {
                    msg: "success",
                    data: {
                        token: "renewed-token"
                    }
                });
                testBackend.reply(data.method, data.path, data.answer);
            } else {
                testBackend.reply("POST", loginPath, {
                    msg: "Incorrect password"
                });
            }
            refused = testBackend.release({
                msg: "Unauthorized"
            }, 401);
        });
        data.start(page);
        tryVerify(() => refused, 30000, "the held call was refused");
        if (data.renewed) {
            if (data.path === detailPath) {
                tryCompare(page.detailDrawer, "showsCurrentTicket", true);
                compare(messages(page.detailDrawer).map(m => m.content), ["Help"]);
            } else {
                tryCompare(page, "showingPageLoading", false);
                compare(visibleIds(page), [4]);
            }
            verify(auth.isLoggedIn);
            compare(sessionExpiredSpy.count, 0);
        } else {
            tryCompare(auth, "isLoggedIn", false);
            compare(sessionExpiredSpy.count, 1);
            tryCompare(page.detailDrawer, "visible", false);
        }
        compare(testBackend.requestCount("POST", loginPath), 1, "one renewal");
        wait(50); // a toast would show from the event loop
        verify(!page.ticketFlash.active, "no toast: " + page.ticketFlash.message);
    }
}
