import QtQuick
import QtTest
import appclient

// Announcement bodies from the fake backend, read by the real handler (its content filter) and
// shown in the real dialog: bodies whose layout held the window for seconds or minutes lay out at
// once, and a picture the client does not fetch leaves its place, said in the page's language.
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

    // The first rich text of the process loads its fonts: done once before anything is timed.
    function initTestCase() {
        const dialog = openDialog();
        dialog.announcement = {
            id: 1,
            content: "<p><b>x</b> <i>y</i></p><ul><li>z</li></ul><table border=1><tr><td>x</td></tr></table>"
        };
        verify(findChild(dialog.contentItem, "announcementContent").implicitHeight > 0);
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

    // The body as the handler keeps it for the dialog, from the backend's list.
    function shownContent(body) {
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
        return announcement.getPageAnnouncement(0).content;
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
            }
        ];
        const rows = [];
        for (const shape of shapes) {
            rows.push(shape);
            rows.push({
                tag: shape.tag + ", 64 KiB",
                html: repeatedTo(shape.html, 64 * 1024)
            });
        }
        return rows;
    }

    function test_anyBodyLaysOutAtOnce(data) {
        const content = shownContent(data.html);
        const dialog = openDialog();
        const text = findChild(dialog.contentItem, "announcementContent");
        const start = Date.now();
        dialog.announcement = {
            id: 1,
            content: content
        };
        const height = text.implicitHeight;
        const laidOut = Date.now() - start;
        waitForRendering(dialog.contentItem);
        const drawn = Date.now() - start;
        console.log(data.tag + ": laid out in " + laidOut + " ms, drawn in " + drawn + " ms, " + Math.round(text.contentWidth) + " x " + Math.round(height));
        // Far under the seconds these took; loose enough for busy cores.
        verify(laidOut < 600, "laid out in " + laidOut + " ms");
        verify(drawn < 900, "drawn in " + drawn + " ms");
        verify(height > 0, "height " + height);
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
