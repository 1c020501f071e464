import QtQuick
import QtTest
import appclient
import "../common/clickGuards.js" as ClickGuards

// The start-up notice of file problems as laid out: a path or a fix command moves to the next
// line whole where it fits and breaks only where a line is full; what is copied is the text as
// given, the command included.
ShellTestCase {
    id: testCase
    name: "PathWrap"

    TextEdit {
        id: pasted
        width: 10
        height: 10
    }

    TextMetrics {
        id: metrics
    }

    // One problem of the given path, with its fix command (the form start-up writes).
    function problemAt(path) {
        return {
            kind: "notAFolder",
            path: path,
            owner: "",
            command: "mv '" + path + "' '" + path + ".moved-2026-12-15T10-20-30'"
        };
    }

    // The runs of the shown text between white space that hold a "/", as [start, end) of the text.
    function pathRuns(text) {
        const runs = [];
        const pattern = /\S+/g;
        let match;
        while ((match = pattern.exec(text)) !== null) {
            if (match[0].indexOf("/") >= 0)
                runs.push([match.index, match.index + match[0].length]);
        }
        return runs;
    }

    // What is wrong with the breaks of the runs, or "".
    function breakFault(body) {
        const runs = pathRuns(body.text);
        if (runs.length === 0)
            return "no path in the text";
        metrics.font = body.font;
        const full = body.width - 3 * body.font.pixelSize;
        for (const [start, end] of runs) {
            const plain = TextRules.withoutJoiners(body.text.slice(start, end));
            metrics.text = plain;
            const fits = metrics.advanceWidth < body.width - 2;
            for (let i = start; i + 1 < end; ++i) {
                const here = body.positionToRectangle(i);
                const next = body.positionToRectangle(i + 1);
                if (next.y === here.y)
                    continue;
                if (fits)
                    return `"${plain}" fits a line (${Math.round(metrics.advanceWidth)} of ${body.width}) but breaks after "${TextRules.withoutJoiners(body.text.slice(start, i + 1))}"`;
                if (here.x < full)
                    return `"${plain}" breaks after "${TextRules.withoutJoiners(body.text.slice(start, i + 1))}" at ${Math.round(here.x)} of ${body.width}, before the line is full`;
            }
        }
        return "";
    }

    function test_pathsBreakOnlyWhereTheyMust_data() {
        const rows = [];
        const paths = {
            "a path that fits a line": "/home/ann/.local/share/dravelmont-demo",
            "a path longer than a line": "/home/ann-marie-longname/.local/share/dravelmont/dravelmont/a-folder-with-a-long-name/and-one-more"
        };
        for (const language of ["en", "zh"]) {
            for (const name in paths)
                rows.push({
                    tag: `${name}, ${language}`,
                    language: language,
                    paths: [paths[name]]
                });
            rows.push({
                tag: `two problems, ${language}`,
                language: language,
                paths: Object.values(paths)
            });
        }
        return rows;
    }

    function test_pathsBreakOnlyWhereTheyMust(data) {
        Translations.currentLanguage = data.language;
        createReadyMain();
        main.showFileProblems(data.paths.map(problemAt));
        const dialog = child("messageDialog");
        tryCompare(dialog, "opened", true);
        const body = child("messageBodyText");
        waitForRendering(body);
        compare(breakFault(body), "");
    }

    // The whole text and the selected command are copied as given, by the copy keys, with the
    // keyboard's focus on a button of the notice.
    function test_copiedTextIsTheTextAsGiven() {
        createReadyMain();
        const problem = problemAt("/home/ann/.local/share/dravelmont-demo/with-a-longer/folder-name");
        main.showFileProblems([problem]);
        const dialog = child("messageDialog");
        tryCompare(dialog, "opened", true);
        ClickGuards.waitFor(testCase);
        const body = child("messageBodyText");
        const plain = dialog.messageText;
        verify(plain.endsWith("\n" + problem.command), plain);
        compare(TextRules.withoutJoiners(body.text), plain);
        compare(body.Accessible.name, plain);

        const shownCommand = TextRules.unbrokenPaths(problem.command);
        const at = body.text.lastIndexOf(shownCommand);
        verify(at > 0, "the command is shown");
        body.select(at, at + shownCommand.length);
        keySequence(StandardKey.Copy);
        pasted.text = "";
        pasted.paste();
        compare(pasted.text, problem.command);

        body.selectAll();
        keySequence(StandardKey.Copy);
        pasted.text = "";
        pasted.paste();
        compare(pasted.text, plain);
    }
}
