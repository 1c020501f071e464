#include "storeTestSupport.h"
#include "testsupport.h"

#include "support/ticketHandler.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using StoreTest::signIn;
using StoreTest::signOut;

namespace {

const QString kListPath = QStringLiteral("/v1/public/ticket/list");
const QString kDetailPath = QStringLiteral("/v1/public/ticket/detail");
const QString kTicketPath = QStringLiteral("/v1/public/ticket/");
const QString kFollowPath = QStringLiteral("/v1/public/ticket/follow");

const QString kAlice = QStringLiteral("alice@example.com");
const QString kAliceToken = QStringLiteral("tok-alice");
const QString kAuthExpired = QStringLiteral("Authentication expired, please log in again");

QJsonObject follow(int id, const QString &from, const QString &content)
{
    return { { QStringLiteral("id"), id },           { QStringLiteral("ticket_id"), 11 },
             { QStringLiteral("from"), from },       { QStringLiteral("type"), 1 },
             { QStringLiteral("content"), content }, { QStringLiteral("created_at"), 1700000100 } };
}

QJsonObject ticket(int id, const QString &title, int status, const QJsonArray &follows = {})
{
    return { { QStringLiteral("id"), id },
             { QStringLiteral("user_id"), 3 },
             { QStringLiteral("title"), title },
             { QStringLiteral("description"), title + QStringLiteral(" text") },
             { QStringLiteral("status"), status },
             { QStringLiteral("follow"), follows },
             { QStringLiteral("created_at"), 1700000000 },
             { QStringLiteral("updated_at"), QStringLiteral("1700000500") } };
}

FakeBackend::Reply ticketPage(const QJsonArray &tickets, int page = 1, int size = 50,
                              qint64 total = -1)
{
    return FakeBackend::success(
            QJsonObject{ { QStringLiteral("page"), page },
                         { QStringLiteral("size"), size },
                         { QStringLiteral("total"), total < 0 ? tickets.size() : total },
                         { QStringLiteral("list"), tickets } });
}

// One list page per request: the tickets are named after the requested page and status.
FakeBackend::Reply pageForRequest(const FakeBackend::Request &request)
{
    const int page = request.query.queryItemValue(QStringLiteral("page")).toInt();
    const QString status = request.query.queryItemValue(QStringLiteral("status"));
    const QString title = QStringLiteral("p%1 s%2").arg(page).arg(
            status.isEmpty() ? QStringLiteral("all") : status);
    return ticketPage({ ticket(page * 100 + 1, title, 1), ticket(page * 100 + 2, title, 2) }, page,
                      request.query.queryItemValue(QStringLiteral("size")).toInt(), 7);
}

} // namespace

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

    std::unique_ptr<FakeBackend> backend;
};

void TestTicketHandler::initTestCase()
{
    TestSupport::trustTestCertificate();
    backend = std::make_unique<FakeBackend>();
    QVERIFY(backend->isListening());
}

void TestTicketHandler::init()
{
    signOut();
    backend->clearRoutes();
    backend->on("GET", kListPath, &pageForRequest);
    QVERIFY(signIn(*backend, kAlice, kAliceToken));
    backend->clearRequests();
}

void TestTicketHandler::cleanupTestCase()
{
    signOut();
    backend.reset();
}

