import QtQuick
import QtTest
import appclient

// Not part of the test run: saves pictures of the shell for a person to look at.
//   APPCLIENT_SCREENSHOT_DIR=/some/folder xvfb-run -a tst_shell -input <this folder>
TestCase {
    id: testCase
    name: "Screenshots"
    when: windowShown

    Component {
        id: mainComponent
        Main {}
    }

    property var main: null

    Component {
        id: componentsComponent
        Item {
            property alias flash: successFlash
            anchors.fill: parent

            QtObject {
                id: fakeView
                property real originY: 0
                property real contentY: -70
                property bool dragging: true
            }

            PullToRefresh {
                targetFlickable: fakeView
            }

            FlashMessage {
                id: successFlash
                anchors.horizontalCenter: parent.horizontalCenter
                displayDuration: 60000
                Component.onCompleted: showSuccess("Plan claimed", "The free plan is ready to use.")
            }

            FlashMessage {
                anchors.horizontalCenter: parent.horizontalCenter
                transform: Translate { y: 220 }
                displayDuration: 60000
                Component.onCompleted: showError("Login expired", "Please log in again to continue.")
            }
        }
    }

    function init() {
        wait(0)
        versionChecker.resetState()
        trayHandler.resetState(true, "ask")
        auth.resetState()
        announcement.setPopupAnnouncements([])
        shellTest.clearIni()
    }

    function cleanup() {
        Theme.darkMode = false
        Translations.currentLanguage = "en"
    }

    function child(name) {
        const found = findChild(main, name)
        verify(found, name)
        return found
    }

    function openMain(data) {
        Theme.darkMode = data.dark
        Translations.currentLanguage = data.language
        main = createTemporaryObject(mainComponent, testCase)
        verify(main)
    }

    function pass() {
        versionChecker.finish("1.0.0", "https://example.com/download", false)
        auth.setInitializing(false)
        const timer = findChild(main, "startupLoadingTimer")
        timer.stop()
        timer.triggered()
    }

    function save(name, data) {
        wait(400) // let popups finish their enter transitions
        waitForRendering(main.contentItem)
        verify(shellTest.saveScreenshot(main, `${name}-${data.dark ? "dark" : "light"}-${data.language}`))
    }

    function init_data() {
        return [
            { tag: "light en", dark: false, language: "en" },
            { tag: "dark en", dark: true, language: "en" },
            { tag: "light zh", dark: false, language: "zh" },
            { tag: "dark zh-Hant", dark: true, language: "zh-Hant" },
        ]
    }

    function test_starting(data) {
        openMain(data)
        save("starting", data)
    }

    function test_updateRequired(data) {
        openMain(data)
        versionChecker.finish("1.2.0", "https://example.com/download", true)
        save("gate-update", data)
    }

    function test_checkFailed(data) {
        openMain(data)
        versionChecker.fail("Unable to connect to server")
        save("gate-failed", data)
    }

    function test_message(data) {
        openMain(data)
        pass()
        main.showMessage("", "The free plan was added to your account. It is ready to use now.")
        save("message", data)
    }

    function test_announcement(data) {
        openMain(data)
        pass()
        main.showAnnouncementDialog({ id: 1, title: "Scheduled maintenance on the Tokyo and Singapore servers",
            content: "<p>We will upgrade the servers on <b>Saturday</b> between 02:00 and 04:00 UTC.</p>"
                     + "<p>Connections may drop for a few minutes. Details on "
                     + "<a href=\"https://example.com/status\">the status page</a>.</p>"
                     + "<ul><li>Tokyo 1-3</li><li>Singapore 2</li></ul>" })
        save("announcement", data)
    }

    function test_closeChoice(data) {
        openMain(data)
        pass()
        main.close()
        mouseClick(child("rememberCloseChoice"))
        save("close-choice", data)
    }

    function test_components(data) {
        openMain(data)
        pass()
        const components = createTemporaryObject(componentsComponent, main.contentItem)
        tryCompare(components.flash, "y", 16, 5000) // animations step with frames, slow under Xvfb
        tryCompare(components.flash, "opacity", 1, 5000)
        save("components", data)
    }
}
