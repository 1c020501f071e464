import QtQuick
import QtTest
import appclient

// Announcement bodies whose layout held the window for seconds or minutes lay out at once, no
// wider than the dialog (the fixture: AnnouncementBoundsCase.qml).
AnnouncementBoundsCase {
    id: testCase
    name: "AnnouncementBounds"

    // Each shape held the window for seconds (or its memory for gigabytes); each also repeated
    // to the 64 KiB a reply could hold.
    function test_anyBodyLaysOutAtOnce_data() {
        const shapes = [
            {
                tag: "table 10 x 30",
                html: plainTable(10, 30)
            },
            {
                tag: "table 40 x 30",
                html: plainTable(40, 30)
            },
            {
                tag: "table 180 x 30",
                html: plainTable(180, 30)
            },
            {
                tag: "four-level tables",
                html: "<table><tr><td>x".repeat(4) + "</table>".repeat(4)
            },
            {
                tag: "cells without rows in tbody",
                html: "<tbody><td>x".repeat(20)
            },
            {
                tag: "cells without rows in thead",
                html: "<thead><td>x".repeat(20)
            },
            {
                tag: "cells without rows in tfoot",
                html: "<tfoot><td>x".repeat(20)
            },
            {
                tag: "cells without rows in caption",
                html: "<caption><td>x".repeat(20)
            },
            {
                tag: "huge images without a source",
                html: "<img width=100000 height=100000>".repeat(16)
            },
            {
                tag: "huge images of undecodable data",
                html: "<img src=\"data:image/png;base64,AAAA\" width=100000 height=100000>".repeat(16)
            },
            {
                tag: "one pixel drawn huge",
                html: ("<img width=100000 height=100000 src=\"" + testCase.onePixel + "\">").repeat(16)
            },
            {
                tag: "descendant style rule over deep nesting",
                html: "<style>" + "x b{color:red}".repeat(10) + "</style>" + "<b>".repeat(300) + "x"
            },
            {
                tag: "huge column spans",
                html: "<tr><td colspan=100000000>x".repeat(8)
            },
            {
                tag: "nested bold",
                html: "<b>x".repeat(100)
            },
            {
                tag: "nested blocks",
                html: "<div>x".repeat(100)
            },
            {
                tag: "nested bullet lists",
                html: "<ul><li>x".repeat(100)
            },
            {
                tag: "nested numbered lists",
                html: "<ol><li>x".repeat(100)
            },
            {
                tag: "huge cell padding",
                html: "<table cellpadding=100000000><tr><td>x</td></tr></table>"
            },
            {
                tag: "nested quotes",
                html: "<blockquote>x".repeat(100)
            },
            {
                tag: "SVG pictures of groups fanning out",
                html: "<img src=\"" + testPictures.fanningOutSvgDataUrl(6, "image/svg+xml", false) + "\">"
            },
            {
                tag: "icons",
                html: "<img src=\"" + testPictures.iconDataUrl(64) + "\">"
            }
        ];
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
        // Text, pictures and lists of any length, each at 64 KiB and at a megabyte.
        const largePicture = "<img src=\"" + testPictures.pngDataUrl(2048, 2048) + "\">";
        const tallPicture = testPictures.pngDataUrl(1, 1000000);
        const sized = [
            {
                tag: "text of mixed scripts",
                head: "<p>",
                unit: "公告：服务器维护 🚀🎉 مرحبا بكم في الخدمة สวัสดีครับยินดีต้อนรับ ",
                tail: "</p>"
            },
            {
                tag: "emoji",
                unit: "😀🎉🚀✅"
            },
            {
                tag: "tabs in a pre",
                head: "<pre>",
                unit: "\t",
                tail: "</pre>"
            },
            {
                tag: "line breaks in a pre",
                head: "<pre>",
                unit: "\n",
                tail: "</pre>"
            },
            {
                tag: "one word without a break",
                unit: "Dravelmont"
            },
            {
                tag: "letters of alternating scripts",
                unit: "aαбאاก"
            },
            {
                tag: "letters between direction marks",
                unit: "a\u200Fb\u202Ec\u202C"
            },
            {
                tag: "bidi controls",
                head: "a",
                unit: "\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069",
                tail: "b"
            },
            {
                tag: "Hebrew letters beside digits",
                unit: "\u05D01"
            },
            {
                tag: "Arabic letters beside digits",
                unit: "\u06281"
            },
            {
                tag: "combining marks",
                head: "a",
                unit: "\u0301",
                tail: "b"
            },
            {
                tag: "soft hyphens",
                head: "a",
                unit: "\u00AD",
                tail: "b"
            },
            {
                tag: "large pictures",
                unit: largePicture
            },
            {
                tag: "tall pictures without a size",
                unit: "<p><img src=\"" + tallPicture + "\">"
            },
            {
                tag: "tall pictures 320px wide",
                unit: "<img width=320px src=\"" + tallPicture + "\">"
            },
            {
                tag: "tall pictures 50% high",
                unit: "<img height=\"50%\" src=\"" + tallPicture + "\">"
            }
        ];
        for (const shape of sized) {
            for (const size of [64, 1024]) {
                rows.push({
                    tag: shape.tag + (size === 64 ? ", 64 KiB" : ", 1 MiB"),
                    html: framedTo(shape.head ?? "", shape.unit, shape.tail ?? "", size * 1024)
                });
            }
        }
        for (const size of [64, 1024]) {
            const columns = size * 1024 / 10;
            rows.push({
                tag: "pre of ten wide lines, " + (size === 64 ? "64 KiB" : "1 MiB"),
                html: "<pre>" + ("x".repeat(columns) + "\n").repeat(10) + "</pre>"
            });
        }
        rows.push({
            tag: "1,200 list items",
            html: listItems(1200)
        });
        rows.push({
            tag: "12,800 list items",
            html: listItems(12800)
        });
        return rows;
    }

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
