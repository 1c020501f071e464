import QtQuick
import QtTest
import appclient
import "../common/clickGuards.js" as ClickGuards

// The page host with the real handlers: which section or account view shows under which title,
// which page is active, what the side menu switches, and what a sign-in or sign-out does.
TestCase {
    id: testCase
    name: "MainView"
    width: 400
    height: 760
    // Shown, so clicks reach what the tests create in it.
    visible: true
    when: windowShown

    readonly property var titleKeys: ["connect", "store", "tickets", "login", "create_account", "reset_password", "rewards", "language", "announcement"]
    readonly property var pageNames: ["subscriptionsPage", "storePage", "ticketPage", "rewardPage", "languagePage", "announcementPage"]
    readonly property var rowNames: ["connectButton", "storeButton", "ticketButton", "rewardButton", "languageButton", "announcementButton"]

    Component {
        id: viewComponent
        MainView {
            width: testCase.width
            height: testCase.height
        }
    }

    SignalSpy {
        id: messageSpy
        signalName: "showMessage"
    }

    SignalSpy {
        id: frameSpy
        signalName: "frameSwapped"
    }

    SignalSpy {
        id: announcementSpy
        signalName: "announcementSelected"
    }

    function init() {
        if (auth.isLoggedIn)
            auth.logout();
        testBackend.clear();
        Theme.darkMode = false;
        Translations.currentLanguage = "en";
    }

    function createView(properties) {
        const view = createTemporaryObject(viewComponent, testCase, Object.assign({
            auth: auth,
            service: service,
            subscription: subscription,
            subscribeHandler: subscribeHandler,
            store: store,
            ticket: ticket,
            announcement: announcement,
            versionChecker: versionChecker,
            trayHandler: trayHandler
        }, properties || {}));
        verify(view, "MainView was created with every handler");
        return view;
    }

    // A view after the deferred work of its creation has run: its first page made and loaded.
    function settledView() {
        const view = createView();
        tryCompare(child(view, "menuOverlay"), "initialized", true);
        page(view, "subscriptionsPage");
        waitForLoads(view);
        ClickGuards.waitFor(testCase);
        return view;
    }

    function child(view, name) {
        const found = findChild(view, name);
        verify(found, name);
        return found;
    }

    // A page or account view, made the first time it shows: waits until its slot has made it.
    function page(view, name) {
        tryVerify(() => {
            const found = findChild(view, name);
            return found !== null && found.parent.status === Loader.Ready;
        }, 20000, name + " was made");
        return findChild(view, name);
    }

    function showSection(view, section) {
        view.currentSection = section;
        const shown = page(view, pageNames[section]);
        ClickGuards.waitFor(testCase);
        return shown;
    }

    function visibleTitles(view) {
        return titleKeys.filter(key => child(view, "headerTitle_" + key).visible);
    }

    function activePages(view) {
        return pageNames.filter(name => {
            const found = findChild(view, name);
            return found !== null && found.active;
        });
    }

    // What the pages ask the backend for when they load (the announcement page's list, not the
    // popups a sign-in fetches from the same path). The store and the rewards both list the plans.
    readonly property var loadCalls: ({
            subscriptions: ["GET", "/v1/public/user/subscribe"],
            plans: ["GET", "/v1/public/subscribe/list"],
            tickets: ["GET", "/v1/public/ticket/list"],
            announcements: ["GET", "/v1/public/announcement/list", query => query.popup !== "true"]
        })

    function loads(name) {
        const call = loadCalls[name];
        const queries = testBackend.requestQueries(call[0], call[1]);
        return call[2] ? queries.filter(call[2]).length : queries.length;
    }

    function loadCounts() {
        const counts = {};
        for (const name in loadCalls)
            counts[name] = loads(name);
        return counts;
    }

    // After the pages' deferral, the call `loaded` (or none) and those named in `alsoLoaded`
    // have been made since `before`, and no other. A failed call may be retried, so "made" is at
    // least once.
    function compareLoads(loaded, before, alsoLoaded) {
        const made = (alsoLoaded || []).concat(loaded ? [loaded] : []);
        for (const name of made)
            tryVerify(() => loads(name) > before[name], 20000, name + " loads");
        wait(400); // no other call follows meanwhile
        for (const name in loadCalls) {
            if (made.indexOf(name) < 0)
                compare(loads(name), before[name], name);
        }
    }

    // Signs in and waits for the subscription fetch the sign-in itself starts.
    function signIn() {
        verify(testBackend.signIn("page@example.com", "page-token"));
        verify(auth.isLoggedIn);
        tryVerify(() => !subscribeHandler.isLoading, 20000);
    }

    // A first load covers the window until the backend answers.
    function waitForLoads(view) {
        for (const name of ["subscriptionLoadingOverlay", "storeLoadingOverlay", "ticketLoadingOverlay", "announcementLoadingOverlay"]) {
            const overlay = findChild(view, name);
            if (overlay)
                tryCompare(overlay, "active", false, 20000, name);
        }
    }

    function openMenu(view) {
        waitForLoads(view);
        // A menu still sliding out covers the header.
        const overlay = child(view, "menuOverlay");
        tryCompare(overlay, "x", -overlay.width);
        ClickGuards.waitFor(testCase);
        mouseClick(child(view, "menuButton"));
        verify(view.showingMenu);
        tryCompare(child(view, "menuOverlay"), "x", 0);
        page(view, "menuPage");
        ClickGuards.waitFor(testCase);
    }

    function test_receivesTheHandlers_data() {
        return ["auth", "service", "subscription", "subscribeHandler", "store", "ticket", "announcement", "versionChecker", "trayHandler"].map(name => ({
                    tag: name
                }));
    }

    function test_receivesTheHandlers(data) {
        const view = createView();
        verify(view[data.tag] !== null, data.tag + " arrived typed");
        compare(view[data.tag], testCase.contextObject(data.tag));
    }

    function test_signInThroughTheView() {
        const view = createView();
        verify(!view.auth.isLoggedIn);
        verify(testBackend.signIn("page@example.com", "page-token"));
        verify(view.auth.isLoggedIn);
        compare(testBackend.requestCount("POST", "/v1/auth/login"), 1);
    }

    function contextObject(name) {
        return {
            auth: auth,
            service: service,
            subscription: subscription,
            subscribeHandler: subscribeHandler,
            store: store,
            ticket: ticket,
            announcement: announcement,
            versionChecker: versionChecker,
            trayHandler: trayHandler
        }[name];
    }

    function test_firstStartShowsTheConnectionPage() {
        const view = settledView();
        compare(view.currentSection, MainView.Connection);
        compare(view.authPage, "");
        verify(!view.showingMenu);
        compare(visibleTitles(view), ["connect"]);
        compare(child(view, "headerTitle_connect").text, "Connect");
        verify(child(view, "headerDivider").visible);
        compare(child(view, "pageStack").currentIndex, 0);
        compare(activePages(view), ["subscriptionsPage"]);
        // Signed out, the view asks no page to load.
        compare(loads("subscriptions"), 0);
    }

    // A page costs nothing until its section first shows; from then on it is kept, the same
    // page, while other sections show. The account views are made the same way.
    // The hero's blobs drift only while someone can see them: not behind another page, the
    // sign-in view, the menu or a dialog, nor in a hidden or minimised window; shown again, they
    // go on from where they stopped, and nothing is drawn while they stand.
    function test_blobDriftOnlyWhileSeen_data() {
        return [
            // still: nothing else moves there (the sign-in view's cursor blinks).
            {
                tag: "another page",
                away: "page",
                still: true
            },
            {
                tag: "sign-in view",
                away: "login"
            },
            {
                tag: "menu",
                away: "menu",
                still: true
            },
            {
                tag: "dialog",
                away: "dialog",
                still: true
            },
            {
                tag: "window minimised",
                away: "minimise"
            },
            {
                tag: "window hidden",
                away: "hide"
            },
        ];
    }

    function test_blobDriftOnlyWhileSeen(data) {
        const view = settledView();
        const window = view.Window.window;
        verify(window);
        const field = child(view, "emptyBlobField");
        tryVerify(() => field.driftTime > 0, 20000, "the blobs drift while shown");
        compare(DriftClock.viewers, 1);

        switch (data.away) {
        case "page":
            showSection(view, MainView.Language);
            break;
        case "login":
            view.showLoginPage();
            break;
        case "menu":
            openMenu(view);
            break;
        case "dialog":
            view.openAboutDialog();
            break;
        case "minimise":
            window.showMinimized();
            break;
        case "hide":
            window.hide();
            break;
        }
        // Whatever slides or fades after the change is over first (the last frames they draw
        // show no property to wait on).
        wait(600);
        compare(DriftClock.viewers, 0, "the drift clock stands");
        verify(!DriftClock.timer.running && !DriftClock.frames.running);
        const stopped = field.driftTime;
        const values = [field.driftA, field.driftB, field.breathe];
        frameSpy.target = window;
        frameSpy.clear();
        wait(500); // the blobs stand meanwhile
        compare(field.driftTime, stopped);
        compare([field.driftA, field.driftB, field.breathe], values);
        if (data.still)
            compare(frameSpy.count, 0, "nothing is drawn while the blobs stand");

        switch (data.away) {
        case "page":
            view.currentSection = MainView.Connection;
            break;
        case "login":
            view.clearAuthPage();
            break;
        case "menu":
            view.hideMenuPage();
            break;
        case "dialog":
            keyClick(Qt.Key_Escape);
            break;
        case "minimise":
            window.showNormal();
            break;
        case "hide":
            window.show();
            break;
        }
        tryVerify(() => field.driftTime > stopped, 20000, "the blobs drift again");
        compare(DriftClock.viewers, 1);
        // From where they stopped: not again from zero, and without the time they stood.
        verify(field.driftTime - stopped < 400, "resumed at " + stopped + ", now " + field.driftTime);
    }

    function test_pagesAreMadeWhenFirstShown() {
        const view = settledView();
        compare(pageNames.filter(name => findChild(view, name) !== null), ["subscriptionsPage"]);
        for (const name of ["loginView", "registerView", "resetPasswordView"])
            compare(findChild(view, name), null, name);

        const rewards = showSection(view, MainView.Rewards);
        verify(rewards.active);
        compare(pageNames.filter(name => findChild(view, name) !== null), ["subscriptionsPage", "rewardPage"]);
        view.showLoginPage();
        page(view, "loginView");
        verify(!rewards.active);
        compare(findChild(view, "registerView"), null);

        view.clearAuthPage();
        view.currentSection = MainView.Connection;
        compare(findChild(view, "rewardPage"), rewards, "kept while another section shows");
        view.currentSection = MainView.Rewards;
        compare(findChild(view, "rewardPage"), rewards);
        verify(rewards.active);
    }

    // Every state: the stack index and the one visible title.
    function test_titles_data() {
        return [
            {
                tag: "section 0",
                section: MainView.Connection,
                authPage: "",
                index: MainView.Connection,
                title: "connect",
                text: "Connect"
            },
            {
                tag: "section 1",
                section: MainView.Store,
                authPage: "",
                index: MainView.Store,
                title: "store",
                text: "Store"
            },
            {
                tag: "section 2",
                section: MainView.Tickets,
                authPage: "",
                index: MainView.Tickets,
                title: "tickets",
                text: "Support"
            },
            {
                tag: "section 3",
                section: MainView.Rewards,
                authPage: "",
                index: MainView.Rewards,
                title: "rewards",
                text: "Rewards"
            },
            {
                tag: "section 4",
                section: MainView.Language,
                authPage: "",
                index: MainView.Language,
                title: "language",
                text: "Language"
            },
            {
                tag: "section 5",
                section: MainView.Announcements,
                authPage: "",
                index: MainView.Announcements,
                title: "announcement",
                text: "Announcement"
            },
            {
                tag: "login over 3",
                section: MainView.Rewards,
                authPage: "login",
                index: MainView.LoginPage,
                title: "login",
                text: "Login"
            },
            {
                tag: "register over 0",
                section: MainView.Connection,
                authPage: "register",
                index: MainView.RegisterPage,
                title: "create_account",
                text: "Create Account"
            },
            {
                tag: "reset over 4",
                section: MainView.Language,
                authPage: "reset",
                index: MainView.ResetPage,
                title: "reset_password",
                text: "Reset Password"
            },
        ];
    }

    function test_titles(data) {
        const view = settledView();
        view.currentSection = data.section;
        view.authPage = data.authPage;
        compare(child(view, "pageStack").currentIndex, data.index);
        compare(visibleTitles(view), [data.title]);
        compare(child(view, "headerTitle_" + data.title).text, data.text);
        verify(child(view, "headerDivider").visible);
        // The open menu changes neither.
        view.showMenuPage();
        compare(child(view, "pageStack").currentIndex, data.index);
        compare(visibleTitles(view), [data.title]);
    }

    // A page is active exactly while its section shows with no account view and no menu.
    function test_activeRule_data() {
        const rows = [];
        for (let section = MainView.Connection; section <= MainView.Announcements; ++section) {
            rows.push({
                tag: "section " + section,
                section: section,
                authPage: "",
                menu: false,
                active: [pageNames[section]]
            });
            rows.push({
                tag: "section " + section + ", menu open",
                section: section,
                authPage: "",
                menu: true,
                active: []
            });
        }
        rows.push({
            tag: "login view",
            section: MainView.Rewards,
            authPage: "login",
            menu: false,
            active: []
        });
        rows.push({
            tag: "reset view",
            section: MainView.Connection,
            authPage: "reset",
            menu: false,
            active: []
        });
        return rows;
    }

    function test_activeRule(data) {
        const view = settledView();
        for (let section = MainView.Connection; section <= MainView.Announcements; ++section)
            showSection(view, section);
        view.currentSection = data.section;
        view.authPage = data.authPage;
        view.showingMenu = data.menu;
        compare(activePages(view), data.active);
        compare(child(view, "storePage").menuOpen, data.menu);
    }

    // Choosing a section from the menu: the menu closes at once, the section switches on the
    // next pass; the sections that need a login are refused while signed out.
    function test_sectionSwitching_data() {
        return [
            {
                tag: "signed out, rewards",
                signedIn: false,
                from: MainView.Connection,
                authPage: "",
                row: MainView.Rewards,
                section: MainView.Rewards
            },
            {
                tag: "signed out, language over the login view",
                signedIn: false,
                from: MainView.Connection,
                authPage: "login",
                row: MainView.Language,
                section: MainView.Language
            },
            {
                tag: "signed out, connect over the reset view",
                signedIn: false,
                from: MainView.Rewards,
                authPage: "reset",
                row: MainView.Connection,
                section: MainView.Connection
            },
            {
                tag: "signed out, store refused",
                signedIn: false,
                from: MainView.Connection,
                authPage: "",
                row: MainView.Store,
                refused: true
            },
            {
                tag: "signed out, tickets refused",
                signedIn: false,
                from: MainView.Rewards,
                authPage: "",
                row: MainView.Tickets,
                refused: true
            },
            {
                tag: "signed out, announcements refused",
                signedIn: false,
                from: MainView.Language,
                authPage: "login",
                row: MainView.Announcements,
                refused: true
            },
            {
                tag: "signed in, store",
                signedIn: true,
                from: MainView.Connection,
                authPage: "",
                row: MainView.Store,
                section: MainView.Store
            },
            {
                tag: "signed in, tickets",
                signedIn: true,
                from: MainView.Rewards,
                authPage: "",
                row: MainView.Tickets,
                section: MainView.Tickets
            },
            {
                tag: "signed in, announcements",
                signedIn: true,
                from: MainView.Store,
                authPage: "",
                row: MainView.Announcements,
                section: MainView.Announcements
            },
            {
                tag: "current section again",
                signedIn: true,
                from: MainView.Rewards,
                authPage: "register",
                row: MainView.Rewards,
                section: MainView.Rewards
            },
        ];
    }

    function test_sectionSwitching(data) {
        if (data.signedIn)
            signIn();
        const view = settledView();
        showSection(view, data.from);
        view.authPage = data.authPage;
        openMenu(view);

        mouseClick(child(view, rowNames[data.row]));
        if (data.refused) {
            verify(view.showingMenu, "the menu stays open");
            view.selectMenuSection(data.row);
            verify(view.showingMenu);
            wait(0); // a deferred switch would have run by now
            compare(view.currentSection, data.from);
            compare(view.authPage, data.authPage);
            return;
        }
        // The intermediate state: menu closed, the old section still current.
        verify(!view.showingMenu);
        compare(view.currentSection, data.from);
        compare(view.authPage, data.authPage);
        compare(child(view, pageNames[data.from]).active, data.authPage === "");
        tryCompare(view, "currentSection", data.section);
        tryCompare(view, "authPage", "");
        page(view, pageNames[data.section]);
        compare(activePages(view), [pageNames[data.section]]);
        verify(!view.showingMenu);
    }

    function test_accountViewLinks() {
        const view = settledView();
        showSection(view, MainView.Rewards).loginRequested();
        compare(visibleTitles(view), ["login"]);
        page(view, "loginView").navigateToRegister();
        compare(child(view, "headerTitle_create_account").text, "Create Account");
        page(view, "registerView").navigateToLogin();
        compare(visibleTitles(view), ["login"]);
        child(view, "loginView").navigateToResetPassword();
        compare(visibleTitles(view), ["reset_password"]);
        page(view, "resetPasswordView").navigateToLogin();
        compare(visibleTitles(view), ["login"]);
        compare(view.currentSection, MainView.Rewards);
    }

    // After a sign-in the section the login view was opened from shows again, and its page is
    // asked to load on the next pass.
    function test_signInReturnsToTheSection_data() {
        return [
            {
                tag: "from the connection page",
                section: MainView.Connection,
                loads: "subscriptions"
            },
            {
                tag: "from rewards",
                section: MainView.Rewards,
                loads: "plans"
            },
            {
                tag: "from language",
                section: MainView.Language,
                loads: ""
            },
        ];
    }

    function test_signInReturnsToTheSection(data) {
        const view = settledView();
        view.currentSection = data.section;
        view.showLoginPage();
        view.showMenuPage();
        const before = loadCounts();
        signIn();
        compare(view.authPage, "");
        verify(!view.showingMenu);
        compare(view.currentSection, data.section);
        compare(visibleTitles(view), [titleKeys[[0, 1, 2, 6, 7, 8][data.section]]]);
        // The sign-in itself lists the account's subscriptions, whichever section shows.
        compareLoads(data.loads, before, ["subscriptions"]);
    }

    function test_ensureCurrentSectionLoaded_data() {
        return [
            // The sign-in listed the subscriptions already.
            {
                tag: "0",
                section: MainView.Connection,
                loads: ""
            },
            {
                tag: "1",
                section: MainView.Store,
                loads: "plans"
            },
            {
                tag: "2",
                section: MainView.Tickets,
                loads: "tickets"
            },
            {
                tag: "3",
                section: MainView.Rewards,
                loads: "plans"
            },
            {
                tag: "4",
                section: MainView.Language,
                loads: ""
            },
            {
                tag: "5",
                section: MainView.Announcements,
                loads: "announcements"
            },
            {
                tag: "account view shows",
                section: MainView.Connection,
                authPage: "login",
                loads: ""
            },
            {
                tag: "signed out",
                section: MainView.Connection,
                signedOut: true,
                loads: ""
            },
        ];
    }

    // A view opening on a section loads that section's data and nothing else.
    function test_ensureCurrentSectionLoaded(data) {
        if (!data.signedOut)
            signIn();
        const before = loadCounts();
        createView({
            currentSection: data.section,
            authPage: data.authPage || ""
        });
        compareLoads(data.loads, before);
    }

    // Signing out from any section: section 0 under the login view, menu closed.
    function test_signOutFromTheMenu_data() {
        return [0, 1, 2, 3, 4, 5].map(section => ({
                    tag: "section " + section,
                    section: section
                }));
    }

    function test_signOutFromTheMenu(data) {
        signIn();
        const view = settledView();
        showSection(view, data.section);
        openMenu(view);
        compare(child(child(view, "logoutButton"), "rowTitle").text, "Logout");
        mouseClick(child(view, "logoutButton"));
        verify(!auth.isLoggedIn);
        compare(view.currentSection, MainView.Connection);
        compare(view.authPage, "login");
        verify(!view.showingMenu);
        compare(visibleTitles(view), ["login"]);
        compare(child(view, "headerTitle_login").text, "Login");
        compare(activePages(view), []);
        // The next sign-in returns to the connection page.
        signIn();
        compare(view.authPage, "");
        compare(view.currentSection, MainView.Connection);
    }

    function test_signInFromTheMenu_data() {
        return [
            {
                tag: "profile block",
                element: "profileArea"
            },
            {
                tag: "bottom row",
                element: "logoutButton"
            },
        ];
    }

    function test_signInFromTheMenu(data) {
        const view = settledView();
        view.currentSection = MainView.Rewards;
        openMenu(view);
        mouseClick(child(view, data.element));
        compare(view.authPage, "login");
        verify(!view.showingMenu);
        compare(view.currentSection, MainView.Rewards);
    }

    function test_pagesAskForTheStore_data() {
        return [
            {
                tag: "connection page",
                page: "subscriptionsPage"
            },
            {
                tag: "rewards page",
                page: "rewardPage"
            },
        ];
    }

    function test_pagesAskForTheStore(data) {
        signIn();
        const view = settledView();
        const asking = showSection(view, data.page === "rewardPage" ? 3 : 0);
        view.showingMenu = true;
        asking.openStoreRequested();
        compare(view.currentSection, MainView.Store);
        compare(view.authPage, "");
        verify(view.showingMenu, "the menu flag is left alone");
    }

    function test_pageRequestsReachTheWindow() {
        const view = settledView();
        messageSpy.target = view;
        announcementSpy.target = view;
        messageSpy.clear();
        announcementSpy.clear();
        child(view, "subscriptionsPage").showMessage("Title", "Text");
        compare(messageSpy.count, 1);
        compare(messageSpy.signalArguments[0][0], "Title");
        compare(messageSpy.signalArguments[0][1], "Text");
        const item = {
            id: 7,
            title: "News"
        };
        showSection(view, MainView.Announcements).announcementSelected(item);
        compare(announcementSpy.count, 1);
        compare(announcementSpy.signalArguments[0][0].id, 7);
    }

    function test_paymentOverlayBlocksTheMenu_data() {
        return [
            {
                tag: "on the store",
                section: MainView.Store,
                blocked: true
            },
            {
                tag: "on another section",
                section: MainView.Connection,
                blocked: false
            },
        ];
    }

    function test_paymentOverlayBlocksTheMenu(data) {
        signIn();
        const view = settledView();
        const button = child(view, "menuButton");
        const storePage = showSection(view, MainView.Store);
        view.currentSection = data.section;
        storePage.paymentOverlayOpen = true;
        compare(view.menuBlockedByPayment, data.blocked);
        compare(view.canShowStartupAnnouncement, !data.blocked);
        compare(button.enabled, !data.blocked);
        compare(button.opacity, data.blocked ? 0.38 : 1.0);
        // The store's overlay covers the whole window, so only the blocked button is clicked.
        if (data.blocked) {
            mouseClick(button);
            verify(!view.showingMenu);
        }
        storePage.paymentOverlayOpen = false;
        verify(!view.menuBlockedByPayment);
        verify(view.canShowStartupAnnouncement);
        compare(button.opacity, 1.0);
    }

    // The closed menu takes its place without a slide; later openings and closings slide.
    function test_menuLayerSlides() {
        const view = createView();
        const overlay = child(view, "menuOverlay");
        compare(overlay.x, -overlay.width);
        tryCompare(overlay, "initialized", true);
        compare(overlay.x, -view.width);

        mouseClick(child(view, "menuButton"));
        tryVerify(() => overlay.x > -overlay.width, 20000, "the menu starts to slide in");
        verify(overlay.x < 0, "sliding in: " + overlay.x);
        tryCompare(overlay, "x", 0);

        view.width = 460;
        compare(overlay.width, 460);
        compare(overlay.x, 0);

        page(view, "menuPage");
        ClickGuards.waitFor(testCase);
        mouseClick(child(view, "closeButton"));
        verify(!view.showingMenu);
        compare(activePages(view), ["subscriptionsPage"]);
        // Nothing animated under the open menu, so the slide starts with the next frame.
        tryVerify(() => overlay.x < 0, 20000, "the menu starts to slide out");
        verify(overlay.x > -overlay.width, "sliding out: " + overlay.x);
        tryCompare(overlay, "x", -460);

        // A closed menu follows a change of width at once instead of sliding into view.
        view.width = 400;
        compare(overlay.x, -400);
        wait(60); // no slide starts meanwhile
        compare(overlay.x, -400);
    }

    function test_themeRowKeepsTheMenuOpen() {
        const view = settledView();
        openMenu(view);
        mouseClick(child(view, "themeButton"));
        verify(Theme.darkMode);
        verify(view.showingMenu);
        compare(view.color, Theme.appBackgroundColor);
        compare(child(view, "contentPanel").color, "#181818");
        mouseClick(child(view, "themeButton"));
        verify(!Theme.darkMode);
        compare(child(view, "contentPanel").color, "#ffffff");
    }

    function test_versionLabelOpensTheAboutDialog() {
        const view = settledView();
        openMenu(view);
        compare(findChild(view, "aboutDialog"), null, "made the first time it opens");
        mouseClick(child(view, "versionTap"));
        const dialog = child(view, "aboutDialog");
        tryCompare(dialog, "opened", true);
        verify(view.showingMenu);
        keyClick(Qt.Key_Escape);
        tryCompare(dialog, "visible", false);
        verify(view.showingMenu, "the menu is still open after the dialog");
    }

    function test_languageChangeRetitles() {
        const view = settledView();
        view.currentSection = MainView.Tickets;
        compare(child(view, "headerTitle_tickets").text, "Support");
        Translations.currentLanguage = "zh";
        compare(child(view, "headerTitle_tickets").text, Translations.t("tickets"));
        verify(child(view, "headerTitle_tickets").text !== "Support");
    }

    // The language page, shown in the view: a click on a row retitles the header at once.
    function test_languageRowRetitles() {
        const view = settledView();
        showSection(view, MainView.Language);
        compare(child(view, "headerTitle_language").text, "Language");
        const row = child(view, "languageOption_zh-Hant");
        const first = child(view, "languageOption_en");
        tryVerify(() => row.mapToItem(view, 0, 0).y > first.mapToItem(view, 0, 0).y + first.height, 20000, "the page is laid out");
        mouseClick(row);
        compare(Translations.currentLanguage, "zh-Hant");
        compare(child(view, "headerTitle_language").text, "語言");
        verify(child(view, "languagePage").active);
        // A person's next click, on the page laid out again in the new language's text.
        waitForRendering(view);
        ClickGuards.waitFor(testCase);
        mouseClick(child(view, "languageOption_en"));
        compare(Translations.currentLanguage, "en");
        compare(child(view, "headerTitle_language").text, "Language");
    }

    // Sign in with the real handlers, open the menu, see the account, switch section, connect,
    // sign out: the connection is stopped first and the login view shows.
    function test_endToEnd() {
        testBackend.reply("GET", "/v1/public/user/subscribe", {
            msg: "success",
            data: {
                list: [
                    {
                        id: 1,
                        token: "e2e-token",
                        expire_time: 4102444800,
                        subscribe_id: 101,
                        subscribe: {
                            id: 101,
                            name: "Plan"
                        }
                    }
                ]
            }
        });
        testBackend.replyText("GET", "/api/subscribe", Qt.btoa("vless://id@10.0.0.1:1001#US-1\n"));
        const view = settledView();
        verify(testBackend.signIn("traveller@example.com", "e2e-token-login"));
        compare(view.authPage, "");
        verify(subscribeHandler.fetchNodes());
        tryCompare(subscribeHandler, "hasFetchedNodes", true, 10000);
        compare(subscribeHandler.subscriptionCount, 1);

        openMenu(view);
        compare(child(view, "emailText").text, "traveller@example.com");
        compare(child(view, "validityText").text, "Valid until 2100-01-01 08:00 UTC+8");

        mouseClick(child(view, "rewardButton"));
        tryCompare(view, "currentSection", 3);
        compare(visibleTitles(view), ["rewards"]);

        verify(service.selectSubscription(subscribeHandler.getSubscription(0).url));
        service.ToggleConnection();
        verify(service.isConnected);

        openMenu(view);
        mouseClick(child(view, "logoutButton"));
        verify(!service.isConnected, "the connection was stopped");
        verify(!auth.isLoggedIn);
        compare(view.currentSection, MainView.Connection);
        compare(view.authPage, "login");
        compare(visibleTitles(view), ["login"]);
        verify(!view.showingMenu);
    }
}
