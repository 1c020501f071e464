import QtQuick
import QtTest
import appclient

// Which card shows among several: a marker over the list shows its subscription's name beside
// "1 / 2" and follows the wheel, a drag and Tab to the other card; with one card there is none.
// Each card's accessible name, and the marker's, say which subscription it is and which of how
// many, in the page's language.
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

    function markerName() {
        return findChild(page, "cardPositionName");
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
        compare(markerName().text, madeCard(0).name);
        compare(shown.Accessible.name, madeCard(0).name + ", 1 of 2");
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
        tryVerify(() => !list.moving, 20000, "the list comes to rest");
        tryCompare(markerText(), "text", "2 / 2");
        compare(markerName().text, madeCard(1).name);
        compare(shown.Accessible.name, madeCard(1).name + ", 2 of 2");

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
        tryVerify(() => !list.moving, 20000, "the list comes to rest");
        tryCompare(markerText(), "text", "1 / 2");
        compare(markerName().text, madeCard(0).name);
    }

    // The marker shows the name a reader hears beside the position; a long name is cut short
    // with an ellipsis in a narrow window, the position whole beside it, both clear of the
    // card's route button.
    function test_markerShowsTheName_data() {
        return [
            {
                tag: "short names",
                names: ["Standard", "Premium"],
                cut: false
            },
            {
                tag: "a long name",
                names: ["Premium unlimited for the whole family with every country and VIP routes", "Standard"],
                cut: true
            }
        ];
    }

    function test_markerShowsTheName(data) {
        testConnection.serveSubscriptions([tokyoTags, otherTags].map((tags, i) => ({
                    token: "tok-" + i,
                    tags: tags,
                    name: data.names[i]
                })));
        verify(testBackend.signIn("page@example.com", "page-token"));
        createPage();
        // The narrowest window.
        page.width = 360;
        page.ensureSubscriptionsLoaded();
        tryVerify(() => subscribeHandler.hasFetchedNodes && !subscribeHandler.isLoading, 10000);
        const list = cardList();
        const shown = marker();
        tryVerify(() => shown.visible, 20000, "two cards, a marker");
        tryCompare(markerName(), "text", data.names[0]);
        compare(shown.Accessible.name, data.names[0] + ", 1 of 2");
        waitForRendering(page);
        compare(markerName().truncated, data.cut, "the name is cut short only where it is long");
        verify(markerName().visible && markerName().width > 0, "the name shows");
        const text = markerText();
        const textBox = text.mapToItem(shown, 0, 0, text.width, text.height);
        verify(textBox.x >= 0 && textBox.x + textBox.width <= shown.width, "the position shows whole");
        const nameBox = markerName().mapToItem(shown, 0, 0, markerName().width, markerName().height);
        verify(nameBox.x + nameBox.width <= textBox.x, "the name stands before the position");
        const box = shown.mapToItem(list, 0, 0, shown.width, shown.height);
        verify(box.x >= list.width / 2 && box.x + box.width <= list.width, `the marker keeps to the list's right half: ${box.x} + ${box.width} of ${list.width}`);
        const route = findChild(madeCard(0), "nodeSelectorButton");
        const routeBox = route.mapToItem(list, 0, 0, route.width, route.height);
        verify(box.y + box.height <= routeBox.y || box.x >= routeBox.x + routeBox.width, "the marker leaves the route button clear");
        testConnection.saveScreenshot(testWindow, "connection-marker-" + (data.cut ? "long-name" : "names") + "-light-en");

        mouseWheel(list, list.width / 2, list.height / 2, 0, -120);
        tryVerify(() => !list.moving, 20000, "the list comes to rest");
        tryCompare(markerName(), "text", data.names[1]);
        compare(shown.Accessible.name, data.names[1] + ", 2 of 2");
    }

    function test_cardNames_data() {
        return [
            {
                tag: "en",
                first: ", 1 of 2",
                second: ", 2 of 2"
            },
            {
                tag: "zh",
                first: "，第 1 个，共 2 个",
                second: "，第 2 个，共 2 个"
            },
            {
                tag: "zh-Hant",
                first: "，第 1 個，共 2 個",
                second: "，第 2 個，共 2 個"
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
            tryCompare(marker().Accessible, "name", second.name + data.second);
        } finally {
            Translations.currentLanguage = "en";
        }
    }
}
