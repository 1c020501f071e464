import QtQuick
import QtTest
import appclient

// A country chosen while connected waits for the core's answer (its control API holds it); what
// the user does meanwhile through the page is left as it is when the answer comes: the choice is
// remembered for the subscription it was made on, and only the picker opening that asked closes.
ConnectionPageCase {
    id: testCase
    name: "LateSwitchAnswers"

    // Runs step inside the wait of the next server selection after which condition holds.
    function whileSelectionWaits(condition, step) {
        testConnection.afterNextSelection(service, () => {
            if (condition())
                step();
            else
                testCase.whileSelectionWaits(condition, step);
        });
    }

    function clickNow(item) {
        verify(item && item.visible, "the item shows");
        waitForClickGuards();
        mouseClick(item);
    }

    function routeButton(i) {
        return findChild(card(i), "nodeSelectorButton");
    }

    function test_lateAnswerStaysWithWhatAskedIt_data() {
        return [
            {
                tag: "card 1 started: its remembered country stays",
                meanwhile: "start1",
                openAfter: -1,
                connected: 1,
                pickerOf: -1,
                changes: 2
            },
            {
                tag: "card 1 started and its picker opened",
                meanwhile: "start1",
                openAfter: 1,
                connected: 1,
                pickerOf: 1,
                changes: 2
            },
            {
                tag: "card 1's picker opened, late success",
                meanwhile: "leave",
                openAfter: 1,
                connected: 0,
                pickerOf: 1,
                changes: 0
            },
            {
                tag: "card 0's picker closed and opened again, late success",
                meanwhile: "leave",
                openAfter: 0,
                connected: 0,
                pickerOf: 0,
                changes: 0
            },
            {
                tag: "card 0 stopped and its picker opened again, late failure",
                meanwhile: "stop0",
                openAfter: 0,
                connected: -1,
                pickerOf: 0,
                changes: 1
            },
            {
                tag: "signed out, another account's picker opened",
                meanwhile: "anotherAccount",
                openAfter: 0,
                connected: -1,
                pickerOf: 0,
                changes: 1
            },
        ];
    }

    function test_lateAnswerStaysWithWhatAskedIt(data) {
        signInWith([tokyoTags, otherTags]);
        testConnection.remember(urlOf(1), "[[cluster]]GB");
        clickItem(powerArea(0));
        tryVerify(() => service.isConnected);
        waitForIdle(0);
        clickItem(routeButton(0));
        compare(page.nodePickerSubscriptionUrl, urlOf(0));
        tryVerify(() => findChild(page, "nodePickerPage").opacity === 1);

        const openPicker = () => {
            if (data.openAfter >= 0)
                testCase.clickNow(testCase.routeButton(data.openAfter));
        };
        let stepsRan = 0;
        let connectionChanges = 0;
        const countChange = () => connectionChanges += 1;
        service.isConnectedChanged.connect(countChange);
        testCase.whileSelectionWaits(() => page.nodePickerBusy && service.isConnected && service.selectedProxy.startsWith("JP-"), () => {
            stepsRan += 1;
            if (data.meanwhile === "anotherAccount") {
                auth.logout();
                testConnection.setCoreAnswersHeld(false);
                verify(testBackend.signIn("other@example.com", "other-token"));
                page.ensureSubscriptionsLoaded();
                tryVerify(() => subscribeHandler.hasFetchedNodes && !subscribeHandler.isLoading, 10000);
                openPicker();
                return;
            }
            clickNow(findChild(page, "nodePickerBackButton"));
            if (data.meanwhile === "start1") {
                // Card 1's connect stops card 0's core and starts its own, whose first selection
                // waits as well.
                testCase.whileSelectionWaits(() => service.isConnected && service.selectedSubscription === urlOf(1), () => {
                    stepsRan += 1;
                    testConnection.setCoreAnswersHeld(false);
                    openPicker();
                });
                clickNow(powerArea(1));
                return;
            }
            if (data.meanwhile === "stop0")
                clickNow(powerArea(0));
            openPicker();
            testConnection.setCoreAnswersHeld(false);
        });

        clickNow(pickerRow("JP"));
        // Held from the choice on: the connect's repeated push has been answered, or the choice
        // cancels it.
        testConnection.setCoreAnswersHeld(true);
        waitForChoice();
        tryVerify(() => !subscribeHandler.subscriptionModel.pendingSwitches.includes(urlOf(0)), 10000, "card 0's switch has its answer");
        tryVerify(() => !page.nodePickerBusy);
        compare(stepsRan, data.meanwhile === "start1" ? 2 : 1, "the steps ran while the answer waited");
        tryVerify(() => !page.connectStarting);
        if (data.connected >= 0)
            waitForIdle(data.connected);
        service.isConnectedChanged.disconnect(countChange);
        // The connection runs as the user left it: nothing stops or starts it again.
        compare(connectionChanges, data.changes, "the connection's stops and starts");

        // Only the picker opened meanwhile shows, with the subscription it was opened for.
        compare(page.nodePickerOpen, data.pickerOf >= 0);
        if (data.pickerOf >= 0)
            compare(page.nodePickerSubscriptionUrl, urlOf(data.pickerOf));

        compare(service.isConnected, data.connected >= 0);
        if (data.connected === 1) {
            compare(service.selectedSubscription, urlOf(1));
            compare(service.selectedProxy, "GB-01");
        } else if (data.connected === 0) {
            compare(service.selectedSubscription, urlOf(0));
            verify(service.selectedProxy.startsWith("JP-"), service.selectedProxy);
            if (data.pickerOf === 0)
                verify(pickerRow("JP").isActiveNode);
        }
        compare(testConnection.coreSelection(), data.connected >= 0 ? service.selectedProxy : "");

        // The choice is card 0's; card 1 keeps its own. A sign-out forgot both.
        const signedOut = data.meanwhile === "anotherAccount";
        compare(testConnection.rememberedSelection(urlOf(0)), signedOut ? "" : "[[cluster]]JP");
        compare(testConnection.rememberedSelection(urlOf(1)), signedOut ? "" : "[[cluster]]GB");
    }

    // While card 0's switch waits for the core, only card 0 waits: another card's picker takes
    // its choice as an idle picker does (connected on card 0, Germany on card 1 is told to be
    // another subscription and remembers nothing), card 0's own picker takes none, and the answer
    // lands on card 0 alone. A sign-out ends the wait: the same account's card 0, signed in again
    // meanwhile, takes choices.
    function test_onlyTheAskingSubscriptionWaits_data() {
        return [
            {
                tag: "card 1's picker: Germany",
                pickerOf: 1,
                row: "DE",
                signOut: false,
                takes: true,
                messages: ["Different Subscription"]
            },
            {
                tag: "card 0's picker again: Hong Kong",
                pickerOf: 0,
                row: "HK",
                signOut: false,
                takes: false,
                messages: []
            },
            {
                tag: "signed out and in again: card 0's picker",
                pickerOf: 0,
                row: "",
                signOut: true,
                takes: true,
                messages: []
            },
        ];
    }

    function test_onlyTheAskingSubscriptionWaits(data) {
        signInWith([tokyoTags, otherTags]);
        clickItem(powerArea(0));
        tryVerify(() => service.isConnected);
        waitForIdle(0);
        clickItem(routeButton(0));
        tryVerify(() => findChild(page, "nodePickerPage").opacity === 1);
        const switched = [];
        page.nodePicker.routeSwitched.connect(url => switched.push(url));
        const list = subscribeHandler.subscriptionModel;

        let seen = null;
        testCase.whileSelectionWaits(() => page.nodePickerBusy && service.isConnected && service.selectedProxy.startsWith("JP-"), () => {
            clickNow(findChild(page, "nodePickerBackButton"));
            if (data.signOut) {
                auth.logout();
                verify(!list.pendingSwitches.includes(urlOf(0)), "the sign-out ended card 0's wait");
                signInWith([tokyoTags, otherTags]);
            }
            clickNow(routeButton(data.pickerOf));
            compare(page.nodePickerSubscriptionUrl, urlOf(data.pickerOf));
            tryVerify(() => findChild(page, "nodePickerPage").opacity === 1);
            seen = {
                card0Waits: list.pendingSwitches.includes(urlOf(0)),
                card1Waits: list.pendingSwitches.includes(urlOf(1)),
                takes: findChild(page, "nodePickerList").enabled && !page.nodePickerBusy
            };
            if (data.row !== "") {
                clickNow(pickerRow(data.row));
                waitForChoice();
            }
            seen.messages = testCase.messages.map(message => message.split("|")[0]);
            seen.remembered1 = testConnection.rememberedSelection(urlOf(1));
            testConnection.setCoreAnswersHeld(false);
        });

        clickNow(pickerRow("JP"));
        testConnection.setCoreAnswersHeld(true);
        waitForChoice();
        tryVerify(() => seen !== null, 10000, "the steps ran while the answer waited");
        tryVerify(() => !list.pendingSwitches.includes(urlOf(0)), 10000, "card 0's switch has its answer");
        // As text, so that a failure shows what differs.
        compare(JSON.stringify(seen), JSON.stringify({
            card0Waits: !data.signOut,
            card1Waits: false,
            takes: data.takes,
            messages: data.messages,
            remembered1: ""
        }));

        // The answer lands on card 0 alone; the picker opened meanwhile stays open.
        compare(page.nodePickerOpen, true);
        compare(page.nodePickerSubscriptionUrl, urlOf(data.pickerOf));
        compare(testConnection.rememberedSelection(urlOf(1)), "");
        if (data.signOut) {
            compare(switched, []);
            verify(!service.isConnected);
            compare(testConnection.rememberedSelection(urlOf(0)), "");
            return;
        }
        compare(switched, [urlOf(0)]);
        compare(service.selectedSubscription, urlOf(0));
        verify(service.selectedProxy.startsWith("JP-"), service.selectedProxy);
        compare(testConnection.coreSelection(), service.selectedProxy);
        compare(testConnection.rememberedSelection(urlOf(0)), "[[cluster]]JP");
        compare(testCase.messages.length, data.messages.length, "nothing more was told");
    }
}
