/*
 * Runs the ticket handler against a scripted fake backend and checks its return values, its
 * signals, the state it holds and the requests it sent. Each test signs in, registers replies by
 * method and path, calls the handler and then inspects both sides. The handler is one shared
 * instance, so signing out between tests is what empties the tickets held from the test before.
 * The handler's calls return only after their reply has been handled, so results can be checked on
 * the next line. Route callbacks therefore run in the middle of such a call, which several tests
 * use to start a second fetch or change the account while a request is waiting.
 */
#include "storeTestSupport.h"
#include "testsupport.h"

#include "support/ticketHandler.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

using StoreTest::signIn;
using StoreTest::signOut;

namespace {

const QString kListPath = u"/v1/public/ticket/list"_s;
const QString kDetailPath = u"/v1/public/ticket/detail"_s;
// Two operations share this path and differ only in the method: POST creates a ticket and PUT
// closes one.
const QString kTicketPath = u"/v1/public/ticket/"_s;
const QString kFollowPath = u"/v1/public/ticket/follow"_s;

const QString kAlice = u"alice@example.com"_s;
const QString kAliceToken = u"tok-alice"_s;
// Compared word for word with the argument of operationFailed, so a change to the handler's
// wording has to be made here too.
const QString kAuthExpired = u"Authentication expired, please log in again"_s;

// The ticket id is fixed at 11, the id that the detail, reply and close tests use. Only the fields
// that the assertions tell apart are parameters.
QJsonObject follow(int id, const QString &from, const QString &content)
{
    return { { u"id"_s, id },  { u"ticket_id"_s, 11 },    { u"from"_s, from },
             { u"type"_s, 1 }, { u"content"_s, content }, { u"created_at"_s, 1700000100 } };
}

// The two timestamps differ in JSON type on purpose of the checks: created_at is a number and
// updated_at a string, and both must come out of getTicket() as numbers. The description is
// derived from the title, so "Broken" gives "Broken text".
QJsonObject ticket(int id, const QString &title, int status, const QJsonArray &follows = {})
{
    return { { u"id"_s, id },
             { u"user_id"_s, 3 },
             { u"title"_s, title },
             { u"description"_s, title + u" text"_s },
             { u"status"_s, status },
             { u"follow"_s, follows },
             { u"created_at"_s, 1700000000 },
             { u"updated_at"_s, u"1700000500"_s } };
}

FakeBackend::Reply ticketPage(const QJsonArray &tickets, int page = 1, int size = 50,
                              qint64 total = -1)
{
    // A negative total means "as many as are in the list". Passing one explicitly lets a page
    // claim more tickets than it carries, as pageForRequest does with 2 listed and a total of 7.
    return FakeBackend::success(QJsonObject{ { u"page"_s, page },
                                             { u"size"_s, size },
                                             { u"total"_s, total < 0 ? tickets.size() : total },
                                             { u"list"_s, tickets } });
}

// One list page per request: the tickets are named after the requested page and status.
FakeBackend::Reply pageForRequest(const FakeBackend::Request &request)
{
    // The content is built from the query, so a test can tell from the title which request
    // produced the shown list. Page 2 with status 4 gives ids 201 and 202 titled "p2 s4"; page 1
    // without a status gives 101 and 102 titled "p1 sall".
    const int page = request.query.queryItemValue(u"page"_s).toInt();
    const QString status = request.query.queryItemValue(u"status"_s);
    const QString title = u"p%1 s%2"_s.arg(page).arg(status.isEmpty() ? u"all"_s : status);
    return ticketPage({ ticket(page * 100 + 1, title, 1), ticket(page * 100 + 2, title, 2) }, page,
                      request.query.queryItemValue(u"size"_s).toInt(), 7);
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot without that ending, which then runs once per row. initTestCase() and cleanupTestCase() run
// once around them all, while init() runs before each test and each row, so no row sees the list
// or detail left by another.
class TestTicketHandler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void listPagesAreCachedByStatusAndPage();
    void statusQueryItem_data();
    void statusQueryItem();
    void pageAndSizeComeFromTheReply();
    void renewsExpiredLoginOnce_data();
    void renewsExpiredLoginOnce();
    void listFetchWhileBusyIsIgnored();
    void detailWithFollows();
    void emptyListData_data();
    void emptyListData();
    void oneDetailFetchAtATime();
    void createDropsTheCache();
    void reply();
    void close_data();
    void close();
    void failures_data();
    void failures();
    void signedOut();
    void signOutClearsEverything();
    void replyAfterAccountChangeIsDropped();

private:
    TicketHandler *tickets() const { return TicketHandler::getInstance(); }

    // Created in initTestCase() and shared by the tests; init() resets its routes and recorded
    // requests instead of building a new one.
    std::unique_ptr<FakeBackend> backend;
};

void TestTicketHandler::initTestCase()
{
    TestSupport::trustTestCertificate();
    backend = std::make_unique<FakeBackend>();
    // A failure here makes Qt Test skip the test functions, so they do not run without a listening
    // backend.
    QVERIFY(backend->isListening());
}

void TestTicketHandler::init()
{
    // The order matters. Signing out drops the tickets the shared handler still holds, then the
    // old routes go, and the default list route is set before signing in. The requests are cleared
    // last, so a test's counts start at zero and leave out whatever the sign-in sent.
    signOut();
    backend->clearRoutes();
    backend->on("GET", kListPath, &pageForRequest);
    QVERIFY(signIn(*backend, kAlice, kAliceToken));
    backend->clearRequests();
}

void TestTicketHandler::cleanupTestCase()
{
    // Sign out while the backend still exists, and destroy it only afterwards.
    signOut();
    backend.reset();
}

void TestTicketHandler::listPagesAreCachedByStatusAndPage()
{
    QSignalSpy changed(tickets(), &TicketHandler::ticketsChanged);
    QVERIFY(tickets()->fetchTickets(1, 50, -1));
    // One fetch gives one change signal, and it has already been emitted when fetchTickets()
    // returns.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(tickets()->ticketCount(), 2);
    // The total is the reply's 7, not the number of tickets on the page.
    QCOMPARE(tickets()->totalTicketCount(), 7);
    QCOMPARE(tickets()->currentPageNumber(), 1);
    QCOMPARE(tickets()->currentPageSize(), 50);
    QVERIFY(!tickets()->isLoading());
    const auto sent = backend->lastRequest();
    QCOMPARE(sent.header("Authorization"), kAliceToken.toUtf8());
    QCOMPARE(sent.query.queryItemValue(u"page"_s), u"1"_s);
    QCOMPARE(sent.query.queryItemValue(u"size"_s), u"50"_s);

    const QVariantMap first = tickets()->getTicket(0);
    // Page 1 makes the first id 1 * 100 + 1 = 101.
    QCOMPARE(first.value(u"id"_s).toInt(), 101);
    QCOMPARE(first.value(u"subject"_s).toString(), u"p1 sall"_s);
    QCOMPARE(first.value(u"content"_s).toString(), u"p1 sall text"_s);
    QCOMPARE(first.value(u"status"_s).toInt(), 1);
    QCOMPARE(first.value(u"created_at"_s).toDouble(), 1700000000.0);
    QCOMPARE(first.value(u"updated_at"_s).toDouble(), 1700000500.0);
    // The map holds the six keys checked above, with title and description renamed to subject and
    // content. The user_id and follow fields of the reply are not passed on.
    QCOMPARE(first.size(), 6);
    // With two tickets the valid indexes are 0 and 1. The values on either side give an empty map.
    QVERIFY(tickets()->getTicket(-1).isEmpty());
    QVERIFY(tickets()->getTicket(2).isEmpty());

    // The key is made of status, page and size, so the same page under status 4 still counts as
    // not fetched.
    QVERIFY(tickets()->hasFetchedTickets(-1, 1, 50));
    QVERIFY(!tickets()->hasFetchedTickets(4, 1, 50));
    QVERIFY(!tickets()->hasFetchedTickets(1, 50, -1)); // the argument order of fetchTickets
    // The default arguments name a different key from the one fetched above, so this is false as
    // well.
    QVERIFY(!tickets()->hasFetchedTickets());

    // The closed tab: its own page.
    QVERIFY(tickets()->ensureTickets(1, 50, 4));
    QCOMPARE(backend->requests().size(), 2);
    QCOMPARE(tickets()->getTicket(0).value(u"subject"_s).toString(), u"p1 s4"_s);
    QVERIFY(tickets()->hasFetchedTickets(4, 1, 50));

    // Back to the pending tab: shown from the cache, no request.
    changed.clear();
    QVERIFY(tickets()->ensureTickets(1, 50, -1));
    // Showing a cached page still emits ticketsChanged, since the visible list has changed even
    // though the request count stays at 2.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(backend->requests().size(), 2);
    QCOMPARE(tickets()->getTicket(0).value(u"subject"_s).toString(), u"p1 sall"_s);

    // Another page is another key.
    QVERIFY(tickets()->ensureTickets(2, 50, -1));
    QCOMPARE(backend->requests().size(), 3);
    QCOMPARE(tickets()->currentPageNumber(), 2);
}

void TestTicketHandler::statusQueryItem_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("sent");

