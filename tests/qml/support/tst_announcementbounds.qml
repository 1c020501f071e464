import QtQuick
import QtTest
import appclient

// Announcement bodies from the fake backend, read by the real handler (its content filter) and
// shown in the real dialog with the client's fonts: bodies whose layout held the window for
// seconds or minutes lay out at once, no wider than the dialog, and a picture the client does not
// fetch leaves its place, as does text cut from a body too long, said in the page's language.
TestCase {
    id: testCase
    name: "AnnouncementBounds"
    when: windowShown
    visible: true // a TestCase is hidden, and so would be the dialog in it
    width: 400
    height: 640

    readonly property string listPath: "/v1/public/announcement/list"
    // A picture of inline data: one pixel, which a body may ask to draw at any size.
    readonly property string onePixel: "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC"

    Component {
        id: dialogComponent
        AnnouncementDialog {}
    }

    // A window of the least width the client allows.
    Item {
        id: narrowWindow
        width: 360
        height: 640
    }

    // The first rich text of the process loads its fonts: done once before anything is timed.
    function initTestCase() {
        screenshots.useBundledFonts(true);
        const dialog = openDialog();
        dialog.announcement = {
            id: 1,
            content: "<p><b>x</b> <i>y</i></p><ul><li>z</li></ul><table border=1><tr><td>x</td></tr></table>"
        };
        verify(findChild(dialog.contentItem, "announcementContent").implicitHeight > 0);
        waitForRendering(dialog.contentItem);
        dialog.close();
    }

    function cleanupTestCase() {
        screenshots.useBundledFonts(false);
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

    // The announcement with the body, listed by the handler from the backend's list.
    function listBody(body) {
        testBackend.reply("GET", listPath, {
            msg: "success",
            data: {
                total: 1,
                announcements: [
                    {
                        id: 1,
                        title: "News",
                        content: body,
                        show: true,
                        pinned: false,
                        popup: false,
                        created_at: 1000,
                        updated_at: 1000
                    }
                ]
            }
        });
        verify(announcement.fetchPageAnnouncements());
        tryCompare(announcement, "pageAnnouncementCount", 1);
    }

    // Every picture of the body the dialog shows is shown or left out (decoded beside the
    // window, they fill their places after the text is shown).
    function settled(dialog) {
        const body = dialog.announcement.body;
        return body === undefined || body === null || body.settled;
    }

    // The body as the handler keeps it for the dialog, from the backend's list, its pictures
    // settled.
    function shownContent(body) {
        listBody(body);
        const item = announcement.getPageAnnouncement(0);
        tryVerify(() => item.body.settled, 60000, "the pictures are settled");
        return item.body.content;
    }

    function openDialog() {
        const dialog = createTemporaryObject(dialogComponent, testCase.contentItem ?? testCase);
        dialog.parent = testCase;
        dialog.headline = "News";
        dialog.open();
        tryCompare(dialog, "opened", true);
        return dialog;
    }

    function repeatedTo(text, size) {
        return text.repeat(Math.max(1, Math.floor(size / text.length)));
    }

    function utf8Length(text) {
        let length = 0;
        for (const c of text) {
            const code = c.codePointAt(0);
            length += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        }
        return length;
    }

    // head, then unit repeated, then tail: about bytes of UTF-8 in all.
    function framedTo(head, unit, tail, bytes) {
        const room = bytes - utf8Length(head) - utf8Length(tail);
        return head + unit.repeat(Math.max(1, Math.floor(room / utf8Length(unit)))) + tail;
    }

    function listItems(n) {
        let html = "<ul>";
        for (let i = 1; i <= n; ++i)
            html += "<li>Server " + i + "</li>";
        return html + "</ul>";
    }

    function plainTable(rows, columns) {
        const row = "<tr>" + "<td>cell</td>".repeat(columns) + "</tr>";
        return "<table border=1>" + row.repeat(rows) + "</table>";
    }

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

    // An announcement's pictures are raster pictures told by their bytes: an SVG whose groups fan
    // out, or one that names a file of the computer, is left out at once in the dialog, and
    // nothing outside the body is opened; a PNG under another type's name is shown.
    function test_onlyRasterPicturesAreShown_data() {
        const png = testPictures.pngDataUrl(40, 40);
        return [
            {
                tag: "SVG of groups fanning out, depth 6",
                source: testPictures.fanningOutSvgDataUrl(6, "image/svg+xml", false)
            },
            {
                tag: "SVG of groups fanning out, depth 7",
                source: testPictures.fanningOutSvgDataUrl(7, "image/svg+xml", false)
            },
            {
                tag: "SVG of groups fanning out, claimed as PNG",
                source: testPictures.fanningOutSvgDataUrl(7, "image/png", false)
            },
            {
                tag: "compressed SVG of groups fanning out",
                source: testPictures.fanningOutSvgDataUrl(7, "image/svg+xml", true)
            },
            {
                tag: "SVG naming a picture file",
                source: testPictures.svgNamingOutsideFile(false, "image/svg+xml")
            },
            {
                tag: "SVG naming a picture file, claimed as PNG",
                source: testPictures.svgNamingOutsideFile(false, "image/png")
            },
            {
                tag: "SVG naming a FIFO",
                source: testPictures.svgNamingOutsideFile(true, "image/svg+xml")
            },
            {
                tag: "PNG claimed as SVG",
                source: "data:image/svg+xml;base64," + png.slice(png.indexOf(",") + 1),
                shown: true
            }
        ];
    }

    function test_onlyRasterPicturesAreShown(data) {
        verify(data.source.startsWith("data:"), data.source);
        listBody("<p>Map:</p><img src=\"" + data.source + "\"><p>End</p>");
        const dialog = openDialog();
        const text = findChild(dialog.contentItem, "announcementContent");
        const start = processorClock.milliseconds();
        dialog.announcement = announcement.getPageAnnouncement(0);
        tryVerify(() => settled(dialog), 60000, "the picture is settled");
        const height = text.implicitHeight;
        waitForRendering(dialog.contentItem);
        const drawn = Math.round(processorClock.milliseconds() - start);
        console.log(data.tag + ": filtered, laid out and drawn in " + drawn + " ms of processor time, " + Math.round(height) + " high");
        verify(drawn < 900, "drawn in " + drawn + " ms");
        verify(!testPictures.outsideFilesTouched(), "a file outside the body was opened");
        if (data.shown) {
            verify(/<img src="image:\/\/announcement\/\d+"/.test(text.text), text.text.slice(0, 300));
            verify(height > 40, "height " + height);
        } else {
            verify(text.text.indexOf("<img") < 0, text.text.slice(0, 300));
            verify(text.text.indexOf("[Picture not shown]") >= 0, text.text.slice(0, 300));
        }
    }

    // The body with copies of the picture, through the handler into the dialog: what the filter,
    // the layout and the drawing cost in processor time, and the text the dialog was given.
    function shownAndDrawn(source, copies) {
        listBody("<p>Map:</p>" + ("<img src=\"" + source + "\">").repeat(copies) + "<p>End</p>");
        const dialog = openDialog();
        const text = findChild(dialog.contentItem, "announcementContent");
        const start = processorClock.milliseconds();
        dialog.announcement = announcement.getPageAnnouncement(0);
        tryVerify(() => settled(dialog), 60000, "the pictures are settled");
        verify(text.implicitHeight > 0);
        waitForRendering(dialog.contentItem);
        const drawn = Math.round(processorClock.milliseconds() - start);
        const content = text.text;
        dialog.close();
        return {
            drawn: drawn,
            content: content
        };
    }

    // Pictures whose decoding does far more than their size says cost the window no more than a
    // plain picture of the largest size a body may hold: what drives their decoder is bounded
    // before it runs, and the dialog draws the picture written anew, never the original bytes.
    function test_decodingIsBoundedByItsWork_data() {
        return [
            {
                tag: "progressive JPEG, 1,000 scans",
                shape: "jpegScans",
                count: 1000,
                copies: 1,
                shown: false
            },
            {
                tag: "progressive JPEG, 1,000 scans, three pictures",
                shape: "jpegScans",
                count: 1000,
                copies: 3,
                shown: false
            },
            {
                tag: "progressive JPEG, 20 scans",
                shape: "jpegScans",
                count: 20,
                copies: 1,
                shown: true
            },
            {
                tag: "PNG of one pixel, 20 zTXt chunks of 8 MB",
                shape: "pngText",
                count: 20,
                copies: 1,
                shown: true
            },
            {
                tag: "PNG of one pixel, 60 zTXt chunks of 8 MB",
                shape: "pngText",
                count: 60,
                copies: 1,
                shown: true
            },
            {
                tag: "GIF of 10,000 frames, three pictures",
                shape: "gifFrames",
                count: 10000,
                copies: 3,
                shown: true
            },
            {
                tag: "RLE BMP, runs past its rows",
                shape: "bmpRuns",
                count: 200000,
                copies: 1,
                shown: false
            }
        ];
    }

    function test_decodingIsBoundedByItsWork(data) {
        const source = testPictures.costlyPictureDataUrl(data.shape, data.count);
        verify(source.startsWith("data:"), data.shape);
        // Measured just before and after the picture under test, the slower of the two: busy
        // cores slow all three alike, and a moment's burst is not held against the picture.
        const before = shownAndDrawn(testPictures.pngDataUrl(2048, 2048), 1).drawn;
        const shown = shownAndDrawn(source, data.copies);
        const reference = Math.max(before, shownAndDrawn(testPictures.pngDataUrl(2048, 2048), 1).drawn);
        console.log(data.tag + ": filtered, laid out and drawn in " + shown.drawn + " ms of processor time (a plain picture " + reference + " ms)");
        verify(shown.drawn <= 2 * reference + 100, shown.drawn + " ms, a plain picture " + reference + " ms");
        const written = shown.content.split(/<img src="image:\/\/announcement\/\d+"/).length - 1;
        compare(written, data.shown ? data.copies : 0, shown.content.slice(0, 300));
        compare(shown.content.indexOf(source.slice(source.indexOf(",") + 1, 1000)), -1, "the original bytes are not drawn");
        if (!data.shown)
            verify(shown.content.indexOf("[Picture not shown]") >= 0, shown.content.slice(0, 300));
    }

    // A body of white space is no page of nothing: its runs collapse to a line or two.
    function test_blankRunsTakeNoRoom_data() {
        return [
            {
                tag: "tabs in a pre",
                html: "a<pre>" + "\t".repeat(1000000) + "</pre>b"
            },
            {
                tag: "line breaks in a pre",
                html: "a<pre>" + "\n".repeat(1000000) + "</pre>b"
            },
            {
                tag: "no-break spaces",
                html: "a" + "\u00A0".repeat(1000000) + "b"
            },
            {
                tag: "paragraph separators",
                html: "a" + "\u2029".repeat(1000000) + "b"
            }
        ];
    }

    function test_blankRunsTakeNoRoom(data) {
        listBody(data.html);
        const dialog = openDialog();
        dialog.announcement = announcement.getPageAnnouncement(0);
        const text = findChild(dialog.contentItem, "announcementContent");
        const plain = TextRules.plainText(text.text).trim();
        verify(plain.startsWith("a") && plain.endsWith("b"), plain.slice(0, 40));
        // Two lines of text and a few of white space, not thousands.
        verify(text.implicitHeight < 12 * text.font.pixelSize * text.lineHeight, "height " + text.implicitHeight);
        verify(text.contentWidth <= text.width + 2, "content " + text.contentWidth + " wide in " + text.width);
    }

    function test_unfetchedPictureLeavesItsPlace_data() {
        return [
            {
                tag: "alt text",
                language: "en",
                html: "<p>Map: <img src=\"https://t.example/map.png\" alt=\"Tokyo servers\"></p>",
                shown: "[Tokyo servers]"
            },
            {
                tag: "no alt text",
                language: "en",
                html: "<p>Map:</p><img src=\"https://t.example/map.png\">",
                shown: "[Picture not shown]"
            },
            {
                tag: "no alt text, Simplified Chinese",
                language: "zh",
                html: "<p>地图：</p><img src=\"https://t.example/map.png\">",
                shown: "[图片未显示]"
            },
            {
                tag: "no alt text, Traditional Chinese",
                language: "zh-Hant",
                html: "<p>地圖：</p><img src=\"https://t.example/map.png\">",
                shown: "[圖片未顯示]"
            }
        ];
    }

    // Items past the caps stay apart in the dialog: never "Server 1177Server 1178".
    function test_itemsPastTheCapsStayApart_data() {
        return [
            {
                tag: "1,200 list items",
                count: 1200
            },
            {
                tag: "12,800 list items",
                count: 12800
            }
        ];
    }

    function test_itemsPastTheCapsStayApart(data) {
        const dialog = openDialog();
        dialog.announcement = {
            id: 1,
            content: shownContent(listItems(data.count))
        };
        const text = findChild(dialog.contentItem, "announcementContent");
        const plain = TextRules.plainText(text.text);
        verify(plain.indexOf("Server 1100") >= 0, plain.slice(-200));
        const glued = plain.search(/\dServer/);
        verify(glued < 0, plain.slice(glued - 40, glued + 40));
    }

    // A picture the filter scales down shows in the narrowest window as the picture itself does:
    // its shape kept, whatever the dialog's style sheet does to fit it to the text's width.
    function test_scaledPictureKeepsItsShapeInANarrowWindow() {
        const picture = "<img src=\"" + testPictures.pngDataUrl(2000, 1000) + "\">";
        const heights = [];
        for (const content of [shownContent(picture), picture]) {
            const dialog = createTemporaryObject(dialogComponent, narrowWindow);
            dialog.parent = narrowWindow;
            dialog.headline = "News";
            dialog.announcement = {
                id: 1,
                content: content
            };
            dialog.open();
            tryCompare(dialog, "opened", true);
            const text = findChild(dialog.contentItem, "announcementContent");
            compare(text.width, 284);
            heights.push(text.implicitHeight);
            dialog.close();
        }
        fuzzyCompare(heights[0], heights[1], 1, "scaled down by the filter, and as it is");
    }

    // A body whose text is cut ends with a line that says so, in the page's language.
    function test_cutTextSaysSo_data() {
        return [
            {
                tag: "English",
                language: "en",
                shown: "[Rest of the announcement not shown]"
            },
            {
                tag: "Simplified Chinese",
                language: "zh",
                shown: "[公告其余内容未显示]"
            },
            {
                tag: "Traditional Chinese",
                language: "zh-Hant",
                shown: "[公告其餘內容未顯示]"
            }
        ];
    }

    function test_cutTextSaysSo(data) {
        Translations.currentLanguage = data.language;
        const dialog = openDialog();
        dialog.announcement = {
            id: 1,
            content: shownContent(repeatedTo("<p>Maintenance on Saturday, 02:00 to 04:00.</p>", 1024 * 1024))
        };
        const text = findChild(dialog.contentItem, "announcementContent");
        verify(text.text.indexOf("Maintenance on Saturday") >= 0, text.text.slice(0, 200));
        const plain = TextRules.plainText(text.text).trim();
        verify(plain.endsWith(data.shown), plain.slice(-200));
    }

    function test_unfetchedPictureLeavesItsPlace(data) {
        Translations.currentLanguage = data.language;
        const dialog = openDialog();
        dialog.announcement = {
            id: 1,
            content: shownContent(data.html)
        };
        const text = findChild(dialog.contentItem, "announcementContent");
        verify(text.text.indexOf(data.shown) >= 0, text.text);
    }
}
