import QtQuick
import QtTest
import appclient

// A Chinese text of the failed version gate never ends its last line with one character alone
// where the whole phrase fits on it, at every window width.
ShellTestCase {
    id: testCase
    name: "ChineseLines"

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

    function test_failedGateKeepsItsLastPhrase_data() {
        const rows = [];
        for (const language of ["zh", "zh-Hant"]) {
            for (const width of [360, 376, 400, 440, 480])
                rows.push({
                    tag: language + " " + width,
                    language: language,
                    width: width,
                    phrase: language === "zh" ? "重新打开应用。" : "重新開啟應用。"
                });
        }
        return rows;
    }

    function test_failedGateKeepsItsLastPhrase(data) {
        screenshots.useBundledFonts(true);
        Translations.currentLanguage = data.language;
        createMain();
        verify(shellTest.failVersionCheck());
        main.width = data.width;
        tryCompare(main.contentItem, "width", data.width);
        const message = child("versionMessageText");
        verify(waitForPolish(main));
        verify(message.lineCount > 1, "the text takes more than a line");
        const last = lastLine(message);
        verify(last.indexOf(data.phrase) >= 0, "the last line holds the whole phrase: " + last);
    }

    function cleanup() {
        screenshots.useBundledFonts(false);
    }
}