    // A negative status leaves the item out of the query. Zero is a real filter and must be sent,
    // so a test for "not zero" in the handler would fail the third row.
    QTest::addRow("-1: no filter") << -1 << false;
    QTest::addRow("other negative: no filter") << -5 << false;
    QTest::addRow("0") << 0 << true;
    QTest::addRow("4") << 4 << true;
}

void TestTicketHandler::statusQueryItem()
{
    QFETCH(int, status);
    QFETCH(bool, sent);

    QVERIFY(tickets()->fetchTickets(1, 10, status));
    const QUrlQuery query = backend->lastRequest().query;
    QCOMPARE(query.hasQueryItem(u"status"_s), sent);
    if (sent)
        QCOMPARE(query.queryItemValue(u"status"_s), QString::number(status));
}

void TestTicketHandler::pageAndSizeComeFromTheReply()
{
    // This reply has neither page nor size. The handler then reports 0 for both rather than
    // falling back to the 1 and 50 that were asked for.
    backend->on(
            "GET", kListPath,
            FakeBackend::success(QJsonObject{ { u"total"_s, u"9000000000"_s },
                                              { u"list"_s, QJsonArray{ ticket(5, u"A"_s, 1) } } }));
    QVERIFY(tickets()->fetchTickets(1, 50, -1));
    QCOMPARE(tickets()->currentPageNumber(), 0);
    QCOMPARE(tickets()->currentPageSize(), 0);
    QCOMPARE(tickets()->totalTicketCount(), int(Q_INT64_C(9000000000)));

    backend->on("GET", kListPath, &pageForRequest);
    QVERIFY(tickets()->fetchTickets(3, 20, -1));
    QCOMPARE(tickets()->currentPageNumber(), 3);
    // The cache is keyed by the requested page and size, not by those in the reply. The first
    // fetch is therefore found under 1, 50, -1, and what comes back is its stored state: page 0,
    // size 0 and one ticket. The request count stays at 2.
    QVERIFY(tickets()->ensureTickets(1, 50, -1));
    QCOMPARE(tickets()->currentPageNumber(), 0);
    QCOMPARE(tickets()->currentPageSize(), 0);
    QCOMPARE(tickets()->ticketCount(), 1);
    QCOMPARE(backend->requests().size(), 2);
}

