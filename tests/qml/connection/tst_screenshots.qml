import QtQuick
import QtTest
import appclient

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
        const rows = [];
        for (const dark of [false, true])
            for (const language of ["en", "zh"])
                rows.push({
                    tag: (dark ? "dark-" : "light-") + language,
                    dark: dark,
                    language: language
                });
        return rows;
    }

    function save(name, data) {
        waitForRendering(page);
        wait(100);
        verify(testConnection.saveScreenshot(page.Window.window, "connection-" + name + "-" + data.tag), "APPCLIENT_SCREENSHOT_DIR names the folder");
    }

    function test_pictures(data) {
        Theme.darkMode = data.dark;
        Translations.setLanguagePreference(data.language);
        createTemporaryObject(backdropComponent, testCase.parent, {
            width: testCase.width,
            height: testCase.height
        });

        createPage();
        save("empty-signed-out", data);

        signInWith([]);
        save("empty-signed-in", data);
        auth.logout();
        page = null;

        signInWith([["JP-01", "US-VIP-01", "HK-01", "DE-01", "GB-01", "SG-01", "Tokyo-Edge-1", "日本-02", "KR-01", "CA-01"]]);
        testConnection.remember(urlOf(0), "[[cluster]]JP");
        save("idle", data);

        page.openNodePicker(urlOf(0));
        tryVerify(() => findChild(page, "nodePickerPage").opacity === 1);
        save("picker", data);
        page.closeNodePicker();
        tryVerify(() => !findChild(page, "nodePickerPage").visible);

        mouseClick(powerArea(0));
        tryVerify(() => service.isConnected);
        waitForIdle(0);
        tryVerify(() => !findChild(card(0), "powerProgressRing").visible);
        save("connected", data);
    }

    // Two subscriptions: the marker says which card shows; the blobs where the shadow blob lies
    // furthest left.
    function test_twoCards(data) {
        Theme.darkMode = data.dark;
        Translations.setLanguagePreference(data.language);
        createTemporaryObject(backdropComponent, testCase.parent, {
            width: testCase.width,
            height: testCase.height
        });
        createPage(false);
        signInWith([["JP-01", "US-VIP-01", "HK-01"], ["SG-01", "DE-01"]]);
        const field = findChild(findChild(page, "subscriptionCardsList").itemAtIndex(0), "blobField");
        field.advance(2800 - field.driftTime);
        save("two-cards", data);
    }

    function test_twoCards_data() {
        return test_pictures_data();
    }

    // The page as high as a window 384 high leaves it (a 1366×768 screen at 200 %), connected,
    // with the keyboard focus on the power button; then the picker with the focus on its row.
    function test_shortWindowAndFocus(data) {
        Theme.darkMode = data.dark;
        Translations.setLanguagePreference(data.language);
        const pageHeight = 384 - 89;
        testWindow.height = pageHeight;
        createTemporaryObject(backdropComponent, testCase.parent, {
            width: testCase.width,
            height: pageHeight
        });
        createPage();
        page.height = pageHeight;
        signInWith([["JP-01", "US-VIP-01", "HK-01", "DE-01", "GB-01"], ["SG-01"]]);
        mouseClick(powerArea(0));
        tryVerify(() => service.isConnected);
        waitForIdle(0);
        tryVerify(() => !findChild(card(0), "powerProgressRing").visible);
        for (let i = 0; i < 6 && testWindow.activeFocusItem !== powerArea(0); ++i)
            keyClick(Qt.Key_Tab);
        compare(testWindow.activeFocusItem, powerArea(0));
        save("384-focus-power", data);
        keyClick(Qt.Key_Tab);
        save("384-focus-route", data);
        keyClick(Qt.Key_Return);
        tryVerify(() => findChild(page, "nodePickerPage").opacity === 1);
        keyClick(Qt.Key_Down);
        save("384-focus-picker", data);
        keyClick(Qt.Key_Escape);
        testWindow.height = testCase.height;
    }

    function test_shortWindowAndFocus_data() {
        return test_pictures_data();
    }

    function cleanupTestCase() {
        Theme.darkMode = false;
        Translations.setLanguagePreference("en");
    }
}
