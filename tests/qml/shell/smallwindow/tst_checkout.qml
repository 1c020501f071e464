import QtQuick
import QtTest
import appclient

// The checkout sheet in a short window: it opens with Purchase in sight, and Tab and Shift+Tab
// bring each of its controls whole into the sheet's visible part.
SmallWindowCase {
    id: testCase
    name: "SmallCheckout"

    // The sheet opens with Purchase whole in sight, inside the sheet, before anything scrolls.
    function test_purchaseShowsOnOpening() {
        const drawer = openCheckout();
        const submit = findChild(drawer.contentItem, "submitButton");
        const sheet = windowRect(drawer.contentItem);
        const button = windowRect(submit);
        verify(showsWhole(submit), "Purchase shows whole on " + screenName());
        verify(button.y >= sheet.y - 0.5 && button.y + button.height <= sheet.y + sheet.height + 0.5, "Purchase lies inside the sheet on " + screenName());
    }

    function test_tabBringsEachControlIntoView() {
        const drawer = openCheckout();
        const submit = findChild(drawer.contentItem, "submitButton");
        // The sheet opens on the first payment method: Space chooses it, and Purchase can be
        // pressed once the method's price has answered.
        const first = findChild(drawer.contentItem, "paymentButton0");
        tryVerify(() => focused() === first, testCase.patience, "the first payment method has the focus");
        keyClick(Qt.Key_Space);
        tryVerify(() => !drawer.previewLoading && submit.enabled, testCase.patience, "Purchase can be pressed");
        tryVerify(() => showsWhole(first), testCase.patience, "the first method shows");
        compare(scrollBarFaults(), [], "the sheet's scroll bar on " + screenName());
        // Round the sheet past Purchase, then back.
        for (let i = 0; i < 8 && focused() !== submit; ++i)
            tabShowsEach(1);
        compare(focused(), submit, "Tab reaches Purchase");
        tabShowsEach(6);
        tabShowsEach(6, Qt.ShiftModifier);
    }
}
