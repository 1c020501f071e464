import QtQuick
import QtTest
import appclient

// A refresh while connected: one that fails or is cut short leaves the connection and its card,
// and a country chosen after a refresh that changed the servers takes effect.
ConnectionPageCase {
    id: testCase
    name: "ConnectionRefresh"

    function cardFor(url) {
        const row = subscribeHandler.subscriptionModel.indexOfUrl(url);
        return row < 0 ? null : card(row);
    }

    function refreshUntil(signalName) {
        const ended = signalSpy.createObject(testCase, {
            target: subscribeHandler,
            signalName: signalName
        });
        verify(subscribeHandler.fetchNodes());
        ended.wait(10000);
    }

    // Connected on the second subscription, a refresh fails: the connection, its card and the
    // other card stay, with the failure and its Retry, which lists them again.
    function test_failedRefreshKeepsTheConnection_data() {
        return [
            {
                tag: "its own servers fail to download",
                list: [
                    {
                        token: "tok-0",
                        tags: tokyoTags
                    },
                    {
                        token: "tok-1",
                        tags: otherTags,
                        status: 502
                    }
                ],
                failure: "Failed to load data. Please try again."
            },
            {
                tag: "another subscription's servers fail to download",
                list: [
                    {
                        token: "tok-0",
                        tags: tokyoTags,
                        status: 502
                    },
                    {
                        token: "tok-1",
                        tags: otherTags
                    }
                ],
                failure: "Failed to load data. Please try again."
            },
            {
                tag: "a download holds no usable server",
                list: [
                    {
                        token: "tok-0",
                        tags: []
                    },
                    {
                        token: "tok-1",
                        tags: otherTags
                    }
                ],
                failure: "Failed to load data. Please try again."
            },
            {
                tag: "the list leaves it out, but a download fails",
                list: [
                    {
                        token: "tok-0",
                        tags: tokyoTags,
                        status: 502
                    }
                ],
                failure: "Failed to load data. Please try again."
            },
            {
                tag: "the list request fails",
                listStatus: 500,
                failure: "Server error, please try again later"
            },
        ];
    }

    function test_failedRefreshKeepsTheConnection(data) {
        Translations.setLanguagePreference("en");
        signInWith([tokyoTags, otherTags]);
        clickItem(powerArea(1));
        tryVerify(() => service.isConnected);
        waitForIdle(1);
        const proxy = service.selectedProxy;

        if (data.listStatus)
            testBackend.reply("GET", "/v1/public/user/subscribe", {
                msg: "boom"
            }, data.listStatus);
        else
            testConnection.serveSubscriptions(data.list);
        refreshUntil("fetchFailed");

        verify(service.isConnected);
        compare(service.selectedSubscription, urlOf(1));
        compare(service.selectedProxy, proxy);
        compare(testConnection.coreSelection(), proxy);
        compare(subscribeHandler.subscriptionCount, 2);
        waitForRendering(page);
        verify(cardFor(urlOf(0)));
        verify(cardFor(urlOf(1)).displayedConnected);
        compare(cardFor(urlOf(1)).statusText, "Connected");
        verify(!findChild(page, "connectionStoppedText").visible);
        verify(!findChild(page, "unlistedConnectionBar").visible);
        const failure = findChild(page, "fetchErrorText");
        verify(failure.visible);
        compare(failure.text, data.failure);

        // Retry by a click: the list comes whole, the failure goes, the connection stays.
        testBackend.clear();
        testConnection.serveSubscriptions([
            {
                token: "tok-0",
                tags: tokyoTags
            },
            {
                token: "tok-1",
                tags: otherTags
            }
        ]);
        const retry = findChild(page, "fetchRetryButton");
        tryVerify(() => retry.visible && retry.width > 0);
        waitForRendering(page);
        const fetched = signalSpy.createObject(testCase, {
            target: subscribeHandler,
            signalName: "nodesFetched"
        });
        clickItem(retry);
        fetched.wait(10000);
        tryVerify(() => !failure.visible);
        verify(!retry.visible);
        verify(service.isConnected);
        compare(service.selectedSubscription, urlOf(1));
        verify(cardFor(urlOf(1)).displayedConnected);
    }

    // A country chosen while connected after a refresh: with the same servers the core switches
    // in place (the reconnect flash); with changed servers the connection starts again on them
    // with the choice (the connect sweep), and the choice is remembered.
    function test_choiceAfterARefresh_data() {
        return [
            {
                tag: "a country added",
                tags: ["JP-01", "JP-02", "US-VIP-01", "HK-01", "SG-01"],
                pick: "SG",
                proxy: "SG-01",
                remembered: "[[cluster]]SG",
                restarts: true
            },
            {
                tag: "a server renamed",
                tags: ["JP-01", "JP-02", "US-VIP-01", "HK-02"],
                pick: "HK",
                proxy: "HK-02",
                remembered: "[[cluster]]HK",
                restarts: true
            },
            {
                tag: "automatic, its server renamed",
                tags: ["JP-01", "JP-02", "US-VIP-02", "HK-01"],
                pick: "auto",
                proxy: "US-VIP-02",
                remembered: "[[auto]]",
                restarts: true
            },
            {
                tag: "the same servers",
                tags: tokyoTags,
                pick: "HK",
                proxy: "HK-01",
                remembered: "[[cluster]]HK",
                restarts: false
            },
        ];
    }

    function test_choiceAfterARefresh(data) {
        Translations.setLanguagePreference("en");
        signInWith([tokyoTags, otherTags]);
        testConnection.remember(urlOf(0), "[[cluster]]JP");
        clickItem(powerArea(0));
        tryVerify(() => service.isConnected);
        waitForIdle(0);
        verify(service.selectedProxy.startsWith("JP-"), service.selectedProxy);

        testConnection.serveSubscriptions([
            {
                token: "tok-0",
                tags: data.tags
            },
            {
                token: "tok-1",
                tags: otherTags
            }
        ]);
        refreshUntil("nodesFetched");
        verify(service.isConnected);

        clickItem(findChild(card(0), "nodeSelectorButton"));
        verify(page.nodePickerOpen);
        tryVerify(() => findChild(page, "nodePickerPage").opacity === 1);
        clickItem(pickerRow(data.pick));
        verify(!page.nodePickerOpen);
        compare(testConnection.rememberedSelection(urlOf(0)), data.remembered);
        if (data.restarts) {
            verify(cardFor(urlOf(0)).connectInProgress);
            verify(!cardFor(urlOf(0)).reconnectInProgress);
        } else {
            verify(cardFor(urlOf(0)).reconnectInProgress);
            verify(!cardFor(urlOf(0)).connectInProgress);
        }
        tryVerify(() => service.isConnected && testConnection.coreSelection() === data.proxy, 10000);
        compare(service.selectedProxy, data.proxy);
        compare(service.autoRoute, data.pick === "auto");
        compare(service.proxyTags, data.tags);
        verify(!service.serversChangedSinceStart());
        waitForIdle(0);
        compare(cardFor(urlOf(0)).statusText, "Connected");
        compare(findChild(findChild(cardFor(urlOf(0)), "nodeSelectorButton"), "routeLabel").text, data.pick === "auto" ? "Auto" : subscribeHandler.clusterDisplayName(data.pick, "en"));
    }

    Component {
        id: signalSpy
        SignalSpy {}
    }
}
