import QtQuick
import QtTest
import appclient

// The pop-up announcement the window opens by itself at start, through the real handler: its
// pictures are decoded beside the window, which keeps drawing meanwhile, and fill their places.
ShellTestCase {
    id: testCase
    name: "AnnouncementPopup"

    function popup(id, content) {
        return {
            id: id,
            title: "News",
            content: content,
            show: true,
            pinned: false,
            popup: true,
            created_at: 0,
            updated_at: 0
        };
    }

    function settled(dialog) {
        const body = dialog.announcement.body;
        return body === undefined || body === null || body.settled;
    }

    // A new window past its start, then the pop-up with the body listed, opened and its pictures
    // settled and drawn: the window's longest waits meanwhile, and the text it shows.
    function shownAtStart(id, content) {
        createReadyMain();
        frameGaps.start();
        verify(shellTest.showPopupAnnouncements([popup(id, content)]));
        tryVerify(() => findChild(main, "announcementDialog") !== null, 20000, "the pop-up was made");
        const dialog = child("announcementDialog");
        tryCompare(dialog, "opened", true);
        tryVerify(() => settled(dialog), 120000, "the pictures are settled");
        waitForRendering(main.contentItem);
        const measure = frameGaps.stop();
        measure.content = child("announcementContent").text;
        return measure;
    }

    function figures(measure) {
        return "window's thread " + Math.round(measure.windowThread) + " ms, other threads " + Math.round(measure.otherThreads) + " ms, longest gap " + Math.round(measure.longestGap) + " ms (" + Math.round(measure.longestBusyGap) + " ms on the window's thread)";
    }

    // An arithmetic-coded JPEG of 1,343 characters in the pop-up: the window's thread goes on
    // turning to its events as it does for a pop-up without pictures.
    function test_popupKeepsTheWindowDrawing() {
        const picture = "<img src=\"" + testPictures.arithmeticJpegDataUrl(2048, 4, 30, 13) + "\">";
        const empty = shownAtStart(1, "<p>News</p>");
        const shown = shownAtStart(2, "<p>News</p>" + picture);
        console.log("pop-up at start, arithmetic-coded JPEG: " + figures(shown) + "; an empty pop-up: " + figures(empty));
        verify(shown.longestBusyGap <= empty.longestBusyGap + 50, "the window's thread was held " + Math.round(shown.longestBusyGap) + " ms, for an empty pop-up " + Math.round(empty.longestBusyGap) + " ms");
    }

    // The points of a grid of 4 px over the window that show the test pictures' colour.
    function pictureColourPoints() {
        const grabbed = grabImage(main.contentItem);
        let count = 0;
        for (let y = 0; y < grabbed.height; y += 4) {
            for (let x = 0; x < grabbed.width; x += 4) {
                if (Qt.colorEqual(grabbed.pixel(x, y), "#008080"))
                    ++count;
            }
        }
        return count;
    }

    // An ordinary picture in the pop-up fills its place, and is drawn there.
    function test_popupPictureFillsItsPlace() {
        const shown = shownAtStart(3, "<p>Map:</p><img src=\"" + testPictures.pngDataUrl(120, 60) + "\"><p>End</p>");
        verify(/<img src="image:\/\/announcement\/\d+" width="120" height="60">/.test(shown.content), shown.content.slice(0, 300));
        verify(shown.content.indexOf("[Picture not shown]") < 0, shown.content.slice(0, 300));
        // 120 x 60, a point every 4 px.
        tryVerify(() => pictureColourPoints() >= 0.8 * 30 * 15, 20000, "the picture is drawn: " + pictureColourPoints() + " points");
    }
}
