#pragma once

#include "network/requestFrame.h"
#include "support/ticketModels.h"
#include "support/ticketRecords.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

// Support tickets of the signed-in user: list pages behind a per-user cache, one ticket with its
// conversation, new tickets, replies and closing.
class TicketHandler : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Published by start-up as a context property")
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged FINAL)
    Q_PROPERTY(int ticketCount READ ticketCount NOTIFY ticketsChanged FINAL)
    Q_PROPERTY(int totalTickets READ totalTicketCount NOTIFY ticketsChanged FINAL)
    Q_PROPERTY(int currentPage READ currentPageNumber NOTIFY ticketsChanged FINAL)
    Q_PROPERTY(int pageSize READ currentPageSize NOTIFY ticketsChanged FINAL)
    Q_PROPERTY(TicketListModel *ticketModel READ ticketModel CONSTANT FINAL)
    Q_PROPERTY(TicketMessageModel *detailModel READ detailModel CONSTANT FINAL)
    Q_PROPERTY(bool creatingTicket READ creatingTicket NOTIFY sendingChanged FINAL)
    Q_PROPERTY(int replyingTicketId READ replyingTicketId NOTIFY sendingChanged FINAL)

public:
    // One cached list page.
    struct TicketListCache
    {
        std::vector<API::Ticket> tickets;
        int page = 0;
        int size = 0;
        qint64 total = 0;
        qint64 fetchedAt = 0;
    };

    static TicketHandler *getInstance();

    explicit TicketHandler(QObject *parent = nullptr);
    ~TicketHandler() override;

    bool isLoading() const { return frame.isLoading(); }
    int ticketCount() const { return int(ticketList.size()); }
    int totalTicketCount() const { return int(totalTickets); }
    int currentPageNumber() const { return currentPage; }
    int currentPageSize() const { return pageSize; }

    std::vector<API::Ticket> tickets() const { return ticketList; }
    // The stored list page, one row per ticket.
    TicketListModel *ticketModel() { return &ticketRows; }
    // The last ticket fetched with its conversation.
    TicketMessageModel *detailModel() { return &detailRows; }
    // A new ticket of the signed-in account is being created.
    bool creatingTicket() const { return creating; }
    // The ticket a reply of the signed-in account is being sent to; 0 when none.
    int replyingTicketId() const { return replyingTo; }

public slots:
    bool fetchTickets(int page = 1, int size = 10, int status = -1);
    bool ensureTickets(int page = 1, int size = 10, int status = -1);
    bool fetchTicketDetail(int ticketId);
    bool createTicket(const QString &title, const QString &description);
    bool createFollow(int ticketId, const QString &content);
    bool closeTicket(int ticketId);
    QVariantMap getTicket(int index) const;
    QVariantMap getDetailTicket() const;
    QVariantList getFollows() const;
    bool hasFetchedTickets(int status = -1, int page = 1, int size = 10) const;
    void invalidateCache();
    // The reply typed for a ticket and not sent yet; forgotten at a change of account.
    QString replyDraft(int ticketId) const;
    void setReplyDraft(int ticketId, const QString &text);

signals:
    void isLoadingChanged();
    void sendingChanged();
    void ticketsChanged();
    void ticketDetailFetched();
    void ticketCreated(int ticketId);
    void followCreated();
    void ticketClosed();
    void operationFailed(const QString &error, Failure::Kind kind);

private:
    QString ticketCacheKey(const QString &email, int page, int size, int status) const;
    bool applyCachedTickets(const QString &key);
    // The frame of every request: signed in, busy flag, the request itself. Gives the reply
    // object, or nothing when the call has ended (failure reported, or the session changed).
    std::optional<QJsonObject> sendRequest(const Session::Call &call,
                                           KeyedListModel *list = nullptr);
    // Reports a reply that is no success: its "msg", else fallback; list, when given, fails.
    bool fail(const QJsonObject &reply, const QString &fallback, KeyedListModel *list = nullptr);
    bool failWith(const QString &text, Failure::Kind kind, KeyedListModel *list);
    void setSending(bool creatingNow, int replyingNow);
    void onLoginChanged();

    std::vector<API::Ticket> ticketList;
    QHash<QString, TicketListCache> listCache;
    API::Ticket detailTicket;
    int currentPage = 1;
    int pageSize = 10;
    qint64 totalTickets = 0;
    qint64 lastFetchedAt = 0;
    // The session of the detail fetch that waits for its reply, if one waits.
    std::optional<quint64> detailFetchSession;
    // A ticket asked for while that fetch waited: fetched once it has returned.
    int detailFetchAgain = 0;
    bool creating = false;
    int replyingTo = 0;
    QHash<int, QString> replyDrafts;

    TicketListModel ticketRows;
    TicketMessageModel detailRows;

    RequestFrame<TicketHandler> frame{ this };
};
