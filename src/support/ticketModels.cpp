#include "support/ticketModels.h"

#include <algorithm>

using namespace Qt::StringLiterals;

TicketListModel::TicketListModel(QObject *parent) : QAbstractListModel(parent) { }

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
        break;
    }
    return u"loading"_s;
}

bool TicketListModel::matchesFilter(int status, int filter)
{
    if (filter == kNotClosedFilter)
        return status != kClosedStatus;
    return status == filter;
}

int TicketListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows.size());
}

QVariant TicketListModel::data(const QModelIndex &index, int role) const
{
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
    return {
        { TicketIdRole, "ticketId" },   { SubjectRole, "subject" },
        { ContentRole, "content" },     { StatusRole, "status" },
        { PhaseRole, "phase" },         { StatusKeyRole, "statusKey" },
        { CreatedAtRole, "createdAt" }, { UpdatedAtRole, "updatedAt" },
    };
}

void TicketListModel::setTickets(const std::vector<API::Ticket> &tickets)
{
    beginResetModel();
    rows = tickets;
    endResetModel();
}

TicketFilterModel::TicketFilterModel(QObject *parent) : QSortFilterProxyModel(parent) { }

void TicketFilterModel::setStatusFilter(int value)
{
    if (filter == value)
        return;
    filter = value;
    invalidateRowsFilter();
    emit statusFilterChanged();
}

bool TicketFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    return TicketListModel::matchesFilter(index.data(TicketListModel::StatusRole).toInt(), filter);
}

TicketMessageModel::TicketMessageModel(QObject *parent) : QAbstractListModel(parent) { }

bool TicketMessageModel::isAdmin(const API::TicketFollow &follow)
{
    return follow.from != QLatin1StringView("User");
}

std::vector<TicketMessageModel::Message> TicketMessageModel::messagesOf(const API::Ticket &ticket)
{
    std::vector<Message> result;
    if (!ticket.description.isEmpty())
        result.push_back({ ticket.description, false, ticket.created_at });
    if (ticket.id <= 0)
        return result;
    for (const auto &follow : ticket.follow)
        result.push_back({ follow.content, isAdmin(follow), follow.created_at });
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
    std::vector<Message> next = messagesOf(ticket);
    if (ticket.id != shown.id || ticket.id == 0) {
        beginResetModel();
        shown = ticket;
        messages = std::move(next);
        endResetModel();
        emit ticketChanged();
        return;
    }
    // The same ticket again: rows change in place, so a view keeps its position unless
    // messages came or went.
    shown = ticket;
    const std::size_t kept = std::min(messages.size(), next.size());
    for (std::size_t row = 0; row < kept; ++row) {
        if (messages[row].content == next[row].content
            && messages[row].fromAdmin == next[row].fromAdmin
            && messages[row].createdAt == next[row].createdAt)
            continue;
        messages[row] = next[row];
        const QModelIndex changed = index(int(row));
        emit dataChanged(changed, changed);
    }
    if (next.size() > messages.size()) {
        beginInsertRows(QModelIndex(), int(messages.size()), int(next.size()) - 1);
        messages.insert(messages.end(), next.begin() + std::ptrdiff_t(messages.size()), next.end());
        endInsertRows();
    } else if (next.size() < messages.size()) {
        beginRemoveRows(QModelIndex(), int(next.size()), int(messages.size()) - 1);
        messages.resize(next.size());
        endRemoveRows();
    }
    emit ticketChanged();
}

void TicketMessageModel::assign(TicketMessageModel *other)
{
    setTicket(other ? other->shown : API::Ticket());
}

void TicketMessageModel::clear()
{
    setTicket(API::Ticket());
}