void TestTicketHandler::listPagesAreCachedByStatusAndPage()
{
    QSignalSpy changed(tickets(), &TicketHandler::ticketsChanged);
    QVERIFY(tickets()->fetchTickets(1, 50, -1));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(tickets()->ticketCount(), 2);
    QCOMPARE(tickets()->totalTicketCount(), 7);
    QCOMPARE(tickets()->currentPageNumber(), 1);
    QCOMPARE(tickets()->currentPageSize(), 50);
    QVERIFY(!tickets()->isLoading());
    const auto sent = backend->lastRequest();
    QCOMPARE(sent.header("Authorization"), kAliceToken.toUtf8());
    QCOMPARE(sent.query.queryItemValue(QStringLiteral("page")), QStringLiteral("1"));
    QCOMPARE(sent.query.queryItemValue(QStringLiteral("size")), QStringLiteral("50"));

    const QVariantMap first = tickets()->getTicket(0);
    QCOMPARE(first.value(QStringLiteral("id")).toInt(), 101);
    QCOMPARE(first.value(QStringLiteral("subject")).toString(), QStringLiteral("p1 sall"));
    QCOMPARE(first.value(QStringLiteral("content")).toString(), QStringLiteral("p1 sall text"));
    QCOMPARE(first.value(QStringLiteral("status")).toInt(), 1);
    QCOMPARE(first.value(QStringLiteral("created_at")).toDouble(), 1700000000.0);
    QCOMPARE(first.value(QStringLiteral("updated_at")).toDouble(), 1700000500.0);
    QCOMPARE(first.size(), 6);
    QVERIFY(tickets()->getTicket(-1).isEmpty());
    QVERIFY(tickets()->getTicket(2).isEmpty());

    QVERIFY(tickets()->hasFetchedTickets(-1, 1, 50));
    QVERIFY(!tickets()->hasFetchedTickets(4, 1, 50));
    QVERIFY(!tickets()->hasFetchedTickets(1, 50, -1)); // the argument order of fetchTickets
    QVERIFY(!tickets()->hasFetchedTickets());

    // The closed tab: its own page.
    QVERIFY(tickets()->ensureTickets(1, 50, 4));
    QCOMPARE(backend->requests().size(), 2);
    QCOMPARE(tickets()->getTicket(0).value(QStringLiteral("subject")).toString(),
             QStringLiteral("p1 s4"));
    QVERIFY(tickets()->hasFetchedTickets(4, 1, 50));

    // Back to the pending tab: shown from the cache, no request.
    changed.clear();
    QVERIFY(tickets()->ensureTickets(1, 50, -1));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(backend->requests().size(), 2);
    QCOMPARE(tickets()->getTicket(0).value(QStringLiteral("subject")).toString(),
             QStringLiteral("p1 sall"));

    // Another page is another key.
    QVERIFY(tickets()->ensureTickets(2, 50, -1));
    QCOMPARE(backend->requests().size(), 3);
    QCOMPARE(tickets()->currentPageNumber(), 2);
}

void TestTicketHandler::statusQueryItem_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("sent");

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
    QCOMPARE(query.hasQueryItem(QStringLiteral("status")), sent);
    if (sent)
        QCOMPARE(query.queryItemValue(QStringLiteral("status")), QString::number(status));
}

void TestTicketHandler::pageAndSizeComeFromTheReply()
{
    backend->on(
            "GET", kListPath,
            FakeBackend::success(QJsonObject{
                    { QStringLiteral("total"), QStringLiteral("9000000000") },
                    { QStringLiteral("list"), QJsonArray{ ticket(5, QStringLiteral("A"), 1) } } }));
    QVERIFY(tickets()->fetchTickets(1, 50, -1));
    QCOMPARE(tickets()->currentPageNumber(), 0);
    QCOMPARE(tickets()->currentPageSize(), 0);
    QCOMPARE(tickets()->totalTicketCount(), int(Q_INT64_C(9000000000)));

    backend->on("GET", kListPath, &pageForRequest);
    QVERIFY(tickets()->fetchTickets(3, 20, -1));
    QCOMPARE(tickets()->currentPageNumber(), 3);
    QVERIFY(tickets()->ensureTickets(1, 50, -1));
    QCOMPARE(tickets()->currentPageNumber(), 0);
    QCOMPARE(tickets()->currentPageSize(), 0);
    QCOMPARE(tickets()->ticketCount(), 1);
    QCOMPARE(backend->requests().size(), 2);
}

