import QtQuick
import QtTest
import appclient
import "../common/clickGuards.js" as ClickGuards

// The announcement dialog with content wider than itself: an image scaled down to the content's
// width, a word longer than a line broken where the line ends, a table of fixed widths wider than
// the dialog reached by scrolling sideways; content longer than the dialog read to its end by
// keys.
TestCase {
    id: testCase
    name: "AnnouncementDialog"
    when: windowShown
    visible: true // a TestCase is hidden, and so would be the dialog in it
    width: 400
    height: 640

    Component {
        id: dialogComponent
        AnnouncementDialog {}
    }

    // A 1200 × 60 red PNG.
    readonly property string wideImage: "data:image/png;base64," + "iVBORw0KGgoAAAANSUhEUgAABLAAAAA8CAIAAAD5ftQoAAABc0lEQVR4nO3OQQ0AMBAEofVvupUxjyNBAHsbAAAAB/UDAAAA" + "Ev0AAACARD8AAAAg0Q8AAABI9AMAAAAS/QAAAIBEPwAAACDRDwAAAEj0AwAAABL9AAAAgEQ/AAAAINEPAAAASPQDAAAAEv0A" + "AACARD8AAAAg0Q8AAABI9AMAAAAS/QAAAIBEPwAAACDRDwAAAEj0AwAAABL9AAAAgEQ/AAAAINEPAAAASPQDAAAAEv0AAACA" + "RD8AAAAg0Q8AAABI9AMAAAAS/QAAAIBEPwAAACDRDwAAAEj0AwAAABL9AAAAgEQ/AAAAINEPAAAASPQDAAAAEv0AAACARD8A" + "AAAg0Q8AAABI9AMAAAAS/QAAAIBEPwAAACDRDwAAAEj0AwAAABL9AAAAgEQ/AAAAINEPAAAASPQDAAAAEv0AAACARD8AAAAg" + "0Q8AAABI9AMAAAAS/QAAAIBEPwAAACDRDwAAAEj0AwAAABL9AAAAgEQ/AAAAIPEBWSA3KU5XdvYAAAAASUVORK5CYII="

    function openDialog(content) {
        const dialog = createTemporaryObject(dialogComponent, testCase.contentItem ?? testCase);
        dialog.parent = testCase;
        dialog.headline = "Wide";
        dialog.announcement = {
            id: 1,
            content: content
        };
        dialog.open();
        tryCompare(dialog, "opened", true);
        ClickGuards.waitFor(testCase);
        waitForRendering(testCase);
        return dialog;
    }

    function test_wideImageIsScaledDown_data() {
        return [
            {
                tag: "image",
                html: "<p>Map</p><img src=\"" + wideImage + "\">"
            },
            {
                tag: "image in a paragraph",
                html: "<p>See <img src=\"" + wideImage + "\"> here</p>"
            },
        ];
    }

    // A word longer than a line breaks where the line ends: in a paragraph, a table cell and
    // preformatted text.
    function test_longWordIsBroken_data() {
        const word = "Columnheading".repeat(40);
        return [
            {
                tag: "paragraph",
                html: "<p>" + word + "</p>"
            },
            {
                tag: "table cell",
                html: "<table border=1><tr><td>" + word + "</td><td>x</td></tr></table>"
            },
            {
                tag: "preformatted",
                html: "<pre style=\"white-space:pre-wrap\">" + word + "</pre>"
            }
        ];
    }

    function test_longWordIsBroken(data) {
        const dialog = openDialog(data.html);
        const content = findChild(dialog.contentItem, "announcementContent");
        const flick = findChild(dialog.contentItem, "announcementFlick");
        verify(content.contentWidth <= content.width + 2, "the word fits: " + content.contentWidth + " of " + content.width);
        compare(flick.contentWidth, flick.width, "nothing to scroll sideways");
    }

    function test_wideImageIsScaledDown(data) {
        const dialog = openDialog(data.html);
        const content = findChild(dialog.contentItem, "announcementContent");
        const flick = findChild(dialog.contentItem, "announcementFlick");
        verify(content.contentWidth <= content.width + 2, "the image fits: " + content.contentWidth + " of " + content.width);
        compare(flick.contentWidth, flick.width, "nothing to scroll sideways");
    }

    // Up and Down scroll a line, Page Up and Page Down about a view, Home and End to the start
    // and the end, with the keyboard on the dialog's close button; none of them closes it.
    function test_longBodyScrollsByKeys() {
        let body = "";
        for (let i = 1; i <= 40; ++i)
            body += "<p>Paragraph " + i + " of a long announcement.</p>";
        const window = testCase.Window.window;
        window.requestActivate();
        tryVerify(() => window.active, 20000, "the window has the keyboard");
        const dialog = openDialog(body);
        const flick = findChild(dialog.contentItem, "announcementFlick");
        const content = findChild(dialog.contentItem, "announcementContent");
        const end = flick.contentHeight - flick.height;
        verify(end > flick.height, "the content is longer than two views");
        tryVerify(() => findChild(dialog.contentItem, "announcementCloseX").activeFocus, 20000, "the dialog opens on its close button");
        compare(flick.contentY, 0);

        keyClick(Qt.Key_Down);
        const line = flick.contentY;
        verify(line >= content.font.pixelSize && line < 2 * content.font.pixelSize * content.lineHeight, "Down scrolls a line: " + line);
        keyClick(Qt.Key_PageDown);
        verify(flick.contentY >= line + flick.height / 2 && flick.contentY <= line + flick.height, "Page Down scrolls about a view: " + flick.contentY);
        keyClick(Qt.Key_End);
        compare(flick.contentY, end);
        keyClick(Qt.Key_Down);
        compare(flick.contentY, end, "no further than the end");
        keyClick(Qt.Key_Up);
        compare(flick.contentY, end - line);
        keyClick(Qt.Key_PageUp);
        verify(flick.contentY <= end - line - flick.height / 2, "Page Up scrolls back about a view: " + flick.contentY);
        keyClick(Qt.Key_Home);
        compare(flick.contentY, 0);
        keyClick(Qt.Key_Up);
        compare(flick.contentY, 0, "no further than the start");
        verify(dialog.opened, "the keys leave the dialog open");
    }

    function test_wideTableCanBeReached() {
        let row = "";
        for (let i = 1; i <= 5; ++i)
            row += "<td width=120>Column heading " + i + "</td>";
        const dialog = openDialog("<table border=1><tr>" + row + "</tr></table>");
        const content = findChild(dialog.contentItem, "announcementContent");
        const flick = findChild(dialog.contentItem, "announcementFlick");
        verify(content.contentWidth > content.width, "the table is wider than the dialog");
        verify(flick.contentWidth >= content.contentWidth + 40 - 1);
        verify(findChild(dialog.contentItem, "announcementHorizontalBar").visible);
        // Dragged sideways, the last column comes into view.
        const end = flick.contentWidth - flick.width;
        for (let i = 0; i < 6 && flick.contentX < end - 1; ++i)
            mouseDrag(flick, flick.width - 20, 20, -(flick.width - 40), 0);
        tryVerify(() => flick.contentX >= end - 1, 20000, "scrolled to the right end");
    }
}
