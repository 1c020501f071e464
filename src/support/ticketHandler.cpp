#include "support/ticketHandler.h"

#include "auth/authHandler.h"
#include "network/apiEndpoints.h"
#include "network/networkError.h"
#include "network/networkHandler.h"
#include "network/backendCall.h"
#include "network/session.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

using namespace BackendCall;

namespace {

constexpr int kClosedStatus = TicketListModel::kClosedStatus;
constexpr int kTextFollowType = 1;

AuthHandler *auth()
{
    return AuthHandler::getInstance();
}

QUrl urlWithQuery(const QString &endpoint, const QList<std::pair<QString, int>> &items)
{
    QUrl url(endpoint);
    QUrlQuery query;
    for (const auto &[name, value] : items)
        query.addQueryItem(name, QString::number(value));
    url.setQuery(query);
    return url;
}

QVariantMap ticketToMap(const API::Ticket &ticket)
{
    return {
        { u"id"_s, ticket.id },
        { u"subject"_s, ticket.title },
        { u"content"_s, ticket.description },
        { u"status"_s, ticket.status },
        { u"created_at"_s, double(ticket.created_at) },
        { u"updated_at"_s, double(ticket.updated_at) },
    };
}

// A "success" list reply carries its list: "data" as an object, or an empty array for none.
bool hasListData(const QJsonObject &reply)
{
    const QJsonValue data = reply.value(QLatin1StringView("data"));
    return data.isObject() || (data.isArray() && data.toArray().isEmpty());
}

// A request of the session, sent with verb; body when there is one.
Session::Call ticketCall(const QUrl &url, const QByteArray &verb, const QByteArray &body = {},
                         Session::Renewal renewal = Session::Renewal::Never)
{
    return { [url, body](const QString &token) {
                auto request = authorizedRequest(url, token);
                if (!body.isEmpty())
                    request.body(body);
                return request;
            },
             verb, renewal };
}

} // namespace

TicketHandler *TicketHandler::getInstance()
{
    static TicketHandler instance;
    return &instance;
}

TicketHandler::TicketHandler(QObject *parent) : QObject(parent)
{
    connect(AuthHandler::getInstance(), &AuthHandler::isLoggedInChanged, this,
            &TicketHandler::onLoginChanged);
}

TicketHandler::~TicketHandler() = default;

void TicketHandler::onLoginChanged()
{
    invalidateCache();
}

QString TicketHandler::ticketCacheKey(const QString &email, int page, int size, int status) const
{
    return email + u":%1:%2:%3"_s.arg(page).arg(size).arg(status);
}

bool TicketHandler::applyCachedTickets(const QString &key)
{
    const auto it = listCache.constFind(key);
    if (it == listCache.constEnd())
        return false;
    ticketList = it->tickets;
    currentPage = it->page;
    pageSize = it->size;
    totalTickets = it->total;
    lastFetchedAt = it->fetchedAt;
    ticketRows.setTickets(ticketList);
    emit ticketsChanged();
    return true;
}

std::optional<QJsonObject> TicketHandler::sendRequest(const std::function<QJsonObject()> &send)
{
    if (!auth()->isLoggedIn()) {
        emit operationFailed(NotLoggedIn, Failure::Unknown);
        return std::nullopt;
    }
    frame.setLoading(true);
    return frame.replyInSession(send);
}

bool TicketHandler::fail(const QJsonObject &reply, const QString &fallback)
{
    frame.setLoading(false);
    const QString msg = reply.value(QLatin1String("msg")).toString();
    emit operationFailed(failureText(isSuccess(msg) ? QString() : msg, fallback),
                         Session::replyFailureKind(reply));
    return false;
}

bool TicketHandler::fetchTickets(int page, int size, int status)
{
    if (!auth()->isLoggedIn()) {
        emit operationFailed(NotLoggedIn, Failure::Unknown);
        return false;
    }
    if (frame.isLoading())
        return true;

    QList<std::pair<QString, int>> items{ { u"page"_s, page }, { u"size"_s, size } };
    if (status >= 0)
        items.append({ u"status"_s, status });
    const QUrl url = urlWithQuery(ApiEndpoints::Ticket::List, items);

    // Renewed only on a login-expired reply: an HTTP 401 or 403 is reported as it came.
    const Session::Call call
            = ticketCall(url, QByteArrayLiteral("GET"), {}, Session::Renewal::OnExpiredReply);
    const auto reply = sendRequest([&call]() { return Session::send(call); });
    if (!reply)
        return false;

    // A login that stayed expired after its renewal is told in the client's words.
    if (Session::isExpiredLoginReply(*reply)) {
        frame.setLoading(false);
        emit operationFailed(AuthExpired, Failure::ExpiredLogin);
        return false;
    }
    auto response = API::fromJson<API::TicketListResponse>(*reply);
    // A malformed "success" leaves the list on show as it is.
    if (!isSuccess(response.msg) || !hasListData(*reply))
        return fail(*reply, u"Failed to fetch tickets"_s);

    ticketList = std::move(response.data.list);
    currentPage = response.data.page;
    pageSize = response.data.size;
    totalTickets = response.data.total;
    lastFetchedAt = QDateTime::currentMSecsSinceEpoch();
    listCache.insert(
            ticketCacheKey(auth()->userEmail(), page, size, status),
            TicketListCache{ ticketList, currentPage, pageSize, totalTickets, lastFetchedAt });
    ticketRows.setTickets(ticketList);
    frame.setLoading(false);
    emit ticketsChanged();
    return true;
}

