import QtQuick
import QtTest
import appclient
import "../common/clickGuards.js" as ClickGuards

ShellTestCase {
    id: testCase
    name: "Dialogs"

    function popup(id, title, content) {
        return {
            id: id,
            title: title,
            content: content || "",
            show: true,
            pinned: false,
            popup: true,
            created_at: 0,
            updated_at: 0
        };
    }

    // The announcement dialog, waited for: it is made when it first opens.
    function announcementDialog() {
        tryVerify(() => findChild(main, "announcementDialog") !== null, 20000, "the announcement dialog was made");
        return child("announcementDialog");
    }

    // The announcement dialog shows; it is made the first time it opens.
    function announcementShown() {
        const dialog = findChild(main, "announcementDialog");
        return dialog !== null && dialog.visible;
    }

    // No popup may open within a window long enough for the 300 ms delay to have passed: a
    // sleep, as nothing is to happen.
    function verifyNoPopupOpens() {
        wait(500);
        verify(!announcementShown());
    }

    // At start the message dialog, the announcement dialog and the close choice do not exist;
    // each is made when first shown and kept, and works by clicks and keys as before.
    function test_overlaysAreMadeWhenFirstShown() {
        createReadyMain();
        const loaders = ["messageDialogLoader", "announcementDialogLoader", "closeChoiceLoader"].map(child);
        for (const loader of loaders) {
            compare(loader.status, Loader.Null, loader.objectName);
            compare(loader.item, null, loader.objectName);
        }
        for (const name of ["messageDialog", "announcementDialog", "closeChoiceOverlay"])
            compare(findChild(main, name), null, name);

        main.requestActivate();
        tryVerify(() => main.active, 20000, "the window has the keyboard");
        main.showMessage("First", "One");
        const dialog = child("messageDialog");
        compare(loaders[0].item, dialog);
        tryCompare(dialog, "opened", true);
        ClickGuards.waitFor(testCase);
        compare(child("messageTitleText").text, "First");
        compare(child("messageBodyText").text, "One");
        keyClick(Qt.Key_Escape);
        tryCompare(dialog, "visible", false);
        compare(loaders[1].item, null, "the announcement dialog is still not made");
        compare(loaders[2].item, null, "the close choice is still not made");

        main.showMessage("Second", "Two");
        compare(child("messageDialog"), dialog, "the dialog is kept");
        tryCompare(dialog, "opened", true);
        ClickGuards.waitFor(testCase);
        compare(child("messageTitleText").text, "Second");
        mouseClick(child("messageOkButton"));
        tryCompare(dialog, "visible", false);

        main.showAnnouncementDialog(popup(1, "One", "<p>Text</p>"));
        tryCompare(announcementDialog(), "opened", true);
        ClickGuards.waitFor(testCase);
        mouseClick(child("announcementCloseX"));
        tryCompare(announcementDialog(), "visible", false);

        main.close();
        tryCompare(child("closeChoiceOverlay"), "opened", true);
        ClickGuards.waitFor(testCase);
        compare(loaders[2].status, Loader.Ready);
    }

    function test_showMessage_data() {
        return [
            {
                tag: "title and text",
                title: "Claimed",
                text: "Your plan is ready.",
                shownTitle: "Claimed",
                shownText: "Your plan is ready."
            },
            {
                tag: "empty title",
                title: "",
                text: "Body",
                shownTitle: "notice",
                shownText: "Body"
            },
            {
                tag: "nothing given",
                title: undefined,
                text: undefined,
                shownTitle: "notice",
                shownText: ""
            },
            {
                tag: "markup stays text",
                title: "<b>Bold</b>",
                text: "<img src='https://x/y.png'>",
                shownTitle: "<b>Bold</b>",
                shownText: "<img src='https://x/y.png'>"
            },
        ];
    }

    function test_showMessage(data) {
        createReadyMain();
        main.showMessage(data.title, data.text);
        const dialog = child("messageDialog");
        tryCompare(dialog, "opened", true);
        ClickGuards.waitFor(testCase);
        const title = child("messageTitleText");
        const body = child("messageBodyText");
        compare(title.text, data.shownTitle === "notice" ? Translations.t("notice") : data.shownTitle);
        // As given: the joiners that keep a path whole are not part of it.
        compare(TextRules.withoutJoiners(body.text), data.shownText);
        compare(title.textFormat, Text.PlainText);
        compare(body.textFormat, Text.PlainText);
        compare(child("messageOkButton").text, Translations.t("ok"));
    }

    function test_secondMessageReplacesTheFirst() {
        createReadyMain();
        main.showMessage("First", "One");
        main.showMessage("Second", "Two");
        compare(child("messageTitleText").text, "Second");
        compare(child("messageBodyText").text, "Two");
        tryCompare(child("messageDialog"), "opened", true);
        ClickGuards.waitFor(testCase);
    }

    function test_defaultTitleFollowsTheLanguageUntilSet() {
        createReadyMain();
        child("messageDialogLoader").active = true;
        const title = child("messageTitleText");
        Translations.currentLanguage = "zh";
        compare(title.text, Translations.t("notice"));
        main.showMessage("Fixed", "");
        Translations.currentLanguage = "en";
        compare(title.text, "Fixed");
    }

    function test_mainViewSignalsReachTheDialogs() {
        createReadyMain();
        const content = child("mainContent");
        content.showMessage("From page", "Text");
        tryCompare(child("messageDialog"), "opened", true);
        ClickGuards.waitFor(testCase);
        compare(child("messageTitleText").text, "From page");
        content.announcementSelected(popup(3, "Picked", "<p>Body</p>"));
        tryCompare(announcementDialog(), "opened", true);
        ClickGuards.waitFor(testCase);
        compare(main.activeAnnouncement.id, 3);
    }

    function test_messageDialogCloses_data() {
        return [
            {
                tag: "OK button",
                how: "ok"
            },
            {
                tag: "close button",
                how: "x"
            },
            {
                tag: "Escape",
                how: "escape"
            },
            {
                tag: "press outside",
                how: "outside"
            },
        ];
    }

    function test_messageDialogCloses(data) {
        createReadyMain();
        main.showMessage("Title", "Text");
        const dialog = child("messageDialog");
        tryCompare(dialog, "opened", true);
        ClickGuards.waitFor(testCase);
        if (data.how === "ok")
            mouseClick(child("messageOkButton"));
        else if (data.how === "x")
            mouseClick(child("messageCloseX"));
        else if (data.how === "escape")
            keyClick(Qt.Key_Escape);
        else
            mouseClick(main.contentItem, 3, 3);
        tryCompare(dialog, "visible", false);
    }

    // The cross of each dialog is reached with Tab and pressed with Space, Return or Enter.
    function test_closeCrossByKeys_data() {
        const rows = [];
        for (const [key, name] of [[Qt.Key_Space, "Space"], [Qt.Key_Return, "Return"], [Qt.Key_Enter, "Enter"]]) {
            rows.push({
                tag: `announcement, ${name}`,
                dialog: "announcementDialog",
                cross: "announcementCloseX",
                key
            });
            rows.push({
                tag: `message, ${name}`,
                dialog: "messageDialog",
                cross: "messageCloseX",
                key
            });
        }
        return rows;
    }

    function test_closeCrossByKeys(data) {
        createReadyMain();
        main.requestActivate();
        tryVerify(() => main.active, 20000, "the window has the keyboard");
        if (data.dialog === "messageDialog")
            main.showMessage("Title", "Text");
        else
            verify(shellTest.showPopupAnnouncements([popup(7, "Seven", "<p>No link here.</p>")]));
        tryVerify(() => findChild(main, data.dialog) !== null, 20000, "the dialog was made");
        const dialog = child(data.dialog);
        tryCompare(dialog, "opened", true);
        ClickGuards.waitFor(testCase);
        const cross = child(data.cross);
        for (let i = 0; i < 6 && !cross.activeFocus; ++i)
            keyClick(Qt.Key_Tab);
        verify(cross.activeFocus, "Tab reaches the cross");
        keyClick(data.key);
        tryCompare(dialog, "visible", false);
    }

    // Closed by a button or by Escape, a dialog gives the keyboard focus back to the control
    // that had it, which shows it.
    function test_focusReturnsAfterTheDialog_data() {
        return [
            {
                tag: "message, OK by Return",
                dialog: "messageDialog",
                close: "messageOkButton",
                key: Qt.Key_Return
            },
            {
                tag: "message, cross by Space",
                dialog: "messageDialog",
                close: "messageCloseX",
                key: Qt.Key_Space
            },
            {
                tag: "message, Escape",
                dialog: "messageDialog",
                key: Qt.Key_Escape
            },
            {
                tag: "announcement, cross by Return",
                dialog: "announcementDialog",
                close: "announcementCloseX",
                key: Qt.Key_Return
            },
            {
                tag: "announcement, Escape",
                dialog: "announcementDialog",
                key: Qt.Key_Escape
            },
        ];
    }

    function test_focusReturnsAfterTheDialog(data) {
        createReadyMain();
        main.requestActivate();
        tryVerify(() => main.active, 20000, "the window has the keyboard");
        const menuButton = child("menuButton");
        // The page is made off the frame; until then the menu button only holds the keyboard for
        // it. Tab goes through the page to the menu button, as a person's Tab does.
        tryVerify(() => findChild(main, "subscriptionsPage") !== null && findChild(main, "subscriptionsPage").visible, 20000, "the connection page was made");
        let tabs = 0;
        do
            keyClick(Qt.Key_Tab);
        while (++tabs < 12 && !menuButton.activeFocus)
        verify(menuButton.activeFocus, "Tab reaches the menu button");
        if (data.dialog === "messageDialog")
            main.showMessage("Title", "Text");
        else
            main.showAnnouncementDialog(popup(3, "Three", "<p>Text</p>"));
        tryVerify(() => findChild(main, data.dialog) !== null, 20000, "the dialog was made");
        const dialog = child(data.dialog);
        tryCompare(dialog, "opened", true);
        ClickGuards.waitFor(testCase);
        verify(!menuButton.activeFocus, "the open dialog has the keyboard");
        if (data.close) {
            const button = child(data.close);
            for (let i = 0; i < 6 && !button.activeFocus; ++i)
                keyClick(Qt.Key_Tab);
            verify(button.activeFocus, "Tab reaches " + data.close);
            verify(findChild(button, "focusRing").visible, data.close + " shows its focus ring");
        }
        keyClick(data.key);
        tryCompare(dialog, "visible", false);
        tryVerify(() => menuButton.activeFocus, 20000, "the focus is back on the menu button");
        verify(findChild(menuButton, "focusRing").visible, "the menu button shows its focus ring");
    }

    function test_dialogSizes_data() {
        return [
            {
                tag: "smallest window",
                width: 360,
                message: 324,
                announcement: 324
            },
            {
                tag: "default window",
                width: 400,
                message: 340,
                announcement: 360
            },
            {
                tag: "widest window",
                width: 480,
                message: 340,
                announcement: 360
            },
        ];
    }

    function test_dialogSizes(data) {
        createReadyMain();
        main.width = data.width;
        tryCompare(main.contentItem, "width", data.width);
        main.showMessage("Title", "Text");
        main.showAnnouncementDialog(popup(1, "One", "Text"));
        compare(child("messageDialog").width, data.message);
        compare(announcementDialog().width, data.announcement);
    }

    function test_longAnnouncementScrolls() {
        createReadyMain();
        main.showAnnouncementDialog(popup(1, "Long", "<p>" + "Many words in a row. ".repeat(400) + "</p>"));
        tryCompare(announcementDialog(), "opened", true);
        ClickGuards.waitFor(testCase);
        const flick = child("announcementFlick");
        tryCompare(announcementDialog(), "height", 0.8 * main.height);
        tryCompare(flick, "height", 0.8 * main.height - 40 - 16 - 14 - 1);
        verify(flick.interactive);
        verify(flick.contentHeight > flick.height);
        flick.contentY = 100000;
        flick.returnToBounds();
        tryVerify(() => flick.contentY <= flick.contentHeight - flick.height);
    }

    function test_shortAnnouncementFits() {
        createReadyMain();
        main.showAnnouncementDialog(popup(1, "Short", "One line."));
        tryCompare(announcementDialog(), "opened", true);
        ClickGuards.waitFor(testCase);
        const flick = child("announcementFlick");
        tryVerify(() => flick.height === flick.contentHeight && flick.contentHeight > 52);
        verify(!flick.interactive);
        verify(announcementDialog().height < 0.8 * main.height);
        compare(child("announcementContent").textFormat, Text.RichText);
    }

    function test_announcementTitle_data() {
        return [
            {
                tag: "trimmed",
                item: {
                    title: "  Maintenance  "
                },
                expected: "Maintenance"
            },
            {
                tag: "blank",
                item: {
                    title: "   "
                },
                expected: "fallback"
            },
            {
                tag: "missing",
                item: {},
                expected: "fallback"
            },
            {
                tag: "null",
                item: {
                    title: null
                },
                expected: "fallback"
            },
            {
                tag: "number",
                item: {
                    title: 5
                },
                expected: "5"
            },
            {
                tag: "no item",
                item: null,
                expected: "fallback"
            },
        ];
    }

    function test_announcementTitle(data) {
        createMain();
        compare(main.announcementTitle(data.item, "fallback"), data.expected);
    }

    function test_blankTitleShowsNotice() {
        createReadyMain();
        main.showAnnouncementDialog(popup(1, "  ", "x"));
        compare(child("announcementTitleText").text, Translations.t("notice"));
        compare(child("announcementTitleText").textFormat, Text.PlainText);
    }

    function test_firstPopupOpensOnce() {
        createReadyMain();
        verify(shellTest.showPopupAnnouncements([popup(7, "Seven"), popup(9, "Nine")]));
        tryCompare(announcementDialog(), "opened", true);
        ClickGuards.waitFor(testCase);
        compare(main.activeAnnouncement.id, 7);
        compare(main.lastPopupAnnouncementId, 7);
        announcementDialog().close();
        tryCompare(announcementDialog(), "visible", false);

        verify(shellTest.showPopupAnnouncements([popup(7, "Seven"), popup(9, "Nine")]));
        verifyNoPopupOpens();

        verify(shellTest.showPopupAnnouncements([popup(9, "Nine")]));
        tryCompare(announcementDialog(), "opened", true);
        ClickGuards.waitFor(testCase);
        compare(main.activeAnnouncement.id, 9);
        announcementDialog().close();
        tryCompare(announcementDialog(), "visible", false);

        verify(shellTest.showPopupAnnouncements([popup(7, "Seven")]));
        tryCompare(announcementDialog(), "opened", true);
        ClickGuards.waitFor(testCase);
        compare(main.activeAnnouncement.id, 7);
    }

    function test_popupWithoutUsableId_data() {
        return [
            {
                tag: "no id",
                item: {
                    title: "x",
                    content: "y"
                }
            },
            {
                tag: "null id",
                item: {
                    id: null,
                    title: "x"
                }
            },
            {
                tag: "id 0",
                item: {
                    id: 0,
                    title: "x"
                }
            },
        ];
    }

    function test_popupWithoutUsableId(data) {
        createReadyMain();
        verify(shellTest.showPopupAnnouncements([data.item]));
        verifyNoPopupOpens();
        compare(main.lastPopupAnnouncementId, 0);
    }

    function test_popupWaitsForTheGate_data() {
        return [
            {
                tag: "payment overlay open",
                block: () => showPaymentOverlay(true),
                unblock: () => showPaymentOverlay(false)
            },
            {
                tag: "session starting",
                block: () => auth.setInitializing(true),
                unblock: () => auth.setInitializing(false)
            },
        ];
    }

    // The store's payment-status overlay on the store section holds the popup back.
    function showPaymentOverlay(open) {
        const view = child("mainContent");
        storeSection().paymentOverlayOpen = open;
        compare(view.canShowStartupAnnouncement, !open);
    }

    // The store section shown, its page made (a page is made the first time its section shows).
    function storeSection() {
        const view = child("mainContent");
        view.currentSection = 1;
        tryVerify(() => {
            const page = findChild(view, "storePage");
            return page !== null && page.parent.status === Loader.Ready;
        }, 20000, "the store page was made");
        return findChild(view, "storePage");
    }

    function test_popupWaitsForTheGate(data) {
        createReadyMain();
        data.block();
        verify(shellTest.showPopupAnnouncements([popup(4, "Four")]));
        verifyNoPopupOpens();
        data.unblock();
        tryCompare(announcementDialog(), "opened", true);
        ClickGuards.waitFor(testCase);
        compare(main.activeAnnouncement.id, 4);
    }

    // The order of events, not a window in which nothing may happen yet: a busy machine may
    // run the timers late, never early. The start delay's end starts the opening timer of 300 ms;
    // a mark of 200 ms started with it passes before the popup opens.
    function test_popupWaitsForTheStartDelay() {
        createMain();
        const opener = findChild(main, "announcementOpenTimer");
        compare(opener.interval, 300);
        const mark = Qt.createQmlObject("import QtQuick; Timer { interval: 200 }", testCase);
        const order = [];
        const onDelay = () => {
            if (main.startupLoadingDelayElapsed)
                order.push("delay");
        };
        const onOpener = () => {
            if (!opener.running || !main.startupLoadingDelayElapsed)
                return;
            order.push("opening timer");
            mark.start();
        };
        const onMark = () => order.push("mark");
        const onShown = () => {
            if (main.activeAnnouncement.id === 5)
                order.push("popup");
        };
        main.startupLoadingDelayElapsedChanged.connect(onDelay);
        opener.runningChanged.connect(onOpener);
        mark.triggered.connect(onMark);
        main.activeAnnouncementChanged.connect(onShown);
        verify(shellTest.finishVersionCheck("1.0.0", "https://example.com/download"));
        auth.setInitializing(false);
        verify(shellTest.showPopupAnnouncements([popup(5, "Five")]));
        tryCompare(announcementDialog(), "opened", true);
        main.startupLoadingDelayElapsedChanged.disconnect(onDelay);
        opener.runningChanged.disconnect(onOpener);
        main.activeAnnouncementChanged.disconnect(onShown);
        mark.destroy();
        compare(order.slice(order.indexOf("delay"), order.indexOf("delay") + 4), ["delay", "opening timer", "mark", "popup"], "the popup waits for the start delay, then for its opening timer");
        ClickGuards.waitFor(testCase);
    }

    function test_gateClosingAgainCancelsThePopup() {
        createReadyMain();
        storeSection();
        verify(shellTest.showPopupAnnouncements([popup(6, "Six")]));
        showPaymentOverlay(true);
        verifyNoPopupOpens();
    }

    function test_listChangeWhileOpenSchedulesNothing() {
        createReadyMain();
        main.showAnnouncementDialog(popup(2, "Chosen"));
        tryCompare(announcementDialog(), "opened", true);
        ClickGuards.waitFor(testCase);
        verify(shellTest.showPopupAnnouncements([popup(8, "Eight")]));
        wait(500); // nothing is to happen within the popup's delay
        compare(main.activeAnnouncement.id, 2);
        announcementDialog().close();
        verifyNoPopupOpens();
    }

    function test_chosenAnnouncementIgnoresTheGate() {
        createMain();
        main.showAnnouncementDialog(null);
        verify(!announcementShown());
        main.showAnnouncementDialog(popup(11, "Chosen"));
        tryCompare(announcementDialog(), "opened", true);
        ClickGuards.waitFor(testCase);
        compare(main.lastPopupAnnouncementId, 0);
    }

    // Web and mail addresses go to the system's handler; any other kind is refused and the
    // dialog says it was not opened for its kind (not for want of a browser).
    function test_links_data() {
        return [
            {
                tag: "https",
                link: "https://example.com/news?id=1",
                opened: ["https://example.com/news?id=1"]
            },
            {
                tag: "http",
                link: "http://example.com/",
                opened: ["http://example.com/"]
            },
            {
                tag: "upper-case scheme",
                link: "HTTPS://example.com/a",
                opened: ["https://example.com/a"]
            },
            {
                tag: "surrounding spaces",
                link: "  https://example.com/b ",
                opened: ["https://example.com/b"]
            },
            {
                tag: "mailto",
                link: "mailto:someone@example.com",
                opened: ["mailto:someone@example.com"]
            },
            {
                tag: "mailto with a subject",
                link: "MAILTO:support@example.com?subject=Help",
                opened: ["mailto:support@example.com?subject=Help"]
            },
            {
                tag: "file",
                link: "file:///etc/passwd",
                opened: [],
                refused: true
            },
            {
                tag: "javascript",
                link: "javascript:alert(1)",
                opened: [],
                refused: true
            },
            {
                tag: "mailto without an address",
                link: "mailto:",
                opened: [],
                refused: true
            },
            {
                tag: "ftp",
                link: "ftp://example.com/file",
                opened: [],
                refused: true
            },
            {
                tag: "data",
                link: "data:text/html,<b>x</b>",
                opened: [],
                refused: true
            },
            {
                tag: "relative",
                link: "/news/1",
                opened: [],
                refused: true
            },
            {
                tag: "https without host",
                link: "https:example.com",
                opened: [],
                refused: true
            },
            {
                tag: "empty",
                link: "",
                opened: []
            },
        ];
    }

    function test_links(data) {
        createReadyMain();
        main.showAnnouncementDialog(popup(1, "Links", "<a href=\"x\">link</a>"));
        if (data.opened.length === 0)
            ignoreWarning("[Main] Refused to open a link with an unsupported address");
        child("announcementContent").linkActivated(data.link);
        compare(shellTest.openedUrls, data.opened);
        verify(announcementDialog().visible, "the dialog stays open");
        const fallback = findChild(announcementDialog().contentItem, "linkFallback");
        compare(fallback.visible, data.refused === true);
        if (data.refused) {
            compare(findChild(fallback, "linkFallbackMessage").text, Translations.t("link_refused_kind"));
            compare(findChild(fallback, "linkFallbackUrl").text, data.link.trim());
            verify(!findChild(fallback, "linkFallbackCopy").visible);
        }
    }

    function test_clickOnALinkOpensIt() {
        createReadyMain();
        main.showAnnouncementDialog(popup(1, "Links", "<a href=\"https://example.com/promo\">Promotion</a>"));
        tryCompare(announcementDialog(), "opened", true);
        ClickGuards.waitFor(testCase);
        const content = child("announcementContent");
        waitForRendering(content);
        mouseClick(content, 10, content.font.pixelSize / 2 + 2);
        compare(shellTest.openedUrls, ["https://example.com/promo"]);
    }
}
