import QtQuick
import QtTest
import appclient

// Tables whose layout held the window for seconds or minutes lay out at once, no wider than the
// dialog (the test: AnnouncementLayoutCase.qml).
AnnouncementLayoutCase {
    id: testCase
    name: "AnnouncementMarkupTables"

    // Each shape alone, and repeated to the 64 KiB a reply could hold and to a megabyte.
    function test_anyBodyLaysOutAtOnce_data() {
        return testCase.rowsOf([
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
                tag: "huge column spans",
                html: "<tr><td colspan=100000000>x".repeat(8)
            },
            {
                tag: "huge cell padding",
                html: "<table cellpadding=100000000><tr><td>x</td></tr></table>"
            }
        ]);
    }
}