bool TicketHandler::ensureTickets(int page, int size, int status)
{
    if (!auth()->isLoggedIn()) {
        emit operationFailed(NotLoggedIn, Failure::Unknown);
        return false;
    }
    if (applyCachedTickets(ticketCacheKey(auth()->userEmail(), page, size, status)))
        return true;
    return fetchTickets(page, size, status);
}

bool TicketHandler::hasFetchedTickets(int status, int page, int size) const
{
    if (!auth()->isLoggedIn())
        return false;
    return listCache.contains(ticketCacheKey(auth()->userEmail(), page, size, status));
}

bool TicketHandler::fetchTicketDetail(int ticketId)
{
    // One detail fetch at a time per session: a caller that asks again while one waits (the
    // drawer's periodic refresh, say) sends nothing.
    const quint64 session = frame.session();
    if (detailFetchSession == session)
        return false;
    if (!auth()->isLoggedIn()) {
        emit operationFailed(NotLoggedIn, Failure::Unknown);
        return false;
    }
    detailFetchSession = session;
    const auto reply = [&]() {
        const QUrl url = urlWithQuery(ApiEndpoints::Ticket::Detail, { { u"id"_s, ticketId } });
        auto result = sendRequest(
                [&url]() { return Session::send(ticketCall(url, QByteArrayLiteral("GET"))); });
        if (detailFetchSession == session)
            detailFetchSession.reset();
        return result;
    }();
    if (!reply)
        return false;
    auto response = API::fromJson<API::TicketResponse>(*reply);
    if (!isSuccess(response.msg) || !hasResult(*reply))
        return fail(*reply, u"Failed to fetch ticket detail"_s);
    detailTicket = std::move(response.data);
    detailRows.setTicket(detailTicket);
    frame.setLoading(false);
    emit ticketDetailFetched();
    return true;
}

bool TicketHandler::createTicket(const QString &title, const QString &description)
{
    const QByteArray body
            = compactJson({ { u"title"_s, title }, { u"description"_s, description } });
    const auto reply = sendRequest([&body]() {
        return Session::send(
                ticketCall(QUrl(ApiEndpoints::Ticket::Create), QByteArrayLiteral("POST"), body));
    });
    if (!reply)
        return false;
    const auto response = API::fromJson<API::TicketResponse>(*reply);
    // A "success" without the new ticket's id created nothing the user can open.
    if (!isSuccess(response.msg) || response.data.id <= 0)
        return fail(*reply, u"Failed to create ticket"_s);
    lastFetchedAt = 0;
    listCache.clear();
    frame.setLoading(false);
    emit ticketCreated(response.data.id);
    return true;
}

bool TicketHandler::createFollow(int ticketId, const QString &content)
{
    const QByteArray body = compactJson({ { u"ticket_id"_s, ticketId },
                                          { u"from"_s, u"User"_s },
                                          { u"type"_s, kTextFollowType },
                                          { u"content"_s, content } });
    const auto reply = sendRequest([&body]() {
        return Session::send(
                ticketCall(QUrl(ApiEndpoints::Ticket::Follow), QByteArrayLiteral("POST"), body));
    });
    if (!reply)
        return false;
    const auto response = API::fromJson<API::CreateFollowResponse>(*reply);
    if (!isSuccess(response.msg))
        return fail(*reply, u"Failed to create reply"_s);
    frame.setLoading(false);
    emit followCreated();
    return true;
}

bool TicketHandler::closeTicket(int ticketId)
{
    const QByteArray body = compactJson({ { u"id"_s, ticketId }, { u"status"_s, kClosedStatus } });
    // The reply's "msg" decides, as for every other ticket request.
    const auto reply = sendRequest([&body]() {
        return Session::send(
                ticketCall(QUrl(ApiEndpoints::Ticket::Update), QByteArrayLiteral("PUT"), body));
    });
    if (!reply)
        return false;
    const QString msg = reply->value(QLatin1String("msg")).toString();
    if (!isSuccess(msg))
        return fail(*reply, u"Failed to close ticket"_s);
    lastFetchedAt = 0;
    listCache.clear();
    frame.setLoading(false);
    emit ticketClosed();
    return true;
}

QVariantMap TicketHandler::getTicket(int index) const
{
    if (index < 0 || index >= ticketCount())
        return {};
    return ticketToMap(ticketList[std::size_t(index)]);
}

QVariantMap TicketHandler::getDetailTicket() const
{
    if (detailTicket.id == 0)
        return {};
    QVariantMap map = ticketToMap(detailTicket);
    map.insert(u"follow_count"_s, int(detailTicket.follow.size()));
    return map;
}

QVariantList TicketHandler::getFollows() const
{
    QVariantList follows;
    for (const auto &follow : detailTicket.follow) {
        follows.append(QVariantMap{
                { u"id"_s, follow.id },
                { u"ticket_id"_s, follow.ticket_id },
                { u"from"_s, follow.from },
                { u"type"_s, follow.type },
                { u"content"_s, follow.content },
                { u"created_at"_s, double(follow.created_at) },
                { u"is_admin"_s, TicketMessageModel::isAdmin(follow) },
        });
    }
    return follows;
}

void TicketHandler::invalidateCache()
{
    const bool hasDetail = detailTicket.id != 0 || !detailTicket.follow.empty();
    if (ticketList.empty() && listCache.isEmpty() && lastFetchedAt == 0 && !hasDetail)
        return;
    ticketList.clear();
    listCache.clear();
    detailTicket = API::Ticket();
    currentPage = 1;
    totalTickets = 0;
    lastFetchedAt = 0;
    ticketRows.setTickets(ticketList);
    detailRows.clear();
    emit ticketsChanged();
}
