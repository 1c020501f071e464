import QtQuick
import QtTest
import appclient
import "../common/clickGuards.js" as ClickGuards

// The window on a 1366 x 768 laptop at 200 % (a screen of 683 x 384), and on a screen of
// 400 x 384: the start-up notice that names file problems fits, scrolls by the wheel and by keys,
// and can be copied from.
TestCase {
    id: testCase
    name: "Laptop"
    when: windowShown

    property var main: null

    Component {
        id: mainComponent
        Main {
            authObject: auth
            serviceObject: service
            subscriptionObject: subscription
            subscribeHandlerObject: subscribeHandler
            storeObject: store
            ticketObject: ticket
            announcementObject: announcement
            versionCheckerObject: versionChecker
            trayHandlerObject: trayHandler
        }
    }

    function init() {
        wait(0); // lets the previous test's window go before the files are reset
        shellTest.clearIni();
        shellTest.resetHandlers();
        Translations.currentLanguage = "en";
        Theme.darkMode = false;
    }

    function child(name) {
        const found = findChild(main, name);
        verify(found, "found " + name);
        return found;
    }

    // Two problems with their fixes, the second with a long path.
    function showTwoProblems() {
        const problems = shellTest.publishFileProblems("dataFolderIsAFile");
        compare(problems.length, 1);
        const second = Object.assign({}, problems[0]);
        second.path = problems[0].path + "/a/folder/deep/down/in/the/home/of/the/user";
        second.command = "mv '" + second.path + "' '" + second.path + ".moved-away'";
        main = createTemporaryObject(mainComponent, testCase);
        verify(main);
        tryVerify(() => main.mainContent !== null, 20000, "the page host was made");
        compare(main.height, 384, "the window takes the screen's height");
        main.showFileProblems([problems[0], second]);
        const dialog = child("messageDialog");
        tryCompare(dialog, "opened", true);
        waitForRendering(main.contentItem);
        return second;
    }

    function test_fileProblemsFitAndScroll_data() {
        return [
            {
                tag: "en",
                language: "en"
            },
            {
                tag: "zh",
                language: "zh"
            },
        ];
    }

    function test_fileProblemsFitAndScroll(data) {
        Translations.currentLanguage = data.language;
        const second = showTwoProblems();
        const dialog = child("messageDialog");
        const ok = child("messageOkButton");
        const okTop = ok.mapToItem(main.contentItem, 0, 0).y;
        verify(okTop >= 0 && okTop + ok.height <= main.height, "OK lies in the window: " + okTop + " + " + ok.height);
        const top = dialog.contentItem.mapToItem(main.contentItem, 0, 0).y;
        verify(top >= 0 && top + dialog.height <= main.height, "the notice lies in the window");

        // The wheel scrolls the text to its end, where the second fix is whole.
        const scroll = child("messageBodyScroll");
        const body = child("messageBodyText");
        verify(scroll.contentHeight > scroll.height, "the text is longer than its room");
        for (let i = 0; i < 20 && !scroll.atYEnd; ++i) {
            mouseWheel(scroll, scroll.width / 2, scroll.height / 2, 0, -120);
            tryVerify(() => !scroll.moving, 20000);
        }
        verify(scroll.atYEnd, "the wheel reached the end");
        const end = body.positionToRectangle(body.text.length);
        const endInView = body.mapToItem(scroll, end.x, end.y + end.height).y;
        verify(endInView <= scroll.height + 1, "the last line is in sight: " + endInView + " of " + scroll.height);
        verify(TextRules.withoutJoiners(body.text).endsWith(second.command));

        // The fix can be selected and copied.
        body.selectAll();
        compare(body.selectedText, body.text);
        mouseClick(ok);
        tryCompare(dialog, "opened", false);
    }

    // The notice scrolls by keys wherever the focus is in it, and a screen reader is given its
    // whole text, each fix with its paths, and a scroll bar named by its title.
    function test_fileProblemsScrollByKeys() {
        const second = showTwoProblems();
        // The start-up overlay holds the keyboard until the version check has answered.
        verify(shellTest.finishVersionCheck("1.0.0", "https://example.com/download"));
        auth.setInitializing(false);
        const timer = child("startupLoadingTimer");
        timer.stop();
        timer.triggered();
        tryCompare(child("startupLoadingOverlay"), "active", false);
        main.requestActivate();
        tryVerify(() => main.active, 20000, "the window has the keyboard");
        const dialog = child("messageDialog");
        const scroll = child("messageBodyScroll");
        const body = child("messageBodyText");
        const end = scroll.contentHeight - scroll.height;
        verify(end > 0, "the text is longer than its room");
        tryVerify(() => child("messageCloseX").activeFocus, 20000, "the notice opens on its cross");
        compare(scroll.contentY, 0);
        keyClick(Qt.Key_Down);
        const line = scroll.contentY;
        verify(line > 0, "Down scrolls a line");
        keyClick(Qt.Key_PageDown);
        verify(scroll.contentY >= Math.min(end, line + scroll.height / 2), "Page Down scrolls about a view: " + scroll.contentY);
        keyClick(Qt.Key_End);
        compare(scroll.contentY, end);
        const last = body.positionToRectangle(body.text.length);
        verify(body.mapToItem(scroll, 0, last.y + last.height).y <= scroll.height + 1, "the last line is in sight");
        keyClick(Qt.Key_Up);
        compare(scroll.contentY, Math.max(0, end - line));
        keyClick(Qt.Key_PageUp);
        verify(scroll.contentY < Math.max(0, end - line) || scroll.contentY === 0, "Page Up scrolls back");
        keyClick(Qt.Key_Home);
        compare(scroll.contentY, 0);
        // The same from OK, the notice's other control; none of the keys closes it.
        keyClick(Qt.Key_Tab);
        verify(child("messageOkButton").activeFocus, "Tab reaches OK");
        keyClick(Qt.Key_End);
        compare(scroll.contentY, end);
        keyClick(Qt.Key_Home);
        compare(scroll.contentY, 0);
        verify(dialog.opened);

        screenReader.listen();
        const read = screenReader.read(body);
        compare(read.role, Accessible.StaticText);
        compare(read.name, TextRules.withoutJoiners(body.text));
        verify(read.name.indexOf(Translations.t("file_problem_fix") + "\n" + second.command) > 0, read.name);
        // Its scroll bar is named by the notice's title.
        compare(screenReader.read(child("messageBodyBar")).name, Translations.t("file_problem_title"));
        keyClick(Qt.Key_Escape);
        tryCompare(dialog, "opened", false);
    }

    function test_textIsSelectedByMouse() {
        showTwoProblems();
        const body = child("messageBodyText");
        ClickGuards.waitFor(testCase);
        mouseDoubleClickSequence(body, 30, 10);
        verify(body.selectedText.length > 0, "a double click selects a word");
    }

    // A refused sign-in submitted with Return in the window brings its error wholly into sight;
    // the keyboard stays in the password field.
    function test_refusedSignInComesIntoSight() {
        main = createTemporaryObject(mainComponent, testCase);
        verify(main);
        tryVerify(() => main.mainContent !== null, 20000, "the page host was made");
        verify(shellTest.finishVersionCheck("1.0.0", "https://example.com/download"));
        auth.setInitializing(false);
        const timer = child("startupLoadingTimer");
        timer.stop();
        timer.triggered();
        main.requestActivate();
        tryVerify(() => main.active, 20000);
        tryCompare(child("menuOverlay"), "initialized", true);
        mouseClick(child("menuButton"));
        tryCompare(child("menuOverlay"), "x", 0);
        ClickGuards.waitFor(testCase);
        mouseClick(child("profileArea"));
        tryCompare(child("menuOverlay"), "x", -child("menuOverlay").width);
        tryVerify(() => findChild(main, "loginView") && findChild(main, "loginView").visible, 20000);
        testBackend.reply("POST", "/v1/auth/login", {
            msg: "user password error"
        });
        const login = child("loginView");
        // The view shows while it is still being made (a loaded machine makes it slowly); once
        // made it gives its first field the keyboard. A click and keys before that land elsewhere.
        tryVerify(() => login.parent.status === Loader.Ready && findChild(login, "emailField").activeFocus, 20000, "the sign-in view was made and took the keyboard");
        ClickGuards.waitFor(testCase);
        mouseClick(findChild(login, "emailField"));
        for (const ch of "me@example.com")
            keyClick(ch);
        keyClick(Qt.Key_Tab);
        for (const ch of "Secret123")
            keyClick(ch);
        keyClick(Qt.Key_Return);
        const notice = findChild(login, "errorNotice");
        tryCompare(notice, "visible", true);
        const scroller = findChild(login, "scroller");
        waitForRendering(main.contentItem);
        const top = notice.mapToItem(scroller, 0, 0).y;
        const bottom = top + notice.height;
        verify(top >= 0 && bottom <= scroller.height, "the error lies in sight: " + top + " to " + bottom + " of " + scroller.height);
        const inWindow = notice.mapToItem(main.contentItem, 0, notice.height).y;
        verify(inWindow <= main.height, "the error's foot is in the window: " + inWindow);
        verify(findChild(login, "passwordField").activeFocus);
    }
}
