import QtQuick
import QtTest
import appclient

// Text, pictures and lists of any length lay out at once, no wider than the dialog (the test:
// AnnouncementLayoutCase.qml).
AnnouncementLayoutCase {
    name: "AnnouncementBounds"

    function test_anyBodyLaysOutAtOnce_data() {
        const rows = [];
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
}
