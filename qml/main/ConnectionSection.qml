import QtQuick

// The connection page in the page host's stack. The host names it only by its file, so the page's
// types load the first time it shows.
SubscriptionsPage {
    id: section

    required property MainView view

    objectName: "subscriptionsPage"

    Connections {
        target: section.view
        function onLoadWanted(wanted: int): void {
            if (wanted === MainView.Connection)
                section.ensureSubscriptionsLoaded();
        }
    }
}
