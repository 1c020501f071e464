import QtQuick
import QtTest
import appclient

// The connection page by keyboard alone, with real key presses on the real page: every control
// is reached by Tab in reading order and shows its focus, acts on Space and Return; the picker
// moves by the arrow keys and closes by Escape; the focus comes back to what opened it.
ConnectionPageCase {
    id: testCase
    name: "ConnectionKeyboard"

    readonly property var manyCountries: ["JP-01", "US-01", "HK-01", "DE-01", "GB-01", "SG-01", "KR-01", "CA-01", "FR-01", "NL-01", "AU-01", "BR-01"]

    function focused() {
        return testWindow.activeFocusItem;
    }

    function ringShown(item) {
        const ring = findChild(item, "focusRing");
        return ring !== null && ring.visible;
    }

    // Presses Tab (or Shift+Tab) until item has the focus; fails after limit presses.
    function tabTo(item, backwards, limit) {
        verify(item, "the control exists");
        for (let i = 0; i < (limit || 12) && focused() !== item; ++i)
            keyClick(Qt.Key_Tab, backwards ? Qt.ShiftModifier : Qt.NoModifier);
        compare(focused(), item, "Tab reaches " + item.objectName);
        verify(ringShown(item), item.objectName + " shows its focus");
    }

    // The item lies wholly inside the page's area.
    function inView(item) {
        const top = item.mapToItem(page, 0, 0).y;
        return top >= -0.5 && top + item.height * item.scale <= page.height + 0.5;
    }

    function powerButton(i) {
        return findChild(card(i), "powerButton");
    }

    function routeButton(i) {
        return findChild(card(i), "nodeSelectorButton");
    }

    function pickerRows() {
        const list = findChild(page, "nodePickerList");
        tryVerify(() => list.count === subscribeHandler.clusterModel.count && list.count > 0);
        return list;
    }

    function autoRow() {
        return findChild(pickerRows().headerItem, "autoRouteRow");
    }

    function test_powerButtonByKey_data() {
        return [
            {
                tag: "Space",
                key: Qt.Key_Space
            },
            {
                tag: "Return",
                key: Qt.Key_Return
            },
            {
                tag: "Enter",
                key: Qt.Key_Enter
            },
        ];
    }

    // The power button connects and disconnects by key, and says what it does to which
    // subscription.
    function test_powerButtonByKey(data) {
        Translations.setLanguagePreference("en");
        signInWith([tokyoTags]);
        const button = powerButton(0);
        verify(card(0).name !== "");
        compare(button.Accessible.role, Accessible.Button);
        compare(button.Accessible.name, "Connect " + card(0).name);
        tabTo(button);
        keyClick(data.key);
        tryVerify(() => service.isConnected);
        compare(service.selectedSubscription, urlOf(0));
        waitForIdle(0);
        compare(button.Accessible.name, "Disconnect " + card(0).name);
        const status = findChild(card(0), "statusText");
        compare(status.Accessible.role, Accessible.StaticText);
        compare(status.Accessible.name, "Connected");
        compare(focused(), button);
        verify(ringShown(button));
        waitForClickGuards();
        keyClick(data.key);
        tryVerify(() => !service.isConnected);
        compare(focused(), button, "the focus stays on the button");
    }

    // Tab walks power and route button of each card in order and Shift+Tab walks back; each
    // focused control is scrolled into view and shows its focus.
    function test_tabOrderThroughTheCards() {
        signInWith([tokyoTags, otherTags, ["SG-01"]]);
        const order = [];
        for (let i = 0; i < 3; ++i)
            order.push(["powerButton", i], ["nodeSelectorButton", i]);
        tabTo(powerButton(0));
        for (let step = 1; step < order.length; ++step) {
            keyClick(Qt.Key_Tab);
            const item = focused();
            verify(findChild(page.cardFor(urlOf(order[step][1])), order[step][0]) === item, "step " + step + ": " + order[step] + ", not " + item);
            verify(ringShown(item));
            tryVerify(() => inView(item), 20000, "step " + step + " in view");
        }
        for (let step = order.length - 2; step >= 0; --step) {
            keyClick(Qt.Key_Tab, Qt.ShiftModifier);
            const item = focused();
            verify(findChild(page.cardFor(urlOf(order[step][1])), order[step][0]) === item, "back to step " + step + ": " + order[step] + ", not " + item);
            verify(ringShown(item));
            tryVerify(() => inView(item), 20000);
        }
    }

    function test_pickerByKeys_data() {
        return [
            {
                tag: "opened by Space, chosen by Return",
                open: Qt.Key_Space,
                choose: Qt.Key_Return
            },
            {
                tag: "opened by Return, chosen by Space",
                open: Qt.Key_Return,
                choose: Qt.Key_Space
            },
        ];
    }

    // The picker opens on the route button, takes the focus to its current choice, moves by the
    // arrow keys, chooses by key and gives the focus back to the route button.
    function test_pickerByKeys(data) {
        Translations.setLanguagePreference("en");
        signInWith([tokyoTags, otherTags]);
        const route = routeButton(0);
        compare(route.Accessible.role, Accessible.Button);
        compare(route.Accessible.name, card(0).name + ": Auto");
        tabTo(route);
        keyClick(data.open);
        verify(page.nodePickerOpen);
        const list = pickerRows();
        const first = autoRow();
        tryVerify(() => focused() === first);
        verify(ringShown(first));
        compare(first.Accessible.role, Accessible.ListItem);
        compare(first.Accessible.name, "Auto");

        keyClick(Qt.Key_Down);
        const rowA = focused();
        compare(rowA.objectName, "nodePickerRow");
        compare(rowA.index, 0);
        verify(ringShown(rowA));
        compare(rowA.Accessible.role, Accessible.ListItem);
        compare(rowA.Accessible.name, rowA.displayName);
        keyClick(Qt.Key_Down);
        compare(focused().index, 1);
        keyClick(Qt.Key_Up);
        keyClick(Qt.Key_Up);
        compare(focused(), first, "above the first country: the auto row");
        keyClick(Qt.Key_Up);
        compare(focused(), first, "nothing above the auto row");
        keyClick(Qt.Key_Down);
        keyClick(Qt.Key_Down);
        const chosen = focused();
        const cluster = chosen.clusterName;
        waitForClickGuards();
        keyClick(data.choose);
        waitForChoice();
        verify(!page.nodePickerOpen);
        tryVerify(() => service.isConnected);
        compare(subscribeHandler.clusterForTag(urlOf(0), service.selectedProxy), cluster);
        tryVerify(() => focused() === route);
        verify(ringShown(route));
        waitForIdle(0);
        compare(route.Accessible.name, card(0).name + ": " + route.label);

        // Opened again: the focus starts on the chosen country, which says it is selected.
        keyClick(Qt.Key_Return);
        tryVerify(() => focused() && focused().objectName === "nodePickerRow");
        compare(focused().clusterName, cluster);
        verify(focused().Accessible.selected);
        verify(!autoRow().Accessible.selected);
    }

    // A page still being made off the frame, as a loaded machine shows it, gets its picker made
    // later too: the route button's Return opens it once made, with the keyboard in it.
    function test_pickerMadeLaterStillOpens() {
        signInWith([tokyoTags, otherTags]);
        const loader = findChild(page, "nodePickerLoader");
        verify(loader, "the page has the picker's place");
        verify(!loader.active, "the picker is not made yet");
        loader.asynchronous = true;
        tabTo(routeButton(1));
        keyClick(Qt.Key_Return);
        tryVerify(() => page.nodePickerOpen, 10000, "the picker opened once made");
        compare(page.nodePickerSubscriptionUrl, urlOf(1));
        const first = autoRow();
        tryVerify(() => focused() === first, 20000, "the picker took the keyboard");
    }

    function test_pickerClosesByKey_data() {
        return [
            {
                tag: "Escape on a row",
                key: Qt.Key_Escape,
                onBack: false
            },
            {
                tag: "Escape on the back button",
                key: Qt.Key_Escape,
                onBack: true
            },
            {
                tag: "Return on the back button",
                key: Qt.Key_Return,
                onBack: true
            },
            {
                tag: "Space on the back button",
                key: Qt.Key_Space,
                onBack: true
            },
        ];
    }

    // Escape or the back button closes the picker; the focus goes back to the route button
    // that opened it, and no key reaches the cards while the picker shows.
    function test_pickerClosesByKey(data) {
        Translations.setLanguagePreference("en");
        signInWith([tokyoTags, otherTags]);
        const route = routeButton(1);
        tabTo(route);
        keyClick(Qt.Key_Return);
        verify(page.nodePickerOpen);
        compare(page.nodePickerSubscriptionUrl, urlOf(1));
        tryVerify(() => focused() === autoRow());
        // Tab stays within the picker: the back button and the list, nothing behind.
        for (let i = 0; i < 4; ++i) {
            keyClick(Qt.Key_Tab);
            verify(findChild(page, "nodePickerPage") === focused().parent || isInside(focused(), findChild(page, "nodePickerPage")), "Tab stays in the picker: " + focused());
        }
        const back = findChild(page, "nodePickerBackButton");
        compare(back.Accessible.name, "Back");
        if (data.onBack) {
            tabTo(back);
        } else {
            tabTo(findChild(page, "nodePickerList").headerItem.children[0], false, 4);
        }
        waitForClickGuards();
        keyClick(data.key);
        verify(!page.nodePickerOpen);
        tryVerify(() => focused() === route);
        verify(ringShown(route));
        verify(!service.isConnected, "closing chose nothing");
    }

    function isInside(item, ancestor) {
        for (let node = item; node; node = node.parent) {
            if (node === ancestor)
                return true;
        }
        return false;
    }

    function test_refreshByKey_data() {
        return [
            {
                tag: "F5",
                sequence: "F5"
            },
            {
                tag: "Ctrl+R",
                sequence: "Ctrl+R"
            },
        ];
    }

    // F5 and Ctrl+R refresh the list as a pull does; the card that had the focus keeps it by
    // its key, though a new subscription now comes before it.
    function test_refreshByKey(data) {
        signInWith([tokyoTags, otherTags]);
        const route = routeButton(1);
        tabTo(route);
        const before = testBackend.requestCount("GET", "/v1/public/user/subscribe");
        testConnection.serveSubscriptions([
            {
                token: "tok-2",
                tags: ["SG-01"]
            },
            {
                token: "tok-0",
                tags: tokyoTags
            },
            {
                token: "tok-1",
                tags: otherTags
            }
        ]);
        keySequence(data.sequence);
        tryVerify(() => testBackend.requestCount("GET", "/v1/public/user/subscribe") === before + 1, 20000);
        tryVerify(() => subscribeHandler.subscriptionCount === 3 && !subscribeHandler.isLoading, 10000);
        tryVerify(() => focused() === findChild(page.cardFor(urlOf(1)), "nodeSelectorButton"), 20000, "the same card keeps the focus");
        verify(ringShown(focused()));
        tryVerify(() => inView(focused()), 20000);
    }

    // While the picker shows, F5 refreshes nothing (the picker covers the list).
    function test_noRefreshUnderThePicker() {
        signInWith([tokyoTags]);
        tabTo(routeButton(0));
        keyClick(Qt.Key_Return);
        verify(page.nodePickerOpen);
        const before = testBackend.requestCount("GET", "/v1/public/user/subscribe");
        keyClick(Qt.Key_F5);
        wait(50);
        compare(testBackend.requestCount("GET", "/v1/public/user/subscribe"), before);
    }

    // The free-plan button is reached by Tab, named, and claims on Return.
    function test_freePlanByKey() {
        Translations.setLanguagePreference("en");
        signInWith([]);
        testBackend.reply("POST", "/v1/public/subscribe/claim_free", {
            msg: "success",
            data: {
                success: false
            }
        });
        const button = findChild(page, "freeTimeButton");
        compare(button.Accessible.role, Accessible.Button);
        compare(button.Accessible.name, "Claim free plan time");
        tabTo(button);
        keyClick(Qt.Key_Return);
        compare(testBackend.requestCount("POST", "/v1/public/subscribe/claim_free"), 1);
        verify(findChild(page, "claimFlash").active);
        compare(focused(), button, "the focus stays on the button");
        const hero = findChild(page, "emptyPowerButton");
        compare(hero.Accessible.name, "Purchase Plan");
        tabTo(hero);
        keyClick(Qt.Key_Space);
        compare(storeRequests, 1);
        tabTo(findChild(page, "emptyNodeSelectorButton"));
        keyClick(Qt.Key_Return);
        compare(storeRequests, 2);
    }

    function test_passwordDialogByKey_data() {
        return [
            {
                tag: "Escape",
                keys: [Qt.Key_Escape]
            },
            {
                tag: "Return on Cancel",
                keys: [Qt.Key_Tab, Qt.Key_Return]
            },
            {
                tag: "Space on Cancel",
                keys: [Qt.Key_Tab, Qt.Key_Space]
            },
        ];
    }

    // The password dialog that a connect opens takes the focus to its field; closed by key, it
    // gives the focus back to the power button.
    function test_passwordDialogByKey(data) {
        Translations.setLanguagePreference("en");
        signInWith([tokyoTags]);
        const button = powerButton(0);
        tabTo(button);
        const dialog = findChild(page, "elevationDialog");
        page.pendingConnectSubscriptionUrl = urlOf(0);
        page.pendingConnectAction = () => {};
        dialog.open();
        tryVerify(() => dialog.opened);
        const field = findChild(dialog.contentItem, "passwordField");
        compare(focused(), field);
        compare(field.Accessible.name, "Enter your password");
        waitForClickGuards();
        for (const key of data.keys)
            keyClick(key);
        if (data.keys.length > 1)
            verify(!dialog.visible || focused() === findChild(dialog.contentItem, "cancelButton"));
        tryVerify(() => !dialog.visible);
        tryVerify(() => focused() === button, 20000, "the focus is back on the power button");
        verify(ringShown(button));
        compare(page.pendingConnectAction, null);
    }

    // The names follow the window's language.
    function test_namesInEachLanguage_data() {
        return [
            {
                tag: "en",
                language: "en",
                connect: "Connect %1",
                back: "Back"
            },
            {
                tag: "zh",
                language: "zh",
                connect: "连接 %1",
                back: "返回"
            },
            {
                tag: "zh-Hant",
                language: "zh-Hant",
                connect: "連接 %1",
                back: "返回"
            },
        ];
    }

    function test_namesInEachLanguage(data) {
        Translations.setLanguagePreference(data.language);
        signInWith([tokyoTags]);
        compare(powerButton(0).Accessible.name, data.connect.arg(card(0).name));
        compare(routeButton(0).Accessible.name, Translations.t("route_named").arg(card(0).name).arg(Translations.t("auto_route")));
        clickItem(routeButton(0));
        verify(page.nodePickerOpen);
        compare(findChild(page, "nodePickerBackButton").Accessible.name, data.back);
        page.closeNodePicker();
        Translations.setLanguagePreference("en");
    }
}
