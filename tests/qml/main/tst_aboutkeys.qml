import QtQuick
import QtTest
import appclient
import "../common/clickGuards.js" as ClickGuards

// The about dialog by keyboard: Tab goes from the close cross to the two documents, which open
// on Space and on Return, with the focus in sight.
TestCase {
    id: testCase
    name: "AboutKeys"
    width: 400
    height: 760
    visible: true
    when: windowShown

    Component {
        id: dialogComponent
        AboutDialog {}
    }

    function init() {
        openedUrls.clear();
        Translations.currentLanguage = "en";
    }

    function test_documentsByKeys_data() {
        return [
            {
                tag: "terms, Space",
                row: "termsRow",
                tabs: 1,
                key: Qt.Key_Space,
                url: "https://example.com/en/docs/terms-of-service"
            },
            {
                tag: "privacy, Return",
                row: "privacyRow",
                tabs: 2,
                key: Qt.Key_Return,
                url: "https://example.com/en/docs/privacy-policy"
            },
        ];
    }

    function test_documentsByKeys(data) {
        verify(testBackend.passVersionCheck("https://example.com"));
        const dialog = createTemporaryObject(dialogComponent, testCase, {
            versionChecker: versionChecker
        });
        verify(dialog);
        dialog.open();
        tryCompare(dialog, "opened", true);
        const close = findChild(dialog.contentItem, "closeXButton");
        close.forceActiveFocus(Qt.TabFocusReason);
        for (let i = 0; i < data.tabs; ++i)
            keyClick(Qt.Key_Tab);
        const row = findChild(dialog.contentItem, data.row);
        verify(row.activeFocus, "Tab reached " + data.row);
        verify(findChild(row, "focusRing").visible, "its focus shows");
        ClickGuards.press(testCase, data.key);
        compare(openedUrls.urls, [data.url]);
        // Shift+Tab goes back the same way.
        for (let i = 0; i < data.tabs; ++i)
            keyClick(Qt.Key_Backtab);
        verify(close.activeFocus);
    }
}
