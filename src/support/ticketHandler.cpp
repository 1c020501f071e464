/*
 * Fetches, creates, answers and closes support tickets for the signed-in account and feeds the
 * results to the list and detail models. Requests are built by ticketCall and go through
 * sendRequest, which blocks its caller while other calls of the handler can still run. A reply it
 * gives back leaves the busy flag raised, so the method that receives it has to end in
 * setLoading(false), fail or failWith. List pages are cached under the account's email and the
 * asked page, size and status. Creating or closing a ticket empties that cache, and a login change
 * drops everything kept for the previous account.
 */
#include "support/ticketHandler.h"

#include "core/programObjects.h"
#include "auth/authHandler.h"
#include "network/apiEndpoints.h"
#include "network/networkError.h"
#include "network/networkHandler.h"
#include "network/backendCall.h"
#include "network/session.h"
#include "support/sessionCall.h"

#include <QDateTime>
#include <QTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QUrl>
#include <QUrlQuery>

#include <utility>

using namespace Qt::StringLiterals;

using namespace BackendCall;

namespace {

constexpr int kClosedStatus = TicketListModel::kClosedStatus;
constexpr int kTextFollowType = 1;

AuthHandler *auth()
{
    return AuthHandler::getInstance();
}

// Appends the items in their given order: page 2 and size 10 give "?page=2&size=10".
QUrl urlWithQuery(const QString &endpoint, const QList<std::pair<QString, int>> &items)
{
    QUrl url(endpoint);
    QUrlQuery query;
    for (const auto &[name, value] : items)
        query.addQueryItem(name, QString::number(value));
    url.setQuery(query);
    return url;
}

// Both times go out as double, the number type of JavaScript, which holds whole numbers exactly up
// to 2^53.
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
    // A missing "data" reads as an undefined value, neither object nor array, and so counts as no
    // list.
    const QJsonValue data = reply.value(QLatin1StringView("data"));
    return data.isObject() || (data.isArray() && data.toArray().isEmpty());
}

// A request of the session, sent with verb; body when there is one. An expired login is renewed
// once, as for every other call of the session; a refused renewal ends the session.
Session::Call ticketCall(const QUrl &url, const QByteArray &verb, const QByteArray &body = {})
{
    // The url and body are captured by value because the request is built later, and built again
    // with the new token when the login was renewed.
    return { [url, body](const QString &token) {
                auto request = authorizedRequest(url, token);
                if (!body.isEmpty())
                    request.body(body);
                return request;
            },
             verb, Session::Renewal::OnAnyExpiry };
}

} // namespace

TicketHandler *TicketHandler::getInstance()
{
    return ProgramObjects::one<TicketHandler>([] { return new TicketHandler; });
}

TicketHandler::TicketHandler(QObject *parent) : QObject(parent)
{
    connect(AuthHandler::getInstance(), &AuthHandler::isLoggedInChanged, this,
            &TicketHandler::onLoginChanged);
}

TicketHandler::~TicketHandler() = default;

void TicketHandler::onLoginChanged()
{
    // Nothing a call of the previous account raised stays: its replies are dropped when they come.
    detailFetchSession.reset();
    detailFetchAgain = 0;
    replyDrafts.clear();
    setSending(false, 0);
    frame.setLoading(false);
    // This returns early when nothing is stored, for example after a first fetch that failed, so
    // the load states of both models are reset separately below.
    invalidateCache();
    ticketRows.resetLoadState();
    detailRows.resetLoadState();
}

// Both values share one signal, so a caller that changes one passes the other's current value
// along. Nothing is emitted when neither differs.
void TicketHandler::setSending(bool creatingNow, int replyingNow)
{
    if (creating == creatingNow && replyingTo == replyingNow)
        return;
    creating = creatingNow;
    replyingTo = replyingNow;
    emit sendingChanged();
}

QString TicketHandler::replyDraft(int ticketId) const
{
    return replyDrafts.value(ticketId);
}

void TicketHandler::setReplyDraft(int ticketId, const QString &text)
{
    if (ticketId <= 0 || !auth()->isLoggedIn())
        return;
    // An empty text removes the entry, so the hash holds only tickets with something typed;
    // replyDraft gives an empty string for the rest.
    if (text.isEmpty())
        replyDrafts.remove(ticketId);
    else
        replyDrafts.insert(ticketId, text);
}

// Page 1, size 10 and status -1 end the key with ":1:10:-1". The placeholders are filled before
// the email is joined on, so a percent sign in the email is left alone.
QString TicketHandler::ticketCacheKey(const QString &email, int page, int size, int status) const
{
    return email + u":%1:%2:%3"_s.arg(page).arg(size).arg(status);
}

// Puts a stored page back on show without a request, whatever its age; lastFetchedAt goes back to
// the time that page was fetched. A miss changes nothing.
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
    ticketRows.setReady();
    emit ticketsChanged();
    return true;
}

