import QtQuick
import QtTest
import appclient

// Nesting and style rules whose layout held the window for seconds or minutes lay out at once, no
// wider than the dialog (the test: AnnouncementLayoutCase.qml).
AnnouncementLayoutCase {
    id: testCase
    name: "AnnouncementMarkupNesting"

    // Each shape alone, and repeated to the 64 KiB a reply could hold and to a megabyte.
    function test_anyBodyLaysOutAtOnce_data() {
        return testCase.rowsOf([
            {
                tag: "descendant style rule over deep nesting",
                html: "<style>" + "x b{color:red}".repeat(10) + "</style>" + "<b>".repeat(300) + "x"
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
                tag: "nested quotes",
                html: "<blockquote>x".repeat(100)
            }
        ]);
    }
}
