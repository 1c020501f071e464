#pragma once

#include "models/keyedListModel.h"
#include "support/ticketRecords.h"

#include <QSortFilterProxyModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

// The rows of the ticket list as the handler last stored them, kept by ticket id, and the
// list's load state.
class TicketListModel : public KeyedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the ticket handler")

public:
    enum Role {
        TicketIdRole = Qt::UserRole + 1,
        SubjectRole,
        ContentRole,
        StatusRole,
        PhaseRole,
        StatusKeyRole,
        CreatedAtRole,
        UpdatedAtRole,
    };
    Q_ENUM(Role)

    // How a ticket's status reads to the user.
    enum Phase { Unknown, Pending, Closed };
    Q_ENUM(Phase)

    // The tab filter that shows every ticket not closed.
    static constexpr int kNotClosedFilter = -2;
    static constexpr int kClosedStatus = 4;

    explicit TicketListModel(QObject *parent = nullptr);

    static Phase phaseOf(int status);
    // The translation key of a phase's label.
    static QString statusKey(Phase phase);
    static bool matchesFilter(int status, int filter);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setTickets(const std::vector<API::Ticket> &tickets);

private:
    std::vector<API::Ticket> rows;
};

// The tickets of one tab: the handler's rows that match statusFilter.
class TicketFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int statusFilter READ statusFilter WRITE setStatusFilter NOTIFY statusFilterChanged
                       FINAL)

public:
    explicit TicketFilterModel(QObject *parent = nullptr);

    int statusFilter() const { return filter; }
    void setStatusFilter(int value);

signals:
    void statusFilterChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    int filter = TicketListModel::kNotClosedFilter;
};

// One ticket as a conversation: its number, subject and status, and one row per message, the
// description first (when it has one) and then the replies in their order. Rows are kept by
// message: a refresh of the same ticket changes, adds or removes only what differs. The load
// state is that of the last ticket asked for.
class TicketMessageModel : public KeyedListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int ticketId READ ticketId NOTIFY ticketChanged FINAL)
    Q_PROPERTY(QString subject READ subject NOTIFY ticketChanged FINAL)
    Q_PROPERTY(int status READ status NOTIFY ticketChanged FINAL)
    Q_PROPERTY(TicketListModel::Phase phase READ phase NOTIFY ticketChanged FINAL)
    Q_PROPERTY(QString statusKey READ statusKey NOTIFY ticketChanged FINAL)

public:
    enum Role {
        ContentRole = Qt::UserRole + 1,
        FromAdminRole,
        CreatedAtRole,
    };
    Q_ENUM(Role)

    // A message's key: its ticket and its id; the description row has the id -1.
    using MessageKey = std::pair<int, qint64>;
    static constexpr qint64 kDescriptionId = -1;

    struct Message
    {
        MessageKey key;
        QString content;
        bool fromAdmin = false;
        qint64 createdAt = 0;
    };

    explicit TicketMessageModel(QObject *parent = nullptr);

    int ticketId() const { return shown.id; }
    QString subject() const { return shown.title; }
    int status() const { return shown.status; }
    TicketListModel::Phase phase() const { return TicketListModel::phaseOf(shown.status); }
    QString statusKey() const { return TicketListModel::statusKey(phase()); }
    const API::Ticket &ticket() const { return shown; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setTicket(const API::Ticket &ticket);
    // Shows what another conversation shows.
    Q_INVOKABLE void assign(TicketMessageModel *other);
    Q_INVOKABLE void clear();

    static std::vector<Message> messagesOf(const API::Ticket &ticket);
    static bool isAdmin(const API::TicketFollow &follow);

signals:
    void ticketChanged();

private:
    API::Ticket shown;
    std::vector<Message> messages;
};
