import QtQuick
import QtTest
import appclient

// Pictures whose layout held the window for seconds (or its memory for gigabytes) lay out at once,
// no wider than the dialog (the test: AnnouncementLayoutCase.qml).
AnnouncementLayoutCase {
    id: testCase
    name: "AnnouncementMarkupPictures"

    // Each shape alone, and repeated to the 64 KiB a reply could hold and to a megabyte.
    function test_anyBodyLaysOutAtOnce_data() {
        return testCase.rowsOf([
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
                tag: "SVG pictures of groups fanning out",
                html: "<img src=\"" + testPictures.fanningOutSvgDataUrl(6, "image/svg+xml", false) + "\">"
            },
            {
                tag: "icons",
                html: "<img src=\"" + testPictures.iconDataUrl(64) + "\">"
            }
        ]);
    }
}
