import QtQuick
import QtTest
import appclient
import "../common/clickGuards.js" as ClickGuards

ShellTestCase {
    id: testCase
    name: "FileProblems"

    // Each problem says what it stops and nothing more: only log.txt unusable says that the
    // log alone is not written.
    function test_problemIsNamedWithItsFix_data() {
        return [
            {
                tag: "a file as the data folder",
                condition: "dataFolderIsAFile",
                text: "file_problem_not_a_folder",
                stops: "file_problem_stops_data",
                command: "mv"
            },
            {
                tag: "an emptied key file",
                condition: "emptyKey",
                text: "file_problem_key_replaced",
                stops: "",
                command: ""
            },
            {
                tag: "a folder as log.txt",
                condition: "logIsAFolder",
                text: "file_problem_not_a_file",
                stops: "file_problem_stops_log",
                command: "mv"
            },
            {
                tag: "log.txt a link into a folder not mounted",
                condition: "logLinksToNothing",
                text: "file_problem_link_not_there",
                stops: "file_problem_stops_log",
                command: ""
            },
            {
                tag: "config.json a link to itself",
                condition: "configLoops",
                text: "file_problem_link_loop",
                stops: "",
                command: ""
            },
            {
                tag: "log.txt marked immutable",
                condition: "immutableLog",
                text: "file_problem_immutable",
                stops: "file_problem_stops_log",
                command: "sudo chattr -i --"
            },
        ];
    }

    function test_problemIsNamedWithItsFix(data) {
        const problems = shellTest.publishFileProblems(data.condition);
        if (data.condition === "immutableLog" && problems.length === 0)
            skip("marking a file immutable needs root of the machine and chattr");
        compare(problems.length, 1);
        const problem = problems[0];
        verify(problem.path !== "");
        createMain();
        const dialog = child("messageDialog");
        tryCompare(dialog, "opened", true);
        ClickGuards.waitFor(testCase);
        compare(child("messageTitleText").text, Translations.t("file_problem_title"));
        const body = TextRules.withoutJoiners(child("messageBodyText").text);
        const named = Translations.t(data.text).replace("%1", problem.path).replace("%2", problem.target ?? problem.owner).replace("%3", problem.owner);
        verify(body.startsWith(named), body);
        const claims = ["file_problem_stops_settings", "file_problem_stops_sign_in", "file_problem_stops_data", "file_problem_stops_servers", "file_problem_stops_log"];
        for (const claim of claims)
            compare(body.indexOf(Translations.t(claim)) >= 0, claim === data.stops, claim);
        if (data.command !== "") {
            verify((problem.command + " ").startsWith(data.command + " '" + problem.path + "' "), problem.command);
            verify(body.endsWith(Translations.t("file_problem_fix") + "\n" + problem.command), body);
        } else {
            compare(problem.command, "");
            verify(body.indexOf(Translations.t("file_problem_fix")) < 0, body);
        }

        mouseClick(child("messageOkButton"));
        tryCompare(dialog, "opened", false);
    }

    // A sign-in through the window that cannot be saved for the next start holds for this run
    // and is told by its cause: the data folder is on a read-only disk (which start-up told
    // already) or on a full one; where no cause is known (the key that protects it cannot be
    // made: a folder in its place), without a guess. One that is saved is not told.
    function test_signInThatCannotBeSavedIsTold_data() {
        return [
            {
                tag: "key cannot be made",
                condition: "blockedKey",
                text: "credentials_not_saved"
            },
            {
                tag: "read-only data disk",
                condition: "readOnly",
                text: "credentials_not_saved_read_only"
            },
            {
                tag: "full data disk",
                condition: "full",
                text: "credentials_not_saved_full"
            },
            {
                tag: "saved",
                condition: "",
                text: ""
            },
        ];
    }

    function test_signInThatCannotBeSavedIsTold(data) {
        verify(shellTest.blockSecretKey(data.condition === "blockedKey"));
        let folder = "";
        const onSmallDisk = data.condition === "readOnly" || data.condition === "full";
        if (onSmallDisk) {
            const why = shellTest.putDataFolderOnSmallDisk(data.condition);
            if (why !== "")
                skip("no small disk here: " + why);
            folder = shellTest.dataFolder();
            // Start-up tells a read-only folder; a full disk it does not see.
            const problems = shellTest.publishFileProblems("asFound");
            compare(problems.length, data.condition === "readOnly" ? 1 : 0);
            if (problems.length > 0) {
                compare(problems[0].kind, "cannotUse");
                compare(problems[0].reason, "readOnly");
                compare(problems[0].path, folder);
            }
        }
        createReadyMain();
        main.requestActivate();
        tryVerify(() => main.active, 20000, "the window has the keyboard");
        if (data.condition === "readOnly") {
            // Start-up's notice comes first and is read.
            tryCompare(child("messageDialog"), "opened", true);
            ClickGuards.waitFor(testCase);
            compare(child("messageTitleText").text, Translations.t("file_problem_title"));
            verify(TextRules.withoutJoiners(child("messageBodyText").text).startsWith(Translations.t("file_problem_read_only").replace("%1", folder)));
            mouseClick(child("messageOkButton"));
            tryCompare(child("messageDialog"), "opened", false);
        }
        const view = child("mainContent");
        tryCompare(child("menuOverlay"), "initialized", true);
        tryCompare(child("menuOverlay"), "x", -child("menuOverlay").width);
        // A first load covers the window until the backend answers.
        for (const name of ["subscriptionLoadingOverlay", "storeLoadingOverlay", "ticketLoadingOverlay", "announcementLoadingOverlay"]) {
            const overlay = findChild(main, name);
            if (overlay)
                tryCompare(overlay, "active", false, 20000, name);
        }
        const menuButton = child("menuButton");
        tryCompare(menuButton, "visible", true);
        mouseClick(menuButton);
        tryCompare(child("menuOverlay"), "x", 0);
        ClickGuards.waitFor(testCase);
        mouseClick(placed("profileArea"));
        compare(view.authPage, "login");
        // The closing menu hands the keyboard back before the page takes it.
        tryCompare(child("menuOverlay"), "x", -child("menuOverlay").width);

        testBackend.reply("POST", "/v1/auth/login", {
            msg: "success",
            data: {
                token: "window-token"
            }
        });
        tryVerify(() => findChild(main, "loginView") && findChild(main, "loginView").visible, 20000, "the sign-in page is shown");
        const login = child("loginView");
        // Made, as it shows, off the frame (slowly on a loaded machine): once made it gives its first
        // field the keyboard, which would take it from a field clicked before.
        tryVerify(() => login.parent.status === Loader.Ready && findChild(login, "emailField").activeFocus, 20000, "the sign-in view was made and took the keyboard");
        ClickGuards.waitFor(testCase);
        for (const [name, text] of [["emailField", "me@example.com"], ["passwordField", "Secret123"]]) {
            const field = findChild(login, name);
            mouseClick(field);
            tryVerify(() => field.activeFocus, 20000, name + " has the keyboard");
            for (const ch of text)
                keyClick(ch);
            compare(field.text, text);
        }
        mouseClick(findChild(login, "loginButton"));
        tryCompare(auth, "isLoggedIn", true);
        compare(testBackend.lastRequestJson("POST", "/v1/auth/login").email, "me@example.com");

        if (data.text === "") {
            verify(String(shellTest.iniValue("Auth/token")).startsWith("protected:"));
            wait(50); // a notice would open from the event loop
            const loader = child("messageDialogLoader");
            verify(!loader.item || !loader.item.opened, "no notice for a saved sign-in");
            return;
        }
        const dialog = child("messageDialog");
        tryCompare(dialog, "opened", true);
        ClickGuards.waitFor(testCase);
        compare(child("messageTitleText").text, Translations.t("notice"));
        compare(TextRules.withoutJoiners(child("messageBodyText").text), Translations.t(data.text).replace("%1", folder));
        compare(shellTest.iniValue("Auth/token"), undefined);
        mouseClick(child("messageOkButton"));
        tryCompare(dialog, "opened", false);
        verify(auth.isLoggedIn, "the session holds for this run");
    }

    function test_noProblemNoNotice() {
        createMain();
        compare(child("messageDialogLoader").item, null, "no notice was made at start");
    }

    function test_textsInEveryLanguage_data() {
        // Every reason of the file rules' one list, named as the window names it.
        const links = shellTest.placeReasonNames().map(reason => "file_problem_link_" + reason.replace(/[A-Z]/g, letter => "_" + letter.toLowerCase()));
        const stops = ["settings", "theme", "sign_in", "data", "servers", "connection", "log", "earlier_log"].map(what => "file_problem_stops_" + what);
        return ["file_problem_title", "file_problem_cannot_use", "file_problem_not_a_folder", "file_problem_not_a_file", "file_problem_key_replaced", "file_problem_fix", "file_problem_read_only_advice", "file_problem_immutable", "file_problem_sign_in_kept", "file_problem_leftovers_kept", "file_problem_leftovers_stay", "file_problem_channel_unserved", "connection_resume_not_kept", "connection_resume_not_stored", "connection_resume_no_rights", "error_clock", "credentials_not_saved", "credentials_not_saved_read_only", "credentials_not_saved_full"].concat(links, stops).map(key => ({
                    tag: key,
                    key: key
                }));
    }

    function test_textsInEveryLanguage(data) {
        const seen = [];
        for (const language of ["en", "zh", "zh-Hant"]) {
            Translations.currentLanguage = language;
            const text = Translations.t(data.key);
            verify(text !== data.key, language);
            verify(seen.indexOf(text) < 0, language + " has a text of its own");
            seen.push(text);
        }
    }
}
