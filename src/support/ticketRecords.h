#pragma once

#include "network/api.h"

#include <QJsonObject>
#include <QString>

#include <vector>

// Reply records of the support tickets.
namespace API {

struct TicketFollow
{
    int id = 0;
    int ticket_id = 0;
    QString from;
    int type = 0;
    QString content;
    qint64 created_at = 0;
};

struct Ticket
{
    int id = 0;
    int user_id = 0;
    QString title;
    QString description;
    int status = 0;
    std::vector<TicketFollow> follow;
    qint64 created_at = 0;
    qint64 updated_at = 0;
};

// The reply to a ticket list request: one page of tickets.
struct TicketListResponse
{
    struct Data
    {
        int page = 0;
        int size = 0;
        qint64 total = 0;
        std::vector<Ticket> list;
    };

    QString msg;
    Data data;
};

// The reply to a detail or create request.
struct TicketResponse
{
    QString msg;
    Ticket data;
};

struct CreateFollowResponse
{
    QString msg;
    TicketFollow data;
};

template<>
TicketFollow fromJson<TicketFollow>(const QJsonObject &json);
template<>
Ticket fromJson<Ticket>(const QJsonObject &json);
template<>
TicketListResponse fromJson<TicketListResponse>(const QJsonObject &json);
template<>
TicketResponse fromJson<TicketResponse>(const QJsonObject &json);
template<>
CreateFollowResponse fromJson<CreateFollowResponse>(const QJsonObject &json);

} // namespace API
