import QtQuick

// What the window needs of its page host, so it can make the host after the first frame without
// loading the host's types first: the host's requests to the window, whether it lets the
// start-up announcement open and whether its first page is there to take the keyboard.
Rectangle {
    id: host

    property bool canShowStartupAnnouncement: true
    // The page on screen once made.
    property Item currentPage: null
    // The page that shows first was made, so the start lands on its first control: until then
    // the start-up overlay holds the keyboard.
    property bool startReady: false
    onCurrentPageChanged: if (host.currentPage !== null)
        host.startReady = true

    signal showMessage(string title, string text)
    signal announcementSelected(var item)
    // The window's announcement dialog closed: the page that opened it takes the keyboard back.
    signal announcementDialogClosed
}
