import QtQuick
import QtTest
import appclient

// Not part of the test run: pictures of the real window on the screen of the run (400 x 384, or
// a 1366 x 768 laptop at 200 %) for a person to look at (docs/screenshots/README.md has the
// commands): the connection page with two subscriptions and the checkout sheet as it opens.
SmallWindowCase {
    id: testCase
    name: "SmallShots"

    function init_data() {
        const rows = [];
        for (const dark of [false, true])
            for (const language of ["en", "zh"])
                rows.push({
                    tag: (dark ? "dark" : "light") + " " + language,
                    dark: dark,
                    language: language
                });
        return rows;
    }

    function cleanup() {
        DriftClock.stepInterval = 100;
    }

    function save(data, name) {
        waitForRendering(main.contentItem);
        const scale = Screen.devicePixelRatio > 1 ? "-200" : "";
        verify(screenshots.save(main, `window-384${scale}-${name}-${data.dark ? "dark" : "light"}-${data.language}`), "APPCLIENT_SCREENSHOT_DIR names the folder");
    }

    function look(data) {
        Theme.darkMode = data.dark;
        Translations.currentLanguage = data.language;
    }

    // Two subscriptions: the marker says which card shows; the blobs stand where the shadow blob
    // lies furthest left.
    function test_twoCards(data) {
        const subscription = (id, name) => ({
                    id: id,
                    token: "shots-" + id,
                    expire_time: 4102444800,
                    subscribe_id: 100 + id,
                    subscribe: {
                        id: 100 + id,
                        name: name
                    }
                });
        testBackend.reply("GET", "/v1/public/user/subscribe", {
            msg: "success",
            data: {
                list: [subscription(1, "Standard"), subscription(2, "Premium")]
            }
        });
        testBackend.replyText("GET", "/api/subscribe", Qt.btoa("vless://id@10.0.0.1:1001#JP-01\nvless://id@10.0.0.2:1001#US-01\n"));
        look(data);
        createMain();
        signIn();
        const list = child("subscriptionCardsList");
        tryCompare(list, "count", 2, 10000);
        tryVerify(() => child("cardPositionMarker").visible, 20000);
        const overlay = findChild(main, "subscriptionLoadingOverlay");
        if (overlay)
            tryCompare(overlay, "active", false, 20000);
        // The blobs stand for the picture.
        DriftClock.stepInterval = 1000000;
        const field = findChild(list.itemAtIndex(0), "blobField");
        field.advance(2800 - field.driftTime % 5600);
        save(data, "two-cards");
    }

    function test_checkout(data) {
        look(data);
        openCheckout();
        waitForClickGuards();
        save(data, "checkout");
    }
}
