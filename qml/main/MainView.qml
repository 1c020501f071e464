import QtQuick

// The page host. Until the pages land it only declares its interface: the handlers it hands to
// the pages, typed, and what it reports to the window.
Item {
    id: mainView

    required property AuthHandler auth
    required property Service service
    required property SubscriptionHandler subscription
    required property SubscribeHandler subscribeHandler
    required property StoreHandler store
    required property TicketHandler ticket
    required property AnnouncementHandler announcement
    required property VersionChecker versionChecker
    required property TrayHandler trayHandler

    property bool canShowStartupAnnouncement: true

    signal showMessage(string title, string text)
    signal announcementSelected(var item)
}