std::optional<QJsonObject> TicketHandler::sendRequest(const Session::Call &call,
                                                      KeyedListModel *list)
{
    // Signed out, the call ends before the busy flag is raised or the list is touched, so there is
    // nothing to lower.
    if (!auth()->isLoggedIn()) {
        emit operationFailed(NotLoggedIn, Failure::Unknown);
        return std::nullopt;
    }
    return SessionCall::send(frame, list, call);
}

bool TicketHandler::fail(const QJsonObject &reply, const QString &fallback, KeyedListModel *list)
{
    const QString msg = reply.value(QLatin1String("msg")).toString();
    // A reply can say "success" and still lack its data. That word is no error text, so an empty
    // message is passed and the fallback is shown instead.
    return failWith(failureText(isSuccess(msg) ? QString() : msg, fallback),
                    Session::replyFailureKind(reply), list);
}

// The common end of a refused reply. It returns false so that callers can return its result
// directly.
bool TicketHandler::failWith(const QString &text, Failure::Kind kind, KeyedListModel *list)
{
    frame.setLoading(false);
    if (list)
        list->setFailed(text, kind);
    emit operationFailed(text, kind);
    return false;
}

bool TicketHandler::fetchTickets(int page, int size, int status)
{
    if (!auth()->isLoggedIn()) {
        emit operationFailed(NotLoggedIn, Failure::Unknown);
        return false;
    }
    // The busy flag is shared by all requests of the handler, so a waiting reply or close also
    // stops a list fetch here. True then means that a request is under way, not that these rows
    // have arrived.
    if (frame.isLoading())
        return true;

    QList<std::pair<QString, int>> items{ { u"page"_s, page }, { u"size"_s, size } };
    // A negative status, such as the default -1, leaves the filter out of the query.
    if (status >= 0)
        items.append({ u"status"_s, status });
    const QUrl url = urlWithQuery(ApiEndpoints::Ticket::List, items);

    const auto reply = sendRequest(ticketCall(url, QByteArrayLiteral("GET")), &ticketRows);
    if (!reply)
        return false;

    // A login that stayed expired after its renewal is told in the client's words.
    if (Session::isExpiredLoginReply(*reply))
        return failWith(AuthExpired, Failure::ExpiredLogin, &ticketRows);
    auto response = API::fromJson<API::TicketListResponse>(*reply);
    // A malformed "success" leaves the list on show as it is.
    if (!isSuccess(response.msg) || !hasListData(*reply))
        return fail(*reply, u"Failed to fetch tickets"_s, &ticketRows);

    ticketList = std::move(response.data.list);
    currentPage = response.data.page;
    pageSize = response.data.size;
    totalTickets = response.data.total;
    lastFetchedAt = QDateTime::currentMSecsSinceEpoch();
    // The key takes the page and size that were asked for, while the entry keeps those the reply
    // named. The same question then finds its page even if the two differ. The email still belongs
    // to the asking account, since a reply is only given while the session is unchanged.
    listCache.insert(
            ticketCacheKey(auth()->userEmail(), page, size, status),
            TicketListCache{ ticketList, currentPage, pageSize, totalTickets, lastFetchedAt });
    ticketRows.setTickets(ticketList);
    ticketRows.setReady();
    frame.setLoading(false);
    emit ticketsChanged();
    return true;
}

// Prefers the cache and sends a request only on a miss. A caller that wants fresh rows uses
// fetchTickets, which does not read the cache.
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
    // The status comes first in this method's parameters but last in the key.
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
    // Claimed before sending, because a second call can arrive during the wait and must find the
    // claim.
    detailFetchSession = session;
    detailFetchAgain = 0;
    const QUrl url = urlWithQuery(ApiEndpoints::Ticket::Detail, { { u"id"_s, ticketId } });
    const auto reply = sendRequest(ticketCall(url, QByteArrayLiteral("GET")), &detailRows);
    // A login change has cleared the claim, and the next account may have set its own. If this
    // fetch ran in session 3 and the claim now says 4, it belongs to the newer fetch and must
    // stay.
    if (detailFetchSession != session)
        return false;
    // Released before the reply is examined, so that a failed fetch does not block later ones and
    // the repeat below is not refused.
    detailFetchSession.reset();
    if (const int again = std::exchange(detailFetchAgain, 0); again > 0) {
        // The repeat waits for the event loop, so this call finishes first and its result is
        // stored before the next fetch starts. The session is compared again because the account
        // can change before the timer fires.
        QTimer::singleShot(0, this, [this, again, session]() {
            if (session == frame.session() && auth()->isLoggedIn())
                fetchTicketDetail(again);
        });
    }
    if (!reply)
        return false;
    auto response = API::fromJson<API::TicketResponse>(*reply);
    if (!isSuccess(response.msg) || !hasResult(*reply))
        return fail(*reply, u"Failed to fetch ticket detail"_s, &detailRows);
    detailTicket = std::move(response.data);
    detailRows.setTicket(detailTicket);
    detailRows.setReady();
    frame.setLoading(false);
    emit ticketDetailFetched();
    return true;
}