void TestTicketHandler::renewsExpiredLoginOnce_data()
{
    // The column "failures" is how many list requests in a row get the failure reply, and "logins"
    // is how many re-logins must follow. An empty error means that the fetch succeeds in the end.
    QTest::addColumn<int>("failures");
    QTest::addColumn<FakeBackend::Reply>("failure");
    QTest::addColumn<int>("logins");
    QTest::addColumn<QString>("error");

    QTest::addRow("expired-login msg")
            << 1 << FakeBackend::envelope(u"UnAuthorized"_s) << 1 << QString();
    QTest::addRow("expired-login msg twice")
            << 2 << FakeBackend::envelope(u"请先登陆"_s) << 1 << kAuthExpired;
    QTest::addRow("HTTP 401") << 1 << FakeBackend::envelope(u"unauthorized"_s, {}, 401) << 1
                              << QString();
    QTest::addRow("HTTP 403 twice") << 2 << FakeBackend::Reply::text("", 403) << 1 << kAuthExpired;
    // A message that does not mean an expired login is reported as it came, with no re-login and
    // no second request.
    QTest::addRow("other msg is not renewed")
            << 1 << FakeBackend::envelope(u"rate limited"_s) << 0 << u"rate limited"_s;
}

void TestTicketHandler::renewsExpiredLoginOnce()
{
    QFETCH(int, failures);
    QFETCH(FakeBackend::Reply, failure);
    QFETCH(int, logins);
    QFETCH(QString, error);

    const QString renewed = u"tok-alice-2"_s;
    StoreTest::scriptRelogin(*backend, renewed);
    // The counter is shared with the route's callback, which the backend keeps after this function
    // has returned. The pointer also lets the callback count, since its by-value captures are
    // const.
    auto count = std::make_shared<int>(0);
    backend->on("GET", kListPath, [count, failures, failure](const FakeBackend::Request &request) {
        // With failures = 1 the first request fails and the repeat gets a page. With failures = 2
        // the repeat fails too, and the handler has to give up instead of logging in again.
        return (*count)++ < failures ? failure : pageForRequest(request);
    });

    QSignalSpy failed(tickets(), &TicketHandler::operationFailed);
    QCOMPARE(tickets()->fetchTickets(1, 50, -1), error.isEmpty());
    QCOMPARE(StoreTest::loginCount(*backend), logins);
    const auto sent = backend->requests("GET", kListPath);
    // One original request plus one repeat per re-login: 2 for the renewed rows and 1 for the row
    // that is not renewed.
    QCOMPARE(sent.size(), 1 + logins);
    if (logins > 0)
        QCOMPARE(sent.last().header("Authorization"), renewed.toUtf8());
    if (error.isEmpty()) {
        QCOMPARE(failed.count(), 0);
        QCOMPARE(tickets()->ticketCount(), 2);
    } else {
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), error);
        QCOMPARE(tickets()->ticketCount(), 0);
    }
    QVERIFY(!tickets()->isLoading());
}

