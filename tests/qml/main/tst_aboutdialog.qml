import QtQuick
import QtTest
import appclient
import "../common/clickGuards.js" as ClickGuards

// The about dialog: the legal links built from the site address the real version check
// publishes, what reaches the system browser, and the texts.
TestCase {
    id: testCase
    name: "AboutDialog"
    width: 400
    height: 760
    // Shown, so clicks reach what the tests create in it.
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

    function openDialog(siteAddress) {
        verify(testBackend.passVersionCheck(siteAddress));
        compare(versionChecker.updateUrl, siteAddress);
        const dialog = createTemporaryObject(dialogComponent, testCase, {
            versionChecker: versionChecker
        });
        verify(dialog);
        dialog.open();
        tryCompare(dialog, "opened", true);
        ClickGuards.waitFor(testCase);
        return dialog;
    }

    function child(item, name) {
        const found = findChild(item, name);
        verify(found, name);
        return found;
    }

    // The document path goes into the URL's path, never after a query or fragment. (The version
    // check publishes only https addresses; the rest is refused below.)
    function test_links_data() {
        return [
            {
                tag: "plain",
                site: "https://example.com",
                base: "https://example.com"
            },
            {
                tag: "trailing slashes",
                site: "https://example.com///",
                base: "https://example.com"
            },
            {
                tag: "with a path",
                site: "https://example.com/site/",
                base: "https://example.com/site"
            },
            {
                tag: "with a port",
                site: "https://example.com:8443/",
                base: "https://example.com:8443"
            },
            {
                tag: "with a query",
                site: "https://example.com/download?ref=app",
                base: "https://example.com/download"
            },
            {
                tag: "with a fragment",
                site: "https://example.com/#top",
                base: "https://example.com"
            },
            {
                tag: "query after a slash",
                site: "https://example.com/get/?a=1#b",
                base: "https://example.com/get"
            },
            {
                tag: "upper-case scheme",
                site: "HTTPS://example.com",
                base: "https://example.com"
            },
        ];
    }

    function test_links(data) {
        const dialog = openDialog(data.site);
        compare(dialog.legalBaseUrl, data.base);
        const terms = data.base === "" ? "" : data.base + "/en/docs/terms-of-service";
        const privacy = data.base === "" ? "" : data.base + "/en/docs/privacy-policy";
        compare(dialog.termsUrl, terms);
        compare(dialog.privacyUrl, privacy);

        mouseClick(child(dialog, "termsRow"));
        mouseClick(child(dialog, "privacyRow"));
        mouseClick(child(dialog, "termsRow"));
        compare(openedUrls.urls, data.base === "" ? [] : [terms, privacy, terms]);
        verify(dialog.opened, "a click leaves the dialog open");
    }

    // Where nothing can open a browser the dialog says so and shows the link to copy; the next
    // link that does open hides it again.
    function test_unopenedLinkIsShownToCopy() {
        const dialog = openDialog("https://example.com");
        const terms = "https://example.com/en/docs/terms-of-service";
        const fallback = child(dialog, "linkFallback");
        verify(!fallback.visible);

        openedUrls.available = false;
        mouseClick(child(dialog, "termsRow"));
        compare(openedUrls.urls, []);
        tryCompare(fallback, "visible", true);
        compare(child(fallback, "linkFallbackUrl").text, terms);
        verify(child(fallback, "linkFallbackMessage").text.indexOf("No browser could be opened") === 0);
        const copy = child(fallback, "linkFallbackCopy");
        compare(copy.text, "Copy link");
        // The column lays the button out below the link before the click.
        tryVerify(() => !isPolishScheduled(fallback) && !isPolishScheduled(fallback.parent));
        mouseClick(copy);
        compare(copy.text, "Link copied");
        const probe = createTemporaryQmlObject("import QtQuick; TextEdit {}", testCase);
        probe.paste();
        compare(probe.text, terms);
        verify(dialog.opened);

        openedUrls.available = true;
        mouseClick(child(dialog, "privacyRow"));
        compare(openedUrls.urls, ["https://example.com/en/docs/privacy-policy"]);
        verify(!fallback.visible);
    }

    // Only an https address with a host is a base for the links.
    function test_normalizedBaseUrl_data() {
        return [
            {
                tag: "empty",
                value: "",
                base: ""
            },
            {
                tag: "absent",
                value: undefined,
                base: ""
            },
            {
                tag: "slashes only",
                value: "////",
                base: ""
            },
            {
                tag: "no host",
                value: "https:///path",
                base: ""
            },
            {
                tag: "user info without a host",
                value: "https://user@:443/",
                base: ""
            },
            {
                tag: "javascript",
                value: "javascript:alert(1)//",
                base: ""
            },
            {
                tag: "http",
                value: "http://example.com",
                base: ""
            },
            {
                tag: "ftp",
                value: "ftp://example.com/files",
                base: ""
            },
            {
                tag: "host",
                value: "https://example.com/",
                base: "https://example.com"
            },
        ];
    }

    function test_normalizedBaseUrl(data) {
        const dialog = openDialog("https://example.com");
        compare(dialog.normalizedBaseUrl(data.value), data.base);
    }

    function test_texts_data() {
        return [
            {
                tag: "en",
                language: "en",
                version: "Version",
                terms: "Terms of Service",
                privacy: "Privacy Policy"
            },
            {
                tag: "zh",
                language: "zh",
                version: "版本",
                terms: "服务条款",
                privacy: "隐私政策"
            },
            {
                tag: "zh-Hant",
                language: "zh-Hant",
                version: "版本",
                terms: "服務條款",
                privacy: "隱私政策"
            },
        ];
    }

    function test_texts(data) {
        const dialog = openDialog("https://example.com");
        Translations.currentLanguage = data.language;
        compare(child(dialog, "nameText").text, AppInfo.name);
        compare(child(dialog, "versionText").text, data.version + " " + AppInfo.version);
        compare(child(dialog, "termsRow").text, data.terms);
        compare(child(dialog, "privacyRow").text, data.privacy);
        compare(child(dialog, "copyrightText").text, "© " + new Date().getFullYear() + " " + AppInfo.name);
        // The links are the same in every language.
        compare(dialog.termsUrl, "https://example.com/en/docs/terms-of-service");
    }

    // The copyright line is the last line of the card, below the links.
    function test_copyrightAtTheFoot() {
        const dialog = openDialog("https://example.com");
        const line = child(dialog, "copyrightText");
        const privacy = child(dialog, "privacyRow");
        verify(line.mapToItem(dialog.contentItem, 0, 0).y >= privacy.mapToItem(dialog.contentItem, 0, privacy.height).y);
        verify(line.visible && line.text !== "");
        compare(line.textFormat, Text.PlainText);
        compare(dialog.width, 360);
    }

    function test_closing_data() {
        return [
            {
                tag: "close button",
                how: "button"
            },
            {
                tag: "escape",
                how: "escape"
            },
            {
                tag: "press outside",
                how: "outside"
            },
        ];
    }

    function test_closing(data) {
        const dialog = openDialog("https://example.com");
        if (data.how === "button")
            mouseClick(child(dialog, "closeXButton"));
        else if (data.how === "escape")
            keyClick(Qt.Key_Escape);
        else
            mouseClick(testCase, 5, 5);
        tryCompare(dialog, "visible", false);
    }
}
