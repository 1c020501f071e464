import QtQuick
import QtTest
import appclient

// The page's decision tables, row by row, through the page's objects.
ConnectionPageCase {
    id: testCase
    name: "ConnectionTables"

    function test_cooldownText_data() {
        return [
            {
                tag: "1 s",
                seconds: 1,
                text: "You can claim again in 1m."
            },
            {
                tag: "60 s",
                seconds: 60,
                text: "You can claim again in 1m."
            },
            {
                tag: "61 s",
                seconds: 61,
                text: "You can claim again in 2m."
            },
            {
                tag: "3540 s",
                seconds: 3540,
                text: "You can claim again in 59m."
            },
            {
                tag: "3541 s",
                seconds: 3541,
                text: "You can claim again in 1h."
            },
            {
                tag: "3600 s",
                seconds: 3600,
                text: "You can claim again in 1h."
            },
            {
                tag: "3601 s",
                seconds: 3601,
                text: "You can claim again in 1h 1m."
            },
            {
                tag: "7260 s",
                seconds: 7260,
                text: "You can claim again in 2h 1m."
            },
            {
                tag: "90000 s",
                seconds: 90000,
                text: "You can claim again in 25h."
            },
            {
                tag: "zero",
                seconds: 0,
                text: "You can claim again in 1m."
            },
            {
                tag: "negative",
                seconds: -30,
                text: "You can claim again in 1m."
            },
        ];
    }

    function test_cooldownText(data) {
        Translations.setLanguagePreference("en");
        createPage();
        compare(page.formatClaimRemaining(data.seconds), data.text);
    }

    // The route entry button of a card that is not connected follows the remembered choice.
    function test_routeButton_data() {
        return [
            {
                tag: "nothing remembered",
                remembered: "",
                icon: "shuffle",
                flag: false,
                label: "Auto"
            },
            {
                tag: "automatic",
                remembered: "[[auto]]",
                icon: "shuffle",
                flag: false,
                label: "Auto"
            },
            {
                tag: "country code",
                remembered: "[[cluster]]JP",
                icon: "",
                flag: true,
                flagSource: "qrc:/flags/jp.png",
                label: "Japan"
            },
            {
                tag: "lower-case code",
                remembered: "[[cluster]]jp",
                icon: "",
                flag: true,
                flagSource: "qrc:/flags/jp.png",
                label: "Japan"
            },
            {
                tag: "Chinese country name",
                remembered: "[[cluster]]日本",
                icon: "",
                flag: true,
                flagSource: "qrc:/flags/jp.png",
                label: "Japan"
            },
            {
                tag: "UK",
                remembered: "[[cluster]]UK",
                icon: "",
                flag: true,
                flagSource: "qrc:/flags/uk.png"
            },
            {
                tag: "two letters without image",
                remembered: "[[cluster]]EU",
                icon: "",
                flag: true,
                flagSource: "qrc:/flags/eu.png",
                label: "EU",
                missingImage: true
            },
            {
                tag: "no country",
                remembered: "[[cluster]]Tokyo",
                icon: "globe",
                flag: false,
                label: "Tokyo"
            },
            {
                tag: "three letters",
                remembered: "[[cluster]]USA",
                icon: "globe",
                flag: false,
                label: "USA"
            },
        ];
    }

    function test_routeButton(data) {
        Translations.setLanguagePreference("en");
        signInWith([tokyoTags]);
        // A label outside the flag images: the frame stays empty and the engine reports the image.
        if (data.missingImage)
            ignoreWarning(new RegExp("Cannot open: " + data.flagSource));
        testConnection.remember(urlOf(0), data.remembered);
        const button = findChild(card(0), "nodeSelectorButton");
        verify(button);
        if (data.missingImage)
            tryCompare(findChild(button, "nodeSelectorFlagImage"), "status", Image.Error);
        compare(button.showFlag, data.flag);
        if (data.flag)
            compare(button.flagSource, data.flagSource);
        else
            verify(button.iconSource.endsWith("/" + data.icon + ".svg"), button.iconSource);
        if (data.label !== undefined)
            compare(findChild(button, "routeLabel").text, data.label);
        compare(findChild(button, "nodeSelectorFlagImage").visible, data.flag);
    }

    function test_routeButtonFollowsLanguage() {
        Translations.setLanguagePreference("en");
        signInWith([tokyoTags]);
        testConnection.remember(urlOf(0), "[[cluster]]JP");
        const label = findChild(findChild(card(0), "nodeSelectorButton"), "routeLabel");
        compare(label.text, "Japan");
        Translations.setLanguagePreference("zh");
        compare(label.text, "日本");
        verify(card(0).statusText !== "Click Connect");
        Translations.setLanguagePreference("en");
        compare(card(0).statusText, "Click Connect");
    }

    // Both controls of the empty state lead to sign-in or to the store, and do nothing while
    // the page is loading.
    function test_emptyStateAction_data() {
        const rows = [];
        for (const control of ["emptyNodeSelectorButton", "emptyPowerButton"]) {
            rows.push({
                tag: control + " signed out",
                control: control,
                signedIn: false,
                loading: false,
                login: 1,
                store: 0,
                label: "Sign in",
                // Each named by what it does.
                name: control === "emptyPowerButton" ? "Sign in to connect" : "Sign in to choose a route",
                icon: "lock"
            });
            rows.push({
                tag: control + " signed in",
                control: control,
                signedIn: true,
                loading: false,
                login: 0,
                store: 1,
                label: "Purchase Plan",
                name: "Purchase Plan",
                icon: "store"
            });
            rows.push({
                tag: control + " loading",
                control: control,
                signedIn: true,
                loading: true,
                login: 0,
                store: 0,
                label: "Purchase Plan",
                name: "Purchase Plan",
                icon: "store"
            });
        }
        return rows;
    }

    function test_emptyStateAction(data) {
        Translations.setLanguagePreference("en");
        if (data.signedIn)
            signInWith([]);
        else
            createPage();
        if (data.loading) {
            testBackend.hold("GET", "/v1/public/user/subscribe");
            page.manualRefreshSubscriptions();
            tryVerify(() => page.showingSubscriptionLoadingState);
        }
        const button = findChild(page, "emptyNodeSelectorButton");
        compare(findChild(button, "routeLabel").text, data.label);
        compare(findChild(page, data.control).Accessible.name, data.name);
        verify(button.iconSource.endsWith("/" + data.icon + ".svg"));
        const emptyPulse = findChild(page, "emptyPowerTapRing");
        // The loading overlay takes the clicks of the window; call the action as a click would.
        if (data.loading)
            page.handleEmptyStateAction();
        else
            clickItem(findChild(page, data.control));
        compare(loginRequests, data.login);
        compare(storeRequests, data.store);
        if (data.control === "emptyPowerButton" && !data.loading)
            tryVerify(() => emptyPulse.opacity > 0);
        if (data.loading)
            verify(testBackend.release({
                msg: "success",
                data: {
                    list: []
                }
            }));
        compare(findChild(page, "emptyStateLabel").text, data.signedIn ? "No active plan" : "Not signed in");
    }

    // What a failed fetch shows: inline text, or a flash for an expired login.
    function test_fetchFailure_data() {
        return [
            {
                tag: "expired login (401)",
                status: 401,
                body: {
                    msg: "unauthorized"
                },
                flash: "Something went wrong|Your sign-in could not be renewed just now. Check your network connection and try again.",
                inline: ""
            },
            {
                tag: "server phrase meaning expired",
                body: {
                    msg: " Invalid Access. "
                },
                flash: "Something went wrong|Your sign-in could not be renewed just now. Check your network connection and try again.",
                inline: ""
            },
            {
                tag: "refused without message",
                body: {
                    msg: ""
                },
                inline: "Failed to load data. Please try again."
            },
            {
                tag: "server error",
                status: 500,
                body: {
                    msg: "boom"
                },
                inline: "Server error, please try again later"
            },
            {
                tag: "unknown server text",
                body: {
                    msg: "Plan suspended <b>now</b>"
                },
                inline: "Plan suspended <b>now</b>"
            },
            {
                tag: "download failed",
                download: 404,
                inline: "Failed to load data. Please try again."
            },
            // Signed out the page shows the sign-in state, not a failure of a list it never had.
            {
                tag: "not logged in",
                signedOut: true,
                inline: ""
            },
            {
                tag: "timeout",
                emitted: "Connection timed out",
                kind: Failure.Timeout,
                inline: "Connection timed out"
            },
            {
                tag: "no connection",
                emitted: "Unable to connect to server",
                kind: Failure.Network,
                inline: "Unable to connect to server"
            },
            {
                tag: "empty text",
                emitted: "",
                kind: Failure.Unknown,
                inline: "Something went wrong. Please try again."
            },
        ];
    }

    function test_fetchFailure(data) {
        Translations.setLanguagePreference("en");
        createPage();
        const flash = findChild(page, "claimFlash");
        if (data.signedOut) {
            subscribeHandler.fetchNodes();
        } else if (data.emitted !== undefined) {
            // Texts the backend cannot be made to send here: how the line words them.
            compare(page.fetchFailureText(data.emitted), data.inline);
            return;
        } else {
            verify(testBackend.signIn("page@example.com", "page-token"));
            if (data.download) {
                testConnection.serveSubscriptions([
                    {
                        token: "tok-0",
                        tags: tokyoTags
                    }
                ]);
                testBackend.replyText("GET", "/api/subscribe", "gone", data.download);
            } else {
                testBackend.reply("GET", "/v1/public/user/subscribe", data.body, data.status || 200);
            }
            const failed = signalSpy.createObject(testCase, {
                target: subscribeHandler,
                signalName: "fetchFailed"
            });
            page.manualRefreshSubscriptions();
            failed.wait(10000);
        }
        compare(page.fetchErrorMessage, data.inline);
        const errorText = findChild(page, "fetchErrorText");
        compare(errorText.visible, data.inline !== "");
        compare(errorText.textFormat, Text.PlainText);
        if (data.flash) {
            verify(flash.active);
            compare(flash.title + "|" + flash.message, data.flash);
            verify(!flash.success);
        }
        verify(!page.showingSubscriptionLoadingState);
        compare(findChild(page, "emptyStateFlickable").visible, true);
    }

    Component {
        id: signalSpy
        SignalSpy {}
    }
}