void TestTicketHandler::listFetchWhileBusyIsIgnored()
{
    // While the detail request waits, a list fetch (a timer in the page, say) is ignored.
    bool nestedResult = false;
    QSignalSpy changed(tickets(), &TicketHandler::ticketsChanged);
    // The callback runs while fetchTicketDetail() is still waiting, so the inner call finds the
    // handler busy.
    backend->on("GET", kDetailPath, [this, &nestedResult](const FakeBackend::Request &) {
        nestedResult = tickets()->fetchTickets(1, 50, -1);
        return FakeBackend::success(ticket(11, u"T"_s, 1));
    });
    QVERIFY(tickets()->fetchTicketDetail(11));
    // The ignored fetch returns true, so a caller does not take it for a failure. The flag starts
    // as false, which means this also proves that the callback ran.
    QVERIFY(nestedResult);
    QCOMPARE(backend->requests("GET", kListPath).size(), 0);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!tickets()->isLoading());
}

void TestTicketHandler::detailWithFollows()
{
    // Nothing is left from an earlier test, because the sign-out in init() drops the detail
    // together with its follows.
    QVERIFY(tickets()->getDetailTicket().isEmpty());
    QVERIFY(tickets()->getFollows().isEmpty());

    backend->on("GET", kDetailPath,
                FakeBackend::success(
                        ticket(11, u"Broken"_s, 2,
                               { follow(1, u"User"_s, u"help"_s), follow(2, u"user"_s, u"a"_s),
                                 follow(3, QString(), u"b"_s), follow(4, u"Admin"_s, u"ok"_s) })));
    QSignalSpy fetched(tickets(), &TicketHandler::ticketDetailFetched);
    QVERIFY(tickets()->fetchTicketDetail(11));
    QCOMPARE(fetched.count(), 1);
    QCOMPARE(backend->lastRequest().query.queryItemValue(u"id"_s), u"11"_s);
    QCOMPARE(backend->lastRequest().header("Authorization"), kAliceToken.toUtf8());

    const QVariantMap detail = tickets()->getDetailTicket();
    QCOMPARE(detail.value(u"id"_s).toInt(), 11);
    QCOMPARE(detail.value(u"subject"_s).toString(), u"Broken"_s);
    QCOMPARE(detail.value(u"content"_s).toString(), u"Broken text"_s);
    QCOMPARE(detail.value(u"status"_s).toInt(), 2);
    QCOMPARE(detail.value(u"follow_count"_s).toInt(), 4);
    // The six keys of a list ticket plus follow_count.
    QCOMPARE(detail.size(), 7);

    const QVariantList follows = tickets()->getFollows();
    QCOMPARE(follows.size(), 4);
    const QVariantMap own = follows.at(0).toMap();
    QCOMPARE(own.value(u"id"_s).toInt(), 1);
    QCOMPARE(own.value(u"ticket_id"_s).toInt(), 11);
    QCOMPARE(own.value(u"from"_s).toString(), u"User"_s);
    QCOMPARE(own.value(u"type"_s).toInt(), 1);
    QCOMPARE(own.value(u"content"_s).toString(), u"help"_s);
    QCOMPARE(own.value(u"created_at"_s).toDouble(), 1700000100.0);
    // Only the exact text "User" gives false for is_admin. The other three follows, from "user",
    // an empty sender and "Admin", give true.
    QCOMPARE(own.value(u"is_admin"_s).toBool(), false);
    QCOMPARE(own.size(), 7);
    QCOMPARE(follows.at(1).toMap().value(u"is_admin"_s).toBool(), true);
    QCOMPARE(follows.at(2).toMap().value(u"is_admin"_s).toBool(), true);
    QCOMPARE(follows.at(3).toMap().value(u"is_admin"_s).toBool(), true);
}

void TestTicketHandler::emptyListData_data()
{
    // The "data" of a list reply may be a bare array or an object with a "list". Both empty forms
    // are successes, unlike a missing or null "data", which failures() expects to be an error.
    QTest::addColumn<QJsonValue>("data");
    QTest::addRow("empty array") << QJsonValue(QJsonArray());
    QTest::addRow("object with an empty list")
            << QJsonValue(QJsonObject{ { u"page"_s, 1 }, { u"list"_s, QJsonArray() } });
}

