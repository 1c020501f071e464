import QtQuick
import QtTest
import appclient

// Announcement bodies from the fake backend, read by the real handler (its content filter) and
// shown in the real dialog with the client's fonts: only raster pictures are shown, their decoding
// bounded, and a picture the client does not fetch leaves its place, as does text cut from a body
// too long, said in the page's language. How fast any body lays out: AnnouncementLayoutCase.qml.
AnnouncementBoundsCase {
    name: "AnnouncementBounds"

    // A window of the least width the client allows.
    Item {
        id: narrowWindow
        width: 360
        height: 640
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
