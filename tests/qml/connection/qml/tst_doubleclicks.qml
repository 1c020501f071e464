import QtQuick
import QtTest
import appclient

// A double-click on a card's route button opens the node picker, and only that: its second
// click chooses no country of the rows that slide in under the pointer. A click after the
// double-click interval chooses as ever.
ConnectionPageCase {
    id: testCase
    name: "ConnectionDoubleClicks"

    // Eight countries: at the page's height the picker's rows reach down under the route button.
    readonly property var manyCountries: ["JP-01", "US-01", "DE-01", "GB-01", "HK-01", "SG-01", "FR-01", "KR-01"]

    // The picker's row under the middle of item, or null.
    function rowUnder(item) {
        const list = findChild(page, "nodePickerList");
        const at = item.mapToItem(list.contentItem, item.width / 2, item.height / 2);
        const row = list.itemAt(at.x, at.y);
        return row !== null && row.objectName === "nodePickerRow" ? row : null;
    }

    function test_doubleClickOpensThePickerOnly_data() {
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

    function test_doubleClickOpensThePickerOnly(data) {
        signInWith([manyCountries]);
        const button = findChild(card(0), "nodeSelectorButton");
        verify(button.visible);
        if (data.twoClicks) {
            mouseClick(button);
            mouseClick(button);
        } else {
            mouseDoubleClickSequence(button);
        }
        verify(page.nodePickerOpen, "the picker opened");
        compare(page.nodePickerSubscriptionUrl, urlOf(0));
        tryVerify(() => findChild(page, "nodePickerPage").opacity === 1);
        const row = rowUnder(button);
        verify(row !== null, "a country row lies under the route button");
        // Nothing was chosen, remembered or started by the time a click counts again.
        waitForClickGuards();
        verify(page.nodePickerOpen, "the picker stays open");
        compare(testConnection.rememberedSelection(urlOf(0)), "");
        verify(!page.connectStarting);
        verify(!service.isConnected);

        // A click after the interval chooses the row: remembered, and the connection starts.
        const country = row.clusterName;
        clickItem(row);
        verify(!page.nodePickerOpen, "the choice closed the picker");
        compare(testConnection.rememberedSelection(urlOf(0)), "[[cluster]]" + country);
        tryVerify(() => service.isConnected, 10000);
        verify(service.selectedProxy.startsWith(country + "-"), service.selectedProxy);
        waitForIdle(0);
    }

    // A double-click on the power button connects, and one more disconnects: the second click
    // of each undoes nothing.
    function test_powerButtonDoubleClickTogglesOnce() {
        signInWith([tokyoTags]);
        mouseDoubleClickSequence(powerArea(0));
        tryVerify(() => service.isConnected, 10000);
        waitForIdle(0);
        waitForClickGuards();
        verify(service.isConnected, "still connected");

        mouseDoubleClickSequence(powerArea(0));
        tryVerify(() => !service.isConnected, 10000);
        waitForIdle(0);
        waitForClickGuards();
        verify(!service.isConnected, "still disconnected");
        verify(!page.connectStarting);
    }
}
