import QtQuick
import QtTest
import appclient

// The page at its edges: connects that fail or take long, a resumed connection's sweep, failed
// loads and a change of account, driven through clicks on the page's own objects.
ConnectionPageCase {
    id: testCase
    name: "ConnectionEdges"

    Component {
        id: signalSpy
        SignalSpy {}
    }

    // Advances with every tick of the animations: a test can act from inside a tick.
    property real probeTime: 0
    NumberAnimation {
        id: animationProbe
        target: testCase
        property: "probeTime"
        from: 0
        to: 3600000
        duration: 3600000
    }

    function ring(i) {
        return findChild(card(i), "powerProgressRing");
    }

    // A connect that stops inside its action: the card is idle at once, its ring gone, and the
    // reason shows.
    function test_connectStoppedInItsAction_data() {
        return [
            {
                tag: "configuration unwritable",
                messageStart: "The connection settings could not be saved to %1 ("
            },
            {
                tag: "the other connection does not stop",
                switching: true,
                message: "The current connection could not be stopped. Please try again."
            },
        ];
    }

    function test_connectStoppedInItsAction(data) {
        Translations.setLanguagePreference("en");
        signInWith([tokyoTags, otherTags]);
        if (data.switching) {
            clickItem(powerArea(0));
            tryVerify(() => service.isConnected);
            waitForIdle(0);
            testConnection.setCoreStopFails(true);
        } else {
            testConnection.blockConfigFile(true);
        }
        const target = data.switching ? 1 : 0;
        clickItem(powerArea(target));
        tryVerify(() => !card(target).connectInProgress);
        compare(card(target).statusText, "Click Connect");
        const flash = findChild(page, "claimFlash");
        verify(flash.active);
        verify(!flash.success);
        compare(flash.title, "Connection failed");
        if (data.messageStart)
            verify(flash.message.startsWith(data.messageStart.arg(testConnection.configFilePath())), flash.message);
        else
            compare(flash.message, data.message);
        // The ring does not go on sweeping around the idle card (nothing comes back within 300 ms).
        wait(300);
        verify(!ring(target).visible);
        compare(ring(target).sweepDeg, 0);
        if (data.switching) {
            verify(service.isConnected);
            compare(service.selectedSubscription, urlOf(0));
            verify(card(0).displayedConnected);
        } else {
            verify(!service.isConnected);
        }
    }

    // A resumed connection's sweep goes to its own subscription's card, and only while the sweep
    // would still run.
    function test_queuedResumeSweep_data() {
        return [
            {
                tag: "card shown long after",
                later: "scroll"
            },
            {
                tag: "list re-created with another subscription at the index",
                later: "refetch"
            },
        ];
    }

    function test_queuedResumeSweep(data) {
        signInWith([otherTags, otherTags, tokyoTags]);
        const list = findChild(page, "subscriptionCardsList");
        list.positionViewAtBeginning();
        list.forceLayout();
        verify(list.itemAtIndex(2) === null, "the third card is not made before it is scrolled to");
        service.preparePendingConnection(urlOf(2));
        service.tunEnabled = true;
        verify(service.resumePendingConnection());
        compare(service.selectedSubscription, urlOf(2));
        if (data.later === "scroll") {
            // The sweep's time runs out before the card is made.
            tryCompare(page, "queuedProgressSubscriptionUrl", "", 20000);
            verify(!card(2).connectInProgress);
            compare(card(2).statusText, "Connected");
            return;
        }
        // Another fetch puts a different subscription at index 2 and makes every card anew.
        testConnection.serveSubscriptions([
            {
                token: "tok-2",
                tags: tokyoTags
            },
            {
                token: "tok-0",
                tags: otherTags
            },
            {
                token: "tok-x",
                tags: otherTags
            },
            {
                token: "tok-y",
                tags: otherTags
            }
        ]);
        page.manualRefreshSubscriptions();
        tryVerify(() => !subscribeHandler.isLoading && subscribeHandler.subscriptionCount === 4, 10000);
        compare(card(2).subscriptionUrl, testConnection.subscriptionUrl("tok-x"));
        verify(!card(2).connectInProgress);
        compare(card(2).statusText, "Click Connect");
    }

    // What a load of the list shows: a failed or malformed reply never reads as an empty account
    // and keeps the cards shown; the empty state offers a retry.
    function test_listReply_data() {
        const failure = "Failed to load data. Please try again.";
        return [
            {
                tag: "server error, no cards",
                status: 500,
                body: {
                    msg: "boom"
                },
                failed: "Server error, please try again later"
            },
            {
                tag: "success without data, no cards",
                body: {
                    msg: "success"
                },
                failed: failure
            },
            {
                tag: "success with null data, no cards",
                body: {
                    msg: "success",
                    data: null
                },
                failed: failure
            },
            {
                tag: "success without data keeps the cards",
                before: true,
                body: {
                    msg: "success"
                },
                failed: failure
            },
            {
                tag: "server error keeps the cards",
                before: true,
                status: 500,
                body: {
                    msg: "boom"
                },
                failed: "Server error, please try again later"
            },
            {
                tag: "an empty array is an empty list",
                body: {
                    msg: "success",
                    data: []
                }
            },
            {
                tag: "an empty list",
                body: {
                    msg: "success",
                    data: {
                        list: []
                    }
                }
            },
        ];
    }

    function test_listReply(data) {
        Translations.setLanguagePreference("en");
        signInWith(data.before ? [tokyoTags, otherTags] : []);
        testBackend.reply("GET", "/v1/public/user/subscribe", data.body, data.status || 200);
        const ended = signalSpy.createObject(testCase, {
            target: subscribeHandler,
            signalName: data.failed ? "fetchFailed" : "nodesFetched"
        });
        page.manualRefreshSubscriptions();
        ended.wait(10000);
        tryVerify(() => !page.showingSubscriptionLoadingState);
        compare(page.fetchErrorMessage, data.failed || "");
        compare(findChild(page, "fetchErrorText").visible, !!data.failed);
        if (data.before) {
            compare(subscribeHandler.subscriptionCount, 2);
            verify(findChild(page, "subscriptionCardsList").visible);
            compare(card(1).subscriptionUrl, urlOf(1));
            return;
        }
        const label = findChild(page, "emptyStateLabel");
        const button = findChild(page, "emptyNodeSelectorButton");
        if (!data.failed) {
            compare(label.text, "No active plan");
            compare(findChild(button, "routeLabel").text, "Purchase Plan");
            return;
        }
        compare(label.text, failure());
        compare(findChild(button, "routeLabel").text, "Retry");
        // The retry loads again instead of leading to the store.
        testConnection.serveSubscriptions([
            {
                token: "tok-0",
                tags: tokyoTags
            }
        ]);
        const lists = testBackend.requestCount("GET", "/v1/public/user/subscribe");
        clickItem(findChild(page, "emptyNodeSelectorButton"));
        tryCompare(subscribeHandler, "subscriptionCount", 1, 10000);
        compare(storeRequests, 0);
        compare(testBackend.requestCount("GET", "/v1/public/user/subscribe"), lists + 1);
        compare(page.fetchErrorMessage, "");
        verify(!subscribeHandler.subscriptionModel.failed);
    }

    function failure() {
        return "Failed to load data. Please try again.";
    }

    // A change of account leaves nothing the page showed or kept for the previous one: the
    // picker with its subscription and list, the failure shown, the password dialog's connect.
    function test_accountChangeForgetsThePage_data() {
        return [
            {
                tag: "sign-out with the picker open",
                signOut: true
            },
            {
                tag: "another sign-in with the picker open",
                signOut: false
            },
            {
                tag: "sign-out with the password dialog open",
                signOut: true,
                dialog: true
            },
        ];
    }

    function test_accountChangeForgetsThePage(data) {
        Translations.setLanguagePreference("en");
        signInWith([tokyoTags, otherTags]);
        // A failed refresh shows its failure; the cards stay.
        testBackend.reply("GET", "/v1/public/user/subscribe", {
            msg: "boom"
        }, 500);
        page.manualRefreshSubscriptions();
        tryVerify(() => page.fetchErrorMessage !== "" && !subscribeHandler.isLoading, 10000);
        let ran = 0;
        const dialog = findChild(page, "elevationDialog");
        if (data.dialog) {
            page.pendingConnectSubscriptionUrl = urlOf(0);
            page.pendingConnectAction = () => ran += 1;
            dialog.open();
            tryVerify(() => dialog.opened);
        } else {
            clickItem(findChild(card(0), "nodeSelectorButton"));
            verify(page.nodePickerOpen);
            tryVerify(() => findChild(page, "nodePickerPage").opacity === 1);
            compare(subscribeHandler.clusterModel.count, 3);
        }

        testConnection.serveSubscriptions([
            {
                token: "tok-next",
                tags: ["JP-09"]
            }
        ]);
        if (data.signOut) {
            auth.logout();
            verify(!auth.isLoggedIn);
        }
        verify(testBackend.signIn("next@example.com", "next-token"));
        compare(auth.userEmail, "next@example.com");

        verify(!page.nodePickerOpen);
        compare(page.nodePickerSubscriptionUrl, "");
        compare(subscribeHandler.clusterModel.count, 0);
        compare(page.fetchErrorMessage, "");
        verify(!findChild(page, "fetchErrorText").visible);
        tryVerify(() => page.nodePicker === null || !page.nodePicker.visible);
        tryVerify(() => !dialog.visible);
        compare(page.pendingConnectAction, null);
        compare(page.pendingConnectSubscriptionUrl, "");
        compare(ran, 0);

        // The next account's page: its own list, and a picker of its own.
        page.ensureSubscriptionsLoaded();
        tryVerify(() => subscribeHandler.hasFetchedNodes && !subscribeHandler.isLoading, 10000);
        compare(subscribeHandler.subscriptionCount, 1);
        keyClick(Qt.Key_Return);
        keyClick(Qt.Key_Space);
        verify(!service.isConnected);
        clickItem(findChild(card(0), "nodeSelectorButton"));
        compare(page.nodePickerSubscriptionUrl, testConnection.subscriptionUrl("tok-next"));
        compare(subscribeHandler.clusterModel.count, 1);
        clickItem(pickerRow("JP"));
        tryVerify(() => service.isConnected);
        compare(service.selectedSubscription, testConnection.subscriptionUrl("tok-next"));
        waitForIdle(0);
    }

    // A connect still waiting for its frame when the account changes starts nothing.
    function test_waitingConnectEndsWithTheSession() {
        signInWith([tokyoTags]);
        clickItem(powerArea(0));
        verify(page.connectStarting);
        auth.logout();
        verify(!page.connectStarting);
        // Past the frame fallback (250 ms): no start runs after all.
        wait(400);
        verify(!service.isConnected);
        compare(service.selectedSubscription, "");
        compare(testBackend.requestCount("GET", "/v1/public/user/subscribe"), 1);
    }

    // A start that holds the window: the sweep shows before it, a click delivered after it does
    // not undo the connect, and no second connect starts while it waits.
    function test_slowStart() {
        Translations.setLanguagePreference("en");
        signInWith([tokyoTags, otherTags]);
        let frames = 0;
        let framesBeforeStart = -1;
        let startReturned = false;
        // The click made while the window was held is delivered once the start has returned
        // and the animations have caught up with the hold: it is made from the first tick after
        // that, not some time later, which a loaded machine can stretch past the sweep.
        let statusAfterClick = "";
        const countFrame = () => {
            frames += 1;
        };
        const startEnded = () => {
            startReturned = framesBeforeStart >= 0 && !page.connectStarting;
        };
        const clickOnTick = () => {
            if (!startReturned || statusAfterClick !== "")
                return;
            mouseClick(powerArea(0));
            statusAfterClick = card(0).statusText;
        };
        // Holds the window as a start of 20,000 servers does, longer than the sweep.
        const holdWindow = () => {
            if (!service.isConnected || framesBeforeStart >= 0)
                return;
            framesBeforeStart = frames;
            const until = Date.now() + 1700;
            while (Date.now() < until) {}
        };
        testWindow.afterAnimating.connect(countFrame);
        service.isConnectedChanged.connect(holdWindow);
        page.connectStartingChanged.connect(startEnded);
        testCase.probeTimeChanged.connect(clickOnTick);
        try {
            clickItem(powerArea(0));
            animationProbe.restart();
            verify(!service.isConnected, "the click returns before the core starts");
            verify(card(0).connectInProgress);
            compare(card(0).statusText, "Connecting...");
            // A click on the other card meanwhile starts nothing.
            mouseClick(powerArea(1));
            verify(!card(1).connectInProgress);
            tryVerify(() => service.isConnected, 20000);
            verify(framesBeforeStart >= 1, "a frame was drawn before the start");
            compare(service.selectedSubscription, urlOf(0));
            tryVerify(() => statusAfterClick !== "", 20000);
        } finally {
            animationProbe.stop();
            testCase.probeTimeChanged.disconnect(clickOnTick);
            page.connectStartingChanged.disconnect(startEnded);
            service.isConnectedChanged.disconnect(holdWindow);
            testWindow.afterAnimating.disconnect(countFrame);
        }
        verify(service.isConnected);
        compare(statusAfterClick, "Connecting...");
        waitForIdle(0);
        compare(card(0).statusText, "Connected");
        verify(service.isConnected);
        compare(service.selectedSubscription, urlOf(0));
    }

    // The list makes a card again when it comes back from out of the list's reach (as it can
    // while a start holds the window): the card made again goes on with its subscription's
    // sweep, so a click on it still waits instead of disconnecting.
    function test_cardMadeAgainKeepsItsSweep() {
        Translations.setLanguagePreference("en");
        signInWith([tokyoTags, otherTags, ["SG-01"]]);
        const list = findChild(page, "subscriptionCardsList");
        clickItem(powerArea(0));
        verify(page.connectStarting, "the start waits for the frame");
        const first = list.itemAtIndex(0);
        verify(first.connectInProgress);
        // Not the list's current item either, which it would keep.
        list.currentIndex = 2;
        list.positionViewAtIndex(2, ListView.Beginning);
        list.forceLayout();
        compare(list.itemAtIndex(0), null, "the first card was let go");
        // Deleted with the next pass of the event loop, far within the sweep's 1.5 s.
        wait(0);
        list.positionViewAtIndex(0, ListView.Beginning);
        list.forceLayout();
        const again = list.itemAtIndex(0);
        verify(again !== first, "the list made the card again");
        verify(again.connectInProgress, "the card made again goes on with the sweep");
        compare(again.statusText, "Connecting...");
        verify(findChild(again, "powerProgressRing").visible);
        tryVerify(() => service.isConnected, 20000);
        waitForIdle(0);
        compare(card(0).statusText, "Connected");
        verify(service.isConnected);
        compare(service.selectedSubscription, urlOf(0));
    }

    // A refresh (as after a purchase) whose list arrived whole and no longer lists the connected
    // subscription stops the connection and says why; the other cards stay. When the core does not stop, the page shows
    // what runs and a control that stops it.
    function test_refreshDropsTheConnectedSubscription_data() {
        return [
            {
                tag: "ended or removed",
                list: ["tok-0"]
            },
            {
                tag: "ended, and the core does not stop",
                list: ["tok-0"],
                stopFails: true
            },
        ];
    }

    function test_refreshDropsTheConnectedSubscription(data) {
        Translations.setLanguagePreference("en");
        signInWith([tokyoTags, otherTags]);
        clickItem(powerArea(1));
        tryVerify(() => service.isConnected);
        waitForIdle(1);
        compare(service.selectedSubscription, urlOf(1));
        const proxy = service.selectedProxy;

        testConnection.serveSubscriptions(data.list.map(token => ({
                    token: token,
                    tags: token === "tok-0" ? tokyoTags : otherTags
                })));
        if (data.stopFails)
            testConnection.setCoreStopFails(true);
        const ended = signalSpy.createObject(testCase, {
            target: subscribeHandler,
            signalName: "nodesFetched"
        });
        verify(subscribeHandler.fetchNodes());
        ended.wait(10000);

        const stopped = findChild(page, "connectionStoppedText");
        const bar = findChild(page, "unlistedConnectionBar");
        if (data.stopFails) {
            // Still running: what it runs, and its stop.
            verify(service.isConnected);
            verify(!stopped.visible);
            tryVerify(() => bar.visible);
            compare(findChild(bar, "unlistedConnectionText").text, "Connected to " + proxy + ", whose subscription is not in the list.");
            testConnection.setCoreStopFails(false);
            const stop = findChild(bar, "unlistedDisconnectButton");
            tryVerify(() => stop.width > 0 && stop.height > 0);
            waitForRendering(page);
            clickItem(stop);
            verify(!service.isConnected);
            tryVerify(() => !bar.visible);
            return;
        }
        verify(!service.isConnected);
        verify(!bar.visible);
        tryVerify(() => stopped.visible);
        compare(stopped.text, "The connection was stopped: the subscription it used is no longer in your list.");
        // The card left stays usable, and a new connection clears the notice.
        compare(subscribeHandler.subscriptionCount, 1);
        clickItem(powerArea(0));
        tryVerify(() => service.isConnected);
        compare(service.selectedSubscription, urlOf(0));
        tryVerify(() => !stopped.visible);
        waitForIdle(0);
    }

    // A picker left open through a refresh (a purchase, a redemption) stays with its own
    // subscription wherever it now stands, follows its servers, and closes when it leaves.
    function test_pickerFollowsItsSubscriptionThroughARefresh_data() {
        return [
            {
                tag: "another subscription put before it",
                list: [
                    {
                        token: "tok-new",
                        tags: tokyoTags
                    },
                    {
                        token: "tok-0",
                        tags: tokyoTags
                    },
                    {
                        token: "tok-1",
                        tags: otherTags
                    }
                ],
                pick: "DE",
                proxy: "DE-01"
            },
            {
                tag: "its servers changed",
                list: [
                    {
                        token: "tok-0",
                        tags: tokyoTags
                    },
                    {
                        token: "tok-1",
                        tags: ["FR-01", "DE-01"]
                    }
                ],
                pick: "FR",
                proxy: "FR-01"
            },
            {
                tag: "it left the list",
                list: [
                    {
                        token: "tok-0",
                        tags: tokyoTags
                    }
                ],
                closes: true
            },
        ];
    }

    function test_pickerFollowsItsSubscriptionThroughARefresh(data) {
        signInWith([tokyoTags, otherTags]);
        clickItem(findChild(card(1), "nodeSelectorButton"));
        verify(page.nodePickerOpen);
        tryVerify(() => findChild(page, "nodePickerPage").opacity === 1);
        compare(subscribeHandler.clusterModel.count, 2);

        testConnection.serveSubscriptions(data.list);
        const fetched = signalSpy.createObject(testCase, {
            target: subscribeHandler,
            signalName: "nodesFetched"
        });
        verify(subscribeHandler.fetchNodes());
        fetched.wait(10000);
        compare(subscribeHandler.subscriptionCount, data.list.length);

        if (data.closes) {
            verify(!page.nodePickerOpen);
            compare(subscribeHandler.clusterModel.count, 0);
            tryVerify(() => !findChild(page, "nodePickerPage").visible);
            verify(!service.isConnected);
            return;
        }
        verify(page.nodePickerOpen);
        compare(page.nodePickerSubscriptionUrl, urlOf(1));
        clickItem(pickerRow(data.pick));
        tryVerify(() => service.isConnected);
        compare(service.selectedSubscription, urlOf(1));
        compare(service.selectedProxy, data.proxy);
        tryVerify(() => cardFor(urlOf(1)) && cardFor(urlOf(1)).connectInProgress);
        tryVerify(() => !cardFor(urlOf(1)).connectInProgress, 20000);
        verify(cardFor(urlOf(1)).displayedConnected);
    }

    function cardFor(url) {
        const row = subscribeHandler.subscriptionModel.indexOfUrl(url);
        return row < 0 ? null : card(row);
    }
}
