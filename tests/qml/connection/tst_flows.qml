import QtQuick
import QtTest
import appclient

// The connection page end to end: the real handlers against the fake backend and the stand-in
// core, driven through the page's own objects.
ConnectionPageCase {
    id: testCase
    name: "ConnectionFlows"

    function openPickerOf(i) {
        clickItem(findChild(card(i), "nodeSelectorButton"));
        verify(page.nodePickerOpen);
        compare(page.nodePickerSubscriptionUrl, urlOf(i));
        tryVerify(() => findChild(page, "nodePickerPage").opacity === 1);
    }

    function test_connectPickAutoSwitchDisconnect() {
        Translations.setLanguagePreference("en");
        signInWith([tokyoTags, otherTags]);
        compare(card(0).statusText, "Click Connect");

        // Connect: config written, a push at once and one about 600 ms later. The start runs
        // once the sweep has been drawn.
        clickItem(powerArea(0));
        tryVerify(() => service.isConnected);
        verify(service.tunEnabled);
        verify(testConnection.configWritten());
        compare(service.selectedSubscription, urlOf(0));
        const first = service.selectedProxy;
        compare(first, "US-VIP-01");
        verify(service.autoRoute);
        compare(testConnection.coreSelection(), first);
        compare(card(0).statusText, "Connecting...");
        verify(!card(0).displayedConnected);
        // Moved away behind the service's back, the core gets the second push about 600 ms on.
        compare(testConnection.setCoreSelection("HK-01"), 204);
        compare(testConnection.coreSelection(), "HK-01");
        tryVerify(() => testConnection.coreSelection() === first, 20000);
        waitForIdle(0);
        compare(card(0).statusText, "Connected");
        verify(card(0).displayedConnected);
        compare(testConnection.coreSelection(), first);

        // A country while connected: a push, the remembered choice, the flag, the flash.
        openPickerOf(0);
        verify(findChild(findChild(page, "nodePickerList").headerItem, "autoRouteRow").isActive);
        clickItem(pickerRow("JP"));
        verify(!page.nodePickerOpen);
        verify(service.selectedProxy.startsWith("JP-"), service.selectedProxy);
        verify(!service.autoRoute);
        compare(testConnection.coreSelection(), service.selectedProxy);
        compare(testConnection.rememberedSelection(urlOf(0)), "[[cluster]]JP");
        verify(card(0).reconnectInProgress);
        compare(card(0).statusText, "Connecting...");
        const button = findChild(card(0), "nodeSelectorButton");
        verify(button.showFlag);
        compare(button.flagSource, "qrc:/flags/jp.png");
        compare(findChild(button, "routeLabel").text, "Japan");
        waitForIdle(0);
        compare(card(0).statusText, "Connected");

        // The marked row closes the picker without drawing again.
        openPickerOf(0);
        const chosen = service.selectedProxy;
        clickItem(pickerRow("JP"));
        verify(!page.nodePickerOpen);
        compare(service.selectedProxy, chosen);
        verify(!card(0).reconnectInProgress);

        // Automatic.
        openPickerOf(0);
        clickItem(pickerRow("auto"));
        verify(service.autoRoute);
        compare(service.selectedProxy, "US-VIP-01");
        compare(testConnection.coreSelection(), "US-VIP-01");
        compare(testConnection.rememberedSelection(urlOf(0)), "[[auto]]");
        verify(findChild(card(0), "nodeSelectorButton").iconSource.endsWith("shuffle.svg"));
        waitForIdle(0);

        // The other card: the first is stopped, the second selected and started.
        clickItem(powerArea(1));
        tryCompare(service, "selectedSubscription", urlOf(1));
        verify(service.isConnected);
        verify(otherTags.indexOf(service.selectedProxy) >= 0);
        verify(!card(0).isActiveSubscription);
        compare(card(0).statusText, "Click Connect");
        compare(card(1).statusText, "Connecting...");
        waitForIdle(1);
        compare(card(1).statusText, "Connected");
        compare(testConnection.coreSelection(), service.selectedProxy);

        // Disconnect at once, without a sweep.
        clickItem(powerArea(1));
        verify(!service.isConnected);
        verify(!card(1).connectInProgress);
        compare(card(1).statusText, "Click Connect");
        compare(service.selectedProxy, "");
    }

    function test_countryWhileDisconnectedConnects() {
        signInWith([tokyoTags]);
        openPickerOf(0);
        verify(!findChild(findChild(page, "nodePickerList").headerItem, "autoRouteRow").isActive);
        clickItem(pickerRow("HK"));
        verify(!page.nodePickerOpen);
        compare(testConnection.rememberedSelection(urlOf(0)), "[[cluster]]HK");
        tryVerify(() => service.isConnected);
        compare(service.selectedProxy, "HK-01");
        verify(card(0).connectInProgress);
        waitForIdle(0);
        compare(card(0).statusText, "Connected");
        compare(testConnection.coreSelection(), "HK-01");
    }

    // A choice within the 600 ms after a connect is not overwritten by the repeated push.
    function test_choiceRightAfterConnectStays() {
        signInWith([tokyoTags]);
        clickItem(powerArea(0));
        tryVerify(() => service.isConnected);
        openPickerOf(0);
        clickItem(pickerRow("HK"));
        compare(service.selectedProxy, "HK-01");
        // Past the repeated push at 600 ms: nothing overwrites the choice.
        wait(800);
        compare(testConnection.coreSelection(), "HK-01");
        compare(service.selectedProxy, "HK-01");
    }

    function test_pickerForAnotherSubscriptionIsRefused() {
        Translations.setLanguagePreference("en");
        signInWith([tokyoTags, otherTags]);
        clickItem(powerArea(0));
        tryVerify(() => service.isConnected);
        openPickerOf(1);
        for (const row of ["auto", "DE"]) {
            clickItem(pickerRow(row));
            verify(page.nodePickerOpen);
            compare(messages.length, 1);
            compare(messages[0], "Different Subscription|This node belongs to a different subscription. " + "Please connect to this subscription first.");
            messages = [];
        }
        compare(service.selectedSubscription, urlOf(0));
        clickItem(findChild(page, "nodePickerBackButton"));
        verify(!page.nodePickerOpen);
    }

    function test_emptyDrawClosesPicker() {
        signInWith([tokyoTags]);
        page.openNodePicker("");
        compare(subscribeHandler.clusterModel.count, 0);
        clickItem(pickerRow("auto"));
        verify(!page.nodePickerOpen);
        verify(!service.isConnected);
    }

    // A connect that fails returns the card to idle at once and says why: the core's answer,
    // the control address another program holds, or the configuration file that could not be
    // written.
    function test_connectFailureSaysWhy_data() {
        return [
            {
                tag: "core start fails",
                language: "en",
                block: "start",
                message: "The proxy core did not start: start failed (SINGBOX_FAIL_START)"
            },
            {
                tag: "control port taken",
                language: "en",
                block: "port",
                message: "Another program uses 127.0.0.1:9090, which the connection needs. Close that program (it may be another running copy of this client) and connect again."
            },
            {
                tag: "control port taken, Chinese",
                language: "zh",
                block: "port",
                title: "连接失败",
                message: "另一个程序正在使用连接所需的 127.0.0.1:9090。请关闭该程序（可能是本客户端的另一个运行实例）后重新连接。"
            },
            {
                tag: "a folder in the configuration's place",
                language: "en",
                block: "config",
                messageStart: "The connection settings could not be saved to %1 ("
            },
            {
                tag: "a read-only data folder",
                language: "en",
                block: "readOnly",
                messageStart: "The connection settings could not be saved to %1: the app's data folder is read-only. Make it writable, or start the app with XDG_DATA_HOME naming a folder on a writable disk, then connect again."
            },
            // The elevated restart resumes the connection the click before it asked for.
            {
                tag: "core start fails, resumed after the restart",
                language: "en",
                block: "start",
                resumed: true,
                message: "The proxy core did not start: start failed (SINGBOX_FAIL_START)"
            },
            {
                tag: "a folder in the configuration's place, resumed after the restart",
                language: "en",
                block: "config",
                resumed: true,
                messageStart: "The connection settings could not be saved to %1 ("
            },
        ];
    }

    function test_connectFailureSaysWhy(data) {
        Translations.setLanguagePreference(data.language);
        signInWith([tokyoTags]);
        if (data.block === "start")
            testConnection.setCoreStartFails(true);
        else if (data.block === "port")
            verify(testConnection.occupyControlPort(true));
        else if (data.block === "config")
            testConnection.blockConfigFile(true);
        else if (testConnection.putDataFolderOnReadOnlyDisk() !== "")
            skip("no read-only disk here");
        if (data.resumed) {
            service.preparePendingConnection(urlOf(0));
            service.tunEnabled = true;
            verify(!service.resumePendingConnection());
        } else {
            clickItem(powerArea(0));
        }
        tryVerify(() => !card(0).connectInProgress);
        verify(!service.isConnected);
        verify(!card(0).connectInProgress);
        compare(card(0).statusText, Translations.t("tap_connect"));
        const flash = findChild(page, "claimFlash");
        verify(flash.active);
        compare(flash.title, data.title ?? "Connection failed");
        // Told once: the service no longer holds it.
        compare(service.resumeFailed, "");
        if (data.message) {
            compare(flash.message, data.message);
        } else {
            const start = data.messageStart.arg(testConnection.configFilePath());
            verify(flash.message.startsWith(start), flash.message);
            verify(!flash.message.includes("%"), flash.message);
        }
    }

    // After a restart with a token the backend has cancelled, the list's 401 renews the login
    // with the saved password and the page lists the subscriptions: no failure, no empty state.
    function test_cancelledTokenIsRenewedForTheList() {
        Translations.setLanguagePreference("en");
        const subscriptions = [
            {
                token: "tok-0",
                tags: tokyoTags
            }
        ];
        testConnection.serveSubscriptions(subscriptions);
        verify(testBackend.signIn("page@example.com", "page-token"));
        testBackend.hold("GET", "/v1/public/user/subscribe");
        createPage();
        page.ensureSubscriptionsLoaded();
        testBackend.reply("POST", "/v1/auth/login", {
            msg: "success",
            data: {
                token: "page-token-2"
            }
        });
        verify(testBackend.release({
            message: "Unauthenticated."
        }, 401));
        testConnection.serveSubscriptions(subscriptions);
        tryCompare(subscribeHandler, "subscriptionCount", 1, 10000);
        verify(auth.isLoggedIn);
        compare(testBackend.requestCount("POST", "/v1/auth/login"), 2);
        compare(testBackend.lastRequestJson("POST", "/v1/auth/login").email, "page@example.com");
        compare(testBackend.requestCount("GET", "/v1/public/user/subscribe"), 2);
        waitForRendering(page);
        verify(findChild(page, "subscriptionCardsList").visible);
        verify(!findChild(page, "emptyStateFlickable").visible);
        verify(!findChild(page, "claimFlash").active);
        compare(page.fetchErrorMessage, "");
    }

    function test_withoutRights_data() {
        return [
            {
                tag: "restart started",
                started: true,
                pending: true
            },
            {
                tag: "restart refused",
                started: false,
                pending: false
            },
        ];
    }

    function test_withoutRights(data) {
        signInWith([tokyoTags]);
        testConnection.setElevated(false);
        testConnection.setRestartResult(data.started);
        clickItem(powerArea(0));
        tryVerify(() => testConnection.restartCount() === 1);
        verify(!service.isConnected);
        compare(testConnection.pendingConnection(), data.pending ? urlOf(0) : "");
        compare(page.pendingConnectSubscriptionUrl, data.pending ? urlOf(0) : "");
        // A refused restart leaves nothing waiting: the card is idle again at once.
        compare(card(0).connectInProgress, data.started);
        waitForIdle(0);
        compare(card(0).isActiveSubscription, false);
    }

    // Where nothing can grant root the connect stops at once: the card is idle again and the
    // whole explanation, in the window's language, stays until it is dismissed.
    function test_nothingCanGrantRoot_data() {
        return [
            {
                tag: "English",
                language: "en",
                start: "TUN mode needs root privileges",
                end: "(from a source checkout: sudo scripts/run)."
            },
            {
                tag: "Chinese",
                language: "zh",
                start: "TUN 模式需要 root 权限",
                end: "（从源码目录启动：sudo scripts/run）。"
            },
        ];
    }

    function test_nothingCanGrantRoot(data) {
        Translations.setLanguagePreference(data.language);
        signInWith([tokyoTags]);
        testConnection.setElevated(false);
        testConnection.setNoWayToRoot();
        verify(!service.canRequestPrivileges);
        clickItem(powerArea(0));
        const dialog = findChild(page, "rootRequiredDialog");
        tryCompare(dialog, "opened", true);
        verify(!card(0).connectInProgress);
        compare(card(0).statusText, Translations.t("tap_connect"));
        compare(page.pendingConnectSubscriptionUrl, "");
        compare(testConnection.pendingConnection(), "");
        verify(!service.isConnected);

        const body = findChild(dialog.contentItem, "messageBodyText");
        compare(findChild(dialog.contentItem, "messageTitleText").text, Translations.t("admin_privileges_required"));
        const shown = TextRules.withoutJoiners(body.text);
        verify(shown.startsWith(data.start), shown);
        verify(shown.endsWith(data.end), shown);
        verify(!body.truncated, "shown whole");
        verify(body.height >= body.implicitHeight - 1, "no line cut off");
        // A dialog that only the user closes, not a notice that leaves by itself.
        verify(!findChild(page, "claimFlash").active);
        verify(dialog.modal);
        const ok = findChild(dialog.contentItem, "messageOkButton");
        clickItem(ok);
        tryCompare(dialog, "visible", false);
    }

    // The elevated process resumes the pending connection once; the card plays its sweep
    // whether the list is there before or after the resume.
    function test_resumeAfterRestart_data() {
        return [
            {
                tag: "list first",
                listFirst: true
            },
            {
                tag: "resume first",
                listFirst: false
            },
        ];
    }

    function test_resumeAfterRestart(data) {
        testConnection.serveSubscriptions([
            {
                token: "tok-0",
                tags: otherTags
            },
            {
                token: "tok-1",
                tags: tokyoTags
            }
        ]);
        // The sign-in fetches the list itself: held until after the resume where the resume comes
        // first, however fast a busy machine answers.
        if (!data.listFirst)
            testBackend.hold("GET", "/v1/public/user/subscribe");
        verify(testBackend.signIn("page@example.com", "page-token"));
        createPage();
        if (data.listFirst) {
            page.ensureSubscriptionsLoaded();
            tryVerify(() => subscribeHandler.hasFetchedNodes && !subscribeHandler.isLoading, 10000);
        } else {
            // The earlier process left the subscription on disk; this one has not listed it yet.
            verify(testConnection.storeSubscription("tok-1", tokyoTags));
            compare(subscribeHandler.subscriptionCount, 0);
        }
        service.preparePendingConnection(urlOf(1));
        service.tunEnabled = true;
        verify(service.resumePendingConnection());
        compare(testConnection.pendingConnection(), "");
        verify(service.isConnected);
        compare(service.selectedSubscription, urlOf(1));
        if (data.listFirst) {
            compare(page.pendingResumeProgressSubscriptionUrl, "");
        } else {
            compare(page.pendingResumeProgressSubscriptionUrl, urlOf(1));
            verify(testBackend.release({
                msg: "success",
                data: {
                    list: [
                        {
                            id: 1,
                            token: "tok-0",
                            expire_time: 0,
                            subscribe_id: 101,
                            subscribe: {
                                id: 101,
                                name: "Plan 1"
                            }
                        },
                        {
                            id: 2,
                            token: "tok-1",
                            expire_time: 0,
                            subscribe_id: 102,
                            subscribe: {
                                id: 102,
                                name: "Plan 2"
                            }
                        }
                    ]
                }
            }));
            tryVerify(() => subscribeHandler.hasFetchedNodes && !subscribeHandler.isLoading, 10000);
            compare(page.pendingResumeProgressSubscriptionUrl, "");
        }
        tryVerify(() => card(1) && card(1).connectInProgress);
        verify(!card(0).connectInProgress);
        compare(page.queuedProgressSubscriptionUrl, "");
        waitForIdle(1);
        verify(card(1).displayedConnected);
        // Once: a second resume finds nothing stored.
        verify(!service.resumePendingConnection());
    }

    function test_claim_data() {
        return [
            {
                tag: "granted",
                reply: {
                    msg: "success",
                    data: {
                        success: true
                    }
                },
                success: true,
                title: "Free plan claimed",
                message: "Your free plan is ready. Choose a route and connect.",
                refetch: true
            },
            {
                tag: "cooldown",
                reply: {
                    msg: "success",
                    data: {
                        success: false,
                        remaining_time: 3601
                    }
                },
                title: "Free plan unavailable",
                message: "You can claim again in 1h 1m."
            },
            {
                tag: "unavailable",
                reply: {
                    msg: "success",
                    data: {
                        success: false
                    }
                },
                title: "Free plan unavailable",
                message: "Free plan time can only be claimed when you do not have an active plan."
            },
            {
                tag: "cooldown in message",
                reply: {
                    msg: "Try again in 90 seconds"
                },
                title: "Free plan unavailable",
                message: "You can claim again in 2m."
            },
            {
                tag: "failed",
                reply: {
                    msg: ""
                },
                title: "Claim failed",
                message: "Failed to claim free plan"
            },
            {
                tag: "feature off",
                reply: {
                    msg: "Feature not enabled."
                },
                title: "Claim failed",
                message: "Free plan time can only be claimed when you do not have an active plan."
            },
            {
                tag: "expired login",
                status: 401,
                reply: {
                    msg: "no"
                },
                title: "Something went wrong",
                message: "Your sign-in could not be renewed just now. Check your network connection and try again."
            },
        ];
    }

    function test_claim(data) {
        Translations.setLanguagePreference("en");
        signInWith([]);
        const claimed = [
            {
                token: "tok-0",
                tags: tokyoTags
            }
        ];
        testBackend.reply("POST", "/v1/public/subscribe/claim_free", data.reply, data.status || 200);
        if (data.refetch)
            testConnection.serveSubscriptions(claimed);
        const fetchesBefore = testBackend.requestCount("GET", "/v1/public/user/subscribe");
        clickItem(findChild(page, "freeTimeButton"));
        verify(!page.claimFreeInProgress);
        const flash = findChild(page, "claimFlash");
        verify(flash.active);
        compare(flash.success, data.success === true);
        compare(flash.title, data.title);
        compare(flash.message, data.message);
        compare(findChild(page, "freeTimeLabel").text, "Claim free plan time");
        compare(page.fetchErrorMessage, "");
        if (data.refetch) {
            tryCompare(subscribeHandler, "subscriptionCount", 1, 10000);
            verify(findChild(page, "subscriptionCardsList").visible);
            verify(!findChild(page, "emptyStateFlickable").visible);
        } else {
            compare(testBackend.requestCount("GET", "/v1/public/user/subscribe"), fetchesBefore);
        }
    }

    function test_claimSignedOutAsksForLogin() {
        createPage();
        clickItem(findChild(page, "freeTimeButton"));
        compare(loginRequests, 1);
        verify(!findChild(page, "claimFlash").active);
        compare(testBackend.requestCount("POST", "/v1/public/subscribe/claim_free"), 0);
    }

    // A claim granted while a fetch is under way: the running fetch may predate the grant, so
    // one more follows and shows the new subscription.
    function test_claimDuringFetchFetchesAgain() {
        signInWith([]);
        testBackend.hold("GET", "/v1/public/user/subscribe");
        page.manualRefreshSubscriptions();
        tryVerify(() => subscribeHandler.isLoading);
        testBackend.reply("POST", "/v1/public/subscribe/claim_free", {
            msg: "success",
            data: {
                success: true
            }
        });
        page.claimFreePlan();
        verify(findChild(page, "claimFlash").success);
        verify(testBackend.release({
            msg: "success",
            data: {
                list: []
            }
        }));
        testConnection.serveSubscriptions([
            {
                token: "tok-0",
                tags: tokyoTags
            }
        ]);
        tryCompare(subscribeHandler, "subscriptionCount", 1, 10000);
    }

    // A claim's answer after a sign-out is dropped.
    function test_claimOutcomeAfterSignOutIsDropped() {
        signInWith([]);
        page.claimFreeInProgress = true;
        auth.logout();
        verify(!page.claimFreeInProgress);
        subscribeHandler.freeSubscriptionClaimFailed("Not logged in", Failure.Unknown);
        subscribeHandler.freeSubscriptionClaimed();
        verify(!findChild(page, "claimFlash").active);
    }

    // The sign-in fetches the list itself; the page's own deferred load adds no second request.
    function test_automaticLoadOnceAfterActivation() {
        testConnection.serveSubscriptions([
            {
                token: "tok-0",
                tags: tokyoTags
            }
        ]);
        verify(testBackend.signIn("page@example.com", "page-token"));
        createPage(false);
        page.active = true;
        page.ensureSubscriptionsLoaded();
        verify(page.showingSubscriptionLoadingState);
        // Within the deferral (280 ms): the second call only restarts it.
        wait(150);
        page.ensureSubscriptionsLoaded();
        tryVerify(() => subscribeHandler.hasFetchedNodes, 10000);
        tryVerify(() => !page.showingSubscriptionLoadingState);
        compare(testBackend.requestCount("GET", "/v1/public/user/subscribe"), 1);
        page.active = false;
        page.active = true;
        // Past the deferral: no second request.
        wait(400);
        compare(testBackend.requestCount("GET", "/v1/public/user/subscribe"), 1);
    }

    function test_leavingBeforeTheDelayLoadsNothing() {
        testConnection.serveSubscriptions([]);
        testBackend.hold("GET", "/v1/public/user/subscribe");
        verify(testBackend.signIn("page@example.com", "page-token"));
        createPage(true);
        page.ensureSubscriptionsLoaded();
        page.active = false;
        // Only the first load of a list with nothing to show yet covers the window.
        tryVerify(() => testBackend.requestCount("GET", "/v1/public/user/subscribe") === 1);
        verify(page.showingSubscriptionLoadingState);
        verify(testBackend.release({
            msg: "boom"
        }, 500));
        tryVerify(() => !subscribeHandler.isLoading);
        verify(!page.showingSubscriptionLoadingState);
        // Past the deferral: the inactive page sent nothing beyond the sign-in's own fetch.
        wait(400);
        compare(testBackend.requestCount("GET", "/v1/public/user/subscribe"), 1);
    }

    // A card re-reads its subscription after a fetch that keeps the count.
    function test_cardRereadsAfterFetch() {
        signInWith([tokyoTags]);
        compare(card(0).subscriptionUrl, urlOf(0));
        testConnection.serveSubscriptions([
            {
                token: "tok-new",
                tags: otherTags
            }
        ]);
        page.manualRefreshSubscriptions();
        tryVerify(() => !subscribeHandler.isLoading, 10000);
        compare(card(0).subscriptionUrl, testConnection.subscriptionUrl("tok-new"));
    }

    // A stop that arrives while the picker's switch waits for the core (its control API does not
    // answer yet) stands: the user leaves the picker and presses the card's power button, or the
    // account signs out. The switch then fails, as the core went with the stop; the choice is
    // kept for the next start (the account's, while it is signed in), and nothing starts again.
    function test_stopWhileASwitchWaitsStands_data() {
        return [
            {
                tag: "the card's power button",
                stop: "card"
            },
            {
                tag: "sign-out",
                stop: "signOut"
            },
        ];
    }

    function test_stopWhileASwitchWaitsStands(data) {
        signInWith([tokyoTags]);
        clickItem(powerArea(0));
        tryVerify(() => service.isConnected);
        waitForIdle(0);
        openPickerOf(0);
        testConnection.setCoreAnswersHeld(true);
        let stoppedWhileWaiting = false;
        testConnection.afterNextSelection(service, () => {
            const waiting = page.nodePickerBusy && service.isConnected;
            if (data.stop === "card") {
                mouseClick(findChild(page, "nodePickerBackButton"));
                mouseClick(powerArea(0));
            } else {
                auth.logout();
            }
            stoppedWhileWaiting = waiting && !service.isConnected;
        });

        clickItem(pickerRow("JP"));
        tryVerify(() => !page.nodePickerBusy);
        testConnection.setCoreAnswersHeld(false);
        verify(stoppedWhileWaiting, "the stop came while the switch waited");
        verify(!page.connectStarting, "nothing starts again");
        verify(!service.isConnected);
        compare(testConnection.coreSelection(), "", "the core stays stopped");
        verify(!page.nodePickerOpen);
        compare(testConnection.rememberedSelection(urlOf(0)), data.stop === "card" ? "[[cluster]]JP" : "");
        if (data.stop === "card")
            compare(card(0).statusText, Translations.t("tap_connect"));
    }

    // The picker's rows take no choice while a choice is being applied.
    // While the core is asked to switch to a country, the subscription's rows take no other.
    function test_pickerRowsWaitForARunningChoice() {
        signInWith([tokyoTags]);
        clickItem(powerArea(0));
        tryVerify(() => service.isConnected);
        waitForIdle(0);
        openPickerOf(0);
        let seen = null;
        const whileAsked = () => testConnection.afterNextSelection(service, () => {
                if (!(page.nodePickerBusy && service.selectedProxy.startsWith("JP-"))) {
                    whileAsked();
                    return;
                }
                seen = {
                    rowsTake: findChild(page, "nodePickerList").enabled
                };
                findChild(page, "nodePickerPage").choose(false, "HK", false);
                seen.open = page.nodePickerOpen;
                seen.proxy = service.selectedProxy.slice(0, 3);
                testConnection.setCoreAnswersHeld(false);
            });
        whileAsked();
        waitForClickGuards();
        mouseClick(pickerRow("JP"));
        testConnection.setCoreAnswersHeld(true);
        waitForChoice();
        tryVerify(() => seen !== null, 20000, "the step ran while the core was asked");
        compare(seen, {
            rowsTake: false,
            open: true,
            proxy: "JP-"
        });
        tryVerify(() => !page.nodePickerBusy, 20000);
        verify(service.selectedProxy.startsWith("JP-"), service.selectedProxy);
        compare(testConnection.coreSelection(), service.selectedProxy);
    }

    // A row's click only asks: the choice (which waits for the core) runs after the row's handler,
    // and not at all when the picker was reset in between, as by a sign-out.
    function test_rowChoiceRunsAfterItsHandler() {
        signInWith([tokyoTags]);
        clickItem(powerArea(0));
        tryVerify(() => service.isConnected);
        waitForIdle(0);
        const before = service.selectedProxy;
        openPickerOf(0);
        waitForClickGuards();
        mouseClick(pickerRow("JP"));
        verify(page.nodePickerBusy, "the choice waits for the click's handler to return");
        page.nodePicker.reset();
        tryVerify(() => !page.nodePicker.choicePending);
        verify(!page.nodePickerBusy);
        compare(service.selectedProxy, before);
        compare(testConnection.coreSelection(), before);
    }

    function test_manyClustersOpenQuickly() {
        const tags = [];
        for (let i = 0; i < 2000; ++i)
            tags.push("Region" + i + "-01");
        signInWith([tags]);
        openPickerOf(0);
        const list = findChild(page, "nodePickerList");
        compare(list.count, 2000);
        verify(list.contentItem.children.length < 100, "rows are created for the visible area only");
        list.positionViewAtEnd();
        waitForRendering(list);
        verify(list.contentItem.children.length < 100);
    }

    // The password dialog, where the platform wants one: any close but an accepted submit drops
    // the waiting connection and the typed password.
    function test_passwordDialog_data() {
        return [
            {
                tag: "escape",
                close: "escape",
                runs: false
            },
            {
                tag: "cancel",
                close: "cancel",
                runs: false
            },
            {
                tag: "accepted",
                close: "submit",
                runs: true
            },
        ];
    }

    function test_passwordDialog(data) {
        Translations.setLanguagePreference("en");
        createPage();
        let ran = 0;
        page.pendingConnectSubscriptionUrl = urlOf(0);
        page.pendingConnectAction = () => ran += 1;
        service.preparePendingConnection(urlOf(0));
        const dialog = findChild(page, "elevationDialog");
        dialog.open();
        tryVerify(() => dialog.opened);
        const field = findChild(dialog.contentItem, "passwordField");
        const submit = findChild(dialog.contentItem, "submitButton");
        verify(!submit.enabled);
        keyClick(Qt.Key_Return);
        verify(dialog.visible);
        field.text = "secret";
        verify(submit.enabled);
        if (data.close === "escape")
            keyClick(Qt.Key_Escape);
        else if (data.close === "cancel")
            clickItem(findChild(dialog.contentItem, "cancelButton"));
        else
            clickItem(submit);
        tryVerify(() => !dialog.visible);
        compare(field.text, "");
        compare(ran, data.runs ? 1 : 0);
        compare(page.pendingConnectAction, null);
        compare(page.pendingConnectSubscriptionUrl, "");
        compare(testConnection.pendingConnection(), "");
    }
}
