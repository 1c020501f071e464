import QtQuick
import QtTest
import appclient

// Announcement bodies from the fake backend, read by the real handler and shown in the real
// dialog: their pictures are decoded beside the window, which keeps drawing while they are, and
// fill their places when ready; a body too large is told, not read.
TestCase {
    id: testCase
    name: "AnnouncementPictures"
    when: windowShown
    visible: true // a TestCase is hidden, and so would be the dialog in it
    width: 400
    height: 640

    readonly property string listPath: "/v1/public/announcement/list"

    Component {
        id: dialogComponent
        AnnouncementDialog {}
    }

    Component {
        id: pageComponent
        AnnouncementPage {
            width: testCase.width
            height: testCase.height
        }
    }

    SignalSpy {
        id: selectedSpy
        signalName: "announcementSelected"
    }

    // The first rich text of the process loads its fonts: done once before anything is measured.
    function initTestCase() {
        const dialog = makeDialog();
        dialog.announcement = {
            id: 1,
            content: "<p><b>x</b> <i>y</i></p>"
        };
        dialog.open();
        tryCompare(dialog, "opened", true);
        waitForRendering(dialog.contentItem);
        dialog.close();
    }

    function init() {
        Translations.currentLanguage = "en";
        if (auth.isLoggedIn)
            auth.logout();
        testBackend.clear();
        verify(testBackend.signIn("news@example.com", "news-token"));
        // The popups a sign-in fetches: asked for before the requests are forgotten.
        tryVerify(() => testBackend.requestCount("GET", listPath) > 0);
        testBackend.clear();
    }

    function cleanup() {
        Translations.currentLanguage = "en";
        if (auth.isLoggedIn)
            auth.logout();
        testBackend.clear();
    }

    // Announcements of the bodies given (ids from 1), listed by the handler from the backend's
    // list.
    function listBodies(bodies) {
        testBackend.reply("GET", listPath, {
            msg: "success",
            data: {
                total: bodies.length,
                announcements: bodies.map((body, index) => ({
                            id: index + 1,
                            title: "News " + (index + 1),
                            content: body,
                            show: true,
                            pinned: false,
                            popup: false,
                            created_at: 1000,
                            updated_at: 1000
                        }))
            }
        });
        verify(announcement.fetchPageAnnouncements());
        tryCompare(announcement, "pageAnnouncementCount", bodies.length);
    }

    // The announcement with the body, listed by the handler from the backend's list.
    function listBody(body) {
        listBodies([body]);
    }

    function makeDialog() {
        const dialog = createTemporaryObject(dialogComponent, testCase.contentItem ?? testCase);
        dialog.parent = testCase;
        dialog.headline = "News";
        return dialog;
    }

    // Every picture of the body the dialog shows is shown or left out.
    function settled(dialog) {
        const body = dialog.announcement.body;
        return body === undefined || body === null || body.settled;
    }

    // The body listed, then opened in a new dialog as the page opens it, until its pictures are
    // settled and drawn: the window's longest waits and the processor time of its thread and of
    // the others meanwhile.
    function openedAndSettled(body) {
        listBody(body);
        const dialog = makeDialog();
        const text = findChild(dialog.contentItem, "announcementContent");
        frameGaps.start();
        dialog.announcement = announcement.getPageAnnouncement(0);
        dialog.open();
        tryCompare(dialog, "opened", true);
        tryVerify(() => settled(dialog), 120000, "the pictures are settled");
        waitForRendering(dialog.contentItem);
        const measure = frameGaps.stop();
        measure.content = text.text;
        dialog.close();
        return measure;
    }

    function figures(measure) {
        return "window's thread " + Math.round(measure.windowThread) + " ms, other threads " + Math.round(measure.otherThreads) + " ms, longest gap " + Math.round(measure.longestGap) + " ms (" + Math.round(measure.longestBusyGap) + " ms on the window's thread)";
    }

    function picture(source) {
        return "<img src=\"" + source + "\">";
    }

    // Pictures whose decoding takes the decoder seconds whatever the bounds on their header: the
    // window's thread goes on turning to its events while they are decoded, as it does for a body
    // without pictures (measured just before, the slower of the two kept against it).
    function test_windowKeepsDrawing_data() {
        const small = testPictures.arithmeticJpegDataUrl(2048, 4, 30, 13);
        const large = testPictures.arithmeticJpegDataUrl(2048, 4, 30, 75000);
        return [
            {
                tag: "arithmetic-coded JPEG, 1,343 characters",
                body: "<p>News</p>" + picture(small),
                length: small.length
            },
            {
                tag: "three arithmetic-coded JPEGs",
                body: "<p>News</p>" + picture(small).repeat(3) + "<p>End</p>",
                length: small.length
            },
            {
                tag: "arithmetic-coded JPEG, 3 MB",
                body: "<p>News</p>" + picture(large),
                length: large.length
            },
            {
                tag: "plain 2048 x 2048 PNG",
                body: "<p>News</p>" + picture(testPictures.pngDataUrl(2048, 2048)),
                length: 0
            }
        ];
    }

    function test_windowKeepsDrawing(data) {
        if (data.length > 0)
            console.log(data.tag + ": a picture of " + data.length + " characters");
        const before = openedAndSettled("<p>News</p>");
        const shown = openedAndSettled(data.body);
        const after = openedAndSettled("<p>News</p>");
        const empty = before.longestBusyGap > after.longestBusyGap ? before : after;
        console.log(data.tag + ": " + figures(shown) + "; an empty announcement: " + figures(empty));
        verify(shown.longestBusyGap <= empty.longestBusyGap + 50, "the window's thread was held " + Math.round(shown.longestBusyGap) + " ms, for an empty announcement " + Math.round(empty.longestBusyGap) + " ms");
    }

    // The points of a grid of 4 px over the window that show the test pictures' colour: a
    // picture drawn (the dialog's items are grabbed with the window they are drawn in).
    function pictureColourPoints() {
        const grabbed = grabImage(testCase);
        let count = 0;
        for (let y = 0; y < grabbed.height; y += 4) {
            for (let x = 0; x < grabbed.width; x += 4) {
                if (Qt.colorEqual(grabbed.pixel(x, y), "#008080"))
                    ++count;
            }
        }
        return count;
    }

    // A picture that decodes fills its place in the dialog; a size its tag declares is the size
    // of its place from the start, so the text around it does not move.
    function test_pictureFillsItsPlace_data() {
        return [
            {
                tag: "declared size",
                body: "<p>Map:</p><img width=200 height=100 src=\"" + testPictures.pngDataUrl(400, 200) + "\"><p>End</p>",
                stable: true
            },
            {
                tag: "no declared size",
                body: "<p>Map:</p><img src=\"" + testPictures.pngDataUrl(120, 60) + "\"><p>End</p>",
                stable: false
            }
        ];
    }

    function test_pictureFillsItsPlace(data) {
        listBody(data.body);
        const dialog = makeDialog();
        const text = findChild(dialog.contentItem, "announcementContent");
        dialog.announcement = announcement.getPageAnnouncement(0);
        dialog.open();
        tryCompare(dialog, "opened", true);
        const first = text.implicitHeight;
        tryVerify(() => settled(dialog), 60000, "the picture is settled");
        tryVerify(() => /<img src="image:\/\/announcement\/\d+"/.test(text.text), 20000, text.text.slice(0, 300));
        verify(text.text.indexOf("image://announcement/box") < 0, text.text.slice(0, 300));
        verify(text.text.indexOf("data:") < 0, "the original bytes are not drawn");
        verify(text.text.indexOf("[Picture not shown]") < 0, text.text.slice(0, 300));
        waitForRendering(dialog.contentItem);
        // Drawn at its size: 200 x 100 or 120 x 60, a point every 4 px.
        const points = data.stable ? 50 * 25 : 30 * 15;
        tryVerify(() => pictureColourPoints() >= 0.8 * points, 20000, "the picture is drawn: " + pictureColourPoints() + " of " + points + " points");
        if (data.stable)
            compare(text.implicitHeight, first, "the place is the picture's size");
        else
            verify(text.implicitHeight >= 60, "height " + text.implicitHeight);
    }

    // An announcement opened from the announcements page, as the window hands it to its dialog:
    // its ordinary picture fills its place.
    function test_pictureFillsItsPlaceFromThePage() {
        testBackend.reply("GET", listPath, {
            msg: "success",
            data: {
                total: 1,
                announcements: [
                    {
                        id: 5,
                        title: "Map",
                        content: "<p>Map:</p><img src=\"" + testPictures.pngDataUrl(120, 60) + "\">",
                        show: true,
                        pinned: false,
                        popup: false,
                        created_at: 1000,
                        updated_at: 1000
                    }
                ]
            }
        });
        const page = createTemporaryObject(pageComponent, testCase, {
            auth: auth,
            announcement: announcement
        });
        selectedSpy.clear();
        selectedSpy.target = page;
        page.active = true;
        tryCompare(page, "showingPageLoading", false);
        waitForRendering(page);
        mouseClick(findChild(page, "announcementRow0"));
        compare(selectedSpy.count, 1);
        const dialog = makeDialog();
        dialog.announcement = selectedSpy.signalArguments[0][0];
        dialog.open();
        tryCompare(dialog, "opened", true);
        const text = findChild(dialog.contentItem, "announcementContent");
        tryVerify(() => settled(dialog), 60000, "the picture is settled");
        tryVerify(() => /<img src="image:\/\/announcement\/\d+" width="120" height="60">/.test(text.text), 20000, text.text.slice(0, 300));
        waitForRendering(dialog.contentItem);
    }

    // A picture not shown leaves the line that says so, once it is known.
    function test_pictureLeftOutSaysSo() {
        listBody("<p>Map:</p><img src=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAAB\"><p>End</p>");
        const dialog = makeDialog();
        const text = findChild(dialog.contentItem, "announcementContent");
        dialog.announcement = announcement.getPageAnnouncement(0);
        dialog.open();
        tryVerify(() => settled(dialog), 60000, "the picture is settled");
        tryVerify(() => text.text.indexOf("[Picture not shown]") >= 0, 20000, text.text.slice(0, 300));
        verify(text.text.indexOf("<img") < 0, text.text.slice(0, 300));
    }

    // The body object while the handler keeps it.
    function alive(body) {
        return body !== undefined && body !== null && typeof body.content === "string";
    }

    // After a sign-out the body's pictures are no longer wanted: the handler lets the body go, so
    // that what they decode to reaches nothing, and the dialog keeps what it showed.
    function test_pictureAfterSignOutIsDropped() {
        listBody("<p>Map:</p>" + picture(testPictures.pngDataUrl(2048, 2048)));
        const dialog = makeDialog();
        const text = findChild(dialog.contentItem, "announcementContent");
        dialog.announcement = announcement.getPageAnnouncement(0);
        const body = dialog.announcement.body;
        verify(alive(body) && !body.settled, "the picture is decoded beside the window");
        dialog.open();
        auth.logout();
        tryVerify(() => !alive(body), 20000, "the body is let go");
        compare(announcement.pageAnnouncementCount, 0);
        verify(text.text.indexOf("image://announcement/box") >= 0, text.text.slice(0, 300));
        verify(!/image:\/\/announcement\/\d/.test(text.text), text.text.slice(0, 300));
    }

    // A picture shown from a body the handler let go of (the list changed while the dialog was
    // open) is no longer kept: when the text is made again (another language), its place shows
    // the neutral box, without a failure.
    function test_releasedPictureIsDrawnAsABox() {
        listBody("<p>Map:</p><img src=\"" + testPictures.pngDataUrl(120, 60) + "\">");
        const dialog = makeDialog();
        const text = findChild(dialog.contentItem, "announcementContent");
        dialog.announcement = announcement.getPageAnnouncement(0);
        const body = dialog.announcement.body;
        dialog.open();
        tryVerify(() => settled(dialog), 60000, "the picture is settled");
        tryVerify(() => /image:\/\/announcement\/\d+/.test(text.text), 20000, text.text.slice(0, 300));
        listBody("<p>Moved to Sunday</p>");
        tryVerify(() => !alive(body), 20000, "the body is let go");
        Translations.currentLanguage = "zh";
        waitForRendering(dialog.contentItem);
        verify(text.text.indexOf("image://announcement/box") >= 0, text.text.slice(0, 300));
        tryVerify(() => pictureColourPoints() === 0, 20000, "the picture is no longer drawn");
    }

    // A body longer than the client reads says so in the page's language, and nothing of it is
    // filtered or decoded.
    function test_tooLargeBodySaysSo_data() {
        return [
            {
                tag: "English",
                language: "en",
                shown: "[Too large to show]"
            },
            {
                tag: "Simplified Chinese",
                language: "zh",
                shown: "[内容过大，无法显示]"
            },
            {
                tag: "Traditional Chinese",
                language: "zh-Hant",
                shown: "[內容過大，無法顯示]"
            }
        ];
    }

    function test_tooLargeBodySaysSo(data) {
        Translations.currentLanguage = data.language;
        listBody("<p>News</p>" + "x".repeat(9 * 1024 * 1024));
        const dialog = makeDialog();
        dialog.announcement = announcement.getPageAnnouncement(0);
        dialog.open();
        tryCompare(dialog, "opened", true);
        const text = findChild(dialog.contentItem, "announcementContent");
        const plain = TextRules.plainText(text.text).trim();
        compare(plain, data.shown);
    }

    // A list longer than the client reads fails as too large, said in the page's language.
    function test_tooLargeListSaysSo() {
        // Written out by hand: a body this long as an object would be copied several times over.
        const item = '{"id":1,"title":"News","show":true,"pinned":false,"popup":false,"created_at":1000,"updated_at":1000,"content":"' + "x".repeat(65 * 1024 * 1024) + '"}';
        testBackend.replyText("GET", listPath, '{"msg":"success","data":{"total":1,"announcements":[' + item + ']}}');
        verify(!announcement.fetchPageAnnouncements());
        verify(announcement.pageModel.failed);
        compare(announcement.pageModel.failureText, "Too large to show");
        compare(Translations.translateError(announcement.pageModel.failureText), "Too large to show");
        Translations.currentLanguage = "zh";
        compare(Translations.translateError(announcement.pageModel.failureText), "内容过大，无法显示");
        compare(announcement.pageAnnouncementCount, 0);
    }

    // An announcement far larger than the client reads, in a list of three, is listed on the page
    // and says it is too large to show; the other two show as they are.
    function test_largeAnnouncementLosesOnlyItself() {
        listBodies(["<p>Opening hours</p>", "<p>" + "x".repeat(20 * 1024 * 1024) + "</p>", "<p>Prices</p>"]);
        const page = createTemporaryObject(pageComponent, testCase, {
            auth: auth,
            announcement: announcement
        });
        selectedSpy.clear();
        selectedSpy.target = page;
        page.active = true;
        tryCompare(page, "showingPageLoading", false);
        waitForRendering(page);
        const dialog = makeDialog();
        const text = findChild(dialog.contentItem, "announcementContent");
        const shown = ["Opening hours", "[Too large to show]", "Prices"];
        for (let row = 0; row < 3; ++row) {
            mouseClick(findChild(page, "announcementRow" + row));
            compare(selectedSpy.count, row + 1);
            dialog.announcement = selectedSpy.signalArguments[row][0];
            compare(dialog.announcement.title, "News " + (row + 1));
            dialog.open();
            tryCompare(dialog, "opened", true);
            compare(TextRules.plainText(text.text).trim(), shown[row]);
            dialog.close();
            tryCompare(dialog, "visible", false);
        }
    }

    // A picture still decoded draws its place, the neutral box the body names, as the text is
    // laid out and drawn: the text never waits for a picture, nor stands Qt's stand-in for one
    // in its place.
    function test_pictureBeingDecodedDrawsItsPlace() {
        listBody("<p>Photo</p>" + picture(testPictures.interlacedPng16DataUrl(700)).repeat(6) + "<p>Map</p>" + picture(testPictures.pngDataUrl(120, 60)));
        const dialog = makeDialog();
        textImageWaits.start();
        dialog.announcement = announcement.getPageAnnouncement(0);
        dialog.open();
        tryCompare(dialog, "opened", true);
        waitForRendering(dialog.contentItem);
        tryVerify(() => settled(dialog), 60000, "the pictures are settled");
        waitForRendering(dialog.contentItem);
        const counted = textImageWaits.stop();
        verify(counted.loads >= 2, "pictures asked for: " + counted.loads);
        compare(counted.waits, 0, "pictures the text waited for");
    }

    // The processor time of the process's threads but the window's.
    function otherThreadsMilliseconds() {
        return processorClock.milliseconds() - processorClock.threadMilliseconds();
    }

    // The announcement at index opened in the dialog until its pictures are settled, then drawn
    // and closed: how long they took to settle, and the other threads' processor time meanwhile.
    function openedUntilSettled(dialog, index) {
        const others = otherThreadsMilliseconds();
        const started = Date.now();
        dialog.announcement = announcement.getPageAnnouncement(index);
        dialog.open();
        while (!settled(dialog) && Date.now() - started < 120000)
            wait(5);
        verify(settled(dialog), "the pictures are settled");
        const measure = {
            ms: Date.now() - started,
            others: otherThreadsMilliseconds() - others
        };
        waitForRendering(dialog.contentItem);
        dialog.close();
        tryCompare(dialog, "visible", false);
        return measure;
    }

    // Announcements opened and closed at once cost nothing once closed: after twelve of them,
    // each of a photo that is slow to decode, an ordinary picture is shown for less processor
    // time beside the window than one of those photos decoded to the end takes, measured in the
    // same run. Prints how long the ordinary picture took to show, alone and after them.
    function test_closedAnnouncementsCostNothingMore() {
        const photo = "<p>Photo</p>" + picture(testPictures.interlacedPng16DataUrl(2048));
        const bodies = [];
        for (let i = 0; i < 13; ++i)
            bodies.push(photo);
        bodies.push("<p>Map</p>" + picture(testPictures.pngDataUrl(120, 60)));
        bodies.push("<p>Plan</p>" + picture(testPictures.pngDataUrl(121, 60)));
        listBodies(bodies);
        const dialog = makeDialog();
        const photoAlone = openedUntilSettled(dialog, 0);
        const ordinaryAlone = openedUntilSettled(dialog, 13);
        for (let i = 1; i <= 12; ++i) {
            dialog.announcement = announcement.getPageAnnouncement(i);
            dialog.open();
            dialog.close();
            tryCompare(dialog, "visible", false);
        }
        const afterClosed = openedUntilSettled(dialog, 14);
        console.log("a photo alone: " + Math.round(photoAlone.ms) + " ms (" + Math.round(photoAlone.others) + " ms beside the window); an ordinary picture alone: " + Math.round(ordinaryAlone.ms) + " ms, after twelve photos opened and closed: " + Math.round(afterClosed.ms) + " ms (" + Math.round(afterClosed.others) + " ms beside the window)");
        verify(afterClosed.others < photoAlone.others, "beside the window " + Math.round(afterClosed.others) + " ms after the closed photos, one photo " + Math.round(photoAlone.others) + " ms");
    }
}
