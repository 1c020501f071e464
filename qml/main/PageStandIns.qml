import QtQuick

// Stand-ins for the pages the main view hosts until they land: each carries only the members
// the main view uses (and the handlers the page will get), and counts the load requests it is
// asked for so the host can be tested. A page that lands replaces `PageStandIns.X` with `X` in
// MainView.qml and deletes its block here.
QtObject {
    component StandIn: Item {
        property bool active: false
        // Test control: how often the host asked the page to load.
        property int loadRequests: 0
    }

    component StorePage: StandIn {
        required property AuthHandler auth
        required property StoreHandler store
        required property SubscribeHandler subscribeHandler

        property bool menuOpen: false
        // Written only by the page; writable here so tests can open the payment overlay.
        property bool paymentOverlayOpen: false

        function ensureStoreDataLoaded(): void { loadRequests++ }
    }

    component RewardPage: StandIn {
        required property AuthHandler auth
        required property StoreHandler store
        required property SubscribeHandler subscribeHandler

        signal loginRequested()
        signal openStoreRequested()
    }

}
