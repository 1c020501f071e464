import QtQuick
import QtTest
import appclient

// Which card shows among several: a marker over the list says "1 / 2" and follows the wheel, a
// drag and Tab to the other card; with one card there is none. Each card's accessible name says
// which subscription it is and which of how many, in the page's language.
ConnectionPageCase {
    id: testCase
    name: "ConnectionPosition"

    function cardList() {
        return findChild(page, "subscriptionCardsList");
    }

    function marker() {
        return findChild(page, "cardPositionMarker");
    }

    function markerText() {
        return findChild(page, "cardPositionText");
    }

    // The card of row as the list made it, without moving the list.
    function madeCard(row) {
        const made = cardList().itemAtIndex(row);
        verify(made, "card " + row + " is made");
        return made;
    }

    function test_oneCardHasNoMarker() {
        signInWith([tokyoTags]);
        verify(!marker().visible, "one card, no marker");
        const only = madeCard(0);
        compare(only.Accessible.name, only.name + ", 1 of 1");
    }

    function test_markerFollowsTheShownCard_data() {
        return [
            {
                tag: "wheel",
                way: "wheel"
            },
            {
                tag: "drag",
                way: "drag"
            },
            {
                tag: "Tab",
                way: "keys"
            }
        ];
    }

    function test_markerFollowsTheShownCard(data) {
        signInWith([tokyoTags, otherTags]);
        const list = cardList();
        const shown = marker();
        verify(shown.visible, "two cards, a marker");
        compare(markerText().text, "1 / 2");
        compare(markerText().Accessible.name, "Subscription 1 of 2");
        // Over the list, clear of the card's controls.
        const box = shown.mapToItem(list, 0, 0, shown.width, shown.height);
        verify(box.x >= 0 && box.y >= 0 && box.x + box.width <= list.width && box.y + box.height <= list.height, "the marker lies over the list");
        const route = findChild(madeCard(0), "nodeSelectorButton");
        const routeBox = route.mapToItem(list, 0, 0, route.width, route.height);
        verify(box.y + box.height <= routeBox.y || box.x >= routeBox.x + routeBox.width, "the marker leaves the route button clear");

        switch (data.way) {
        case "wheel":
            mouseWheel(list, list.width / 2, list.height / 2, 0, -120);
            break;
        case "drag":
            mouseDrag(list, list.width / 2, list.height * 0.8, 0, -list.height * 0.6);
            break;
        case "keys":
            waitForClickGuards();
            findChild(madeCard(0), "powerButton").forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Tab);
            keyClick(Qt.Key_Tab);
            compare(testWindow.activeFocusItem, findChild(madeCard(1), "powerButton"), "Tab reaches the second card");
            break;
        }
        tryVerify(() => !list.moving, 5000, "the list comes to rest");
        tryCompare(markerText(), "text", "2 / 2");
        compare(markerText().Accessible.name, "Subscription 2 of 2");

        switch (data.way) {
        case "wheel":
            mouseWheel(list, list.width / 2, list.height / 2, 0, 120);
            break;
        case "drag":
            mouseDrag(list, list.width / 2, list.height * 0.2, 0, list.height * 0.6);
            break;
        case "keys":
            keyClick(Qt.Key_Tab, Qt.ShiftModifier);
            compare(testWindow.activeFocusItem, findChild(madeCard(0), "nodeSelectorButton"), "Shift+Tab goes back to the first card");
            break;
        }
        tryVerify(() => !list.moving, 5000, "the list comes to rest");
        tryCompare(markerText(), "text", "1 / 2");
    }

    function test_cardNames_data() {
        return [
            {
                tag: "en",
                first: ", 1 of 2",
                second: ", 2 of 2",
                marker: "Subscription 2 of 2"
            },
            {
                tag: "zh",
                first: "，第 1 个，共 2 个",
                second: "，第 2 个，共 2 个",
                marker: "第 2 个订阅，共 2 个"
            },
            {
                tag: "zh-Hant",
                first: "，第 1 個，共 2 個",
                second: "，第 2 個，共 2 個",
                marker: "第 2 個訂閱，共 2 個"
            }
        ];
    }

    function test_cardNames(data) {
        Translations.currentLanguage = data.tag;
        try {
            signInWith([tokyoTags, otherTags]);
            const first = madeCard(0);
            const second = madeCard(1);
            verify(first.name !== "" && first.name !== second.name, "the subscriptions have names of their own");
            compare(first.Accessible.name, first.name + data.first);
            compare(second.Accessible.name, second.name + data.second);
            cardList().positionViewAtIndex(1, ListView.Beginning);
            tryCompare(markerText().Accessible, "name", data.marker);
        } finally {
            Translations.currentLanguage = "en";
        }
    }
}
