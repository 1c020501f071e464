import QtQuick
import QtTest
import appclient
import "../common/clickGuards.js" as ClickGuards

// A double-click on a card's route button opens the node picker, and only that: its second
// click chooses no country of the rows that slide in under the pointer, and the second press of
// a double press of Return, Enter or Space chooses no route. A click or press after the
// double-click interval chooses as ever. A country chosen by a double press, or by a key held
// down, closes the picker for good: the route button that takes the keyboard back does not open
// it again; nor does the power button connect after the password dialog's Cancel.
ConnectionPageCase {
    id: testCase
    name: "ConnectionDoubleClicks"

    // Eight countries: at the page's height the picker's rows reach down under the route button.
    readonly property var manyCountries: ["JP-01", "US-01", "DE-01", "GB-01", "HK-01", "SG-01", "FR-01", "KR-01"]

    Component {
        id: spyComponent
        SignalSpy {}
    }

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

    function test_routeButtonPressedTwiceOpensThePickerOnly_data() {
        return [
            {
                tag: "Return",
                key: Qt.Key_Return
            },
            {
                tag: "Enter",
                key: Qt.Key_Enter
            },
            {
                tag: "Space",
                key: Qt.Key_Space
            }
        ];
    }

    function test_routeButtonPressedTwiceOpensThePickerOnly(data) {
        signInWith([manyCountries]);
        findChild(card(0), "nodeSelectorButton").forceActiveFocus(Qt.TabFocusReason);
        ClickGuards.doublePress(testCase, data.key, doubleClickInterval);
        verify(page.nodePickerOpen, "the picker opened");
        compare(page.nodePickerSubscriptionUrl, urlOf(0));
        const autoRow = pickerRow("auto");
        waitForChoice();
        waitForClickGuards();
        verify(page.nodePickerOpen, "the picker stays open");
        verify(autoRow.activeFocus, "the auto row has the focus");
        verify(!page.connectStarting);
        verify(!service.isConnected);

        // The key after the interval chooses the auto row, and the connection starts.
        keyClick(data.key);
        waitForChoice();
        verify(!page.nodePickerOpen, "the choice closed the picker");
        tryVerify(() => service.isConnected, 10000);
        waitForIdle(0);
    }

    function test_powerButtonPressedTwiceTogglesOnce_data() {
        return test_routeButtonPressedTwiceOpensThePickerOnly_data();
    }

    // A double press on the power button connects, and one more disconnects.
    function test_powerButtonPressedTwiceTogglesOnce(data) {
        signInWith([tokyoTags]);
        powerArea(0).forceActiveFocus(Qt.TabFocusReason);
        ClickGuards.doublePress(testCase, data.key, doubleClickInterval);
        tryVerify(() => service.isConnected, 10000);
        waitForIdle(0);
        waitForClickGuards();
        verify(service.isConnected, "still connected");

        ClickGuards.doublePress(testCase, data.key, doubleClickInterval);
        tryVerify(() => !service.isConnected, 10000);
        waitForIdle(0);
        waitForClickGuards();
        verify(!service.isConnected, "still disconnected");
        verify(!page.connectStarting);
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

    // The picker's marked row (the auto row, or a country's) over the middle of item, or null.
    function markedRowOver(item) {
        const list = findChild(page, "nodePickerList");
        const auto = findChild(list.headerItem, "autoRouteRow");
        const over = row => {
            const at = item.mapToItem(row, item.width / 2, item.height / 2);
            return at.x >= 0 && at.y >= 0 && at.x < row.width && at.y < row.height;
        };
        if (auto.isActive && over(auto))
            return auto;
        const row = rowUnder(item);
        return row !== null && row.isActiveNode ? row : null;
    }

    function openPicker() {
        waitForClickGuards();
        mouseClick(findChild(card(0), "nodeSelectorButton"));
        verify(page.nodePickerOpen, "the picker opened");
        tryVerify(() => findChild(page, "nodePickerPage").opacity === 1, 20000, "the picker slid in");
        waitForClickGuards();
    }

    // Connected, with the picker open and its marked row over the power button, which it gives.
    function markedRowOverThePowerButton() {
        signInWith([manyCountries]);
        const power = powerArea(0);
        clickItem(power);
        tryVerify(() => service.isConnected, 10000);
        waitForIdle(0);
        openPicker();
        let marked = markedRowOver(power);
        if (marked === null) {
            // The country row over the power button becomes the marked one.
            const row = rowUnder(power);
            verify(row !== null, "a country row lies over the power button");
            clickItem(row);
            verify(!page.nodePickerOpen, "the choice closed the picker");
            waitForIdle(0);
            verify(service.isConnected);
            openPicker();
            marked = markedRowOver(power);
        }
        verify(marked !== null, "the marked row lies over the power button");
        return power;
    }

    function test_markedRowLateSecondPressDisconnectsNothing_data() {
        return [
            {
                tag: "tap",
                tap: true
            },
            {
                tag: "click",
                tap: false
            }
        ];
    }

    // The same double tap, or a double-click, whose second a busy machine hands to the window
    // only after the guard's time: made 100 ms after the first, as far off as it may stray, it
    // reaches nothing beneath either. The one after it, a deliberate one, disconnects.
    function test_markedRowLateSecondPressDisconnectsNothing(data) {
        const power = markedRowOverThePowerButton();
        const toggles = createTemporaryObject(spyComponent, testCase, {
            target: service,
            signalName: "isConnectedChanged"
        });
        const at = power.mapToItem(page, power.width / 2, power.height / 2);
        const hints = Application.styleHints;
        const stray = data.tap ? hints.touchDoubleTapDistance : hints.mouseDoubleClickDistance;
        const screen = data.tap ? touchEvent(page) : null;
        const press = x => {
            if (screen) {
                screen.press(0, page, x, at.y).commit();
                screen.release(0, page, x, at.y).commit();
            } else {
                mouseClick(page, x, at.y);
            }
        };
        press(at.x);
        tryVerify(() => !page.nodePickerOpen, 20000, "the marked row closed the picker");
        waitForClickGuards();
        lateClicks.stampNextAfter(100);
        press(at.x + stray);
        waitForClickGuards();
        waitForChoice();
        compare(toggles.count, 0, "the late second reached nothing");
        verify(service.isConnected, "still connected");
        verify(!page.nodePickerOpen);

        press(at.x + stray);
        tryVerify(() => !service.isConnected, 10000, "the press after it disconnected");
    }

    // Connected, the marked row lies over the power button: a double tap on it, its second tap
    // a little to the side (further than a mouse's double-click may stray, within a finger's
    // double tap), closes the picker and reaches nothing beneath: the connection stays. A tap
    // after the interval disconnects.
    function test_markedRowTappedTwiceDisconnectsNothing() {
        const power = markedRowOverThePowerButton();
        const toggles = createTemporaryObject(spyComponent, testCase, {
            target: service,
            signalName: "isConnectedChanged"
        });
        const at = power.mapToItem(page, power.width / 2, power.height / 2);
        const hints = Application.styleHints;
        const stray = Math.min(hints.mouseDoubleClickDistance + 3, hints.touchDoubleTapDistance);
        verify(stray > hints.mouseDoubleClickDistance, "a finger may stray further than a mouse");
        const screen = touchEvent(page);
        doubleClickInterval.set(2000);
        try {
            screen.press(0, page, at.x, at.y).commit();
            screen.release(0, page, at.x, at.y).commit();
            tryVerify(() => !page.nodePickerOpen, 20000, "the tap on the marked row closed the picker");
            screen.press(0, page, at.x + stray, at.y).commit();
            screen.release(0, page, at.x + stray, at.y).commit();
        } finally {
            doubleClickInterval.set(0);
        }
        waitForClickGuards();
        waitForChoice();
        compare(toggles.count, 0, "the second tap reached nothing");
        verify(service.isConnected, "still connected");
        verify(!page.nodePickerOpen);

        // A tap there after the interval reaches the power button.
        screen.press(0, page, at.x + stray, at.y).commit();
        screen.release(0, page, at.x + stray, at.y).commit();
        tryVerify(() => !service.isConnected, 10000, "the tap disconnected");
    }

    function test_countryRowOpensNothingAgain_data() {
        return ClickGuards.closingKinds();
    }

    function test_countryRowOpensNothingAgain(data) {
        signInWith([manyCountries]);
        const button = findChild(card(0), "nodeSelectorButton");
        button.forceActiveFocus(Qt.TabFocusReason);
        ClickGuards.press(testCase, Qt.Key_Return);
        verify(page.nodePickerOpen, "the picker opened");
        waitForChoice();
        waitForClickGuards();
        const row = pickerRow("US");
        verify(row !== null, "the United States are listed");
        row.forceActiveFocus(Qt.TabFocusReason);
        const changes = createTemporaryObject(spyComponent, testCase, {
            target: page,
            signalName: "nodePickerOpenChanged"
        });
        ClickGuards.pressClosing(testCase, data, () => !page.nodePickerOpen && button.activeFocus, doubleClickInterval);
        waitForChoice();
        compare(changes.count, 1, "the picker closed and did not open again");
        verify(button.activeFocus, "the route button has the focus");
        compare(testConnection.rememberedSelection(urlOf(0)), "[[cluster]]US");
        tryVerify(() => service.isConnected, 10000);
        waitForIdle(0);

        // A press after the interval opens the picker.
        ClickGuards.press(testCase, data.key);
        tryVerify(() => page.nodePickerOpen, 20000, "the picker opened");
        waitForChoice();
    }

    function test_passwordDialogCancelConnectsNothing_data() {
        return ClickGuards.closingKinds();
    }

    // The password dialog's Cancel gives the keyboard back to the power button: the second press,
    // or the held key's repeats, start no connection.
    function test_passwordDialogCancelConnectsNothing(data) {
        signInWith([tokyoTags]);
        const button = powerArea(0);
        button.forceActiveFocus(Qt.TabFocusReason);
        const dialog = findChild(page, "elevationDialog");
        page.pendingConnectSubscriptionUrl = urlOf(0);
        page.pendingConnectAction = () => {};
        dialog.open();
        tryVerify(() => dialog.opened);
        waitForClickGuards();
        findChild(dialog.contentItem, "cancelButton").forceActiveFocus(Qt.TabFocusReason);
        const connects = createTemporaryObject(spyComponent, testCase, {
            target: card(0),
            signalName: "connectRequested"
        });
        ClickGuards.pressClosing(testCase, data, () => !dialog.visible && button.activeFocus, doubleClickInterval);
        compare(connects.count, 0, "no connection was asked for");
        verify(!page.connectStarting);
        verify(!service.isConnected);
        verify(button.activeFocus, "the power button has the focus");
    }
}