void TestTicketHandler::renewsExpiredLoginOnce_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<FakeBackend::Reply>("failure");
    QTest::addColumn<int>("logins");
    QTest::addColumn<QString>("error");

    QTest::addRow("expired-login msg")
            << 1 << FakeBackend::envelope(QStringLiteral("UnAuthorized")) << 1 << QString();
    QTest::addRow("expired-login msg twice")
            << 2 << FakeBackend::envelope(QStringLiteral("请先登陆")) << 1 << kAuthExpired;
    QTest::addRow("HTTP 401 is not renewed")
            << 1 << FakeBackend::envelope(QStringLiteral("unauthorized"), {}, 401) << 0
            << kAuthExpired;
    QTest::addRow("other msg is not renewed")
            << 1 << FakeBackend::envelope(QStringLiteral("rate limited")) << 0
            << QStringLiteral("rate limited");
}

void TestTicketHandler::renewsExpiredLoginOnce()
{
    QFETCH(int, failures);
    QFETCH(FakeBackend::Reply, failure);
    QFETCH(int, logins);
    QFETCH(QString, error);

    const QString renewed = QStringLiteral("tok-alice-2");
    StoreTest::scriptRelogin(*backend, renewed);
    auto count = std::make_shared<int>(0);
    backend->on("GET", kListPath, [count, failures, failure](const FakeBackend::Request &request) {
        return (*count)++ < failures ? failure : pageForRequest(request);
    });

    QSignalSpy failed(tickets(), &TicketHandler::operationFailed);
    QCOMPARE(tickets()->fetchTickets(1, 50, -1), error.isEmpty());
    QCOMPARE(StoreTest::loginCount(*backend), logins);
    const auto sent = backend->requests("GET", kListPath);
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
    backend->on("GET", kDetailPath, [this, &nestedResult](const FakeBackend::Request &) {
        nestedResult = tickets()->fetchTickets(1, 50, -1);
        return FakeBackend::success(ticket(11, QStringLiteral("T"), 1));
    });
    QVERIFY(tickets()->fetchTicketDetail(11));
    QVERIFY(nestedResult);
    QCOMPARE(backend->requests("GET", kListPath).size(), 0);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!tickets()->isLoading());
}

void TestTicketHandler::detailWithFollows()
{
    QVERIFY(tickets()->getDetailTicket().isEmpty());
    QVERIFY(tickets()->getFollows().isEmpty());

    backend->on("GET", kDetailPath,
                FakeBackend::success(
                        ticket(11, QStringLiteral("Broken"), 2,
                               { follow(1, QStringLiteral("User"), QStringLiteral("help")),
                                 follow(2, QStringLiteral("user"), QStringLiteral("a")),
                                 follow(3, QString(), QStringLiteral("b")),
                                 follow(4, QStringLiteral("Admin"), QStringLiteral("ok")) })));
    QSignalSpy fetched(tickets(), &TicketHandler::ticketDetailFetched);
    QVERIFY(tickets()->fetchTicketDetail(11));
    QCOMPARE(fetched.count(), 1);
    QCOMPARE(backend->lastRequest().query.queryItemValue(QStringLiteral("id")),
             QStringLiteral("11"));
    QCOMPARE(backend->lastRequest().header("Authorization"), kAliceToken.toUtf8());

    const QVariantMap detail = tickets()->getDetailTicket();
    QCOMPARE(detail.value(QStringLiteral("id")).toInt(), 11);
    QCOMPARE(detail.value(QStringLiteral("subject")).toString(), QStringLiteral("Broken"));
    QCOMPARE(detail.value(QStringLiteral("content")).toString(), QStringLiteral("Broken text"));
    QCOMPARE(detail.value(QStringLiteral("status")).toInt(), 2);
    QCOMPARE(detail.value(QStringLiteral("follow_count")).toInt(), 4);
    QCOMPARE(detail.size(), 7);

    const QVariantList follows = tickets()->getFollows();
    QCOMPARE(follows.size(), 4);
    const QVariantMap own = follows.at(0).toMap();
    QCOMPARE(own.value(QStringLiteral("id")).toInt(), 1);
    QCOMPARE(own.value(QStringLiteral("ticket_id")).toInt(), 11);
    QCOMPARE(own.value(QStringLiteral("from")).toString(), QStringLiteral("User"));
    QCOMPARE(own.value(QStringLiteral("type")).toInt(), 1);
    QCOMPARE(own.value(QStringLiteral("content")).toString(), QStringLiteral("help"));
    QCOMPARE(own.value(QStringLiteral("created_at")).toDouble(), 1700000100.0);
    QCOMPARE(own.value(QStringLiteral("is_admin")).toBool(), false);
    QCOMPARE(own.size(), 7);
    QCOMPARE(follows.at(1).toMap().value(QStringLiteral("is_admin")).toBool(), true);
    QCOMPARE(follows.at(2).toMap().value(QStringLiteral("is_admin")).toBool(), true);
    QCOMPARE(follows.at(3).toMap().value(QStringLiteral("is_admin")).toBool(), true);
}

