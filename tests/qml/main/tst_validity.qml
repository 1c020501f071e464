import QtQuick
import QtTest
import appclient

// The menu's validity line: the expiry of the subscription that runs longest, as wall-clock time
// at UTC+8 whatever the local zone. CTest runs this file again under two other TZ values; the
// expected texts are the same in every run.
TestCase {
    id: testCase
    name: "Validity"
    width: 400
    height: 760
    // Shown, so clicks reach what the tests create in it.
    visible: true
    when: windowShown

    Component {
        id: menuComponent
        MenuPage {
            width: 376
            height: 736
        }
    }

    function init() {
        if (auth.isLoggedIn)
            auth.logout();
        testBackend.clear();
        Translations.currentLanguage = "en";
    }

    function createMenu() {
        const menu = createTemporaryObject(menuComponent, testCase, {
            subscribeHandler: subscribeHandler,
            isLoggedIn: true
        });
        verify(menu);
        return menu;
    }

    function validityText(menu) {
        const text = findChild(menu, "validityText");
        verify(text);
        return text.text;
    }

    function test_localZone() {
        // Only a note in the log: the run's own offset from UTC, in minutes.
        console.log("Local offset:", -new Date(0).getTimezoneOffset(), "minutes");
    }

    function test_formatDate_data() {
        return [
            {
                tag: "2023-11-15",
                value: 1700000000000,
                text: "2023-11-15 06:13 UTC+8"
            },
            {
                tag: "rolls over into a new year",
                value: 1704038400000,
                text: "2024-01-01 00:00 UTC+8"
            },
            {
                tag: "seconds and milliseconds cut off",
                value: 1704038459999,
                text: "2024-01-01 00:00 UTC+8"
            },
            {
                tag: "first day of a month",
                value: 1709222400000,
                text: "2024-03-01 00:00 UTC+8"
            },
            {
                tag: "leap day",
                value: 1709136000000,
                text: "2024-02-29 00:00 UTC+8"
            },
            {
                tag: "zero",
                value: 0,
                text: "No Subscription Info"
            },
            {
                tag: "negative",
                value: -1000,
                text: "No Subscription Info"
            },
            {
                tag: "beyond any date",
                value: 9e15,
                text: "No Subscription Info"
            },
            {
                tag: "not a number",
                value: "soon",
                text: "No Subscription Info"
            },
        ];
    }

    function test_formatDate(data) {
        compare(createMenu().formatDate(data.value), data.text);
    }

    function subscription(id, expireTime) {
        return {
            id: id,
            token: "token-" + id,
            expire_time: expireTime,
            subscribe_id: 100 + id,
            subscribe: {
                id: 100 + id,
                name: "Plan " + id
            }
        };
    }

    // The subscriptions the backend lists, fetched by the real handler; each download holds one
    // server.
    function fetch(list) {
        testBackend.reply("GET", "/v1/public/user/subscribe", {
            msg: "success",
            data: {
                list: list
            }
        });
        testBackend.replyText("GET", "/api/subscribe", Qt.btoa("vless://id@10.0.0.1:1001#US-1\n"));
        verify(testBackend.signIn("validity@example.com", "validity-token"));
        verify(subscribeHandler.fetchNodes());
        tryCompare(subscribeHandler, "hasFetchedNodes", true, 10000);
        compare(subscribeHandler.subscriptionCount, list.length);
    }

    // 4102444800 s is 2100-01-01 00:00 UTC; 4102416000 s is 2099-12-31 16:00 UTC.
    function test_validityLine_data() {
        return [
            {
                tag: "no subscription",
                list: [],
                text: "No valid subscription detected"
            },
            {
                tag: "one dated",
                list: [subscription(1, 4102444800)],
                text: "Valid until 2100-01-01 08:00 UTC+8",
                shown: 1
            },
            {
                tag: "rolls over at UTC+8",
                list: [subscription(1, 4102416000)],
                text: "Valid until 2100-01-01 00:00 UTC+8",
                shown: 1
            },
            {
                tag: "milliseconds from the backend",
                list: [subscription(1, 4102444800000)],
                text: "Valid until 2100-01-01 08:00 UTC+8",
                shown: 1
            },
            {
                tag: "only undated",
                list: [subscription(1, 0)],
                text: "Valid until No Subscription Info",
                shown: 1
            },
            {
                tag: "undated beside dated",
                list: [subscription(1, 0), subscription(2, 4102416000)],
                text: "Valid until 2100-01-01 00:00 UTC+8",
                shown: 2
            },
            {
                tag: "latest wins wherever it stands",
                list: [subscription(1, 4102416000), subscription(2, 4102444800), subscription(3, 4102430400)],
                text: "Valid until 2100-01-01 08:00 UTC+8",
                shown: 2
            },
            {
                tag: "first of two equal",
                list: [subscription(1, 4102416000), subscription(2, 4102444800), subscription(3, 4102444800)],
                text: "Valid until 2100-01-01 08:00 UTC+8",
                shown: 2
            },
        ];
    }

    function test_validityLine(data) {
        const menu = createMenu();
        compare(validityText(menu), "No valid subscription detected");
        fetch(data.list);
        compare(validityText(menu), data.text);
        if (data.shown)
            verify(menu.currentSubscription.url.indexOf("token-" + data.shown) >= 0, menu.currentSubscription.url);
        // A sign-out drops the list and with it the shown subscription.
        auth.logout();
        compare(subscribeHandler.subscriptionCount, 0);
        compare(menu.currentSubscription, {});
    }

    function test_followsTheLanguage() {
        const menu = createMenu();
        fetch([subscription(1, 4102444800)]);
        Translations.currentLanguage = "zh";
        compare(validityText(menu), Translations.t("valid_until") + " 2100-01-01 08:00 UTC+8");
        verify(validityText(menu).indexOf("Valid until") < 0);
    }
}
