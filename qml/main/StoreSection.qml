import QtQuick

// The store in the page host's stack, its types loaded the first time it shows.
StorePage {
    id: section

    required property MainView view

    objectName: "storePage"

    menuOpen: view.showingMenu

    Binding {
        target: section.view
        property: "storePaymentOverlayOpen"
        value: section.paymentOverlayOpen
    }

    Connections {
        target: section.view
        function onLoadWanted(wanted: int): void {
            if (wanted === MainView.Store)
                section.ensureStoreDataLoaded();
        }
    }
}