void TestTicketHandler::createDropsTheCache()
{
    QVERIFY(tickets()->fetchTickets(1, 50, -1));
    QVERIFY(tickets()->fetchTickets(1, 50, 4));
    backend->on("POST", kTicketPath,
                FakeBackend::success(QJsonObject{ { QStringLiteral("id"), 77 } }));

    QSignalSpy changed(tickets(), &TicketHandler::ticketsChanged);
    QSignalSpy created(tickets(), &TicketHandler::ticketCreated);
    QVERIFY(tickets()->createTicket(QStringLiteral("No connection"),
                                    QStringLiteral("Since today")));
    QCOMPARE(created.count(), 1);
    QCOMPARE(created.at(0).at(0).toInt(), 77);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(tickets()->ticketCount(), 2);
    QVERIFY(!tickets()->hasFetchedTickets(-1, 1, 50));
    QVERIFY(!tickets()->hasFetchedTickets(4, 1, 50));
    const auto sent = backend->lastRequest();
    QCOMPARE(sent.method, QByteArray("POST"));
    QCOMPARE(sent.body, QByteArray(R"({"description":"Since today","title":"No connection"})"));
    QCOMPARE(sent.header("Authorization"), kAliceToken.toUtf8());

    // The next ensure fetches again.
    QVERIFY(tickets()->ensureTickets(1, 50, -1));
    QCOMPARE(backend->requests("GET", kListPath).size(), 3);
}

void TestTicketHandler::reply()
{
    backend->on("POST", kFollowPath,
                FakeBackend::success(follow(9, QStringLiteral("User"), QStringLiteral("thanks"))));
    QSignalSpy followed(tickets(), &TicketHandler::followCreated);
    QVERIFY(tickets()->createFollow(11, QStringLiteral("thanks")));
    QCOMPARE(followed.count(), 1);
    QCOMPARE(backend->lastRequest().body,
             QByteArray(R"({"content":"thanks","from":"User","ticket_id":11,"type":1})"));
    QCOMPARE(backend->lastRequest().header("Authorization"), kAliceToken.toUtf8());
}

void TestTicketHandler::close_data()
{
    QTest::addColumn<FakeBackend::Reply>("reply");
    QTest::addColumn<QString>("error");

    QTest::addRow("success") << FakeBackend::success() << QString();
    QTest::addRow("refused by the backend")
            << FakeBackend::envelope(QStringLiteral("ticket locked"))
            << QStringLiteral("ticket locked");
    QTest::addRow("empty message")
            << FakeBackend::envelope(QString()) << QStringLiteral("Failed to close ticket");
    QTest::addRow("not JSON") << FakeBackend::Reply::text("ok")
                              << QStringLiteral("Failed to close ticket");
    QTest::addRow("HTTP 403") << FakeBackend::Reply::text("", 403) << kAuthExpired;
    QTest::addRow("server error") << FakeBackend::Reply::text("", 500)
                                  << QStringLiteral("Server error, please try again later");
}