void TestTicketHandler::emptyListData()
{
    QFETCH(QJsonValue, data);
    // Start with two tickets, so that the empty reply has something to replace.
    QVERIFY(tickets()->fetchTickets(1, 50, -1));
    QCOMPARE(tickets()->ticketCount(), 2);
    backend->on("GET", kListPath,
                FakeBackend::Reply::json(
                        QJsonObject{ { u"msg"_s, u"success"_s }, { u"data"_s, data } }));
    QSignalSpy failed(tickets(), &TicketHandler::operationFailed);
    // The same key is already cached, yet fetchTickets() sends a request again. Only
    // ensureTickets() answers from the cache.
    QVERIFY(tickets()->fetchTickets(1, 50, -1));
    QCOMPARE(failed.count(), 0);
    QCOMPARE(tickets()->ticketCount(), 0);
    // An empty result counts as fetched, so ensureTickets() need not ask for it again.
    QVERIFY(tickets()->hasFetchedTickets(-1, 1, 50));
}

void TestTicketHandler::oneDetailFetchAtATime()
{
    // The periodic refresh or a second click asks again while the first fetch waits.
    QList<bool> nestedResults;
    int waiting = 0;
    backend->on("GET", kDetailPath, [&](const FakeBackend::Request &request) {
        // Only the first request starts inner fetches. Without this check, an inner fetch that did
        // get through would start more from its own callback.
        if (++waiting == 1) {
            nestedResults.append(tickets()->fetchTicketDetail(12));
            nestedResults.append(tickets()->fetchTicketDetail(11));
        }
        return FakeBackend::success(
                ticket(request.query.queryItemValue(u"id"_s).toInt(), u"T"_s, 1));
    });
    QSignalSpy fetched(tickets(), &TicketHandler::ticketDetailFetched);
    QSignalSpy failed(tickets(), &TicketHandler::operationFailed);
    QVERIFY(tickets()->fetchTicketDetail(11));
    // Both are refused, whether for another ticket or for the one already on its way. Unlike a
    // list fetch made while busy, they return false, but they emit no operationFailed.
    QCOMPARE(nestedResults, QList<bool>({ false, false }));
    QCOMPARE(backend->requests("GET", kDetailPath).size(), 1);
    QCOMPARE(fetched.count(), 1);
    QCOMPARE(failed.count(), 0);
    QVERIFY(!tickets()->isLoading());

    // Once answered, the next fetch goes out.
    QVERIFY(tickets()->fetchTicketDetail(12));
    QCOMPARE(backend->requests("GET", kDetailPath).size(), 2);
    QCOMPARE(tickets()->getDetailTicket().value(u"id"_s).toInt(), 12);

    // A fetch left waiting by the previous account does not hold up the next one's.
    nestedResults.clear();
    waiting = 0;
    // Request 11 arrives first; its callback signs out, signs in again and fetches 13, whose
    // request is the second and is answered at once. The reply for 11 comes after that. The
    // account and token are the same before and after, so comparing tokens could not show that
    // this reply belongs to the earlier login.
    backend->on("GET", kDetailPath, [&](const FakeBackend::Request &request) {
        if (++waiting == 1) {
            signOut();
            if (signIn(*backend, kAlice, kAliceToken))
                nestedResults.append(tickets()->fetchTicketDetail(13));
        }
        return FakeBackend::success(
                ticket(request.query.queryItemValue(u"id"_s).toInt(), u"T"_s, 1));
    });
    // The late reply for 11 is dropped and its call returns false, so ticket 13 stays in place.
    QVERIFY(!tickets()->fetchTicketDetail(11));
    QCOMPARE(nestedResults, QList<bool>({ true }));
    QCOMPARE(tickets()->getDetailTicket().value(u"id"_s).toInt(), 13);
}