bool TicketHandler::createTicket(const QString &title, const QString &description)
{
    if (!auth()->isLoggedIn()) {
        emit operationFailed(NotLoggedIn, Failure::Unknown);
        return false;
    }
    const QByteArray body
            = compactJson({ { u"title"_s, title }, { u"description"_s, description } });
    const quint64 session = frame.session();
    // Only the creating half changes; a reply that is being sent at the same time keeps its ticket
    // id.
    setSending(true, replyingTo);
    const auto reply = sendRequest(
            ticketCall(QUrl(ApiEndpoints::Ticket::Create), QByteArrayLiteral("POST"), body));
    // After a change of session the flags may already describe the next account's sending, so they
    // are left alone.
    if (session != frame.session())
        return false;
    // replyingTo is read anew here, since a reply may have started or ended during the wait.
    setSending(false, replyingTo);
    if (!reply)
        return false;
    const auto response = API::fromJson<API::TicketResponse>(*reply);
    // A "success" without the new ticket's id created nothing the user can open.
    if (!isSuccess(response.msg) || response.data.id <= 0)
        return fail(*reply, u"Failed to create ticket"_s);
    // The cached pages lack the new ticket. Emptying the cache makes the next ensureTickets ask
    // the server, while the rows on show stay until then.
    lastFetchedAt = 0;
    listCache.clear();
    frame.setLoading(false);
    emit ticketCreated(response.data.id);
    return true;
}

bool TicketHandler::createFollow(int ticketId, const QString &content)
{
    // "User" is the sender that TicketMessageModel::isAdmin compares with, so the two must stay
    // the same for a reply to show as the user's own.
    const QByteArray body = compactJson({ { u"ticket_id"_s, ticketId },
                                          { u"from"_s, u"User"_s },
                                          { u"type"_s, kTextFollowType },
                                          { u"content"_s, content } });
    if (!auth()->isLoggedIn()) {
        emit operationFailed(NotLoggedIn, Failure::Unknown);
        return false;
    }
    const quint64 session = frame.session();
    setSending(creating, ticketId);
    const auto reply = sendRequest(
            ticketCall(QUrl(ApiEndpoints::Ticket::Follow), QByteArrayLiteral("POST"), body));
    if (session != frame.session())
        return false;
    setSending(creating, 0);
    if (!reply)
        return false;
    const auto response = API::fromJson<API::CreateFollowResponse>(*reply);
    if (!isSuccess(response.msg))
        return fail(*reply, u"Failed to create reply"_s);
    // Dropped only after success, so a reply that failed keeps its text for another try.
    replyDrafts.remove(ticketId);
    // A detail fetch sent before this reply cannot show it: the ticket is fetched again once
    // that fetch has returned.
    if (detailFetchSession == session)
        detailFetchAgain = ticketId;
    frame.setLoading(false);
    emit followCreated();
    return true;
}

bool TicketHandler::closeTicket(int ticketId)
{
    const QByteArray body = compactJson({ { u"id"_s, ticketId }, { u"status"_s, kClosedStatus } });
    // The reply's "msg" decides, as for every other ticket request.
    const auto reply = sendRequest(
            ticketCall(QUrl(ApiEndpoints::Ticket::Update), QByteArrayLiteral("PUT"), body));
    // No session check is needed here: a changed session gives no reply, and this method raises no
    // flag of its own.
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

// The index counts the stored list page, not the rows of a TicketFilterModel, which may leave some
// out.
QVariantMap TicketHandler::getTicket(int index) const
{
    if (index < 0 || index >= ticketCount())
        return {};
    return ticketToMap(ticketList[std::size_t(index)]);
}

QVariantMap TicketHandler::getDetailTicket() const
{
    // An id of 0 marks that no ticket is stored.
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
    // With nothing stored, the method leaves without a signal. The fetch time is tested too, and
    // so is the detail ticket, which is held apart from the list cache.
    const bool hasDetail = detailTicket.id != 0 || !detailTicket.follow.empty();
    if (ticketList.empty() && listCache.isEmpty() && lastFetchedAt == 0 && !hasDetail)
        return;
    ticketList.clear();
    listCache.clear();
    detailTicket = API::Ticket();
    // Back to the first page; the page size is kept.
    currentPage = 1;
    totalTickets = 0;
    lastFetchedAt = 0;
    ticketRows.setTickets(ticketList);
    detailRows.clear();
    emit ticketsChanged();
}
