import QtQuick
import QtTest
import appclient
import "../common/clickGuards.js" as ClickGuards

// Shared steps of the connection page's tests: a page with the real handlers, a signed-in
// account with served subscriptions, and a clean connection after each test.
TestCase {
    id: pageCase

    when: windowShown
    width: 480
    height: 760

    property var page: null
    readonly property var testWindow: pageCase.Window.window
    property var messages: []
    property int loginRequests: 0
    property int storeRequests: 0

    readonly property var tokyoTags: ["JP-01", "JP-02", "US-VIP-01", "HK-01"]
    readonly property var otherTags: ["DE-01", "GB-01"]

    Component {
        id: pageComponent
        SubscriptionsPage {}
    }

    function createPage(active) {
        // A TestCase is never visible itself: the page goes into the window's content item.
        const created = createTemporaryObject(pageComponent, pageCase.parent ? pageCase.parent : pageCase, {
            auth: auth,
            service: service,
            subscribeHandler: subscribeHandler,
            width: pageCase.width,
            height: pageCase.height,
            active: active !== false
        });
        verify(created, "the page was created with its handlers");
        pageCase.messages = [];
        pageCase.loginRequests = 0;
        pageCase.storeRequests = 0;
        created.showMessage.connect((title, text) => pageCase.messages.push(title + "|" + text));
        created.loginRequested.connect(() => pageCase.loginRequests += 1);
        created.openStoreRequested.connect(() => pageCase.storeRequests += 1);
        pageCase.page = created;
        return created;
    }

    // Signs in, serves subscriptions (a list of tag lists, tokens "tok-0", "tok-1", …) and
    // waits until the page lists them.
    function signInWith(tagLists) {
        testConnection.serveSubscriptions(tagLists.map((tags, i) => ({
                    token: "tok-" + i,
                    tags: tags
                })));
        verify(testBackend.signIn("page@example.com", "page-token"));
        if (!pageCase.page)
            createPage();
        pageCase.page.ensureSubscriptionsLoaded();
        tryVerify(() => subscribeHandler.hasFetchedNodes && !subscribeHandler.isLoading, 10000);
        compare(subscribeHandler.subscriptionCount, tagLists.length);
        waitForRendering(pageCase.page);
    }

    function urlOf(i) {
        return testConnection.subscriptionUrl("tok-" + i);
    }

    function findNamed(root, name) {
        return findChild(root, name);
    }

    function card(i) {
        const list = findChild(pageCase.page, "subscriptionCardsList");
        list.positionViewAtIndex(i, ListView.Beginning);
        list.forceLayout();
        return list.itemAtIndex(i);
    }

    // A deliberate click, as a person makes it: after the double-click interval of a layer that
    // opened just before.
    function clickItem(item) {
        verify(item, "the item exists");
        verify(item.visible, "the item is visible");
        waitForClickGuards();
        mouseClick(item);
        waitForChoice();
    }

    // A picker row's choice runs once its click has been handled.
    function waitForChoice() {
        tryVerify(() => !(pageCase.page && pageCase.page.nodePicker && pageCase.page.nodePicker.choicePending), 20000, "the picker's choice ran");
    }

    function waitForClickGuards() {
        tryVerify(() => !ClickGuards.holding(), 20000, "the click guards let clicks through");
    }

    function powerArea(i) {
        return findChild(card(i), "powerButton");
    }

    // Rows of the open picker: the auto row or the row of cluster name.
    function pickerRow(name) {
        const list = findChild(pageCase.page, "nodePickerList");
        tryVerify(() => list.count === subscribeHandler.clusterModel.count);
        if (name === "auto")
            return findChild(list.headerItem, "autoRouteRow");
        for (let i = 0; i < list.count; ++i) {
            list.positionViewAtIndex(i, ListView.Contain);
            const row = list.itemAtIndex(i);
            if (row && row.clusterName === name)
                return row;
        }
        return null;
    }

    function waitForIdle(i) {
        tryVerify(() => !card(i).connectInProgress && !card(i).reconnectInProgress, 10000);
    }

    function init() {
        testConnection.reset();
        testBackend.clear();
    }

    function cleanup() {
        testConnection.setCoreStopFails(false);
        if (service.isConnected)
            service.ToggleConnection();
        if (pageCase.page)
            pageCase.page.closeNodePicker();
        pageCase.page = null;
        if (auth.isLoggedIn)
            auth.logout();
        for (let i = 0; i < 3; ++i)
            testConnection.remember(urlOf(i), "");
        testConnection.reset();
    }
}