void TestTicketHandler::createDropsTheCache()
{
    QVERIFY(tickets()->fetchTickets(1, 50, -1));
    QVERIFY(tickets()->fetchTickets(1, 50, 4));
    backend->on("POST", kTicketPath, FakeBackend::success(QJsonObject{ { u"id"_s, 77 } }));

    QSignalSpy changed(tickets(), &TicketHandler::ticketsChanged);
    QSignalSpy created(tickets(), &TicketHandler::ticketCreated);
    QVERIFY(tickets()->createTicket(u"No connection"_s, u"Since today"_s));
    QCOMPARE(created.count(), 1);
    QCOMPARE(created.at(0).at(0).toInt(), 77);
    // The list on screen stays as it was and no change is signalled. Only the cached pages are
    // forgotten, for both statuses, because the new ticket may belong on either.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(tickets()->ticketCount(), 2);
    QVERIFY(!tickets()->hasFetchedTickets(-1, 1, 50));
    QVERIFY(!tickets()->hasFetchedTickets(4, 1, 50));
    const auto sent = backend->lastRequest();
    QCOMPARE(sent.method, QByteArray("POST"));
    // The bytes can be compared directly because QJsonObject keeps its keys sorted, so
    // "description" comes before "title" whatever order they were inserted in.
    QCOMPARE(sent.body, QByteArray(R"({"description":"Since today","title":"No connection"})"));
    QCOMPARE(sent.header("Authorization"), kAliceToken.toUtf8());

    // The next ensure fetches again.
    QVERIFY(tickets()->ensureTickets(1, 50, -1));
    // Two fetches before the create and one after it.
    QCOMPARE(backend->requests("GET", kListPath).size(), 3);
}

void TestTicketHandler::reply()
{
    backend->on("POST", kFollowPath, FakeBackend::success(follow(9, u"User"_s, u"thanks"_s)));
    QSignalSpy followed(tickets(), &TicketHandler::followCreated);
    QVERIFY(tickets()->createFollow(11, u"thanks"_s));
    QCOMPARE(followed.count(), 1);
    // The caller gives only the ticket id and the text; the handler adds the sender "User" and
    // type 1.
    QCOMPARE(backend->lastRequest().body,
             QByteArray(R"({"content":"thanks","from":"User","ticket_id":11,"type":1})"));
    QCOMPARE(backend->lastRequest().header("Authorization"), kAliceToken.toUtf8());
}

void TestTicketHandler::close_data()
{
    QTest::addColumn<FakeBackend::Reply>("reply");
    QTest::addColumn<QString>("error");

    QTest::addRow("success") << FakeBackend::success() << QString();
    // A message from the backend is shown to the user unchanged. If it is empty, or the reply is
    // not JSON, the operation's own fallback text is used instead.
    QTest::addRow("refused by the backend")
            << FakeBackend::envelope(u"ticket locked"_s) << u"ticket locked"_s;
    QTest::addRow("empty message")
            << FakeBackend::envelope(QString()) << u"Failed to close ticket"_s;
    QTest::addRow("not JSON") << FakeBackend::Reply::text("ok") << u"Failed to close ticket"_s;
    QTest::addRow("HTTP 403") << FakeBackend::Reply::text("", 403) << kAuthExpired;
    QTest::addRow("server error") << FakeBackend::Reply::text("", 500)
                                  << u"Server error, please try again later"_s;
}

void TestTicketHandler::close()
{
    QFETCH(FakeBackend::Reply, reply);
    QFETCH(QString, error);

    // Fill the cache first, so that the end of the test can show whether closing dropped it.
    QVERIFY(tickets()->fetchTickets(1, 50, -1));
    backend->on("PUT", kTicketPath, reply);
    QSignalSpy closed(tickets(), &TicketHandler::ticketClosed);
    QSignalSpy failed(tickets(), &TicketHandler::operationFailed);
    QCOMPARE(tickets()->closeTicket(11), error.isEmpty());
    QCOMPARE(backend->lastRequest().method, QByteArray("PUT"));
    // Closing is an update that sets the status to 4, the same value that filters the closed tab.
    QCOMPARE(backend->lastRequest().body, QByteArray(R"({"id":11,"status":4})"));
    QCOMPARE(backend->lastRequest().header("Authorization"), kAliceToken.toUtf8());
    if (error.isEmpty()) {
        QCOMPARE(closed.count(), 1);
        QCOMPARE(failed.count(), 0);
        // A closed ticket makes the cached lists out of date, so success drops them. A refused
        // close changed nothing, and the cached page stays usable.
        QVERIFY(!tickets()->hasFetchedTickets(-1, 1, 50));
    } else {
        QCOMPARE(closed.count(), 0);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), error);
        QVERIFY(tickets()->hasFetchedTickets(-1, 1, 50));
    }
    QVERIFY(!tickets()->isLoading());
}

