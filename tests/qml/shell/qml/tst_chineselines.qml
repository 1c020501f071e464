import QtQuick
import QtTest
import appclient

// A Chinese text of the failed version gate never ends its last line with one character alone
// where the whole phrase fits on it, at every window width.
ShellTestCase {
    id: testCase
    name: "ChineseLines"

    // The last line of a laid-out text, without the word joiners that keep phrases whole.
    function lastLine(text) {
        const start = text.positionAt(0, text.contentHeight - 2);
        return text.text.substring(start).replace(/\u2060/g, "");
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
}
