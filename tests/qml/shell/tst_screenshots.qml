import QtQuick
import QtTest
import appclient

// Not part of the test run: saves pictures of the shell for a person to look at
// (docs/screenshots/README.md has the command).
TestCase {
    id: testCase
    name: "Screenshots"
    when: windowShown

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

    property var main: null

    Component {
        id: componentsComponent
        Item {
            property alias flash: successFlash
            property alias pull: pullToRefresh
            property alias view: pulledView
            property var texts
            anchors.fill: parent

            // The test holds it 70 px below its resting place, as in the middle of a pull.
            Flickable {
                id: pulledView
                anchors.fill: parent
            }

            PullToRefresh {
                id: pullToRefresh
                targetFlickable: pulledView
            }

            FlashMessage {
                id: successFlash
                anchors.horizontalCenter: parent.horizontalCenter
                transform: Translate {
                    y: 100
                } // below the pull indicator
                displayDuration: 60000
                Component.onCompleted: showSuccess(parent.texts.successTitle, parent.texts.successText)
            }

            FlashMessage {
                anchors.horizontalCenter: parent.horizontalCenter
                transform: Translate {
                    y: 200
                }
                displayDuration: 60000
                Component.onCompleted: showError(parent.texts.errorTitle, parent.texts.errorText)
            }
        }
    }

    function init() {
        wait(0); // lets the previous test's window go before the files are reset
        shellTest.clearIni();
        shellTest.resetHandlers();
    }

    function cleanup() {
        Theme.darkMode = false;
        Translations.currentLanguage = "en";
    }

    function child(name) {
        const found = findChild(main, name);
        verify(found, name);
        return found;
    }

    function openMain(data) {
        Theme.darkMode = data.dark;
        Translations.currentLanguage = data.language;
        main = createTemporaryObject(mainComponent, testCase);
        verify(main);
    }

    function pass() {
        verify(shellTest.finishVersionCheck("1.0.0", "https://example.com/download"));
        auth.setInitializing(false);
        const timer = findChild(main, "startupLoadingTimer");
        timer.stop();
        timer.triggered();
        // The side menu takes its closed place before anything is pictured.
        tryCompare(findChild(main, "menuOverlay"), "initialized", true);
    }

    // With a popup named, it is pictured once it has opened.
    function save(name, data, popup) {
        if (popup)
            tryCompare(child(popup), "opened", true);
        waitForRendering(main.contentItem);
        verify(shellTest.saveScreenshot(main, `${name}-${data.dark ? "dark" : "light"}-${data.language}`));
    }

    // Texts that would come from the backend, in the row's language.
    readonly property var sampleTexts: ({
            en: {
                message: "The free plan was added to your account. It is ready to use now.",
                announcementTitle: "Scheduled maintenance on the Tokyo and Singapore servers",
                announcement: "<p>We will upgrade the servers on <b>Saturday</b> between 02:00 and 04:00 UTC.</p>" + "<p>Connections may drop for a few minutes. Details on " + "<a href=\"https://example.com/status\">the status page</a>.</p>" + "<ul><li>Tokyo 1-3</li><li>Singapore 2</li></ul>",
                successTitle: "Plan claimed",
                successText: "The free plan is ready to use.",
                errorTitle: "Login expired",
                errorText: "Please log in again to continue."
            },
            zh: {
                message: "免费套餐已添加到您的账户，现在即可使用。",
                announcementTitle: "东京和新加坡服务器计划维护通知",
                announcement: "<p>我们将于<b>周六</b> UTC 02:00 至 04:00 升级服务器。</p>" + "<p>期间连接可能会中断几分钟。详情请见" + "<a href=\"https://example.com/status\">状态页面</a>。</p>" + "<ul><li>东京 1-3</li><li>新加坡 2</li></ul>",
                successTitle: "套餐已领取",
                successText: "免费套餐现在可以使用了。",
                errorTitle: "登录已过期",
                errorText: "请重新登录后继续。"
            }
        })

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

    function texts(data) {
        return sampleTexts[data.language];
    }

    function test_starting(data) {
        openMain(data);
        save("starting", data);
    }

    function test_window(data) {
        openMain(data);
        pass();
        save("window", data);
    }

    function test_updateRequired(data) {
        openMain(data);
        verify(shellTest.finishVersionCheck("1.2.0", "https://example.com/download"));
        save("gate-update", data);
    }

    // The keyboard focus on the control named name, as Tab puts it there.
    function focusOn(name) {
        main.requestActivate();
        tryVerify(() => main.active, 20000, "the window has the keyboard");
        const target = child(name);
        tryVerify(() => {
            target.forceActiveFocus(Qt.TabFocusReason);
            return target.activeFocus;
        }, 20000, name + " has the focus");
    }

    function test_updateRequiredFocus(data) {
        openMain(data);
        verify(shellTest.finishVersionCheck("1.2.0", "https://example.com/download"));
        // The start-up layer has gone, as once the session is read.
        auth.setInitializing(false);
        const timer = findChild(main, "startupLoadingTimer");
        timer.stop();
        timer.triggered();
        focusOn("downloadButton");
        save("gate-update-focus", data);
    }

    function test_checkFailed(data) {
        openMain(data);
        verify(shellTest.failVersionCheck());
        save("gate-failed", data);
    }

    function test_message(data) {
        openMain(data);
        pass();
        main.showMessage("", texts(data).message);
        save("message", data, "messageDialog");
    }

    function test_announcement(data) {
        openMain(data);
        pass();
        main.showAnnouncementDialog({
            id: 1,
            title: texts(data).announcementTitle,
            content: texts(data).announcement
        });
        save("announcement", data, "announcementDialog");
    }

    function test_announcementFocus(data) {
        openMain(data);
        pass();
        main.showAnnouncementDialog({
            id: 1,
            title: texts(data).announcementTitle,
            content: texts(data).announcement
        });
        tryCompare(child("announcementDialog"), "opened", true);
        focusOn("announcementCloseX");
        save("announcement-focus", data, "announcementDialog");
    }

    function test_closeChoice(data) {
        openMain(data);
        pass();
        main.close();
        mouseClick(child("rememberCloseChoice"));
        save("close-choice", data, "closeChoiceOverlay");
    }

    function test_components(data) {
        openMain(data);
        pass();
        const components = createTemporaryObject(componentsComponent, main.contentItem, {
            texts: texts(data)
        });
        components.view.contentY = -70;
        verify(components.pull.visible);
        tryCompare(components.flash, "y", 16, 20000); // animations step with frames, slow under Xvfb
        tryCompare(components.flash, "opacity", 1, 20000);
        // The pull indicator's moves and fades have come to rest.
        const indicator = findChild(components, "pullIndicator");
        const progress = components.pull.progress;
        tryVerify(() => Math.abs(indicator.y - components.pull.indicatorTopOffset) < 1e-6 && Math.abs(indicator.opacity - (0.45 + 0.55 * progress)) < 1e-6 && Math.abs(indicator.scale - (0.90 + 0.10 * progress)) < 1e-6, 20000);
        compare(components.pull.pullDistance, 70);
        save("components", data);
    }
}