void TestTicketHandler::failures_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<FakeBackend::Reply>("reply");
    QTest::addColumn<QString>("error");
    // Re-logins with the saved password: an expired login is renewed once and sent again.
    QTest::addColumn<int>("logins");

    const auto emptyMsg = FakeBackend::envelope(QString());
    const auto http403 = FakeBackend::envelope(u"forbidden"_s, {}, 403);
    // The connection is dropped with no HTTP reply at all, which gives a connection error instead
    // of the operation's fallback text.
    const auto refused = FakeBackend::Reply::dropped();
    QTest::addRow("list: empty message") << "list" << emptyMsg << u"Failed to fetch tickets"_s << 0;
    QTest::addRow("list: not JSON")
            << "list" << FakeBackend::Reply::text("<html>") << u"Failed to fetch tickets"_s << 0;
    // A "success" without its "data" is malformed, not an empty list or an empty ticket.
    const auto bare = FakeBackend::Reply::json(QJsonObject{ { u"msg"_s, u"success"_s } });
    QTest::addRow("list: success without data")
            << "list" << bare << u"Failed to fetch tickets"_s << 0;
    QTest::addRow("list: success with null data")
            << "list"
            << FakeBackend::Reply::json(
                       QJsonObject{ { u"msg"_s, u"success"_s }, { u"data"_s, QJsonValue::Null } })
            << u"Failed to fetch tickets"_s << 0;
    QTest::addRow("detail: success without data")
            << "detail" << bare << u"Failed to fetch ticket detail"_s << 0;
    QTest::addRow("detail: empty message")
            << "detail" << emptyMsg << u"Failed to fetch ticket detail"_s << 0;
    // HTTP 403 counts as an expired login even though its message is "forbidden". The repeat after
    // the one re-login is refused as well, so the error is reported.
    QTest::addRow("detail: HTTP 403") << "detail" << http403 << kAuthExpired << 1;
    QTest::addRow("create: empty message")
            << "create" << emptyMsg << u"Failed to create ticket"_s << 0;
    // A "success" without the new ticket created nothing the user can open.
    QTest::addRow("create: success without data")
            << "create" << FakeBackend::Reply::json(QJsonObject{ { u"msg"_s, u"success"_s } })
            << u"Failed to create ticket"_s << 0;
    // The reply must carry the new ticket's id, which ticketCreated passes on. A success without
    // it is treated as a failure.
    QTest::addRow("create: success without id")
            << "create" << FakeBackend::success() << u"Failed to create ticket"_s << 0;
    QTest::addRow("create: backend message")
            << "create" << FakeBackend::envelope(u"too long"_s) << u"too long"_s << 0;
    QTest::addRow("reply: empty message")
            << "reply" << emptyMsg << u"Failed to create reply"_s << 0;
    QTest::addRow("reply: connection closed")
            << "reply" << refused << u"Unable to connect to server"_s << 0;
}

void TestTicketHandler::failures()
{
    QFETCH(QString, operation);
    QFETCH(FakeBackend::Reply, reply);
    QFETCH(QString, error);
    QFETCH(int, logins);

    // Load a list page and a detail that the failing call must leave alone. The calls below ask
    // for page 2 and ticket 12, so a partly applied failure would show up as a changed page number
    // or subject.
    QVERIFY(tickets()->fetchTickets(1, 50, -1));
    backend->on("GET", kDetailPath, FakeBackend::success(ticket(11, u"Kept"_s, 1)));
    QVERIFY(tickets()->fetchTicketDetail(11));

    QSignalSpy failed(tickets(), &TicketHandler::operationFailed);
    QSignalSpy changed(tickets(), &TicketHandler::ticketsChanged);
    bool result = true;
    if (operation == QLatin1String("list")) {
        backend->on("GET", kListPath, reply);
        result = tickets()->fetchTickets(2, 50, -1);
    } else if (operation == QLatin1String("detail")) {
        // Registering the same method and path again replaces the successful reply set above.
        backend->on("GET", kDetailPath, reply);
        result = tickets()->fetchTicketDetail(12);
    } else if (operation == QLatin1String("create")) {
        backend->on("POST", kTicketPath, reply);
        result = tickets()->createTicket(u"t"_s, u"d"_s);
    } else {
        backend->on("POST", kFollowPath, reply);
        result = tickets()->createFollow(11, u"c"_s);
    }
    QVERIFY(!result);
    // One failed operation emits one signal, even in the row where the request is repeated after a
    // re-login.
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), error);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!tickets()->isLoading());
    // Nothing held changed.
    QCOMPARE(tickets()->ticketCount(), 2);
    QCOMPARE(tickets()->currentPageNumber(), 1);
    QVERIFY(tickets()->hasFetchedTickets(-1, 1, 50));
    QCOMPARE(tickets()->getDetailTicket().value(u"subject"_s).toString(), u"Kept"_s);
    QCOMPARE(StoreTest::loginCount(*backend), logins);
}

