import QtQuick

// A place in the page host's stack whose page is made the first time the place shows, off the
// frame that shows it, and kept from then on: the window paints before any page exists, and a
// page nobody opens costs nothing.
Loader {
    // Whether the stack shows it now: from the place the view shows, not from the stack's
    // attached properties, whose objects were left behind at the program's end now and then.
    required property bool current

    active: false
    asynchronous: true
    onCurrentChanged: if (current)
        active = true
    Component.onCompleted: if (current)
        active = true
}
