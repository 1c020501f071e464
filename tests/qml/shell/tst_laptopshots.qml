import QtQuick
import QtTest
import appclient
import "../common/clickGuards.js" as ClickGuards

// Not part of the test run: pictures of the real window on a screen 384 units high (a
// 1366 x 768 laptop at 200 %), for a person to look at (docs/screenshots/README.md has the
// commands): the start-up notice of two file problems scrolled to its end, a refused sign-in
// submitted with Return, the side menu of a signed-in account and the new-ticket dialog.
TestCase {
    id: testCase
    name: "LaptopShots"
    when: windowShown

    property var main: null

    Component {
        id: mainComponent
        Main {
            authObject: auth
            serviceObject: service
            subscriptionObject: subscription
            subscribeHandlerObject: subscribeHandler
            storeObject: store
            ticketObject: ticket
            announcementObject: announcement
            versionCheckerObject: versionChecker
            trayHandlerObject: trayHandler
        }
    }

    function init_data() {
        return [
            {
                tag: "light en",
                dark: false,
                language: "en"
            },
            {
                tag: "dark en",
                dark: true,
                language: "en"
            },
            {
                tag: "light zh",
                dark: false,
                language: "zh"
            },
            {
                tag: "dark zh",
                dark: true,
                language: "zh"
            },
        ];
    }

    function init() {
        wait(0);
        shellTest.clearIni();
        shellTest.resetHandlers();
    }

    function cleanup() {
        Translations.currentLanguage = "en";
        Theme.darkMode = false;
    }

    function child(name) {
        const found = findChild(main, name);
        verify(found, "found " + name);
        return found;
    }

    function createReadyMain(data) {
        Theme.darkMode = data.dark;
        Translations.currentLanguage = data.language;
        main = createTemporaryObject(mainComponent, testCase);
        verify(main);
        tryVerify(() => main.mainContent !== null, 20000, "the page host was made");
        compare(main.height, 384);
        verify(shellTest.finishVersionCheck("1.0.0", "https://example.com/download"));
        auth.setInitializing(false);
        const timer = findChild(main, "startupLoadingTimer");
        timer.stop();
        timer.triggered();
        Translations.currentLanguage = data.language;
    }

    function save(data, name) {
        waitForRendering(main.contentItem);
        const scale = Screen.devicePixelRatio > 1 ? "-200" : "";
        verify(shellTest.saveScreenshot(main, `window-384${scale}-${name}-${data.dark ? "dark" : "light"}-${data.language}`));
    }

    function test_fileProblems(data) {
        const problems = shellTest.publishFileProblems("dataFolderIsAFile");
        compare(problems.length, 1);
        const second = Object.assign({}, problems[0]);
        second.path = problems[0].path + "-old/dravelmont";
        second.command = "mv '" + second.path + "' '" + second.path + ".moved-away'";
        createReadyMain(data);
        main.showFileProblems([problems[0], second]);
        tryCompare(child("messageDialog"), "opened", true);
        const scroll = child("messageBodyScroll");
        waitForRendering(main.contentItem);
        for (let i = 0; i < 20 && !scroll.atYEnd; ++i) {
            mouseWheel(scroll, scroll.width / 2, scroll.height / 2, 0, -120);
            tryVerify(() => !scroll.moving, 20000);
        }
        verify(scroll.atYEnd);
        save(data, "file-problems-end");
    }

    function test_refusedSignIn(data) {
        createReadyMain(data);
        main.requestActivate();
        tryVerify(() => main.active, 20000);
        tryCompare(child("menuOverlay"), "initialized", true);
        openMenu();
        mouseClick(child("profileArea"));
        tryCompare(child("menuOverlay"), "x", -child("menuOverlay").width);
        tryVerify(() => findChild(main, "loginView") && findChild(main, "loginView").visible, 20000);
        testBackend.reply("POST", "/v1/auth/login", {
            msg: "user password error"
        });
        const login = child("loginView");
        const email = findChild(login, "emailField");
        mouseClick(email);
        for (const ch of "me@example.com")
            keyClick(ch);
        keyClick(Qt.Key_Tab);
        for (const ch of "Secret123")
            keyClick(ch);
        keyClick(Qt.Key_Return);
        tryCompare(findChild(login, "errorNotice"), "visible", true);
        save(data, "login-error");
    }

    // Signs in through the menu and the sign-in view, as a person does.
    function signInByWindow() {
        testBackend.reply("POST", "/v1/auth/login", {
            msg: "success",
            data: {
                token: "shots-token"
            }
        });
        testBackend.reply("GET", "/v1/public/ticket/list", {
            msg: "success",
            data: {
                page: 1,
                size: 50,
                total: 0,
                list: []
            }
        });
        main.requestActivate();
        tryVerify(() => main.active, 20000);
        tryCompare(child("menuOverlay"), "initialized", true);
        openMenu();
        mouseClick(child("profileArea"));
        tryCompare(child("menuOverlay"), "x", -child("menuOverlay").width);
        tryVerify(() => findChild(main, "loginView") && findChild(main, "loginView").visible, 20000);
        const login = child("loginView");
        ClickGuards.waitFor(testCase);
        mouseClick(findChild(login, "emailField"));
        for (const ch of "me@example.com")
            keyClick(ch);
        keyClick(Qt.Key_Tab);
        for (const ch of "Secret123")
            keyClick(ch);
        keyClick(Qt.Key_Return);
        tryCompare(auth, "isLoggedIn", true);
        tryVerify(() => !login.visible, 20000);
    }

    function openMenu() {
        tryCompare(child("menuOverlay"), "x", -child("menuOverlay").width);
        ClickGuards.waitFor(testCase);
        mouseClick(child("menuButton"));
        tryCompare(child("menuOverlay"), "x", 0);
        ClickGuards.waitFor(testCase);
    }

    function test_menu(data) {
        createReadyMain(data);
        signInByWindow();
        openMenu();
        save(data, "menu");
    }

    function test_newTicket(data) {
        createReadyMain(data);
        signInByWindow();
        openMenu();
        mouseClick(child("ticketButton"));
        tryCompare(child("menuOverlay"), "x", -child("menuOverlay").width);
        tryVerify(() => findChild(main, "createTicketButton") !== null && child("createTicketButton").visible, 20000, "the tickets page shows");
        const overlay = findChild(main, "ticketLoadingOverlay");
        if (overlay)
            tryCompare(overlay, "active", false, 20000);
        ClickGuards.waitFor(testCase);
        mouseClick(child("createTicketButton"));
        tryVerify(() => findChild(main, "subjectInput") !== null && child("subjectInput").visible, 20000, "the new-ticket dialog shows");
        ClickGuards.waitFor(testCase);
        waitForRendering(main.contentItem);
        save(data, "new-ticket");
    }
}
