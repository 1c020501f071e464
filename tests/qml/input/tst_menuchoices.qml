import QtQuick
import QtTest
import appclient
import "../common/clickGuards.js" as ClickGuards

// A menu item chosen by a click (a section, the language page, sign-out) holds the second click
// of that double-click, at the same place, and nothing else: Return where the keyboard landed and
// a click 200 px or more away act at once. The menu is opened by the program, so that the choice
// is the first click.
EchoCase {
    id: testCase
    name: "MenuChoices"

    // Longer than the whole test takes after the choice: whatever acts, acts within it.
    interval: 5000

    function test_choiceHoldsItsEchoOnly_data() {
        const rows = [];
        const choices = [
            {
                tag: "a section",
                item: "connectButton",
                from: MainView.Language,
                far: "route"
            },
            {
                tag: "the language page",
                item: "languageButton",
                from: MainView.Connection,
                far: "English"
            },
            {
                tag: "sign-out",
                item: "logoutButton",
                from: MainView.Connection,
                far: "menuButton"
            }
        ];
        for (const choice of choices) {
            for (const next of ["Return", "a click far off"])
                rows.push(Object.assign({}, choice, {
                    tag: `${choice.tag}, then ${next}`,
                    key: next === "Return"
                }));
        }
        return rows;
    }

    // The language page's row of a language, once it shows at rest.
    function languageRow(code) {
        tryVerify(() => findChild(main, "languagePage") !== null && findChild(child("languagePage"), "languageOption_" + code) !== null, 20000, "the language page lists its rows");
        const row = findChild(child("languagePage"), "languageOption_" + code);
        tryVerify(() => FocusChain.shows(row), 20000, "the row shows");
        waitForRendering(main.contentItem);
        return row;
    }

    function test_choiceHoldsItsEchoOnly(data) {
        signedIn();
        if (data.item === "languageButton")
            Translations.currentLanguage = "zh";
        main.mainContent.currentSection = data.from;
        main.mainContent.showMenuPage();
        tryVerify(menuShows, 20000, "the menu opened");
        const item = placed(data.item);
        ClickGuards.waitFor(testCase);
        doubleClickInterval.set(testCase.interval);
        const at = item.mapToItem(main.contentItem, item.width / 2, item.height / 2);
        const presses = probe();
        mouseClick(main.contentItem, at.x, at.y);
        tryVerify(() => !main.mainContent.showingMenu, 20000, "the choice closed the menu");
        // The keyboard lands on a control of what shows now.
        tryVerify(() => {
            const item = focused();
            return item !== null && item.activeFocusOnTab && FocusChain.shows(item) && !FocusChain.within(item, child("menuOverlay"));
        }, 20000, `a control has the keyboard, not ${describe(focused())}`);
        waitForRendering(main.contentItem);
        const landed = focused();
        compare(presses.presses, 1, "the choice reached the menu");
        mouseClick(main.contentItem, at.x, at.y);
        compare(presses.presses, 1, "the second click of the double-click reached nothing");
        if (data.key) {
            const returns = spy(landed, landed.clicked !== undefined ? "clicked" : "accepted");
            keyClick(Qt.Key_Return);
            compare(returns.count, 1, `Return acted on ${describe(landed)}`);
            return;
        }
        const far = data.far === "route" ? routeButton() : data.far === "English" ? languageRow("en") : placed(data.far);
        const there = far.mapToItem(main.contentItem, far.width / 2, far.height / 2);
        verify(Math.hypot(there.x - at.x, there.y - at.y) >= 200, `${data.far} lies 200 px or more from the menu item`);
        const clicks = spy(far, "clicked");
        mouseClick(far);
        compare(clicks.count, 1, `a click acted on ${data.far}`);
    }
}
