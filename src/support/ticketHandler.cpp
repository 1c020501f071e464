#include "support/ticketHandler.h"

#include "auth/authHandler.h"
#include "network/apiEndpoints.h"
#include "network/networkError.h"
#include "network/networkHandler.h"
#include "network/backendCall.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QUrl>
#include <QUrlQuery>

using namespace BackendCall;

namespace {

constexpr int kClosedStatus = 4;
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
        { QStringLiteral("id"), ticket.id },
        { QStringLiteral("subject"), ticket.title },
        { QStringLiteral("content"), ticket.description },
        { QStringLiteral("status"), ticket.status },
        { QStringLiteral("created_at"), double(ticket.created_at) },
        { QStringLiteral("updated_at"), double(ticket.updated_at) },
    };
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
    frame.newSession();
    invalidateCache();
}

QString TicketHandler::ticketCacheKey(const QString &email, int page, int size, int status) const
{
    return email + QStringLiteral(":%1:%2:%3").arg(page).arg(size).arg(status);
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
    emit ticketsChanged();
    return true;
}

std::optional<QJsonObject> TicketHandler::sendRequest(const std::function<QJsonObject()> &send)
{
    if (!auth()->isLoggedIn()) {
        emit operationFailed(NotLoggedIn);
        return std::nullopt;
    }
    frame.setLoading(true);
    return frame.replyInSession(send);
}

bool TicketHandler::fail(const QString &msg, const QString &fallback)
{
    frame.setLoading(false);
    emit operationFailed(failureText(msg, fallback));
    return false;
}

bool TicketHandler::fetchTickets(int page, int size, int status)
{
    if (!auth()->isLoggedIn()) {
        emit operationFailed(NotLoggedIn);
        return false;
    }
    if (frame.isLoading())
        return true;

    QList<std::pair<QString, int>> items{ { QStringLiteral("page"), page },
                                          { QStringLiteral("size"), size } };
    if (status >= 0)
        items.append({ QStringLiteral("status"), status });
    const QUrl url = urlWithQuery(ApiEndpoints::Ticket::List, items);

    const auto reply = sendRequest([&url]() {
        const QString token = auth()->authToken();
        QJsonObject first = authorizedRequest(url, token).get().object();
        const QString msg = first.value(QLatin1String("msg")).toString();
        if (isSuccess(msg) || !looksLikeAuthFailureMessage(msg)
            || !auth()->recoverFromAuthFailure(token)) {
            return first;
        }
        const QString renewed = auth()->authToken();
        return renewed.isEmpty() ? first : authorizedRequest(url, renewed).get().object();
    });
    if (!reply)
        return false;

    auto response = API::fromJson<API::TicketListResponse>(*reply);
    if (!isSuccess(response.msg)) {
        if (looksLikeAuthFailureMessage(response.msg))
            return fail(AuthExpired, QString());
        return fail(response.msg, QStringLiteral("Failed to fetch tickets"));
    }

    ticketList = std::move(response.data.list);
    currentPage = response.data.page;
    pageSize = response.data.size;
    totalTickets = response.data.total;
    lastFetchedAt = QDateTime::currentMSecsSinceEpoch();
    listCache.insert(
            ticketCacheKey(auth()->userEmail(), page, size, status),
            TicketListCache{ ticketList, currentPage, pageSize, totalTickets, lastFetchedAt });
    frame.setLoading(false);
    emit ticketsChanged();
    return true;
}

bool TicketHandler::ensureTickets(int page, int size, int status)
{
    if (!auth()->isLoggedIn()) {
        emit operationFailed(NotLoggedIn);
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
    const QUrl url
            = urlWithQuery(ApiEndpoints::Ticket::Detail, { { QStringLiteral("id"), ticketId } });
    const auto reply = sendRequest(
            [&url]() { return authorizedRequest(url, auth()->authToken()).get().object(); });
    if (!reply)
        return false;
    auto response = API::fromJson<API::TicketResponse>(*reply);
    if (!isSuccess(response.msg))
        return fail(response.msg, QStringLiteral("Failed to fetch ticket detail"));
    detailTicket = std::move(response.data);
    frame.setLoading(false);
    emit ticketDetailFetched();
    return true;
}

bool TicketHandler::createTicket(const QString &title, const QString &description)
{
    const QByteArray body = compactJson(
            { { QStringLiteral("title"), title }, { QStringLiteral("description"), description } });
    const auto reply = sendRequest([&body]() {
        return authorizedRequest(QUrl(ApiEndpoints::Ticket::Create), auth()->authToken())
                .body(body)
                .post()
                .object();
    });
    if (!reply)
        return false;
    const auto response = API::fromJson<API::TicketResponse>(*reply);
    // A "success" without the new ticket's id created nothing the user can open.
    if (!isSuccess(response.msg) || response.data.id <= 0)
        return fail(isSuccess(response.msg) ? QString() : response.msg,
                    QStringLiteral("Failed to create ticket"));
    lastFetchedAt = 0;
    listCache.clear();
    frame.setLoading(false);
    emit ticketCreated(response.data.id);
    return true;
}

bool TicketHandler::createFollow(int ticketId, const QString &content)
{
    const QByteArray body = compactJson({ { QStringLiteral("ticket_id"), ticketId },
                                          { QStringLiteral("from"), QStringLiteral("User") },
                                          { QStringLiteral("type"), kTextFollowType },
                                          { QStringLiteral("content"), content } });
    const auto reply = sendRequest([&body]() {
        return authorizedRequest(QUrl(ApiEndpoints::Ticket::Follow), auth()->authToken())
                .body(body)
                .post()
                .object();
    });
    if (!reply)
        return false;
    const auto response = API::fromJson<API::CreateFollowResponse>(*reply);
    if (!isSuccess(response.msg))
        return fail(response.msg, QStringLiteral("Failed to create reply"));
    frame.setLoading(false);
    emit followCreated();
    return true;
}

bool TicketHandler::closeTicket(int ticketId)
{
    const QByteArray body = compactJson(
            { { QStringLiteral("id"), ticketId }, { QStringLiteral("status"), kClosedStatus } });
    // The reply's "msg" decides, as for every other ticket request.
    const auto reply = sendRequest([&body]() {
        QNetworkReply *networkReply
                = authorizedRequest(QUrl(ApiEndpoints::Ticket::Update), auth()->authToken())
                          .body(body)
                          .execute(QByteArrayLiteral("PUT"));
        const QJsonObject object = QJsonDocument::fromJson(networkReply->readAll()).object();
        networkReply->deleteLater();
        return object;
    });
    if (!reply)
        return false;
    const QString msg = reply->value(QLatin1String("msg")).toString();
    if (!isSuccess(msg))
        return fail(msg, QStringLiteral("Failed to close ticket"));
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
    map.insert(QStringLiteral("follow_count"), int(detailTicket.follow.size()));
    return map;
}

QVariantList TicketHandler::getFollows() const
{
    QVariantList follows;
    for (const auto &follow : detailTicket.follow) {
        follows.append(QVariantMap{
                { QStringLiteral("id"), follow.id },
                { QStringLiteral("ticket_id"), follow.ticket_id },
                { QStringLiteral("from"), follow.from },
                { QStringLiteral("type"), follow.type },
                { QStringLiteral("content"), follow.content },
                { QStringLiteral("created_at"), double(follow.created_at) },
                { QStringLiteral("is_admin"), follow.from != QLatin1String("User") },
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
    emit ticketsChanged();
}
