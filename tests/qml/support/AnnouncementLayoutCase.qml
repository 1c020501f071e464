import QtQuick
import QtTest
import appclient

// How fast an announcement body lays out: shown in the real dialog, against a plain body of the
// same size measured just before (tst_announcementmarkuptables.qml, tst_announcementmarkupnesting.qml,
// tst_announcementmarkuppictures.qml and tst_announcementtexts.qml give the bodies). The fixture:
// AnnouncementBoundsCase.qml.
AnnouncementBoundsCase {
    name: "AnnouncementBounds"

    // The body from the backend's list shown in a new dialog: the processor time of the filter,
    // the pictures' decoding (beside the window) and the layout, and of the drawing after them
    // (the work itself, which busy cores stretch less than the clock). The body is filtered as
    // the page opens it.
    function laidOutAndDrawn(html) {
        listBody(html);
        const dialog = openDialog();
        const text = findChild(dialog.contentItem, "announcementContent");
        const start = processorClock.milliseconds();
        dialog.announcement = announcement.getPageAnnouncement(0);
        tryVerify(() => settled(dialog), 60000, "the pictures are settled");
        const height = text.implicitHeight;
        const laidOut = Math.round(processorClock.milliseconds() - start);
        waitForRendering(dialog.contentItem);
        return {
            dialog: dialog,
            height: height,
            laidOut: laidOut,
            drawn: Math.round(processorClock.milliseconds() - start)
        };
    }

    property string largestPicture: ""

    // A plain body of about the size of html that holds two plain pictures of the largest size (as
    // many as the filter's budget decodes).
    function plainBodyLike(html) {
        if (largestPicture === "")
            largestPicture = testPictures.pngDataUrl(2048, 2048);
        const picture = "<img src=\"" + largestPicture + "\">";
        return framedTo(picture + picture + "<p>", "Maintenance on Saturday, servers 1-3. ", "</p>", html.length);
    }

    // The rows of the shapes: each alone, and repeated to 64 KiB and to 1 MiB.
    function rowsOf(shapes) {
        const rows = [];
        for (const shape of shapes) {
            rows.push(shape);
            rows.push({
                tag: shape.tag + ", 64 KiB",
                html: repeatedTo(shape.html, 64 * 1024)
            });
            rows.push({
                tag: shape.tag + ", 1 MiB",
                html: repeatedTo(shape.html, 1024 * 1024)
            });
        }
        return rows;
    }

    function test_anyBodyLaysOutAtOnce(data) {
        // A plain body of the same size, measured just before: busy cores slow both alike.
        const plain = laidOutAndDrawn(plainBodyLike(data.html));
        plain.dialog.close();
        const shown = laidOutAndDrawn(data.html);
        const dialog = shown.dialog;
        const text = findChild(dialog.contentItem, "announcementContent");
        const flick = findChild(dialog.contentItem, "announcementFlick");
        const height = shown.height;
        console.log(data.tag + ": filtered and laid out in " + shown.laidOut + " ms, drawn in " + shown.drawn + " ms of processor time (a plain body with pictures " + plain.laidOut + " and " + plain.drawn + " ms), " + Math.round(text.contentWidth) + " x " + Math.round(height));
        // Far under the seconds these took: within a few times a plain body's cost.
        verify(shown.laidOut <= 2 * plain.laidOut + 100, "laid out in " + shown.laidOut + " ms, a plain body " + plain.laidOut + " ms");
        verify(shown.drawn <= 2 * plain.drawn + 150, "drawn in " + shown.drawn + " ms, a plain body " + plain.drawn + " ms");
        verify(height > 0, "height " + height);
        // Bounded both ways: no wider than the dialog, far shorter than the million pixels one
        // picture made.
        verify(text.contentWidth <= text.width + 2, "content " + text.contentWidth + " wide in " + text.width);
        compare(flick.contentWidth, flick.width, "nothing to scroll sideways");
        verify(height < 300000, "height " + height);
    }
}
