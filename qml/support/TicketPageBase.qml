import QtQuick

// What the parts of the support page (list, new-ticket dialog, conversation drawer) read and
// call on it. TicketPage derives from this type and implements the functions that reach its
// children; the parts name this type, as naming the page itself would make the page and its
// parts depend on each other.
Item {
    required property AuthHandler auth
    required property TicketHandler ticket

    property bool active: false
    property int statusFilter: -2
    // Bumped on every ticketsChanged so the filter reads the handler's list again.
    property int listRevision: 0
    // The last load of the current tab's list failed; its text, for the retry in the list.
    property bool listLoadFailed: false
    property string listFailureText: ""

    readonly property var visibleTickets: filterTickets(statusFilter, listRevision)
    readonly property int rowRadius: Theme.menuItemRadius
    readonly property int rowHeight: 64
    readonly property int controlHeight: 44
    readonly property int titleFontSize: Theme.emphasisFontSize
    readonly property int bodyFontSize: Theme.bodyFontSize
    readonly property int metaFontSize: Theme.metaFontSize
    readonly property int heroFontSize: 19
    property real ticketHeaderHeight: controlHeight + 13
    readonly property color statusActiveColor: Theme.accentColor
    readonly property color statusClosedColor: Theme.subtleTextColor

    function filterTickets(filter: int, revision: int): var {
        const result = []
        const count = ticket.ticketCount
        for (let i = 0; i < count; ++i) {
            const item = ticket.getTicket(i)
            if ((filter === -2 && item.status !== 4) || item.status === filter)
                result.push(item)
        }
        return result
    }

    function statusText(status: var): string {
        if (status === 1 || status === 2)
            return Translations.t("status_pending")
        if (status === 4)
            return Translations.t("status_closed")
        return Translations.t("loading")
    }

    function statusColor(status: var): color {
        if (status === 1 || status === 2)
            return statusActiveColor
        if (status === 4)
            return statusClosedColor
        return Theme.mutedTextColor
    }

    function rowBackground(isActive: bool, isHovered: bool, isDown: bool): color {
        if (isActive)
            return Theme.activeBackgroundColor
        if (isDown || isHovered)
            return Theme.hoverBackgroundColor
        return Theme.hoverBackgroundTransparentColor
    }

    function openTicket(ticketId: int): void {}
    function retryTickets(): void {}
    function openCreateTicketDialog(): void {}
}
