import QtQuick
import QtTest
import appclient

// What a screen reader hears on the connection page: each step of a connection and a changed
// route said once, and route buttons that say whose route they are.
ConnectionPageCase {
    id: testCase
    name: "Speech"

    function openPickerOf(i) {
        clickItem(findChild(card(i), "nodeSelectorButton"));
        verify(page.nodePickerOpen);
        tryVerify(() => findChild(page, "nodePickerPage").opacity === 1);
    }

    function test_connectionStepsAreSaidOnce() {
        Translations.setLanguagePreference("en");
        screenReader.listen();
        signInWith([tokyoTags, otherTags]);
        screenReader.clear();

        clickItem(powerArea(0));
        tryVerify(() => service.isConnected);
        waitForIdle(0);
        tryCompare(screenReader.said, "length", 2);
        compare(screenReader.said, ["Connecting...", "Connected"]);

        // A refresh that changes nothing says nothing.
        subscribeHandler.fetchNodes();
        tryVerify(() => !subscribeHandler.isLoading, 10000);
        wait(50);
        compare(screenReader.said.length, 2, screenReader.said.join(" | "));

        screenReader.clear();
        openPickerOf(0);
        clickItem(pickerRow("JP"));
        waitForIdle(0);
        tryCompare(screenReader.said, "length", 3);
        compare(screenReader.said.slice().sort(), ["Connected", "Connecting...", card(0).name + ": Japan"]);
        verify(screenReader.said.indexOf("Connecting...") < screenReader.said.indexOf("Connected"));

        screenReader.clear();
        clickItem(powerArea(0));
        verify(!service.isConnected);
        tryCompare(screenReader.said, "length", 1);
        compare(screenReader.said, ["Disconnected"]);
    }

    function test_routeButtonsSayWhoseRouteTheyAre_data() {
        return ["en", "zh", "zh-Hant"].map(language => ({
                    tag: language,
                    language: language
                }));
    }

    function test_routeButtonsSayWhoseRouteTheyAre(data) {
        Translations.setLanguagePreference(data.language);
        screenReader.listen();
        signInWith([tokyoTags, otherTags]);
        const names = [0, 1].map(i => screenReader.read(findChild(card(i), "nodeSelectorButton")).name);
        compare(names, [0, 1].map(i => Translations.t("route_named").arg(card(i).name).arg(Translations.t("auto_route"))));
        verify(names[0] !== names[1], "the two buttons say different things");
    }
}