void TestTicketHandler::close()
{
    QFETCH(FakeBackend::Reply, reply);
    QFETCH(QString, error);

    QVERIFY(tickets()->fetchTickets(1, 50, -1));
    backend->on("PUT", kTicketPath, reply);
    QSignalSpy closed(tickets(), &TicketHandler::ticketClosed);
    QSignalSpy failed(tickets(), &TicketHandler::operationFailed);
    QCOMPARE(tickets()->closeTicket(11), error.isEmpty());
    QCOMPARE(backend->lastRequest().method, QByteArray("PUT"));
    QCOMPARE(backend->lastRequest().body, QByteArray(R"({"id":11,"status":4})"));
    QCOMPARE(backend->lastRequest().header("Authorization"), kAliceToken.toUtf8());
    if (error.isEmpty()) {
        QCOMPARE(closed.count(), 1);
        QCOMPARE(failed.count(), 0);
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

    const auto emptyMsg = FakeBackend::envelope(QString());
    const auto http403 = FakeBackend::envelope(QStringLiteral("forbidden"), {}, 403);
    const auto refused = FakeBackend::Reply::dropped();
    QTest::addRow("list: empty message")
            << "list" << emptyMsg << QStringLiteral("Failed to fetch tickets");
    QTest::addRow("list: not JSON") << "list" << FakeBackend::Reply::text("<html>")
                                    << QStringLiteral("Failed to fetch tickets");
    QTest::addRow("detail: empty message")
            << "detail" << emptyMsg << QStringLiteral("Failed to fetch ticket detail");
    QTest::addRow("detail: HTTP 403") << "detail" << http403 << kAuthExpired;
    QTest::addRow("create: empty message")
            << "create" << emptyMsg << QStringLiteral("Failed to create ticket");
    // A "success" without the new ticket created nothing the user can open.
    QTest::addRow("create: success without data")
            << "create"
            << FakeBackend::Reply::json(
                       QJsonObject{ { QStringLiteral("msg"), QStringLiteral("success") } })
            << QStringLiteral("Failed to create ticket");
    QTest::addRow("create: success without id")
            << "create" << FakeBackend::success() << QStringLiteral("Failed to create ticket");
    QTest::addRow("create: backend message")
            << "create" << FakeBackend::envelope(QStringLiteral("too long"))
            << QStringLiteral("too long");
    QTest::addRow("reply: empty message")
            << "reply" << emptyMsg << QStringLiteral("Failed to create reply");
    QTest::addRow("reply: connection closed")
            << "reply" << refused << QStringLiteral("Unable to connect to server");
}

void TestTicketHandler::failures()
{
    QFETCH(QString, operation);
    QFETCH(FakeBackend::Reply, reply);
    QFETCH(QString, error);

    QVERIFY(tickets()->fetchTickets(1, 50, -1));
    backend->on("GET", kDetailPath, FakeBackend::success(ticket(11, QStringLiteral("Kept"), 1)));
    QVERIFY(tickets()->fetchTicketDetail(11));

    QSignalSpy failed(tickets(), &TicketHandler::operationFailed);
    QSignalSpy changed(tickets(), &TicketHandler::ticketsChanged);
    bool result = true;
    if (operation == QLatin1String("list")) {
        backend->on("GET", kListPath, reply);
        result = tickets()->fetchTickets(2, 50, -1);
    } else if (operation == QLatin1String("detail")) {
        backend->on("GET", kDetailPath, reply);
        result = tickets()->fetchTicketDetail(12);
    } else if (operation == QLatin1String("create")) {
        backend->on("POST", kTicketPath, reply);
        result = tickets()->createTicket(QStringLiteral("t"), QStringLiteral("d"));
    } else {
        backend->on("POST", kFollowPath, reply);
        result = tickets()->createFollow(11, QStringLiteral("c"));
    }
    QVERIFY(!result);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), error);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!tickets()->isLoading());
    // Nothing held changed.
    QCOMPARE(tickets()->ticketCount(), 2);
    QCOMPARE(tickets()->currentPageNumber(), 1);
    QVERIFY(tickets()->hasFetchedTickets(-1, 1, 50));
    QCOMPARE(tickets()->getDetailTicket().value(QStringLiteral("subject")).toString(),
             QStringLiteral("Kept"));
    QCOMPARE(StoreTest::loginCount(*backend), 0);
}

