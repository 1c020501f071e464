import QtQuick
import QtTest
import appclient

ShellTestCase {
    id: testCase
    name: "FileProblems"

    function test_problemIsNamedWithItsFix_data() {
        return [
            { tag: "a file as the data folder", condition: "dataFolderIsAFile",
              text: "file_problem_not_a_folder", command: true },
            { tag: "an emptied key file", condition: "emptyKey",
              text: "file_problem_key_replaced", command: false },
        ]
    }

    function test_problemIsNamedWithItsFix(data) {
        const problems = shellTest.publishFileProblems(data.condition)
        compare(problems.length, 1)
        const problem = problems[0]
        verify(problem.path !== "")
        createMain()
        const dialog = child("messageDialog")
        tryCompare(dialog, "opened", true)
        compare(child("messageTitleText").text, Translations.t("file_problem_title"))
        const body = child("messageBodyText").text
        verify(body.startsWith(Translations.t(data.text).replace("%1", problem.path)), body)
        if (data.command) {
            verify(problem.command.startsWith("mv '" + problem.path + "' "), problem.command)
            verify(body.endsWith(Translations.t("file_problem_fix") + "\n" + problem.command), body)
        } else {
            compare(problem.command, "")
            verify(body.indexOf(Translations.t("file_problem_fix")) < 0, body)
        }

        mouseClick(child("messageOkButton"))
        tryCompare(dialog, "opened", false)
    }

    function test_noProblemNoNotice() {
        createMain()
        compare(child("messageDialogLoader").item, null, "no notice was made at start")
    }

    function test_textsInEveryLanguage_data() {
        return ["file_problem_title", "file_problem_cannot_use", "file_problem_not_a_folder",
                "file_problem_not_a_file", "file_problem_key_replaced", "file_problem_fix",
                "error_clock"].map(key => ({ tag: key, key: key }))
    }

    function test_textsInEveryLanguage(data) {
        const seen = []
        for (const language of ["en", "zh", "zh-Hant"]) {
            Translations.currentLanguage = language
            const text = Translations.t(data.key)
            verify(text !== data.key, language)
            verify(seen.indexOf(text) < 0, language + " has a text of its own")
            seen.push(text)
        }
    }
}
