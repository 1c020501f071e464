import QtQuick
import QtTest
import appclient
import "../../common/clickGuards.js" as ClickGuards

// A double-click on an announcement row of the real window opens the announcement's dialog,
// and its second press does not close it again. A press outside after the double-click
// interval closes it as ever.
ShellTestCase {
    id: testCase
    name: "ShellDoubleClicks"

    function waitForClickGuards() {
        tryVerify(() => !ClickGuards.holding(main.contentItem), 5000, "the click guards let clicks through");
    }

    function test_announcementRowOpensItsDialogOnly_data() {
        return [
            {
                tag: "double-click",
                twoClicks: false
            },
            {
                tag: "two quick clicks",
                twoClicks: true
            }
        ];
    }

    function test_announcementRowOpensItsDialogOnly(data) {
        createReadyMain();
        // Listed on the page, none of them a pop-up of the sign-in.
        const items = [1, 2, 3].map(id => ({
                    id: id,
                    title: "Notice " + id,
                    content: "<p>Text " + id + "</p>",
                    popup: false
                }));
        verify(shellTest.showPopupAnnouncements(items));
        main.mainContent.currentSection = MainView.Announcements;
        tryVerify(() => findChild(main, "announcementRow1") !== null && findChild(main, "announcementRow1").visible, 5000, "the announcements are listed");
        waitForRendering(main.contentItem);
        waitForClickGuards();
        const row = child("announcementRow1");
        if (data.twoClicks) {
            mouseClick(row);
            mouseClick(row);
        } else {
            mouseDoubleClickSequence(row);
        }
        tryVerify(() => findChild(main, "announcementDialog") !== null, 5000, "the dialog was made");
        const dialog = child("announcementDialog");
        verify(dialog.visible, "the announcement opened");
        compare(child("announcementTitleText").text, "Notice 2");
        waitForClickGuards();
        verify(dialog.visible, "the announcement stays open");

        // A press outside after the interval closes it.
        mouseClick(main.contentItem, 4, main.height - 4);
        tryCompare(dialog, "visible", false);
    }
}
