/*
 * Turns ticket records into rows for the views: a ticket list, a filtered view of it and one
 * ticket as a conversation. The two list models hand new records to refill together with a key and
 * a comparison that names the changed roles, so existing rows can be updated in place. The filter
 * model keeps no tickets and judges each source row by its status number.
 */
#include "support/ticketModels.h"

using namespace Qt::StringLiterals;

TicketListModel::TicketListModel(QObject *parent) : KeyedListModel(parent) { }

// Statuses 1 and 2 are Pending and 4 is Closed; others, such as 0 or 3, are Unknown.
TicketListModel::Phase TicketListModel::phaseOf(int status)
{
    if (status == 1 || status == 2)
        return Pending;
    if (status == kClosedStatus)
        return Closed;
    return Unknown;
}

QString TicketListModel::statusKey(Phase phase)
{
    switch (phase) {
    case Pending:
        return u"status_pending"_s;
    case Closed:
        return u"status_closed"_s;
    case Unknown:
        // An Unknown phase has no label of its own and falls through to the "loading" key.
        break;
    }
    return u"loading"_s;
}

// Compares the raw status, not the phase. With filter -2, statuses 1 and 3 match and 4 does not;
// with filter 4 only 4 matches.
bool TicketListModel::matchesFilter(int status, int filter)
{
    if (filter == kNotClosedFilter)
        return status != kClosedStatus;
    return status == filter;
}

int TicketListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent, which is a row, has no children.
    return parent.isValid() ? 0 : int(rows.size());
}

QVariant TicketListModel::data(const QModelIndex &index, int role) const
{
    // Ensures that the row lies inside the vector before it is used as an index.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const API::Ticket &ticket = rows[std::size_t(index.row())];
    switch (role) {
    case TicketIdRole:
        return ticket.id;
    case Qt::DisplayRole:
    case SubjectRole:
        return ticket.title;
    case ContentRole:
        return ticket.description;
    case StatusRole:
        return ticket.status;
    case PhaseRole:
        return QVariant::fromValue(phaseOf(ticket.status));
    case StatusKeyRole:
        return statusKey(phaseOf(ticket.status));
    case CreatedAtRole:
        return double(ticket.created_at);
    case UpdatedAtRole:
        return double(ticket.updated_at);
    default:
        return {};
    }
}

QHash<int, QByteArray> TicketListModel::roleNames() const
{
    // Qt::DisplayRole has no name here; data still answers it with the subject.
    return {
        { TicketIdRole, "ticketId" },   { SubjectRole, "subject" },
        { ContentRole, "content" },     { StatusRole, "status" },
        { PhaseRole, "phase" },         { StatusKeyRole, "statusKey" },
        { CreatedAtRole, "createdAt" }, { UpdatedAtRole, "updatedAt" },
    };
}

void TicketListModel::setTickets(const std::vector<API::Ticket> &tickets)
{
    refill(
            rows, tickets, [](const API::Ticket &ticket) { return ticket.id; },
            [](const API::Ticket &was, const API::Ticket &now) {
                // Names the roles whose values differ. A role added to data needs its comparison
                // here, or views are not told of its change. A status going from 1 to 2 also names
                // the phase roles, although both numbers are Pending.
                QList<int> roles;
                if (was.title != now.title)
                    roles << Qt::DisplayRole << SubjectRole;
                if (was.description != now.description)
                    roles << ContentRole;
                if (was.status != now.status)
                    roles << StatusRole << PhaseRole << StatusKeyRole;
                if (was.created_at != now.created_at)
                    roles << CreatedAtRole;
                if (was.updated_at != now.updated_at)
                    roles << UpdatedAtRole;
                return roles;
            });
}

TicketFilterModel::TicketFilterModel(QObject *parent) : QSortFilterProxyModel(parent) { }

void TicketFilterModel::setStatusFilter(int value)
{
    if (filter == value)
        return;
    // Stored before the rows are filtered again, because filterAcceptsRow reads it.
    filter = value;
    invalidateRowsFilter();
    emit statusFilterChanged();
}

bool TicketFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    // The source model has to answer StatusRole; an empty value would read as status 0.
    return TicketListModel::matchesFilter(index.data(TicketListModel::StatusRole).toInt(), filter);
}

TicketMessageModel::TicketMessageModel(QObject *parent) : KeyedListModel(parent) { }

bool TicketMessageModel::isAdmin(const API::TicketFollow &follow)
{
    // The match is exact and case-sensitive: every other sender, an empty one included, counts as
    // admin.
    return follow.from != QLatin1StringView("User");
}

// Ticket 7 with a description and replies 31 and 32 gives the keys (7, -1), (7, 31) and (7, 32).
// The ticket id in the key keeps the description rows of two tickets apart, as both have the id
// -1.
std::vector<TicketMessageModel::Message> TicketMessageModel::messagesOf(const API::Ticket &ticket)
{
    std::vector<Message> result;
    if (!ticket.description.isEmpty())
        result.push_back(
                { { ticket.id, kDescriptionId }, ticket.description, false, ticket.created_at });
    if (ticket.id <= 0)
        return result;
    for (const auto &follow : ticket.follow)
        result.push_back(
                { { ticket.id, follow.id }, follow.content, isAdmin(follow), follow.created_at });
    return result;
}

int TicketMessageModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(messages.size());
}

QVariant TicketMessageModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Message &message = messages[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case ContentRole:
        return message.content;
    case FromAdminRole:
        return message.fromAdmin;
    case CreatedAtRole:
        return double(message.createdAt);
    default:
        return {};
    }
}

QHash<int, QByteArray> TicketMessageModel::roleNames() const
{
    return { { ContentRole, "content" },
             { FromAdminRole, "fromAdmin" },
             { CreatedAtRole, "createdAt" } };
}

void TicketMessageModel::setTicket(const API::Ticket &ticket)
{
    // Stored before the rows change, so a listener woken by a row change already reads the new
    // subject and status. ticketChanged follows once the rows are complete, even when nothing
    // differs.
    shown = ticket;
    refill(
            messages, messagesOf(ticket), [](const Message &message) { return message.key; },
            [](const Message &was, const Message &now) {
                QList<int> roles;
                if (was.content != now.content)
                    roles << Qt::DisplayRole << ContentRole;
                if (was.fromAdmin != now.fromAdmin)
                    roles << FromAdminRole;
                if (was.createdAt != now.createdAt)
                    roles << CreatedAtRole;
                return roles;
            });
    emit ticketChanged();
}

void TicketMessageModel::assign(TicketMessageModel *other)
{
    // A null model empties the conversation. Only the ticket is taken over, and the rows are built
    // from it anew.
    setTicket(other ? other->shown : API::Ticket());
}

void TicketMessageModel::clear()
{
    setTicket(API::Ticket());
}
