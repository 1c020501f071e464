import QtQuick
import QtTest
import appclient
import "../qml"

// Not part of the test run: saves pictures of the connection page for a person to look at
// (docs/screenshots/README.md has the command).
ConnectionPageCase {
    id: testCase
    name: "ConnectionScreenshots"
    width: 400
    height: 760

    // The page has no surface of its own: in the window it lies on the main view's content panel.
    Component {
        id: backdropComponent
        Rectangle {
            z: -1
            color: Theme.contentBackgroundColor
        }
    }

    function test_pictures_data() {
        const rows = []
        for (const dark of [false, true])
            for (const language of ["en", "zh"])
                rows.push({ tag: (dark ? "dark-" : "light-") + language, dark: dark, language: language })
        return rows
    }

    function save(name, data) {
        waitForRendering(page)
        wait(100)
        verify(testConnection.saveScreenshot(page.Window.window, "connection-" + name + "-" + data.tag),
               "APPCLIENT_SCREENSHOT_DIR names the folder")
    }

    function test_pictures(data) {
        Theme.darkMode = data.dark
        Translations.setLanguagePreference(data.language)
        createTemporaryObject(backdropComponent, testCase.parent, { width: testCase.width, height: testCase.height })

        createPage()
        save("empty-signed-out", data)

        signInWith([])
        save("empty-signed-in", data)
        auth.logout()
        page = null

        signInWith([["JP-01", "US-VIP-01", "HK-01", "DE-01", "GB-01", "SG-01", "Tokyo-Edge-1",
                     "日本-02", "KR-01", "CA-01"]])
        testConnection.remember(urlOf(0), "[[cluster]]JP")
        save("idle", data)

        page.openNodePicker(urlOf(0))
        tryVerify(() => findChild(page, "nodePickerPage").opacity === 1)
        save("picker", data)
        page.closeNodePicker()
        tryVerify(() => !findChild(page, "nodePickerPage").visible)

        mouseClick(powerArea(0))
        tryVerify(() => service.isConnected)
        waitForIdle(0)
        tryVerify(() => !findChild(card(0), "powerProgressRing").visible)
        save("connected", data)
    }

    function cleanupTestCase() {
        Theme.darkMode = false
        Translations.setLanguagePreference("en")
    }
}
