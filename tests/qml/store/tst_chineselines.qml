import QtQuick
import QtTest
import appclient

// The payment overlay's waiting text in Chinese never ends its last line with one character
// alone where the whole phrase fits on it.
StorePageCase {
    id: testCase
    name: "ChineseLines"
    signedInAs: "buyer@example.com"

    // The last line of a text as laid out at its width and in its font (a text editor of the
    // same settings finds where the lines start), without the word joiners.
    function lastLine(text) {
        const probe = createTemporaryQmlObject("import QtQuick; TextEdit { textFormat: TextEdit.PlainText; wrapMode: TextEdit.WordWrap }", testCase);
        probe.font = text.font;
        probe.width = text.width;
        probe.text = text.text;
        compare(probe.lineCount, text.lineCount, "the probe breaks the lines as the text does");
        const start = probe.positionAt(0, probe.contentHeight - 2);
        return probe.text.substring(start).replace(/\u2060/g, "");
    }

    function test_waitingTextKeepsItsLastPhrase_data() {
        const rows = [];
        for (const language of ["zh", "zh-Hant"]) {
            for (const width of [360, 400, 480])
                rows.push({
                    tag: language + " " + width,
                    language: language,
                    width: width,
                    phrase: language === "zh" ? "此页面。" : "此頁面。"
                });
        }
        return rows;
    }

    function test_waitingTextKeepsItsLastPhrase(data) {
        screenshots.useBundledFonts(true);
        verify(testBackend.passVersionCheck("https://site.example/app"));
        Translations.currentLanguage = data.language;
        testCase.Window.window.width = data.width;
        tryCompare(testCase.Window.window.contentItem, "width", data.width);
        scriptCatalogue();
        const page = createStorePage();
        scriptPreview(3000, 3000);
        const drawer = openSelection(page, 1);
        scriptOrder("P-9", {
            type: "stripe",
            checkout_url: "https://pay.example/checkout/P-9"
        });
        testBackend.hold("GET", "/v1/public/order/detail");
        mouseClick(drawerItem(drawer, "submitButton"));
        compare(page.paymentState, "waiting");
        const message = overlayItem(page, "paymentOverlayMessage");
        verify(waitForPolish(page.Window.window));
        verify(message.lineCount > 1, "the text takes more than a line");
        const last = lastLine(message);
        verify(last.indexOf(data.phrase) >= 0, "the last line holds the whole phrase: " + last);
        verify(testBackend.release({
            msg: "success",
            data: {
                order_no: "P-9",
                status: 1
            }
        }));
    }

    function cleanup() {
        screenshots.useBundledFonts(false);
        testCase.Window.window.width = 400;
        Translations.currentLanguage = "en";
    }
}
