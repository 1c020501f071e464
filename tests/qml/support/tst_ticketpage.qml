import QtQuick
import QtTest
import appclient
import "../common/clickGuards.js" as ClickGuards

// The ticket page with the real ticket handler: tabs and their cache, the deferred load, the
// new-ticket dialog, the conversation drawer and the failure paths.
TicketPageCase {
    id: testCase
    name: "TicketPage"

    function test_statusTabsAndTheirCache() {
        const page = loadedPage([ticketJson(1, "Open", 1), ticketJson(2, "Answered", 2), ticketJson(3, "Stray closed", 4), ticketJson(5, "Odd", 3)]);
        compare(testBackend.lastRequestQuery("GET", listPath), {
            page: "1",
            size: "50"
        });
        compare(visibleIds(page), [1, 2, 5]);
        // Each row's status label and colour.
        const expected = [["Pending", Theme.accentColor], ["Pending", Theme.accentColor], ["Loading...", Theme.mutedTextColor]];
        for (let i = 0; i < expected.length; ++i) {
            const status = findChild(page.ticketList.itemAtIndex(i), "ticketStatus");
            compare(status.text, expected[i][0], "row " + i);
            verify(Qt.colorEqual(status.color, expected[i][1]), "row " + i);
        }

        // The closed tab is not cached: overlay at once, one request 280 ms later.
        testBackend.reply("GET", listPath, listBody([ticketJson(3, "Stray closed", 4)]));
        mouseClick(findChild(page, "filterButton4"));
        compare(page.statusFilter, 4);
        verify(page.showingPageLoading);
        tryCompare(page, "showingPageLoading", false);
        compare(testBackend.requestCount("GET", listPath), 2);
        compare(testBackend.lastRequestQuery("GET", listPath), {
            page: "1",
            size: "50",
            status: "4"
        });
        compare(visibleIds(page), [3]);

        // Back to the cached pending tab: rows at once, no request, no overlay.
        mouseClick(findChild(page, "filterButton-2"));
        compare(visibleIds(page), [1, 2, 5]);
        verify(!page.showingPageLoading);
        verify(!page.pendingPageRefresh);
        // The selected tab again changes nothing.
        mouseClick(findChild(page, "filterButton-2"));
        wait(350); // nothing may follow within the deferred load's 280 ms
        compare(testBackend.requestCount("GET", listPath), 2);
    }

    function test_deferredLoad() {
        testBackend.reply("GET", listPath, listBody([ticketJson(1, "Open", 1)]));
        const page = createTemporaryObject(pageComponent, testCase, {
            auth: auth,
            ticket: ticket
        });
        page.active = true;
        verify(page.pendingPageRefresh);
        verify(page.showingPageLoading);
        // Hidden before the 280 ms deferred load has gone: nothing is sent, even past its time.
        verify(page.deferredTicketsRefreshTimer.running);
        page.active = false;
        verify(!page.pendingPageRefresh);
        wait(400);
        compare(testBackend.requestCount("GET", listPath), 0);

        // Two calls within 280 ms give one request.
        page.active = true;
        wait(150);
        page.ensureTicketsLoaded();
        tryCompare(page, "pendingPageRefresh", false);
        wait(300);
        compare(testBackend.requestCount("GET", listPath), 1);
        compare(visibleIds(page).length, 1);

        // Signed out, a load sends nothing.
        auth.logout();
        page.ensureTicketsLoaded();
        verify(!page.pendingPageRefresh);
        page.manualRefreshTickets();
        verify(!page.manualRefreshInProgress);
    }

    function test_emptyTabShowsTheFooterText() {
        const page = loadedPage([]);
        const text = findChild(page.ticketList, "noTicketsText");
        verify(text && text.visible);
        compare(text.text, "No support requests yet");
        const footer = findChild(page.ticketList, "ticketFooter");
        verify(footer.height >= 160);
        compare(footer.height, Math.max(160, page.ticketList.height - page.ticketList.headerHeight + 1));
    }

    function test_submitEnabledOnlyWithTrimmedTexts_data() {
        return [
            {
                tag: "both filled",
                title: "Title",
                content: "Body",
                enabled: true
            },
            {
                tag: "title of spaces",
                title: "   ",
                content: "Body",
                enabled: false
            },
            {
                tag: "content of line breaks",
                title: "Title",
                content: "\n\n \n",
                enabled: false
            },
            {
                tag: "both empty",
                title: "",
                content: "",
                enabled: false
            },
            {
                tag: "no-break spaces",
                title: "\u00a0\u2003",
                content: "Body",
                enabled: false
            },
        ];
    }

    function test_submitEnabledOnlyWithTrimmedTexts(data) {
        const page = loadedPage([]);
        page.createTicketDialog.open();
        page.createTicketDialog.subjectInput.text = data.title;
        page.createTicketDialog.contentInput.text = data.content;
        compare(page.createTicketDialog.canSubmit, data.enabled);
        compare(page.createTicketDialog.okButton.enabled, data.enabled);
    }

    function test_createThenRefetch() {
        const page = loadedPage([ticketJson(1, "Open", 1)]);
        const dialog = page.createTicketDialog;
        mouseClick(findChild(page.ticketList, "createTicketButton"));
        tryCompare(dialog, "opened", true);
        ClickGuards.waitFor(testCase);
        dialog.subjectInput.text = "  Cannot connect  ";
        dialog.contentInput.text = "\n first line\nsecond line  \n";
        testBackend.reply("POST", createPath, {
            msg: "success",
            data: {
                id: 7
            }
        });
        testBackend.reply("GET", listPath, listBody([ticketJson(7, "Cannot connect", 1), ticketJson(1, "Open", 1)]));
        mouseClick(dialog.okButton);
        tryCompare(dialog, "visible", false);
        compare(testBackend.requestCount("POST", createPath), 1);
        compare(testBackend.requestCount("GET", listPath), 2);
        compare(visibleIds(page), [7, 1]);
        compare(dialog.subjectInput.text, "");
        compare(dialog.contentInput.text, "");
    }

    function test_failedCreateKeepsTheTypedTexts() {
        const page = loadedPage([]);
        const dialog = page.createTicketDialog;
        dialog.open();
        tryCompare(dialog, "opened", true);
        ClickGuards.waitFor(testCase);
        dialog.subjectInput.text = "Refund";
        dialog.contentInput.text = "Please\nrefund";
        testBackend.reply("POST", createPath, {
            msg: "",
            data: null
        });
        mouseClick(dialog.okButton);
        tryCompare(dialog, "visible", false);
        tryCompare(page.ticketFlash, "active", true);
        compare(page.ticketFlash.title, "Request failed");
        compare(page.ticketFlash.message, "Request failed. Please try again.");
        compare(testBackend.requestCount("GET", listPath), 1);
        dialog.open();
        tryCompare(dialog, "opened", true);
        ClickGuards.waitFor(testCase);
        compare(dialog.subjectInput.text, "Refund");
        compare(dialog.contentInput.text, "Please\nrefund");

        // Cancelling empties them.
        mouseClick(dialog.cancelButton);
        tryCompare(dialog, "visible", false);
        dialog.open();
        compare(dialog.subjectInput.text, "");
        compare(dialog.contentInput.text, "");
    }

    function test_conversationOrderAndSides() {
        const page = loadedPage([ticketJson(1, "Open", 1)]);
        openTicket(page, 1, detailBody(1, 1, "My description", [follow(11, "Admin", "Staff answer"), follow(12, "User", "My reply"), follow(13, "user", "Not exactly User")]));
        const drawer = page.detailDrawer;
        compare(drawer.currentTicketId, 1);
        compare(messages(drawer).map(m => m.content), ["My description", "Staff answer", "My reply", "Not exactly User"]);
        compare(messages(drawer).map(m => m.is_admin), [false, true, false, true]);
        const list = drawer.followsList;
        tryCompare(list, "count", 4);
        for (let i = 0; i < 4; ++i) {
            list.positionViewAtIndex(i, ListView.Contain);
            const entry = list.itemAtIndex(i);
            const bubble = findChild(entry, "bubble");
            const label = findChild(entry, "nameLabel");
            if (messages(drawer)[i].is_admin) {
                compare(bubble.x, 0, "staff on the left");
                compare(label.text, "Admin");
                verify(Qt.colorEqual(bubble.color, Theme.otherBubbleColor));
            } else {
                compare(bubble.x + bubble.width, entry.width, "user on the right");
                compare(label.text, "You");
                verify(Qt.colorEqual(bubble.color, Theme.ownBubbleColor));
            }
        }
        compare(findChild(drawer.contentItem, "drawerTitle").text, "Ticket 1");
        compare(findChild(drawer.contentItem, "drawerTicketNumber").text, "#1");
    }

    function test_drawerCoversThePageWidthAtTheWindowEdge() {
        testBackend.reply("GET", listPath, listBody([ticketJson(1, "Open", 1)]));
        // Made outside the window and placed in it afterwards, as a host may do.
        const page = createTemporaryObject(insetPageComponent, null, {
            auth: auth,
            ticket: ticket
        });
        page.parent = testCase;
        page.active = true;
        tryCompare(page, "pendingPageRefresh", false);
        openTicket(page, 1, detailBody(1, 1, "Help", []));
        const drawer = page.detailDrawer;
        const topLeft = drawer.background.mapToItem(null, 0, 0);
        compare(drawer.background.width, page.width);
        compare(topLeft.x + drawer.background.width, testCase.Window.width, "nothing is cut at the right");
        compare(topLeft.y, 0);
        compare(drawer.background.height, testCase.Window.height);
    }

    function test_emptyDescriptionStartsWithTheFirstFollow() {
        const page = loadedPage([ticketJson(1, "Open", 1)]);
        openTicket(page, 1, detailBody(1, 1, "", [follow(11, "Admin", "Hello")]));
        compare(messages(page.detailDrawer).map(m => m.content), ["Hello"]);
    }

    function test_replyThenRefetch() {
        const page = loadedPage([ticketJson(1, "Open", 1)]);
        openTicket(page, 1, detailBody(1, 1, "Help", []));
        const drawer = page.detailDrawer;
        verify(!drawer.replyButton.enabled);
        drawer.replyInput.text = "  \n ";
        verify(!drawer.replyButton.enabled);
        drawer.replyInput.forceActiveFocus();
        keyClick(Qt.Key_Return);
        compare(testBackend.requestCount("POST", followPath), 0);

        drawer.replyInput.text = "  Thanks  ";
        verify(drawer.replyButton.enabled);
        testBackend.reply("POST", followPath, {
            msg: "success",
            data: {
                id: 21
            }
        });
        testBackend.reply("GET", detailPath, detailBody(1, 1, "Help", [follow(21, "User", "Thanks")]));
        drawer.replyInput.forceActiveFocus();
        keyClick(Qt.Key_Return);
        compare(testBackend.requestCount("POST", followPath), 1);
        compare(testBackend.requestCount("GET", detailPath), 2);
        compare(messages(drawer).map(m => m.content), ["Help", "Thanks"]);
        compare(drawer.replyInput.text, "");
        // A reply does not refresh the list.
        compare(testBackend.requestCount("GET", listPath), 1);
    }

    function test_failedReplyKeepsTheText() {
        const page = loadedPage([ticketJson(1, "Open", 1)]);
        openTicket(page, 1, detailBody(1, 1, "Help", []));
        const drawer = page.detailDrawer;
        drawer.replyInput.text = "Still broken";
        testBackend.reply("POST", followPath, {
            msg: "",
            data: null
        });
        mouseClick(drawer.replyButton);
        compare(testBackend.requestCount("POST", followPath), 1);
        compare(testBackend.requestCount("GET", detailPath), 1);
        compare(drawer.replyInput.text, "Still broken");
        tryCompare(page.ticketFlash, "active", true);
        compare(page.ticketFlash.message, "Request failed. Please try again.");
        verify(drawer.opened);
        compare(page.ticketFlash.parent, drawer.toastLayer, "the toast shows over the drawer");
        drawer.close();
        tryCompare(drawer, "visible", false);
        compare(page.ticketFlash.parent, page);
    }

    function test_replyDisabledWhileAnotherTicketIsShown() {
        const page = loadedPage([ticketJson(1, "First", 1), ticketJson(2, "Second", 1)]);
        openTicket(page, 1, detailBody(1, 1, "First", []));
        const drawer = page.detailDrawer;
        drawer.replyInput.text = "For the first";
        verify(drawer.replyButton.enabled);
        drawer.close();
        tryCompare(drawer, "visible", false);

        // The second ticket's fetch fails: the first one stays on screen, no reply can go out.
        testBackend.reply("GET", detailPath, {
            msg: "Ticket not found",
            data: null
        });
        mouseClick(findRow(page, 2));
        tryCompare(drawer, "opened", true);
        ClickGuards.waitFor(testCase);
        compare(drawer.currentTicketId, 2);
        compare(drawer.conversation.ticketId, 1);
        verify(!drawer.showsCurrentTicket);
        verify(!drawer.replyButton.enabled);
        verify(!drawer.replyInput.enabled);
        // The first ticket's draft is not the second's.
        compare(drawer.replyInput.text, "");
        drawer.replyInput.text = "For the second";
        drawer.sendReply();
        compare(testBackend.requestCount("POST", followPath), 0);

        // The next successful fetch shows the second ticket and allows the reply again.
        testBackend.reply("GET", detailPath, detailBody(2, 1, "Second", []));
        drawer.refreshTimer.interval = 50;
        tryCompare(drawer, "showsCurrentTicket", true);
        verify(drawer.replyButton.enabled);
    }

    function test_refreshWithNothingNewKeepsTheReadingPosition() {
        const page = loadedPage([ticketJson(1, "Open", 1)]);
        const follows = [];
        for (let i = 0; i < 14; ++i)
            follows.push(follow(60 + i, i % 2 ? "User" : "Admin", "Message " + i));
        const body = detailBody(1, 1, "Help", follows);
        openTicket(page, 1, body);
        const list = page.detailDrawer.followsList;
        tryVerify(() => list.atYEnd);
        list.positionViewAtIndex(5, ListView.Beginning);
        const position = list.contentY;
        verify(!list.atYEnd && !list.atYBeginning);
        testBackend.reply("GET", detailPath, body);
        verify(ticket.fetchTicketDetail(1));
        wait(50); // a move would come from the event loop
        compare(list.contentY, position);

        // A new message scrolls it into view.
        testBackend.reply("GET", detailPath, detailBody(1, 1, "Help", follows.concat([follow(80, "Admin", "New")])));
        verify(ticket.fetchTicketDetail(1));
        tryVerify(() => list.atYEnd);
    }

    function test_refreshStopsAtClosed() {
        const page = loadedPage([ticketJson(1, "Open", 1)]);
        const drawer = page.detailDrawer;
        drawer.refreshTimer.interval = 100;
        openTicket(page, 1, detailBody(1, 1, "Help", []));
        verify(drawer.refreshTimer.running);
        testBackend.reply("GET", detailPath, detailBody(1, 1, "Help", [follow(31, "Admin", "Fixed now")]));
        tryVerify(() => messages(drawer).length === 2);
        compare(messages(drawer)[1].is_admin, true);

        testBackend.reply("GET", detailPath, detailBody(1, 4, "Help", [follow(31, "Admin", "Fixed now")]));
        tryCompare(drawer, "isClosed", true);
        verify(!drawer.refreshTimer.running);
        verify(!findChild(drawer.contentItem, "replyRow").visible);
        verify(findChild(drawer.contentItem, "closedNote").visible);
        compare(findChild(drawer.contentItem, "drawerStatus").text, "Closed");
        const count = testBackend.requestCount("GET", detailPath);
        wait(350); // several refresh intervals: no fetch follows
        compare(testBackend.requestCount("GET", detailPath), count);
    }

    function test_refreshRunsOnlyWhileActiveOpenAndSignedIn() {
        const page = loadedPage([ticketJson(1, "Open", 1)]);
        const drawer = page.detailDrawer;
        openTicket(page, 1, detailBody(1, 1, "Help", []));
        verify(drawer.refreshTimer.running);
        page.active = false;
        verify(!drawer.refreshTimer.running);
        page.active = true;
        verify(drawer.refreshTimer.running);
        drawer.close();
        tryCompare(drawer, "visible", false);
        verify(!drawer.refreshTimer.running);
        drawer.open();
        tryCompare(drawer, "opened", true);
        ClickGuards.waitFor(testCase);
        verify(drawer.refreshTimer.running);
        auth.logout();
        verify(!drawer.refreshTimer.running);
    }

    function test_failureMessages_data() {
        return [
            {
                tag: "empty list message",
                body: {
                    msg: ""
                },
                status: 200,
                text: "Failed to fetch tickets"
            },
            {
                tag: "server error",
                body: {
                    msg: ""
                },
                status: 502,
                text: "Server error, please try again later"
            },
            {
                tag: "server phrase",
                body: {
                    msg: "Too many requests"
                },
                status: 200,
                text: "Too many requests, please try again later"
            },
            {
                tag: "markup stays text",
                body: {
                    msg: "<b>bad</b>"
                },
                status: 200,
                text: "<b>bad</b>"
            },
        ];
    }

    function test_failureMessages(data) {
        const page = loadedPage([ticketJson(1, "Open", 1)]);
        testBackend.reply("GET", listPath, data.body, data.status);
        page.refreshTickets();
        tryCompare(page.ticketFlash, "active", true);
        compare(page.ticketFlash.title, "Request failed");
        compare(page.ticketFlash.message, data.text);
        // The rows stay.
        compare(visibleIds(page).length, 1);
    }

    function test_manualRefreshThatSendsNothingEndsTheOverlay() {
        const page = loadedPage([ticketJson(1, "Open", 1)]);
        testBackend.hold("GET", detailPath);
        let duringWait = null;
        later(30, () => page.manualRefreshTickets());
        later(150, () => {
            duringWait = {
                flag: page.manualRefreshInProgress
            };
            testBackend.release(detailBody(1, 1, "Help", []));
        });
        ticket.fetchTicketDetail(1);
        verify(duringWait !== null);
        compare(duringWait.flag, false);
        verify(!page.manualRefreshInProgress);
        verify(!page.showingPageLoading);
        compare(testBackend.requestCount("GET", listPath), 1);
    }

    function test_manualRefreshFetchesAnew() {
        const page = loadedPage([ticketJson(1, "Open", 1)]);
        testBackend.reply("GET", listPath, listBody([ticketJson(1, "Open", 1), ticketJson(2, "New", 2)]));
        page.manualRefreshTickets();
        verify(page.manualRefreshInProgress);
        verify(page.showingPageLoading);
        page.manualRefreshTickets();
        tryCompare(page, "manualRefreshInProgress", false);
        compare(testBackend.requestCount("GET", listPath), 2);
        compare(visibleIds(page).length, 2);
    }

    function test_subjectsAndRepliesArePlainText() {
        const page = loadedPage([ticketJson(1, "<i>markup</i>", 1)]);
        const subject = findChild(findRow(page, 1), "ticketSubject");
        compare(subject.textFormat, Text.PlainText);
        openTicket(page, 1, detailBody(1, 1, "<b>desc</b>", [follow(51, "Admin", "<a href='x'>y</a>")]));
        const entry = page.detailDrawer.followsList.itemAtIndex(0);
        compare(findChild(entry, "bubbleText").textFormat, Text.PlainText);
        compare(findChild(page.detailDrawer.contentItem, "drawerTitle").textFormat, Text.PlainText);
    }

    Component {
        id: copyComponent
        Text {}
    }

    // Coloured (not grey) pixels of a text drawn with the given look (text, font, format and
    // rendering) on its own in the test's window.
    function colouredPixels(look) {
        const copy = createTemporaryObject(copyComponent, testCase, look);
        waitForRendering(copy);
        const image = grabImage(copy);
        let count = 0;
        for (let x = 0; x < image.width; ++x) {
            for (let y = 0; y < image.height; ++y) {
                const p = image.pixel(x, y);
                if (Math.max(p.r, p.g, p.b) - Math.min(p.r, p.g, p.b) > 0.25)
                    ++count;
            }
        }
        return count;
    }

    // An emoji draws from the colour emoji font in the list's subject, the conversation's title
    // and a message alike, never as an empty box.
    function test_emojiDrawInColourInTitlesAndMessages() {
        if (!Qt.fontFamilies().includes("Noto Color Emoji"))
            skip("the system has no colour emoji font");
        const page = loadedPage([ticketJson(1, "\u{1F680}", 1)]);
        openTicket(page, 1, {
            msg: "success",
            data: {
                id: 1,
                title: "\u{1F680}",
                description: "\u{1F680}",
                status: 1,
                follow: []
            }
        });
        tryVerify(() => page.detailDrawer.followsList.itemAtIndex(0) !== null);
        const texts = {
            subject: findChild(findRow(page, 1), "ticketSubject"),
            title: findChild(page.detailDrawer.contentItem, "drawerTitle"),
            message: findChild(page.detailDrawer.followsList.itemAtIndex(0), "bubbleText")
        };
        const looks = {};
        for (const [name, text] of Object.entries(texts)) {
            compare(text.text, "\u{1F680}", name);
            looks[name] = {
                text: text.text,
                font: text.font,
                textFormat: text.textFormat,
                renderType: text.renderType
            };
        }
        // Drawn where the drawer and its shade no longer cover them.
        page.detailDrawer.close();
        tryCompare(page.detailDrawer, "visible", false);
        for (const [name, look] of Object.entries(looks))
            verify(colouredPixels(look) > 20, "the " + name + "'s rocket draws in colour");
    }

    function test_deferredLoadWaitsWhileAnotherCallRuns() {
        const page = createTemporaryObject(pageComponent, testCase, {
            auth: auth,
            ticket: ticket
        });
        testBackend.reply("GET", listPath, listBody([ticketJson(1, "Open", 1)]));
        testBackend.hold("GET", detailPath);
        let listRequestsWhileHeld = -1;
        later(10, () => {
            page.active = true;
        });
        later(700, () => {
            listRequestsWhileHeld = testBackend.requestCount("GET", listPath);
            testBackend.release(detailBody(1, 1, "Help", []));
        });
        ticket.fetchTicketDetail(1);
        compare(listRequestsWhileHeld, 0, "the load waits while the detail call runs");
        verify(page.pendingPageRefresh);
        verify(page.showingPageLoading);
        tryCompare(page, "pendingPageRefresh", false);
        compare(testBackend.requestCount("GET", listPath), 1);
        compare(visibleIds(page).length, 1);
    }

    function test_signInWhileActiveLoadsAgain() {
        const page = loadedPage([ticketJson(1, "Open", 1)]);
        auth.logout();
        verify(!page.pendingPageRefresh);
        compare(visibleIds(page).length, 0);
        testBackend.reply("GET", listPath, listBody([ticketJson(8, "Other account", 1)]));
        verify(testBackend.signIn("again@example.com", "again-token"));
        verify(page.pendingPageRefresh);
        tryCompare(page, "pendingPageRefresh", false);
        compare(visibleIds(page), [8]);
    }

    function test_pullToRefreshOnlyWhenNothingCoversTheList_data() {
        return [
            {
                tag: "idle",
                act: page => {},
                enabled: true
            },
            {
                tag: "page hidden",
                act: page => {
                    page.active = false;
                },
                enabled: false
            },
            {
                tag: "signed out",
                act: page => auth.logout(),
                enabled: false
            },
            {
                tag: "dialog open",
                act: page => {
                    page.createTicketDialog.open();
                    tryCompare(page.createTicketDialog, "opened", true);
                    ClickGuards.waitFor(testCase);
                },
                enabled: false
            },
            {
                tag: "drawer open",
                act: page => openTicket(page, 1, detailBody(1, 1, "Help", [])),
                enabled: false
            },
            {
                tag: "manual refresh pending",
                act: page => {
                    testBackend.hold("GET", listPath);
                    page.manualRefreshTickets();
                },
                enabled: false
            },
        ];
    }

    function test_pullToRefreshOnlyWhenNothingCoversTheList(data) {
        const page = loadedPage([ticketJson(1, "Open", 1)]);
        data.act(page);
        compare(page.ticketPullToRefresh.enabled, data.enabled);
        if (page.manualRefreshInProgress) {
            // Answer the held fetch that the deferred call starts. The fetch waits for its reply
            // in a loop of its own, so the answer comes from a timer that runs in that loop.
            let released = false;
            later(50, () => {
                released = testBackend.release(listBody([ticketJson(1, "Open", 1)]));
            });
            tryCompare(page, "manualRefreshInProgress", false);
            verify(released, "the held fetch was answered");
        }
    }

    function test_narrowPageWrapsTheNewButton() {
        const page = loadedPage([]);
        const header = findChild(page.ticketList, "ticketToolbarHeader");
        compare(page.ticketList.headerHeight, page.ticketList.controlHeight + 13);
        const label = findChild(page.ticketList, "createTicketLabel");
        compare(label.text, "New");
        verify(label.width > 0 && label.width === label.implicitWidth, "the label is shown whole");
        page.width = 220; // room for the two tabs only
        tryCompare(page.ticketList, "headerHeight", 2 * page.ticketList.controlHeight + 8 + 13);
        compare(header.height, page.ticketList.headerHeight);
        const button = findChild(page.ticketList, "createTicketButton");
        compare(button.y, page.ticketList.controlHeight + 8);
        verify(button.width <= 220);
        const footer = findChild(page.ticketList, "ticketFooter");
        compare(footer.height, Math.max(160, page.ticketList.height - page.ticketList.headerHeight + 1));
    }

    function test_tabLabelsFollowTheLanguage() {
        const page = loadedPage([ticketJson(1, "Open", 1)]);
        Translations.currentLanguage = "zh";
        compare(findChild(page.ticketList, "filterButton-2").text, "处理中");
        compare(findChild(page.ticketList.itemAtIndex(0), "ticketStatus").text, "处理中");
        Translations.currentLanguage = "en";
        compare(findChild(page.ticketList, "filterButton-2").text, "Pending");
    }

    function test_returnInTheHiddenFieldOfAClosedTicketSendsNothing() {
        const page = loadedPage([ticketJson(1, "Open", 1)]);
        const drawer = page.detailDrawer;
        openTicket(page, 1, detailBody(1, 1, "Help", []));
        mouseClick(drawer.replyInput);
        verify(drawer.replyInput.activeFocus);
        typeText("late");
        compare(drawer.replyInput.text, "late");
        // Staff close the ticket: the next refresh hides the reply row.
        testBackend.reply("GET", detailPath, detailBody(1, 4, "Help", [follow(31, "Admin", "Closed now")]));
        drawer.refreshTimer.interval = 50;
        tryCompare(drawer, "isClosed", true);
        verify(!findChild(drawer.contentItem, "replyRow").visible);
        verify(!drawer.replyInput.activeFocus, "the hidden field keeps no focus");
        keyClick(Qt.Key_Return);
        keyClick(Qt.Key_Backspace);
        compare(testBackend.requestCount("POST", followPath), 0);
        compare(drawer.replyInput.text, "late");
    }

    // Messages of very different heights, as a long reply between short ones makes them.
    function unevenFollows(count) {
        const follows = [];
        for (let i = 0; i < count; ++i)
            follows.push(follow(60 + i, i % 2 ? "User" : "Admin", i % 3 === 0 ? "A long answer that wraps. ".repeat(12) : "Short " + i));
        return follows;
    }

    function newestFullyInView(list) {
        const last = list.itemAtIndex(list.count - 1);
        if (!last)
            return false;
        const bottom = last.y + last.height - list.contentY;
        return bottom <= list.height + 0.5 && last.y - list.contentY >= -0.5;
    }

    function test_newestMessageFullyInView_data() {
        return [
            {
                tag: "on opening",
                title: "Short",
                arrives: false
            },
            {
                tag: "on opening under a wrapped title",
                title: "A title long enough to wrap ".repeat(4),
                arrives: false
            },
            {
                tag: "when a message arrives",
                title: "Short",
                arrives: true
            },
        ];
    }

    function test_newestMessageFullyInView(data) {
        const page = loadedPage([ticketJson(1, "Open", 1)]);
        const drawer = page.detailDrawer;
        const follows = unevenFollows(13);
        const body = detailBody(1, 1, "Help", follows);
        body.data.title = data.title;
        openTicket(page, 1, body);
        const list = drawer.followsList;
        tryVerify(() => newestFullyInView(list), 20000, "the newest message is whole on opening");
        if (!data.arrives)
            return;
        const next = detailBody(1, 1, "Help", follows.concat([follow(90, "Admin", "Newest. ".repeat(30))]));
        next.data.title = data.title;
        testBackend.reply("GET", detailPath, next);
        drawer.refreshTimer.interval = 50;
        tryCompare(list, "count", 15);
        tryVerify(() => newestFullyInView(list), 20000, "the new message is whole");
    }

    function test_firstLabelWholeUnderAWrappedTitle() {
        const page = loadedPage([ticketJson(1, "Open", 1)]);
        const drawer = page.detailDrawer;
        const body = detailBody(1, 1, "Help me", [follow(11, "Admin", "Hello")]);
        body.data.title = "A subject that wraps over several lines of the drawer ".repeat(3);
        openTicket(page, 1, body);
        const list = drawer.followsList;
        tryCompare(list, "count", 2);
        const title = findChild(drawer.contentItem, "drawerTitle");
        tryVerify(() => title.lineCount > 2 && list.itemAtIndex(0) !== null);
        const label = findChild(list.itemAtIndex(0), "nameLabel");
        compare(label.text, "You");
        const top = label.mapToItem(list, 0, 0).y;
        verify(top >= 0, "the first label starts inside the list, at " + top);
        const titleBottom = title.mapToItem(null, 0, title.height).y;
        const labelTop = label.mapToItem(null, 0, 0).y;
        verify(labelTop >= titleBottom, "the label starts below the title: " + labelTop + " < " + titleBottom);
    }

    function test_rightToLeftTextStaysInItsBubble_data() {
        return [
            {
                tag: "short Arabic",
                text: "شكرا"
            },
            {
                tag: "Hebrew first, then Latin",
                text: "שלום and thanks"
            },
            {
                tag: "long Arabic",
                text: "هذه رسالة طويلة جدا عن مشكلة الاتصال ".repeat(6)
            },
            {
                tag: "short English",
                text: "Thanks"
            },
        ];
    }

    function test_rightToLeftTextStaysInItsBubble(data) {
        const page = loadedPage([ticketJson(1, "Open", 1)]);
        openTicket(page, 1, detailBody(1, 1, data.text, [follow(11, "Admin", data.text)]));
        const list = page.detailDrawer.followsList;
        tryCompare(list, "count", 2);
        for (let i = 0; i < 2; ++i) {
            list.positionViewAtIndex(i, ListView.Contain);
            const entry = list.itemAtIndex(i);
            const bubble = findChild(entry, "bubble");
            const text = findChild(entry, "bubbleText");
            const rightAligned = text.effectiveHorizontalAlignment === Text.AlignRight;
            const left = text.x + (rightAligned ? text.width - text.contentWidth : 0);
            verify(left >= text.x - 0.5, "starts inside the text box: " + left);
            verify(left + text.contentWidth <= bubble.width - 14 + 0.5, "ends inside the bubble: " + (left + text.contentWidth) + " of " + bubble.width);
            verify(text.contentWidth > 0);
            verify(text.x + text.width <= bubble.width - 14 + 0.5);
        }
    }

    function test_ticketNumberOnTheSubjectsSide_data() {
        return [
            {
                tag: "Arabic subject",
                title: "مشكلة في الدفع",
                align: Text.AlignRight
            },
            {
                tag: "English subject",
                title: "Payment problem",
                align: Text.AlignLeft
            },
        ];
    }

    function test_ticketNumberOnTheSubjectsSide(data) {
        const page = loadedPage([ticketJson(9, data.title, 1)]);
        const row = findRow(page, 9);
        compare(findChild(row, "ticketSubject").effectiveHorizontalAlignment, data.align);
        compare(findChild(row, "ticketNumber").effectiveHorizontalAlignment, data.align);
        const body = detailBody(9, 1, "x", []);
        body.data.title = data.title;
        openTicket(page, 9, body);
        const drawer = page.detailDrawer;
        compare(findChild(drawer.contentItem, "drawerTitle").effectiveHorizontalAlignment, data.align);
        compare(findChild(drawer.contentItem, "drawerTicketNumber").effectiveHorizontalAlignment, data.align);
    }

    function test_malformedListReplyKeepsTheRows_data() {
        return [
            {
                tag: "success without data",
                body: {
                    msg: "success"
                },
                ids: [1, 2],
                failed: true
            },
            {
                tag: "empty array",
                body: {
                    msg: "success",
                    data: []
                },
                ids: [],
                failed: false
            },
        ];
    }

    function test_malformedListReplyKeepsTheRows(data) {
        const page = loadedPage([ticketJson(1, "One", 1), ticketJson(2, "Two", 1)]);
        testBackend.reply("GET", listPath, data.body);
        page.manualRefreshTickets();
        tryCompare(page, "manualRefreshInProgress", false);
        compare(visibleIds(page), data.ids);
        if (data.failed) {
            tryCompare(page.ticketFlash, "active", true);
            compare(page.ticketFlash.message, "Failed to fetch tickets");
        } else {
            verify(!page.ticketFlash.active);
            // The view counts the rows that left at its next layout.
            tryVerify(() => findChild(page.ticketList, "noTicketsText").visible);
        }
    }

    function test_failedFirstLoadOffersARetry() {
        testBackend.reply("GET", listPath, {
            msg: ""
        }, 503);
        const page = createTemporaryObject(pageComponent, testCase, {
            auth: auth,
            ticket: ticket
        });
        page.active = true;
        tryCompare(page.tickets, "failed", true);
        tryCompare(page, "showingPageLoading", false);
        waitForRendering(page);
        verify(!findChild(page.ticketList, "noTicketsText").visible, "no empty-list text");
        const failure = findChild(page.ticketList, "ticketLoadFailedText");
        verify(failure.visible);
        compare(failure.text, "Server error, please try again later");
        const retry = findChild(page.ticketList, "ticketRetryButton");
        verify(retry.visible);
        testBackend.reply("GET", listPath, listBody([ticketJson(3, "Back", 1)]));
        mouseClick(retry);
        tryCompare(page.tickets, "failed", false);
        compare(visibleIds(page), [3]);
        verify(!failure.visible);
    }
}
