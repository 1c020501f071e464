#include "support/ticketRecords.h"

namespace API {

template<>
TicketFollow fromJson<TicketFollow>(const QJsonObject &json)
{
    TicketFollow follow;
    follow.id = readInt(json, "id");
    follow.ticket_id = readInt(json, "ticket_id");
    follow.from = readString(json, "from");
    follow.type = readInt(json, "type");
    follow.content = readString(json, "content");
    follow.created_at = readInt64(json, "created_at");
    return follow;
}

template<>
Ticket fromJson<Ticket>(const QJsonObject &json)
{
    Ticket ticket;
    ticket.id = readInt(json, "id");
    ticket.user_id = readInt(json, "user_id");
    ticket.title = readString(json, "title");
    ticket.description = readString(json, "description");
    ticket.status = readInt(json, "status");
    ticket.follow = readRecords<TicketFollow>(json, "follow");
    ticket.created_at = readInt64(json, "created_at");
    ticket.updated_at = readInt64(json, "updated_at");
    return ticket;
}

template<>
TicketListResponse fromJson<TicketListResponse>(const QJsonObject &json)
{
    return listReplyFromJson<TicketListResponse>(json);
}

template<>
TicketResponse fromJson<TicketResponse>(const QJsonObject &json)
{
    return { readString(json, "msg"), readRecord<Ticket>(json, "data") };
}

template<>
CreateFollowResponse fromJson<CreateFollowResponse>(const QJsonObject &json)
{
    return { readString(json, "msg"), readRecord<TicketFollow>(json, "data") };
}

} // namespace API
