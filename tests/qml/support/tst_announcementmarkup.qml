import QtQuick
import QtTest
import appclient

// Markup whose layout held the window for seconds or minutes lays out at once, no wider than the
// dialog (the test: AnnouncementLayoutCase.qml).
AnnouncementLayoutCase {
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
        return rows;
    }
}