void TestTicketHandler::signedOut()
{
    signOut();
    QSignalSpy failed(tickets(), &TicketHandler::operationFailed);
    QSignalSpy loadingChanged(tickets(), &TicketHandler::isLoadingChanged);
    QVERIFY(!tickets()->fetchTickets());
    QVERIFY(!tickets()->ensureTickets());
    QVERIFY(!tickets()->fetchTicketDetail(1));
    QVERIFY(!tickets()->createTicket(QStringLiteral("t"), QStringLiteral("d")));
    QVERIFY(!tickets()->createFollow(1, QStringLiteral("c")));
    QVERIFY(!tickets()->closeTicket(1));
    QVERIFY(!tickets()->hasFetchedTickets());
    QCOMPARE(failed.count(), 6);
    for (const auto &arguments : failed)
        QCOMPARE(arguments.at(0).toString(), QStringLiteral("Not logged in"));
    QCOMPARE(loadingChanged.count(), 0);
    QCOMPARE(backend->requests().size(), 0);
}

void TestTicketHandler::signOutClearsEverything()
{
    QVERIFY(tickets()->fetchTickets(2, 20, -1));
    backend->on("GET", kDetailPath,
                FakeBackend::success(
                        ticket(11, QStringLiteral("T"), 1,
                               { follow(1, QStringLiteral("User"), QStringLiteral("x")) })));
    QVERIFY(tickets()->fetchTicketDetail(11));

    QSignalSpy changed(tickets(), &TicketHandler::ticketsChanged);
    signOut();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(tickets()->ticketCount(), 0);
    QCOMPARE(tickets()->totalTicketCount(), 0);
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
    QCOMPARE(changed.count(), 1);
    signOut();
    QVERIFY(tickets()->getDetailTicket().isEmpty());
    QCOMPARE(changed.count(), 2);
}

void TestTicketHandler::replyAfterAccountChangeIsDropped()
{
    // The sign-out happens while each request waits for its reply.
    backend->on("GET", kListPath, [](const FakeBackend::Request &request) {
        signOut();
        return pageForRequest(request);
    });
    backend->on("GET", kDetailPath, [](const FakeBackend::Request &) {
        signOut();
        return FakeBackend::success(ticket(11, QStringLiteral("T"), 1));
    });

    QSignalSpy changed(tickets(), &TicketHandler::ticketsChanged);
    QSignalSpy fetched(tickets(), &TicketHandler::ticketDetailFetched);
    QSignalSpy failed(tickets(), &TicketHandler::operationFailed);
    QVERIFY(!tickets()->fetchTickets(1, 50, -1));
    QCOMPARE(tickets()->ticketCount(), 0);

    QVERIFY(signIn(*backend, kAlice, kAliceToken));
    QVERIFY(!tickets()->hasFetchedTickets(-1, 1, 50));
    QVERIFY(!tickets()->fetchTicketDetail(11));
    QVERIFY(tickets()->getDetailTicket().isEmpty());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(fetched.count(), 0);
    QCOMPARE(failed.count(), 0);
    QVERIFY(!tickets()->isLoading());
}

QTEST_GUILESS_MAIN(TestTicketHandler)
#include "tst_tickethandler.moc"