void TestTicketHandler::signedOut()
{
    signOut();
    QSignalSpy failed(tickets(), &TicketHandler::operationFailed);
    QSignalSpy loadingChanged(tickets(), &TicketHandler::isLoadingChanged);
    QVERIFY(!tickets()->fetchTickets());
    QVERIFY(!tickets()->ensureTickets());
    QVERIFY(!tickets()->fetchTicketDetail(1));
    QVERIFY(!tickets()->createTicket(u"t"_s, u"d"_s));
    QVERIFY(!tickets()->createFollow(1, u"c"_s));
    QVERIFY(!tickets()->closeTicket(1));
    QVERIFY(!tickets()->hasFetchedTickets());
    // Seven calls but six signals: hasFetchedTickets() only answers a question, so it returns
    // false without reporting an error.
    QCOMPARE(failed.count(), 6);
    for (const auto &arguments : failed)
        QCOMPARE(arguments.at(0).toString(), u"Not logged in"_s);
    // The login is checked before anything starts, so the loading state never flips and no request
    // goes out.
    QCOMPARE(loadingChanged.count(), 0);
    QCOMPARE(backend->requests().size(), 0);
}

void TestTicketHandler::signOutClearsEverything()
{
    QVERIFY(tickets()->fetchTickets(2, 20, -1));
    backend->on("GET", kDetailPath,
                FakeBackend::success(ticket(11, u"T"_s, 1, { follow(1, u"User"_s, u"x"_s) })));
    QVERIFY(tickets()->fetchTicketDetail(11));

    QSignalSpy changed(tickets(), &TicketHandler::ticketsChanged);
    signOut();
    // The list and the detail are dropped together under a single signal.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(tickets()->ticketCount(), 0);
    QCOMPARE(tickets()->totalTicketCount(), 0);
    // The page number goes back from 2 to 1, while the size of 20 is kept and so carries over into
    // whatever the shared handler does next.
    QCOMPARE(tickets()->currentPageNumber(), 1);
    QCOMPARE(tickets()->currentPageSize(), 20); // the page size stays
    QVERIFY(tickets()->getDetailTicket().isEmpty());
    QVERIFY(tickets()->getFollows().isEmpty());

    // Nothing left to drop: no signal.
    tickets()->invalidateCache();
    QCOMPARE(changed.count(), 1);

    // A detail alone (no list fetched) is dropped by the next login change too.
    QVERIFY(signIn(*backend, kAlice, kAliceToken));
    QVERIFY(tickets()->fetchTicketDetail(11));
    // Neither signing in nor fetching a detail emits ticketsChanged; a detail has its own signal.
    QCOMPARE(changed.count(), 1);
    signOut();
    QVERIFY(tickets()->getDetailTicket().isEmpty());
    // Dropping a detail emits ticketsChanged even though no list was held.
    QCOMPARE(changed.count(), 2);
}

void TestTicketHandler::replyAfterAccountChangeIsDropped()
{
    // The sign-out happens while each request waits for its reply.
    backend->on("GET", kListPath, [](const FakeBackend::Request &request) {
        // The reply that follows is a valid page, so only the change of login can be the reason
        // for dropping it.
        signOut();
        return pageForRequest(request);
    });
    backend->on("GET", kDetailPath, [](const FakeBackend::Request &) {
        signOut();
        return FakeBackend::success(ticket(11, u"T"_s, 1));
    });

    QSignalSpy changed(tickets(), &TicketHandler::ticketsChanged);
    QSignalSpy fetched(tickets(), &TicketHandler::ticketDetailFetched);
    QSignalSpy failed(tickets(), &TicketHandler::operationFailed);
    // The call returns false, but the checks at the end expect no operationFailed: the user who
    // asked has gone, so there is no one to show an error to.
    QVERIFY(!tickets()->fetchTickets(1, 50, -1));
    QCOMPARE(tickets()->ticketCount(), 0);

    // The callback above signed out, so the detail half needs a new login. The dropped page must
    // not turn up in this login's cache either.
    QVERIFY(signIn(*backend, kAlice, kAliceToken));
    QVERIFY(!tickets()->hasFetchedTickets(-1, 1, 50));
    QVERIFY(!tickets()->fetchTicketDetail(11));
    QVERIFY(tickets()->getDetailTicket().isEmpty());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(fetched.count(), 0);
    QCOMPARE(failed.count(), 0);
    // A dropped reply still has to end the loading state, or the handler would stay busy and
    // ignore later list fetches.
    QVERIFY(!tickets()->isLoading());
}

// Runs the tests with a QCoreApplication, which gives the requests an event loop without needing a
// display. The include below brings in the meta-object code for the class, needed because its
// Q_OBJECT stands in a source file and not in a header.
QTEST_GUILESS_MAIN(TestTicketHandler)
#include "tst_tickethandler.moc"
