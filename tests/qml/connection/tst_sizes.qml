import QtQuick
import QtTest
import appclient

// The connection page in short windows (a 1366×768 screen at 100, 150 and 200 %): every control
// is in view or comes into view when Tab reaches it, the card list rests on a whole card, and
// the wheel over the open picker moves the picker only.
ConnectionPageCase {
    id: testCase
    name: "ConnectionSizes"

    // What the main view takes above the page: its margins, the header row and the divider.
    readonly property int windowChrome: 89

    function focused() {
        return testWindow.activeFocusItem;
    }

    function inView(item) {
        const top = item.mapToItem(page, 0, 0).y;
        const bottom = item.mapToItem(page, 0, item.height).y;
        return top >= -0.5 && bottom <= page.height + 0.5;
    }

    // How many pixels of the page one unit of item is drawn as.
    function drawnScale(item) {
        return (item.mapToItem(page, 100, 0).x - item.mapToItem(page, 0, 0).x) / 100;
    }

    // Tab until item has the focus; it then shows in the page, its focus ring drawn at least
    // 2 px wide with a light line of at least 1 px inside, however far the page shrank it.
    function reachByTab(item) {
        for (let i = 0; i < 12 && focused() !== item; ++i)
            keyClick(Qt.Key_Tab);
        compare(focused(), item, "Tab reaches " + item.objectName);
        const ring = findChild(item, "focusRing");
        verify(ring.visible);
        const scale = drawnScale(ring);
        verify(ring.border.width * scale >= 2, item.objectName + "'s ring is drawn " + ring.border.width * scale + " px wide");
        verify(ring.children[0].border.width * scale >= 1, item.objectName + "'s inner line is drawn " + ring.children[0].border.width * scale + " px wide");
        tryVerify(() => inView(item), 20000, item.objectName + " is scrolled into view");
    }

    function cardsList() {
        return findChild(page, "subscriptionCardsList");
    }

    // The list rests with one whole card in view.
    function restsOnAWholeCard() {
        const list = cardsList();
        if (list.moving || list.flicking)
            return false;
        // Each card is as high as the list (checked in test_everyControlReachable).
        const step = list.height + list.spacing;
        const offset = list.contentY - list.originY;
        return Math.abs(offset / step - Math.round(offset / step)) < 0.01;
    }

    function test_everyControlReachable_data() {
        const rows = [];
        for (const windowHeight of [760, 512, 384]) {
            for (const state of ["two cards", "signed in, no plan", "signed out"])
                rows.push({
                    tag: windowHeight + " " + state,
                    windowHeight: windowHeight,
                    state: state
                });
        }
        return rows;
    }

    function test_everyControlReachable(data) {
        Translations.setLanguagePreference("en");
        createPage();
        page.height = data.windowHeight - testCase.windowChrome;
        let controls = [];
        if (data.state === "two cards") {
            signInWith([tokyoTags, otherTags]);
            const list = cardsList();
            // At rest a whole card shows, both of its controls in view.
            tryVerify(restsOnAWholeCard);
            for (const name of ["powerButton", "nodeSelectorButton"])
                verify(inView(findChild(list.itemAtIndex(0), name)), name + " of the first card shows");
            for (let i = 0; i < 2; ++i)
                controls.push(findChild(page.cardFor(urlOf(i)), "powerButton"), findChild(page.cardFor(urlOf(i)), "nodeSelectorButton"));
            // The hero shrinks to keep the card in the list's height.
            compare(list.itemAtIndex(0).height, list.height);
        } else {
            if (data.state === "signed in, no plan")
                signInWith([]);
            controls = ["freeTimeButton", "emptyPowerButton", "emptyNodeSelectorButton"].map(name => findChild(page, name));
        }
        for (const control of controls)
            reachByTab(control);
        // Back up the page by Shift+Tab: each control comes into view again.
        for (let i = controls.length - 2; i >= 0; --i) {
            keyClick(Qt.Key_Tab, Qt.ShiftModifier);
            compare(focused(), controls[i]);
            tryVerify(() => inView(controls[i]), 20000);
        }
    }

    function test_listRestsOnAWholeCard_data() {
        return [
            {
                tag: "760",
                windowHeight: 760
            },
            {
                tag: "384",
                windowHeight: 384
            },
        ];
    }

    // A wheel turn or a short drag never leaves the list between two cards.
    function test_listRestsOnAWholeCard(data) {
        createPage();
        page.height = data.windowHeight - testCase.windowChrome;
        signInWith([tokyoTags, otherTags, ["SG-01"]]);
        const list = cardsList();
        mouseWheel(list, list.width / 2, list.height / 2, 0, -120);
        tryVerify(restsOnAWholeCard, 20000);
        verify(list.contentY > list.originY, "the wheel moved on to the next card");
        mouseDrag(list, list.width / 2, list.height / 2, 0, -list.height / 3);
        tryVerify(restsOnAWholeCard, 20000);
    }

    function test_wheelOverThePicker_data() {
        return [
            {
                tag: "a picker that scrolls",
                tags: ["JP-01", "US-01", "HK-01", "DE-01", "GB-01", "SG-01", "KR-01", "CA-01", "FR-01", "NL-01", "AU-01", "BR-01", "IN-01", "IT-01"],
                scrolls: true
            },
            {
                tag: "a picker that fits",
                tags: ["JP-01", "US-01"],
                scrolls: false
            },
        ];
    }

    // The wheel over the open picker scrolls the picker, never the cards behind it.
    function test_wheelOverThePicker(data) {
        signInWith([data.tags, otherTags]);
        const list = cardsList();
        tryVerify(restsOnAWholeCard);
        const cardsAt = list.contentY;
        page.openNodePicker(urlOf(0));
        const picker = findChild(page, "nodePickerPage");
        tryVerify(() => picker.opacity === 1);
        const rows = findChild(page, "nodePickerList");
        tryVerify(() => rows.count === subscribeHandler.clusterModel.count);
        for (let i = 0; i < 4; ++i)
            mouseWheel(rows, rows.width / 2, rows.height / 2, 0, -120);
        mouseWheel(picker, picker.width / 2, 10, 0, -120);
        if (data.scrolls)
            tryVerify(() => rows.contentY > rows.originY, 20000, "the picker scrolled");
        tryVerify(() => !list.moving && !rows.moving);
        compare(list.contentY, cardsAt, "the cards behind stayed");
        page.closeNodePicker();
        tryVerify(() => !picker.visible);
        compare(list.contentY, cardsAt);
        verify(restsOnAWholeCard());
    }
}
