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
}
