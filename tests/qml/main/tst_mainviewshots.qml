import QtQuick
import QtTest
import appclient

// Not part of the test run: saves pictures of the main view, its menu, the about dialog and the
// language page for a person to look at (docs/screenshots/README.md has the command).
TestCase {
    id: testCase
    name: "MainViewScreenshots"
    width: 400
    height: 760
    // Shown, so clicks reach what the tests create in it.
    visible: true
    when: windowShown

    Component {
        id: viewComponent
        MainView {
            width: testCase.width
            height: testCase.height
        }
    }

    function init() {
        if (auth.isLoggedIn)
            auth.logout();
        testBackend.clear();
    }

    function cleanup() {
        Theme.darkMode = false;
        Translations.currentLanguage = "en";
    }

    function test_pictures_data() {
        const rows = [];
        for (const dark of [false, true])
            for (const language of ["en", "zh"])
                rows.push({
                    tag: (dark ? "dark" : "light") + "-" + language,
                    dark: dark,
                    language: language
                });
        return rows;
    }

    function openView(data) {
        Theme.darkMode = data.dark;
        Translations.currentLanguage = data.language;
        const view = createTemporaryObject(viewComponent, testCase, {
            auth: auth,
            service: service,
            subscription: subscription,
            subscribeHandler: subscribeHandler,
            store: store,
            ticket: ticket,
            announcement: announcement,
            versionChecker: versionChecker,
            trayHandler: trayHandler
        });
        verify(view);
        tryCompare(findChild(view, "menuOverlay"), "initialized", true);
        return view;
    }

    function openMenu(view) {
        view.showMenuPage();
        tryCompare(findChild(view, "menuOverlay"), "x", 0);
        tryVerify(() => {
            const menu = findChild(view, "menuPage");
            return menu !== null && menu.parent.status === Loader.Ready;
        });
    }

    // Pictured once the view has drawn a frame with what the test set up.
    function shoot(name, data) {
        waitForRendering(testCase);
        verify(screenshots.save(testCase, name + "-" + data.tag));
    }

    // Tab until the control named name (under root) has the keyboard focus.
    function tabTo(root, name) {
        const target = findChild(root, name);
        verify(target, name + " exists");
        for (let i = 0; i < 20 && !target.activeFocus; ++i)
            keyClick(Qt.Key_Tab);
        verify(target.activeFocus, "Tab reaches " + name);
    }

    function test_pictures(data) {
        verify(screenshots.enabled, "APPCLIENT_SCREENSHOT_DIR names the folder");
        verify(testBackend.passVersionCheck("https://example.com"));

        let view = openView(data);
        openMenu(view);
        shoot("menu-signed-out", data);
        tabTo(view, "languageButton");
        shoot("menu-focus", data);

        view.openAboutDialog();
        tryCompare(findChild(view, "aboutDialog"), "opened", true);
        shoot("about", data);
        findChild(findChild(view, "aboutDialog").contentItem, "termsRow").forceActiveFocus(Qt.TabFocusReason);
        shoot("about-focus", data);
        findChild(view, "aboutDialog").close();
        tryCompare(findChild(view, "aboutDialog"), "visible", false);

        view.hideMenuPage();
        view.selectMenuSection(4);
        tryCompare(view, "currentSection", 4);
        tryCompare(findChild(view, "menuOverlay"), "x", -view.width);
        shoot("language", data);
        tabTo(view, "languageOption_zh");
        shoot("language-focus", data);

        testBackend.reply("GET", "/v1/public/user/subscribe", {
            msg: "success",
            data: {
                list: [
                    {
                        id: 1,
                        token: "shot-token",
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
        verify(testBackend.signIn("traveller@example.com", "shot-login"));
        verify(subscribeHandler.fetchNodes());
        tryCompare(subscribeHandler, "hasFetchedNodes", true, 10000);
        view.selectMenuSection(3);
        tryCompare(view, "currentSection", 3);
        openMenu(view);
        shoot("menu-signed-in", data);
    }
}
