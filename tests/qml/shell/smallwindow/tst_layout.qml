import QtQuick
import QtTest
import appclient

// What a short window shows without scrolling: the signed-out connection page's sign-in button,
// and the new-ticket dialog with Cancel and Submit apart from the description box.
SmallWindowCase {
    id: testCase
    name: "SmallLayout"

    function overlaps(a, b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    }

    function test_signInButtonShows() {
        createMain();
        const button = child("emptyNodeSelectorButton");
        tryVerify(() => button.visible);
        verify(showsWhole(button), "the sign-in button shows whole on " + screenName());
    }

    function test_newTicketDialogFits() {
        testBackend.reply("GET", "/v1/public/ticket/list", {
            msg: "success",
            data: {
                page: 1,
                size: 50,
                total: 0,
                list: []
            }
        });
        createMain();
        signIn();
        openMenu();
        mouseClick(placed("ticketButton"));
        tryVerify(() => findChild(main, "ticketPage") !== null && child("ticketPage").active, testCase.patience);
        const list = child("ticketPage").ticketList;
        tryVerify(() => list.createButton !== null, testCase.patience, "the new-ticket button was made");
        const create = list.createButton;
        tryVerify(() => create.visible && create.enabled);
        tryCompare(child("ticketLoadingOverlay"), "active", false, testCase.patience);
        waitForRendering(main.contentItem);
        waitForClickGuards();
        mouseClick(create);
        const dialog = child("ticketPage").createTicketDialog;
        tryVerify(() => dialog.opened, testCase.patience, "the new-ticket dialog opened");
        const box = findChild(dialog.contentItem, "descriptionBox");
        verify(box, "the description box");
        for (const button of [dialog.cancelButton, dialog.okButton]) {
            verify(showsWhole(button), button.objectName + " is inside the window on " + screenName());
            verify(!overlaps(windowRect(button), windowRect(box)), button.objectName + " is apart from the description box");
        }
        verify(showsWhole(box), "the description box shows whole");
        verify(showsWhole(dialog.subjectInput), "the title field shows whole");
        compare(scrollBarFaults(), [], "the dialog's scroll bars on " + screenName());
        keyClick(Qt.Key_Escape);
        tryVerify(() => !dialog.visible);
    }
}
