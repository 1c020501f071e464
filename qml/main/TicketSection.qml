import QtQuick

// Support tickets in the page host's stack, their types loaded the first time they show.
TicketPage {
    id: section

    required property MainView view

    objectName: "ticketPage"

    Connections {
        target: section.view
        function onLoadWanted(wanted: int): void {
            if (wanted === MainView.Tickets)
                section.ensureTicketsLoaded();
        }
    }
}
