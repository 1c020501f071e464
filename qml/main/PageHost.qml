import QtQuick

// What the window needs of its page host, so it can make the host after the first frame without
// loading the host's types first: the host's requests to the window and whether it lets the
// start-up announcement open.
Rectangle {
    property bool canShowStartupAnnouncement: true
    // The page that shows first is made, so the start lands on its control: until then the
    // start-up overlay holds the keyboard.
    property bool startReady: true

    signal showMessage(string title, string text)
    signal announcementSelected(var item)
    // The window's announcement dialog closed: the page that opened it takes the keyboard back.
    signal announcementDialogClosed
}
