import QtQuick
import QtTest
import appclient

// The announcement page with the real announcement handler: the deferred load, the rows and
// their selection, the error line and the toast.
TestCase {
    id: testCase
    name: "AnnouncementPage"
    when: windowShown
    visible: true // a TestCase is hidden, and so would be the pages in it
    width: 480
    height: 640

    readonly property string listPath: "/v1/public/announcement/list"

    Component {
        id: pageComponent
        AnnouncementPage {
            width: testCase.width
            height: testCase.height
        }
    }

    SignalSpy {
        id: selectedSpy
        signalName: "announcementSelected"
    }

    function entry(id, title, pinned) {
        return {
            id: id,
            title: title,
            content: "<p>Body " + id + "</p>",
            show: true,
            pinned: pinned,
            popup: false,
            created_at: 1000 + id,
            updated_at: 2000 + id
        };
    }

    function listBody(entries) {
        return {
            msg: "success",
            data: {
                total: entries.length,
                announcements: entries
            }
        };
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

    function init() {
        Translations.currentLanguage = "en";
        if (auth.isLoggedIn)
            auth.logout();
        testBackend.clear();
        verify(testBackend.signIn("news@example.com", "news-token"));
        // The popups a sign-in fetches: asked for before the requests are forgotten.
        tryVerify(() => testBackend.requestCount("GET", listPath) > 0);
        testBackend.clear();
    }

    function cleanup() {
        Translations.currentLanguage = "en";
        if (auth.isLoggedIn)
            auth.logout();
        testBackend.clear();
    }

    // The page's list fetches, not the popups a sign-in fetches from the same path.
    function pageListRequests() {
        return testBackend.requestQueries("GET", listPath).filter(query => query.popup !== "true").length;
    }

    function createPage() {
        const page = createTemporaryObject(pageComponent, testCase, {
            auth: auth,
            announcement: announcement
        });
        selectedSpy.clear();
        selectedSpy.target = page;
        return page;
    }

    function loadedPage(entries) {
        testBackend.reply("GET", listPath, listBody(entries));
        const page = createPage();
        page.active = true;
        verify(page.pendingPageRefresh);
        verify(page.showingPageLoading);
        tryCompare(page, "showingPageLoading", false);
        compare(page.errorMessage, "");
        compare(pageListRequests(), 1);
        // Rows laid out before anything is clicked.
        waitForRendering(page);
        return page;
    }

    function rowTitle(page, index) {
        return findChild(findChild(page, "announcementRow" + index), "announcementTitle").text;
    }

    function test_listOrderTitlesAndSelection() {
        const page = loadedPage([entry(1, "  First  ", false), entry(2, "", false), entry(3, "Pinned", true),
            {
                id: 4,
                show: false,
                title: "Hidden"
            }
        ]);
        compare(announcement.pageAnnouncementCount, 3);
        compare(rowTitle(page, 0), "Pinned");
        compare(rowTitle(page, 1), "First");
        compare(rowTitle(page, 2), "Announcement 3");
        verify(!findChild(page, "emptyLine").visible);

        mouseClick(findChild(page, "announcementRow1"));
        compare(selectedSpy.count, 1);
        const item = selectedSpy.signalArguments[0][0];
        compare(item.id, 1);
        compare(item.title, "  First  ");
        compare(item.content, "<p>Body 1</p>");
        compare(item.pinned, false);
        compare(item.created_at, 1001);
        compare(item.updated_at, 2001);
        verify(item.show);

        // Showing the page again: no request, no overlay.
        page.active = false;
        page.active = true;
        verify(!page.showingPageLoading);
        wait(350); // nothing may follow within the deferred load's 280 ms
        compare(pageListRequests(), 1);
    }

    function test_fallbackTitle() {
        // Rows: the entry as the backend sends it, the title the row shows.
        const rows = [[
                {
                    id: 1,
                    show: true
                },
                "Announcement 1"], [
                {
                    id: 2,
                    show: true,
                    title: null
                },
                "Announcement 2"], [entry(3, " \t ", false), "Announcement 3"], [entry(4, " News ", false), "News"],];
        const page = loadedPage(rows.map(row => row[0]));
        for (let i = 0; i < rows.length; ++i)
            compare(rowTitle(page, i), rows[i][1], "row " + i);
    }

    function test_rowsFollowAReloadOfTheSameCount() {
        const page = loadedPage([entry(1, "Old one", false), entry(2, "Old two", false)]);
        testBackend.reply("GET", listPath, listBody([entry(5, "New one", false), entry(6, "New two", false)]));
        page.manualRefreshAnnouncements();
        tryCompare(page, "manualRefreshInProgress", false);
        compare(rowTitle(page, 0), "New one");
        mouseClick(findChild(page, "announcementRow1"));
        compare(selectedSpy.signalArguments[0][0].id, 6);
    }

    function test_errorLine_data() {
        return [
            {
                tag: "server error",
                body: {
                    msg: ""
                },
                status: 500,
                lang: "en",
                text: "Server error, please try again later"
            },
            {
                tag: "fixed text in Chinese",
                body: {
                    msg: ""
                },
                status: 200,
                lang: "zh",
                text: "Failed to fetch announcements"
            },
            {
                tag: "server message",
                body: {
                    msg: "Maintenance"
                },
                status: 200,
                lang: "en",
                text: "Maintenance"
            },
        ];
    }

    function test_errorLine(data) {
        const page = loadedPage([entry(1, "Kept", false)]);
        Translations.currentLanguage = data.lang;
        testBackend.reply("GET", listPath, data.body, data.status);
        page.manualRefreshAnnouncements();
        tryCompare(page, "manualRefreshInProgress", false);
        compare(page.errorMessage, data.text);
        const line = findChild(page, "errorLine");
        verify(line.visible);
        compare(line.textFormat, Text.PlainText);
        // The rows stay under the line.
        compare(rowTitle(page, 0), "Kept");
        verify(findChild(page, "announcementCard").visible);

        // The next successful load empties the line.
        testBackend.reply("GET", listPath, listBody([entry(1, "Kept", false)]));
        page.manualRefreshAnnouncements();
        tryCompare(page, "manualRefreshInProgress", false);
        compare(page.errorMessage, "");
    }

    function test_expiredLoginShowsAToast() {
        testBackend.reply("GET", listPath, {
            msg: "invalid access"
        }, 200);
        const page = createPage();
        page.active = true;
        tryCompare(page, "pendingPageRefresh", false);
        compare(page.errorMessage, "");
        compare(page.announcementFlash.title, "Something went wrong");
        compare(page.announcementFlash.message, "Your sign-in could not be renewed just now. Check your network connection and try again.");
        // A failed load is not an empty list.
        verify(!findChild(page, "emptyLine").visible);
        verify(findChild(page, "retryButton").visible);
    }

    function test_failureWhileHiddenIsTheListsWithoutAToast() {
        const page = createPage();
        testBackend.reply("GET", listPath, {
            msg: ""
        }, 500);
        announcement.fetchPageAnnouncements();
        // The failure is the list's: the page shows it when it shows, and offers a retry.
        compare(page.errorMessage, "Server error, please try again later");
        verify(findChild(page, "retryButton").visible);
        verify(!page.announcementFlash.active);
    }

    function test_emptyList() {
        const page = loadedPage([]);
        verify(findChild(page, "emptyLine").visible);
        compare(findChild(page, "emptyLine").text, "No announcements available");
        verify(!findChild(page, "announcementCard").visible);
    }

    function test_deferredLoadWaitsAndHiddenSendsNothing() {
        testBackend.reply("GET", listPath, listBody([entry(1, "One", false)]));
        const page = createPage();
        page.active = true;
        // Hidden before the 280 ms deferred load has gone: nothing is sent, even past its time.
        verify(page.deferredAnnouncementRefreshTimer.running);
        page.active = false;
        wait(400);
        compare(pageListRequests(), 0);
        page.active = true;
        wait(150);
        page.ensureAnnouncementsLoaded();
        tryCompare(page, "pendingPageRefresh", false);
        wait(300);
        compare(pageListRequests(), 1);

        // Signed out: nothing is sent and the state is cleared.
        auth.logout();
        page.manualRefreshAnnouncements();
        verify(!page.manualRefreshInProgress);
        page.ensureAnnouncementsLoaded();
        verify(!page.pendingPageRefresh);
        compare(pageListRequests(), 1);
    }

    function test_rowOutline_data() {
        return [
            {
                tag: "one row",
                count: 1
            },
            {
                tag: "three rows",
                count: 3
            },
        ];
    }

    function test_rowOutline(data) {
        const entries = [];
        for (let i = 0; i < data.count; ++i)
            entries.push(entry(i + 1, "Row " + i, false));
        const page = loadedPage(entries);
        for (let i = 0; i < data.count; ++i) {
            const row = findChild(page, "announcementRow" + i);
            const highlight = findChild(row, "rowHighlight");
            const top = i === 0 ? page.cardRadius : 0;
            const bottom = i === data.count - 1 ? page.cardRadius : 0;
            compare([highlight.topLeftRadius, highlight.topRightRadius, highlight.bottomLeftRadius, highlight.bottomRightRadius], [top, top, bottom, bottom], "row " + i);
            compare(findChild(row, "rowSeparator").visible, i > 0, "separator of row " + i);
        }
        compare(findChild(page, "announcementCard").height, data.count * page.rowHeight);
    }

    function test_fallbackTitleFollowsTheLanguage() {
        const page = loadedPage([entry(1, "Named", false), entry(2, null, false)]);
        compare(rowTitle(page, 1), "Announcement 2");
        Translations.currentLanguage = "zh";
        compare(rowTitle(page, 1), "公告 2");
        compare(rowTitle(page, 0), "Named");
    }

    function test_loadWaitsWhileAnotherFetchRuns() {
        const page = createPage();
        testBackend.hold("GET", listPath);
        let requestsWhileHeld = -1;
        let flagWhileHeld = false;
        later(10, () => {
            page.active = true;
        });
        later(700, () => {
            requestsWhileHeld = pageListRequests();
            flagWhileHeld = page.pendingPageRefresh;
            testBackend.release(listBody([entry(1, "One", false)]));
        });
        verify(announcement.fetchPageAnnouncements());
        compare(requestsWhileHeld, 1, "only the running fetch was sent");
        verify(flagWhileHeld);
        // The list is held now: the waiting load ends without a request of its own.
        tryCompare(page, "pendingPageRefresh", false);
        wait(350); // past the deferred load's 280 ms: no request of its own
        compare(pageListRequests(), 1);
        verify(!page.showingPageLoading);
    }

    function test_pullWhileAnotherFetchRunsEndsAtOnce() {
        const page = loadedPage([entry(1, "Kept", false)]);
        testBackend.reply("GET", listPath, {
            msg: "Old failure"
        });
        verify(!announcement.fetchPageAnnouncements());
        compare(page.errorMessage, "Old failure");
        testBackend.hold("GET", listPath);
        let during = null;
        later(20, () => page.manualRefreshAnnouncements());
        later(300, () => {
            during = {
                flag: page.manualRefreshInProgress,
                overlay: page.showingPageLoading,
                error: page.errorMessage
            };
            testBackend.release(listBody([entry(1, "Kept", false)]));
        });
        verify(announcement.fetchPageAnnouncements());
        verify(during !== null);
        // The failed list stays failed until a load succeeds.
        compare(during, {
            flag: false,
            overlay: false,
            error: "Old failure"
        });
        compare(page.errorMessage, "");
        compare(pageListRequests(), 3);
        compare(rowTitle(page, 0), "Kept");
    }

    function test_noRequestWhenHiddenOrSignedOutBeforeTheDeferredCall_data() {
        return [
            {
                tag: "hidden",
                act: page => {
                    page.active = false;
                }
            },
            {
                tag: "signed out",
                act: page => auth.logout()
            },
        ];
    }

    function test_noRequestWhenHiddenOrSignedOutBeforeTheDeferredCall(data) {
        const page = loadedPage([entry(1, "One", false)]);
        page.manualRefreshAnnouncements();
        verify(page.manualRefreshInProgress);
        data.act(page);
        verify(!page.manualRefreshInProgress);
        wait(50); // the refresh would be sent from the event loop
        compare(pageListRequests(), 1);
    }

    function test_pullToRefreshEnabled_data() {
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
                tag: "overlay",
                act: page => {
                    page.manualRefreshInProgress = true;
                },
                enabled: false
            },
        ];
    }

    function test_pullToRefreshEnabled(data) {
        const page = loadedPage([entry(1, "One", false)]);
        data.act(page);
        compare(page.announcementPullToRefresh.enabled, data.enabled);
    }

    function test_bareSuccessKeepsTheRows_data() {
        return [
            {
                tag: "success without data",
                body: {
                    msg: "success"
                },
                rows: 1,
                error: "Failed to fetch announcements"
            },
            {
                tag: "empty array",
                body: {
                    msg: "success",
                    data: []
                },
                rows: 0,
                error: ""
            },
        ];
    }

    function test_bareSuccessKeepsTheRows(data) {
        const page = loadedPage([entry(1, "Kept", false)]);
        testBackend.reply("GET", listPath, data.body);
        page.manualRefreshAnnouncements();
        tryCompare(page, "manualRefreshInProgress", false);
        compare(announcement.pageAnnouncementCount, data.rows);
        compare(page.errorMessage, data.error);
        compare(findChild(page, "emptyLine").visible, data.rows === 0);
    }

    function test_failedFirstLoadOffersARetry() {
        testBackend.reply("GET", listPath, {
            msg: ""
        }, 503);
        const page = createPage();
        page.active = true;
        tryCompare(page.announcements, "failed", true);
        tryCompare(page, "showingPageLoading", false);
        waitForRendering(page);
        verify(!findChild(page, "emptyLine").visible, "no empty-list text");
        compare(findChild(page, "errorLine").text, "Server error, please try again later");
        const retry = findChild(page, "retryButton");
        verify(retry.visible);
        testBackend.reply("GET", listPath, listBody([entry(4, "Back", false)]));
        mouseClick(retry);
        tryCompare(page.announcements, "failed", false);
        tryCompare(page, "manualRefreshInProgress", false);
        compare(rowTitle(page, 0), "Back");
        verify(!retry.visible);
    }

    // Lets the event loop run until fn() holds or ms pass; whether it held. Usable inside a call
    // that waits, where a failed tryVerify could not end the test.
    function waitUntil(fn, ms) {
        for (let waited = 0; waited < ms && !fn(); waited += 20)
            wait(20);
        return fn();
    }

    // The list fetch of the account signed in before waits on a slow backend: the next account's
    // page loads its own list at once, with no loading layer, and the old reply changes nothing.
    function test_previousAccountsSlowListLeavesTheNextAlone() {
        testBackend.reply("GET", listPath, {
            msg: ""
        }, 503);
        const page = createPage();
        page.active = true;
        const retry = findChild(page, "retryButton");
        tryCompare(retry, "visible", true);
        waitForRendering(page);
        const before = pageListRequests();
        testBackend.hold("GET", listPath);
        let next = null;
        later(300, () => {
            next = {
                held: pageListRequests() - before
            };
            testBackend.reply("GET", listPath, listBody([entry(8, "For the next account", false)]));
            testBackend.signIn("next@example.com", "next-token");
            next.shown = waitUntil(() => !page.showingPageLoading && announcement.pageAnnouncementCount === 1, 3000);
            next.retry = retry.visible;
            testBackend.release(listBody([entry(1, "For the old account", false)]));
        });
        mouseClick(retry);
        tryVerify(() => next !== null, 20000);
        compare(next.held, 1, "the old fetch waited");
        verify(next.shown, "the next account's list shows, with no loading layer");
        verify(!next.retry);
        wait(100); // the old fetch has returned
        compare(rowTitle(page, 0), "For the next account");
        compare(page.errorMessage, "");
        verify(!page.showingPageLoading);
        verify(!announcement.isLoading);
    }
}
