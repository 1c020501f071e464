import QtQuick
import QtTest
import appclient

// The fixture of the announcement bounds: bodies from the fake backend, read by the real handler
// (its content filter) and shown in the real dialog with the client's fonts
// (tst_announcementbounds.qml, and AnnouncementLayoutCase.qml for how fast a body lays out).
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

    // A property, not an id: the files built on this one open it too.
    property Component dialogComponent: Component {
        AnnouncementDialog {}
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
}
