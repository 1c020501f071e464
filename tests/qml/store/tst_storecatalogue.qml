import QtQuick
import QtTest
import appclient
import "StoreFixture.js" as Fixture

// The plan card on its own: it shows the store's options, marks the chosen one, shows the live
// preview in place of that row's price and reports a click, Space or Return as planChosen.
StorePageCase {
    id: testCase
    name: "StoreCatalogue"
    signedInAs: "card@example.com"

    Component {
        id: catalogueComponent
        StoreCatalogue {
            width: 400
            height: implicitHeight
            plans: store.planModel
            selectedPlanId: 0
            selectedQuantity: 0
            currencySymbol: "€"
            language: "en"
            livePreview: false
            liveAmount: 0
            livePrice: 0
        }
    }

    SignalSpy {
        id: chosenSpy
        signalName: "planChosen"
    }

    function createCatalogue() {
        Fixture.script(testBackend, [Fixture.plan(7, "Basic", 1000, "Month", [3]), Fixture.plan(8, "Yearly", 36500, "Year", [])], [Fixture.method(4, "Card", "stripe")], "€");
        reloadStore();
        tryCompare(store.planModel, "count", 3);
        const card = createTemporaryObject(catalogueComponent, testCase);
        chosenSpy.clear();
        chosenSpy.target = card;
        return card;
    }

    function test_choices_data() {
        return [
            {
                tag: "click",
                row: 1,
                how: "click",
                planId: 7,
                quantity: 3
            },
            {
                tag: "space",
                row: 2,
                how: Qt.Key_Space,
                planId: 8,
                quantity: 1
            },
            {
                tag: "return",
                row: 0,
                how: Qt.Key_Return,
                planId: 7,
                quantity: 1
            }
        ];
    }

    function test_choices(data) {
        const card = createCatalogue();
        const row = child(card, "planRow" + data.row);
        if (data.how === "click") {
            mouseClick(row);
        } else {
            row.forceActiveFocus();
            keyClick(data.how);
        }
        compare(chosenSpy.count, 1);
        compare(chosenSpy.signalArguments[0][0], data.planId);
        compare(chosenSpy.signalArguments[0][1], data.quantity);
        verify(!row.selected, "the card leaves the choice to its host");
    }

    function test_selectedRowShowsTheLivePreview() {
        const card = createCatalogue();
        card.selectedPlanId = 7;
        card.selectedQuantity = 3;
        const row = child(card, "planRow1");
        verify(row.selected && !child(card, "planRow0").selected);
        compare(child(row, "planPrice").text, "€30.00");
        verify(!child(row, "planOriginalPrice").visible);
        card.liveAmount = 25;
        card.livePrice = 30;
        card.livePreview = true;
        compare(child(row, "planPrice").text, "€25.00");
        compare(child(row, "planOriginalPrice").text, "€30.00");
        verify(child(row, "planOriginalPrice").visible);
        compare(child(row, "planSubLabel").text, "3 mo · €0.28 / day");
        compare(child(child(card, "planRow0"), "planPrice").text, "€10.00", "other rows keep their prices");
        card.language = "zh-Hant";
        compare(child(row, "planSubLabel").text, "3月 · €0.28 / 天");
    }
}
