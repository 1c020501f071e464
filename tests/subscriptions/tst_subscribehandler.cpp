/*
 * Runs the subscription handler against a local fake backend and checks what it signals, requests,
 * stores and remembers. Sign-in comes first and starts a fetch of its own; a test then sets its
 * replies, calls the handler and compares signals with the backend's request record. The handler,
 * the login and the store are singletons shared by the tests, so a sign-out after a test must
 * leave the handler empty. Stored servers and remembered choices outlive that sign-out, which is
 * why tests use tokens and keys of their own. Started with --print-store, the same program prints
 * the stored subscriptions instead of testing.
 */
#include "fakeBackend.h"
#include "signInSupport.h"
#include "shareLinks.h"
#include "testsupport.h"

#include "appinfo.h"
#include "appsettings.h"
#include "auth/authHandler.h"
#include "core/databaseHandler.h"
#include "core/platform.h"
#include "log.h"
#include "ownFiles.h"
#include "network/backendClock.h"
#include "subscriptions/subscribeHandler.h"
#include "subscriptions/subscriptionHandler.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kLoginPath = TestSupport::LoginPath;
const QString kListPath = u"/v1/public/user/subscribe"_s;
const QString kDownloadPath = u"/api/subscribe"_s;
const QString kClaimPath = u"/v1/public/subscribe/claim_free"_s;
const QString kAuthExpired = u"Authentication expired, please log in again"_s;
const QString kConfigFailed = u"Failed to fetch subscription config"_s;

// Thirty days (2,592,000 seconds) after the program started, in seconds since the epoch. It is
// worked out once, at static initialisation, so it stays the same for the whole run.
const qint64 kFuture = QDateTime::currentSecsSinceEpoch() + 30 * 24 * 3600;

// Builds one entry of the subscription list. The default expireTime of 0 stands for a plan that
// does not run out. The plan id is 100 + id, so entry 7 carries 107 and a mix-up of the two ids
// shows in a comparison.
QJsonObject item(int id, const QString &token, qint64 expireTime = 0)
{
    return { { u"id"_s, id },
             { u"token"_s, token },
             { u"expire_time"_s, expireTime },
             { u"subscribe_id"_s, 100 + id },
             { u"subscribe"_s,
               QJsonObject{ { u"id"_s, 100 + id }, { u"name"_s, u"Plan %1"_s.arg(id) } } } };
}

// Wraps the entries in a success reply under "list". An empty array still sends the "list" member,
// which differs from FakeBackend::success() with no list in it.
FakeBackend::Reply listReply(const QJsonArray &items)
{
    return FakeBackend::success(QJsonObject{ { u"list"_s, items } });
}

// The full download address doubles as the key under which the store files a subscription, so this
// must match the handler's address character for character. The port is filled in before the
// token, so a percent sign in the token is not taken for a placeholder. The token is not
// URL-encoded; keys with blanks in them serve here for remembered choices and are not downloaded.
QString keyFor(const QString &token)
{
    return u"https://127.0.0.1:%1/api/subscribe?token=%2"_s.arg(TestSupport::backendPort())
            .arg(token);
}

// Reads the whole log afresh at each call. A log that cannot be opened gives an empty string, so a
// check that some text is absent needs a second check that expected text is present.
QString logText()
{
    QFile log(ensureAppDataDir() + u"/log.txt"_s);
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

// Each finished request writes its completion or failure line right before its callback runs, so
// once the count has grown the callbacks have run.
int completedRequests()
{
    // Both counts come from one reading of the log, so a line written in between cannot be counted
    // in one and missed in the other. The log also holds lines of earlier tests; callers therefore
    // compare with a count taken beforehand, not with a fixed number.
    const QString text = logText();
    return int(text.count("request completed in "_L1) + text.count("request failed in "_L1));
}

// The store's keys and tags as a fresh process reads them from the data folder.
QJsonObject storeAsJson()
{
    QJsonObject stored;
    // Kept in a local so that cbegin() and cend() belong to the same map even if the getter
    // returns a copy.
    const auto subscriptions = SubscriptionHandler::getInstance()->getSubscriptions();
    for (auto it = subscriptions.cbegin(); it != subscriptions.cend(); ++it)
        stored.insert(it.key(), QJsonArray::fromStringList(it->tags));
    return stored;
}

// Qt derives its default data and settings locations from these two names. The test process and
// its --print-store child must set the same ones, before the database or the settings are opened,
// to look in the same place.
void setApplicationNames()
{
    QCoreApplication::setOrganizationName(QString::fromLatin1(AppInfo::OrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(AppInfo::ApplicationName));
}

} // namespace

// Lets QVariant hold a reply, which the data-driven tests need for their reply columns and for
// QFETCH. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(FakeBackend::Reply)

class TestSubscribeHandler : public QObject
{
    Q_OBJECT

private:
    // Created once in initTestCase with this object as its parent, which deletes it. Handler and
    // auth below are singletons that this class does not own.
    FakeBackend *backend = nullptr;
    SubscribeHandler *handler = nullptr;
    AuthHandler *auth = nullptr;
    QHash<QString, FakeBackend::Reply> downloads; // by subscription token

    // Answers downloads for whatever tokens the test has put into the hash. The lookup happens
    // when a request arrives, so a test may add or replace bodies after the route is set. A token
    // without an entry gets a 404, which makes the fetch fail; asking for a plan that should have
    // been skipped is thereby noticed.
    void serveDownloads()
    {
        backend->on("GET", kDownloadPath, [this](const FakeBackend::Request &request) {
            return downloads.value(request.query.queryItemValue(u"token"_s),
                                   FakeBackend::Reply::text("no such subscription", 404));
        });
    }

    // Signs in and waits for the fetch the sign-in starts.
    bool signIn(const QString &token)
    {
        // The wait is for loading to end, not for the fetch to succeed, so a sign-in counts even
        // when its first fetch fails. It depends on loading having begun by the time the sign-in
        // returns; otherwise the wait would be over at once.
        return TestSupport::signIn(*backend, u"user@example.com"_s, u"secret"_s, token)
                && QTest::qWaitFor([this] { return !handler->isLoading(); }, 10000);
    }

    // Runs a fetch to its end; true when it succeeded.
    bool fetch()
    {
        // Both spies exist before the call because the handler can report a failure from inside
        // fetchNodes(), as it does when signed out.
        QSignalSpy fetched(handler, &SubscribeHandler::nodesFetched);
        QSignalSpy failed(handler, &SubscribeHandler::fetchFailed);
        if (!handler->fetchNodes())
            return false;
        // Waiting for either signal lets a failed fetch return at once instead of using up the ten
        // seconds. A fetch that ends without a signal, as after a refused re-login, also gives
        // false, but after the full time-out; such tests call fetchNodes() themselves.
        return QTest::qWaitFor([&] { return fetched.size() + failed.size() > 0; }, 10000)
                && fetched.size() == 1;
    }

    // One kept subscription whose download carries these tags; fetched.
    bool fetchOneWithTags(const QString &token, const QStringList &tags)
    {
        // Sets the body before the list route, and both before the fetch starts. Calling this
        // twice in a test replaces the list by the newer token, while the servers of the older one
        // remain in the store.
        downloads.insert(token, FakeBackend::Reply::text(vlessBodyForTags(tags)));
        backend->on("GET", kListPath, listReply({ item(1, token) }));
        return fetch();
    }

    // Releases the one held reply and waits until it has come back; true when the handler
    // neither reported nor changed anything for it.
    bool heldReplyIsIgnored()
    {
        QSignalSpy fetched(handler, &SubscribeHandler::nodesFetched);
        QSignalSpy failed(handler, &SubscribeHandler::fetchFailed);
        QSignalSpy changed(handler, &SubscribeHandler::subscriptionsChanged);
        // Taken before the release, since the reply may be logged as soon as the event loop runs.
        // The wait asks for exactly one more completion, so no other request may be under way when
        // this is called. The signal counts are read after the wait, when the reply's callback has
        // run.
        const int completedBefore = completedRequests();
        backend->releaseHeld();
        return QTest::qWaitFor([&] { return completedRequests() == completedBefore + 1; })
                && fetched.size() + failed.size() + changed.size() == 0;
    }

    // Counts requests to a path since the record was last cleared, whatever their method.
    int requestCount(const QString &path) const
    {
        // The record is kept in a local so that both iterators come from one list.
        const auto all = backend->requests();
        return int(
                std::count_if(all.cbegin(), all.cend(), [&](const FakeBackend::Request &request) {
                    return request.path == path;
                }));
    }

private slots:
    // Runs once before the tests. The certificate comes first because the download addresses use
    // https, and the database must be open before the store can load from it.
    void initTestCase()
    {
        TestSupport::trustTestCertificate();
        QVERIFY(DatabaseHandler::getInstance()->initializeDatabase());
        SubscriptionHandler::getInstance()->loadFromDatabase();
        backend = new FakeBackend(-1, this);
        QVERIFY(backend->isListening());
        handler = SubscribeHandler::getInstance();
        auth = AuthHandler::getInstance();
    }

    // Runs before each test. Routes and bodies of the previous test go first, then the download
    // route is put back, since clearing removed it too. The request record is cleared last so that
    // the sign-in and its own fetch do not count: a test that expects one list request can compare
    // with exactly 1.
    void init()
    {
        backend->clearRoutes();
        downloads.clear();
        serveDownloads();
        // "session-1" is the token that tests later expect in the Authorization header of requests
        // made before a renewal.
        QVERIFY(signIn(u"session-1"_s));
        backend->clearRequests();
    }

    // Runs after each test, also after a failed one. It does not run the event loop between logout
    // and the checks, so signing out has to end loading and empty the list before logout()
    // returns. Signing out twice is fine, as several tests have already done it.
    void cleanup()
    {
        auth->logout();
        QVERIFY(!handler->isLoading());
        QCOMPARE(handler->subscriptionCount(), 0);
        QVERIFY(!handler->hasFetchedNodes());
    }

    // Follows a successful fetch of two plans from the list request to the database. Both
    // downloads are held, which keeps the fetch open between the list's arrival and the end of the
    // downloads so that the state in between can be checked.
    void fetchStoresEveryDownload()
    {
        downloads.insert(
                u"tok-a"_s,
                FakeBackend::Reply::text(vlessBodyForTags({ u"HK-1"_s, u"HK-2"_s, u"US-1"_s }))
                        .held());
        downloads.insert(u"tok-b"_s,
                         FakeBackend::Reply::text(vlessBodyForTags({ u"JP-1"_s })).held());
        // One plan ends in thirty days and the other has no end (0); both count as running.
        backend->on("GET", kListPath,
                    listReply({ item(1, u"tok-a"_s, kFuture), item(2, u"tok-b"_s) }));

        // One shared list records the order across different signals, which separate spies could
        // not show.
        QStringList events;
        // These three signals have the same type, so one loop can connect them; fetchFailed has
        // arguments and is connected on its own below. The init capture copies the name, because a
        // structured binding cannot be captured directly before C++20.
        for (const auto &[signal, name] :
             { std::pair{ &SubscribeHandler::subscriptionsChanged, "subscriptionsChanged" },
               std::pair{ &SubscribeHandler::isLoadingChanged, "isLoadingChanged" },
               std::pair{ &SubscribeHandler::nodesFetched, "nodesFetched" } })
            connect(handler, signal, this,
                    [&events, name = name] { events << QString::fromLatin1(name); });
        connect(handler, &SubscribeHandler::fetchFailed, this,
                [&events](const QString &error) { events << u"fetchFailed "_s + error; });

        QVERIFY(handler->fetchNodes());
        QVERIFY(handler->isLoading());
        // Both downloads are under way at the same time.
        QVERIFY(backend->waitForHeld(2));
        // The list must have arrived, since its downloads have been requested, yet its plans are
        // not shown until the downloads are in.
        QCOMPARE(handler->subscriptionCount(), 0);
        backend->releaseHeld();
        QTRY_VERIFY(events.contains(u"nodesFetched"_s));
        // The lambdas refer to the local event list, while their connections last as long as this
        // object and the handler. They have to go before the function returns, or a later signal
        // would write to a dead variable.
        disconnect(handler, nullptr, this, nullptr);

        // The list is published first, then loading ends, and nodesFetched comes last. Whoever
        // reacts to nodesFetched therefore finds the new list in place and isLoading() false.
        QCOMPARE(events,
                 (QStringList{ u"isLoadingChanged"_s, u"subscriptionsChanged"_s,
                               u"isLoadingChanged"_s, u"nodesFetched"_s }));
        QVERIFY(!handler->isLoading());
        QVERIFY(handler->hasFetchedNodes());
        QCOMPARE(handler->subscriptionCount(), 2);
        // Positions follow the order of the backend's list.
        QCOMPARE(handler->getSubscriptionUrl(0), keyFor(u"tok-a"_s));
        QCOMPARE(handler->getSubscriptionUrl(1), keyFor(u"tok-b"_s));

        // The list carries the raw session token; the downloads only the user agent.
        const auto list = backend->requests("GET", kListPath);
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().header("Authorization"), QByteArray("session-1"));
        const auto loads = backend->requests("GET", kDownloadPath);
        QCOMPARE(loads.size(), 2);
        for (const auto &request : loads) {
            QCOMPARE(request.header("User-Agent"), Platform::userAgent().toUtf8());
            QVERIFY(!request.hasHeader("Authorization"));
        }

        auto *store = SubscriptionHandler::getInstance();
        QCOMPARE(store->getSubscription(keyFor(u"tok-a"_s)).tags,
                 (QStringList{ u"HK-1"_s, u"HK-2"_s, u"US-1"_s }));
        QCOMPARE(store->getSubscription(keyFor(u"tok-b"_s)).tags, QStringList{ u"JP-1"_s });

        // A new process on the same data folder finds both subscriptions in the database.
        QProcess restart;
        // The store in this process still has the tags in memory, so asking it again would not
        // show that they reached the database. The child starts empty and can know them from
        // nowhere but the data folder.
        restart.start(QCoreApplication::applicationFilePath(), { u"--print-store"_s });
        QVERIFY(restart.waitForFinished(30000));
        QCOMPARE(restart.exitCode(), 0);
        const QJsonObject reloaded
                = QJsonDocument::fromJson(restart.readAllStandardOutput()).object();
        // Arrays compare element by element, so the order of the servers must survive the database
        // as well.
        QCOMPARE(reloaded.value(keyFor(u"tok-a"_s)).toArray(),
                 QJsonArray({ u"HK-1"_s, u"HK-2"_s, u"US-1"_s }));
        QCOMPARE(reloaded.value(keyFor(u"tok-b"_s)).toArray(), QJsonArray({ u"JP-1"_s }));
    }

    // Checks the map made from one list entry, including units and number types, and the answers
    // for positions outside the list.
    void subscriptionMap()
    {
        // The expiry is given in seconds and the reset time below in milliseconds. Both must come
        // out as milliseconds: 1,900,000,000 is multiplied by 1000, while 1,900,000,000,000 passes
        // unchanged.
        QJsonObject full = item(7, u"tok-map"_s, 1'900'000'000);
        // 107,374,182,400 does not fit into 32 bits, so a conversion through int would show up as
        // a wrong value.
        full.insert(u"traffic"_s, qint64(107374182400));
        full.insert(u"download"_s, 1024);
        full.insert(u"upload"_s, 2048);
        full.insert(u"reset_time"_s, qint64(1'900'000'000'000));
        full.insert(u"created_at"_s, 0);
        // HK-1 and HK-2 share the label before the dash, US-1 has its own, and Tokyo, without a
        // dash, is a label as it stands. Four servers thus give a node_count of 3.
        downloads.insert(u"tok-map"_s,
                         FakeBackend::Reply::text(vlessBodyForTags(
                                 { u"HK-1"_s, u"HK-2"_s, u"US-1"_s, u"Tokyo"_s })));
        backend->on("GET", kListPath, listReply({ full }));
        QVERIFY(fetch());

        const QVariantMap expected{
            { u"id"_s, 7 },
            { u"name"_s, u"Plan 7"_s },
            { u"token"_s, u"tok-map"_s },
            { u"traffic"_s, 107374182400.0 },
            { u"download"_s, 1024.0 },
            { u"upload"_s, 2048.0 },
            { u"expire_time"_s, 1'900'000'000'000.0 },
            { u"reset_time"_s, 1'900'000'000'000.0 },
            { u"node_count"_s, 3 }, // clusters, not servers
            { u"created_at"_s, 0.0 },
            { u"subscribe_id"_s, 107 },
            { u"url"_s, keyFor(u"tok-map"_s) },
        };
        const QVariantMap map = handler->getSubscription(0);
        QCOMPARE(map, expected);
        // QVariant compares numbers of different types by value, so the map comparison above would
        // accept an int where a double is meant. The types are therefore checked separately.
        QCOMPARE(map.value(u"expire_time"_s).typeId(), QMetaType::Double);
        QCOMPARE(map.value(u"node_count"_s).typeId(), QMetaType::Int);

        // With one entry in the list, -1 and 1 are the nearest positions outside it on either
        // side. Both give an empty map and an empty address.
        QVERIFY(handler->getSubscription(-1).isEmpty());
        QVERIFY(handler->getSubscription(1).isEmpty());
        QCOMPARE(handler->getSubscriptionUrl(-1), QString());
        QCOMPARE(handler->getSubscriptionUrl(1), QString());
    }

    // The same field may hold seconds or milliseconds, and the size of the number decides which.
    // Zero and negative values mean no expiry. An entry without a token is left out even though it
    // has not expired, as there is nothing to download with.
    void onlyTokensThatHaveNotExpiredAreKept()
    {
        const qint64 nowSecs = QDateTime::currentSecsSinceEpoch();
        // The margins of a minute back and an hour ahead keep the outcome the same if the test
        // runs slowly. The last two entries sit on either side of the unit limit: 99,999,999,999
        // is read as seconds, thousands of years ahead, whereas 100,000,000,000 is read as
        // milliseconds and falls in 1973.
        backend->on("GET", kListPath,
                    listReply({
                            item(1, u"never"_s, 0),
                            item(2, u"negative"_s, -1),
                            item(3, u"past-seconds"_s, nowSecs - 60),
                            item(4, u"future-seconds"_s, nowSecs + 3600),
                            item(5, u"past-msecs"_s, (nowSecs - 60) * 1000),
                            item(6, u"future-msecs"_s, (nowSecs + 3600) * 1000),
                            item(7, QString(), 0),
                            item(8, u"largest-seconds"_s, 99'999'999'999),
                            item(9, u"tiny-msecs"_s, 100'000'000'000),
                    }));
        const QStringList kept{ u"never"_s, u"negative"_s, u"future-seconds"_s, u"future-msecs"_s,
                                u"largest-seconds"_s };
        // Just the plans to be kept get a body. A download for one of the others would be answered
        // with 404 and fail the fetch.
        for (const QString &token : kept)
            downloads.insert(token, FakeBackend::Reply::text(vlessBodyForTags({ token })));
        QVERIFY(fetch());

        QStringList tokens;
        for (const auto &subscription : handler->subscriptions())
            tokens << subscription.token;
        QCOMPARE(tokens, kept);
        // One download for each kept plan: plans that were filtered out are not asked for.
        QCOMPARE(requestCount(kDownloadPath), kept.size());
    }

    // List replies that leave nothing to download but still count as a successful fetch. The limit
    // to malformed replies is drawn by listRequestFails_data.
    void nothingToDownload_data()
    {
        QTest::addColumn<FakeBackend::Reply>("reply");
        QTest::addRow("no subscriptions") << listReply({});
        // 1,000,000,000 seconds is a moment in 2001, so the first entry has expired; the second
        // has no expiry but no token either.
        QTest::addRow("expired and token-less")
                << listReply({ item(1, u"old"_s, 1'000'000'000), item(2, QString()) });
        QTest::addRow("no list at all") << FakeBackend::success();
        // An empty array in place of the data object is accepted as an account without plans,
        // unlike null or a text there.
        QTest::addRow("data an empty array") << FakeBackend::success(QJsonArray());
    }

    // With no download to wait for, the fetch must still finish by itself. The change signal comes
    // once although the list was empty before too, and the empty result counts as fetched.
    void nothingToDownload()
    {
        QFETCH(FakeBackend::Reply, reply);
        backend->on("GET", kListPath, reply);
        QSignalSpy changed(handler, &SubscribeHandler::subscriptionsChanged);
        QVERIFY(fetch());
        QCOMPARE(changed.size(), 1);
        QVERIFY(handler->hasFetchedNodes());
        QCOMPARE(handler->subscriptionCount(), 0);
        QCOMPARE(requestCount(kDownloadPath), 0);
    }

    // Asking again while a fetch is running joins it, and ensureNodesLoaded() after a finished one
    // has nothing to do. In both cases the answer is true without a new request.
    void repeatedCallsSendNothing()
    {
        downloads.insert(u"tok-r"_s, FakeBackend::Reply::text(vlessBodyForTags({ u"A-1"_s })));
        backend->on("GET", kListPath, listReply({ item(1, u"tok-r"_s) }).held());

        QVERIFY(handler->ensureNodesLoaded());
        QVERIFY(backend->waitForHeld(1));
        // Created after the first fetch has started, so it sees just what the repeated calls do.
        // They must not switch loading off and on again.
        QSignalSpy loading(handler, &SubscribeHandler::isLoadingChanged);
        QVERIFY(handler->fetchNodes());
        QVERIFY(handler->ensureNodesLoaded());
        QCOMPARE(loading.size(), 0);

        QSignalSpy fetched(handler, &SubscribeHandler::nodesFetched);
        backend->releaseHeld();
        QVERIFY(fetched.wait());
        QCOMPARE(requestCount(kListPath), 1);

        // The list is already there, so this returns true without loading. It differs from
        // fetchNodes(), which starts a new fetch once the previous one has ended.
        QVERIFY(handler->ensureNodesLoaded());
        QVERIFY(!handler->isLoading());
        QCOMPARE(requestCount(kListPath), 1);
        QCOMPARE(requestCount(kDownloadPath), 1);
    }

    // Without a login both calls return false and emit their failure before returning: no event
    // loop runs between the calls and the checks. Loading does not flicker on for them.
    void signedOutFetchFails()
    {
        auth->logout();
        QSignalSpy failed(handler, &SubscribeHandler::fetchFailed);
        QSignalSpy loading(handler, &SubscribeHandler::isLoadingChanged);
        QVERIFY(!handler->fetchNodes());
        QVERIFY(!handler->ensureNodesLoaded());
        // One failure for each of the two calls.
        QCOMPARE(failed.size(), 2);
        QCOMPARE(failed.first().first().toString(), u"Not logged in"_s);
        QCOMPARE(loading.size(), 0);
        QCOMPARE(backend->requests().size(), 0);
    }

    // A login-expired message renews the session once and retries with the renewed token; any
    // other message is reported as it came.
    void listMessage_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("renews");
        QTest::addColumn<QString>("error");
        // The texts in this and the next rows differ in wording, letter case and language, and
        // each counts as an expired login.
        QTest::addRow("login first") << u"Please login first"_s << true << QString();
        QTest::addRow("invalid access, any case") << u"Invalid Access Token"_s << true << QString();
        QTest::addRow("unauthorized upper case") << u"UNAUTHORIZED"_s << true << QString();
        QTest::addRow("Chinese login first") << u"请先登录"_s << true << QString();
        QTest::addRow("Chinese login first, other form") << u"请先登陆"_s << true << QString();
        // A message about a failed login is taken for an expired one as well, so it costs a
        // renewal before anything is reported.
        QTest::addRow("failed login still counts") << u"login failed"_s << true << QString();
        QTest::addRow("other text") << u"Server busy"_s << false << u"Server busy"_s;
        // The success word is compared with its letter case. "Success" is therefore a refusal, and
        // is shown as the error text.
        QTest::addRow("success in another case") << u"Success"_s << false << u"Success"_s;
        // An empty message gives the user nothing to read, so a general text takes its place.
        QTest::addRow("empty") << QString() << false << u"Failed to fetch subscriptions"_s;
    }

    void listMessage()
    {
        QFETCH(QString, message);
        QFETCH(bool, renews);
        QFETCH(QString, error);
        downloads.insert(u"tok-renewed"_s,
                         FakeBackend::Reply::text(vlessBodyForTags({ u"R-1"_s })));
        // The answer depends on the token sent: "session-2" gets the list and other tokens get the
        // message. A renewed fetch can therefore succeed only if the retry really carries the new
        // token.
        backend->on("GET", kListPath, [message](const FakeBackend::Request &request) {
            if (request.header("Authorization") == "session-2")
                return listReply({ item(1, u"tok-renewed"_s) });
            return FakeBackend::envelope(message);
        });
        // The login would work in the rows without renewal too, so a login count of 0 there shows
        // that the handler did not ask.
        backend->on("POST", kLoginPath,
                    FakeBackend::success(QJsonObject{ { u"token"_s, u"session-2"_s } }));

        QSignalSpy failed(handler, &SubscribeHandler::fetchFailed);
        QSignalSpy loading(handler, &SubscribeHandler::isLoadingChanged);
        QCOMPARE(fetch(), renews);
        QCOMPARE(loading.size(), 2); // loading for the whole fetch, retry included
        const auto lists = backend->requests("GET", kListPath);
        if (renews) {
            QCOMPARE(requestCount(kLoginPath), 1);
            QCOMPARE(lists.size(), 2);
            QCOMPARE(lists.at(0).header("Authorization"), QByteArray("session-1"));
            QCOMPARE(lists.at(1).header("Authorization"), QByteArray("session-2"));
            QCOMPARE(handler->subscriptionCount(), 1);
            QCOMPARE(auth->authToken(), u"session-2"_s);
        } else {
            QCOMPARE(requestCount(kLoginPath), 0);
            QCOMPARE(lists.size(), 1);
            QCOMPARE(failed.size(), 1);
            QCOMPARE(failed.first().first().toString(), error);
        }
    }

    // The two ways in which a renewal does not help: the new token meets the same answer, or no
    // new token is given.
    void renewalIsTriedOnce_data()
    {
        QTest::addColumn<bool>("reloginAccepted");
        QTest::addRow("retry also says login") << true;
        QTest::addRow("re-login refused") << false;
    }

    void renewalIsTriedOnce()
    {
        QFETCH(bool, reloginAccepted);
        // The same message for every token, so a handler that kept renewing would loop between
        // list and login; the request counts below would show it.
        backend->on("GET", kListPath, FakeBackend::envelope(u"Please login first"_s));
        backend->on("POST", kLoginPath,
                    reloginAccepted
                            ? FakeBackend::success(QJsonObject{ { u"token"_s, u"session-2"_s } })
                            : FakeBackend::envelope(u"wrong password"_s));
        QSignalSpy failed(handler, &SubscribeHandler::fetchFailed);
        QSignalSpy expired(auth, &AuthHandler::sessionExpired);
        // Called directly because the refused case ends without a fetch signal, which fetch()
        // would sit out to its time-out. The wait below includes sessionExpired for the same
        // reason.
        QVERIFY(handler->fetchNodes());
        QTRY_VERIFY_WITH_TIMEOUT(failed.size() + expired.size() > 0, 10000);
        // The first signal has ended the wait. The short pause gives a second signal or a further
        // request time to appear before the counts are checked.
        QTest::qWait(50);
        if (reloginAccepted) {
            QCOMPARE(failed.size(), 1);
            QCOMPARE(failed.first().first().toString(), kAuthExpired);
            QCOMPARE(expired.size(), 0);
        } else {
            // A refused re-login ends the session; the fetch ends with it, unreported.
            QCOMPARE(failed.size(), 0);
            QCOMPARE(expired.size(), 1);
            QVERIFY(!auth->isLoggedIn());
        }
        QCOMPARE(requestCount(kLoginPath), 1);
        // An accepted login leads to one repeated list request, two in total; a refused one leaves
        // it at the first.
        QCOMPARE(requestCount(kListPath), reloginAccepted ? 2 : 1);
        QVERIFY(!handler->isLoading());
    }

    void listRequestFails_data()
    {
        QTest::addColumn<FakeBackend::Reply>("reply");
        QTest::addColumn<QString>("error");
        // The body of a server error is not shown to the user; a general text replaces the HTML.
        QTest::addRow("500") << FakeBackend::Reply::text("<html>oops</html>", 500)
                             << u"Server error, please try again later"_s;
        // An error status with a readable message in its body passes that message on.
        QTest::addRow("404 with a message")
                << FakeBackend::envelope(u"gone away"_s, {}, 404) << u"gone away"_s;
        QTest::addRow("connection dropped")
                << FakeBackend::Reply::dropped() << u"Unable to connect to server"_s;
        // A success without its data is malformed, not an empty account.
        QTest::addRow("success without data")
                << FakeBackend::Reply::json(QJsonObject{ { u"msg"_s, u"success"_s } })
                << u"Failed to fetch subscriptions"_s;
        // Null is treated like missing data. An empty array in the same place is accepted, see
        // nothingToDownload_data.
        QTest::addRow("success with null data") << FakeBackend::Reply::json(
                QJsonObject{ { u"msg"_s, u"success"_s }, { u"data"_s, QJsonValue() } })
                                                << u"Failed to fetch subscriptions"_s;
        QTest::addRow("success with text data") << FakeBackend::Reply::json(
                QJsonObject{ { u"msg"_s, u"success"_s }, { u"data"_s, u"none"_s } })
                                                << u"Failed to fetch subscriptions"_s;
    }

    // A failed list request other than a refused token (listRefusedTokenRenews) is reported
    // without renewal, and the earlier list stays.
    void listRequestFails()
    {
        QFETCH(FakeBackend::Reply, reply);
        QFETCH(QString, error);
        // The earlier list has to be there first; with an empty handler a lost list could not be
        // told from a kept one.
        QVERIFY(fetchOneWithTags(u"tok-earlier"_s, { u"E-1"_s }));
        backend->on("GET", kListPath, reply);
        // Clears away the requests of the setup fetch. The spies below are created after it for
        // the same reason.
        backend->clearRequests();

        QSignalSpy failed(handler, &SubscribeHandler::fetchFailed);
        QSignalSpy changed(handler, &SubscribeHandler::subscriptionsChanged);
        QVERIFY(!fetch());
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), error);
        QCOMPARE(requestCount(kLoginPath), 0);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(handler->subscriptionCount(), 1);
        // Still true from the earlier fetch: a failed refresh does not make the handler forget
        // that it once had a list.
        QVERIFY(handler->hasFetchedNodes());
        QVERIFY(!handler->isLoading());
    }

    // A list request refused with 401 or 403 (the token was cancelled, say by a sign-in
    // elsewhere) renews the login once with the saved password and asks again; a refused
    // re-login ends the session, a second refusal is reported as an expired login. The earlier
    // list is never replaced by an empty one.
    void listRefusedTokenRenews_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("relogin"); // "accepted", "refused"
        QTest::addColumn<bool>("retryRefused");
        QTest::addRow("401, renewed") << 401 << u"accepted"_s << false;
        QTest::addRow("403, renewed") << 403 << u"accepted"_s << false;
        QTest::addRow("401, re-login refused") << 401 << u"refused"_s << false;
        QTest::addRow("403, re-login refused") << 403 << u"refused"_s << false;
        // Here the login works but the list refuses the new token as well, which must end in an
        // error and not in another renewal.
        QTest::addRow("401, renewed token refused too") << 401 << u"accepted"_s << true;
    }

    void listRefusedTokenRenews()
    {
        QFETCH(int, status);
        QFETCH(QString, relogin);
        QFETCH(bool, retryRefused);
        QVERIFY(fetchOneWithTags(u"tok-earlier"_s, { u"E-1"_s }));
        downloads.insert(u"tok-renewed"_s,
                         FakeBackend::Reply::text(vlessBodyForTags({ u"R-1"_s, u"R-2"_s })));
        // The list is given out when the request carries the new token and this row allows the
        // retry. Otherwise the row's status is sent, for the old and the new token alike.
        backend->on("GET", kListPath, [status, retryRefused](const FakeBackend::Request &request) {
            if (request.header("Authorization") == "session-2" && !retryRefused)
                return listReply({ item(1, u"tok-renewed"_s) });
            return FakeBackend::Reply::text("{\"message\":\"Unauthenticated.\"}", status);
        });
        backend->on("POST", kLoginPath,
                    relogin == "accepted"_L1
                            ? FakeBackend::success(QJsonObject{ { u"token"_s, u"session-2"_s } })
                            : FakeBackend::envelope(u"wrong password"_s));
        // Leaves the setup fetch out of the counts, so lists.at(0) below is the first request of
        // the fetch under test.
        backend->clearRequests();

        QSignalSpy fetched(handler, &SubscribeHandler::nodesFetched);
        QSignalSpy failed(handler, &SubscribeHandler::fetchFailed);
        QSignalSpy expired(auth, &AuthHandler::sessionExpired);
        QVERIFY(handler->fetchNodes());
        QTRY_VERIFY_WITH_TIMEOUT(fetched.size() + failed.size() + expired.size() > 0, 10000);
        // Leaves time for an unwanted second signal or request before the counts are read.
        QTest::qWait(50);
        QCOMPARE(requestCount(kLoginPath), 1);
        QVERIFY(!handler->isLoading());
        if (relogin == "refused"_L1) {
            // The session ends with the expired-login notice; nothing of the list is reported.
            QCOMPARE(expired.size(), 1);
            QCOMPARE(failed.size(), 0);
            QVERIFY(!auth->isLoggedIn());
            QCOMPARE(requestCount(kListPath), 1);
            return;
        }
        QCOMPARE(expired.size(), 0);
        // The renewed token is kept even if the list refuses it too: the login itself worked, and
        // the session goes on.
        QCOMPARE(auth->authToken(), u"session-2"_s);
        const auto lists = backend->requests("GET", kListPath);
        QCOMPARE(lists.size(), 2);
        QCOMPARE(lists.at(0).header("Authorization"), QByteArray("session-1"));
        QCOMPARE(lists.at(1).header("Authorization"), QByteArray("session-2"));
        if (retryRefused) {
            QCOMPARE(failed.size(), 1);
            QCOMPARE(failed.first().first().toString(), kAuthExpired);
            // This is still the earlier plan, kept in spite of the second refusal.
            QCOMPARE(handler->subscriptionCount(), 1);
            QVERIFY(handler->hasFetchedNodes());
        } else {
            QCOMPARE(failed.size(), 0);
            QCOMPARE(fetched.size(), 1);
            QCOMPARE(handler->subscriptionCount(), 1);
            // The count is 1 before and after the renewal, so it cannot tell the two lists apart.
            // The token in the address shows that the new one has replaced the earlier one.
            QCOMPARE(handler->getSubscriptionUrl(0).contains("tok-renewed"_L1), true);
        }
    }

    void oneFailedDownloadFailsTheFetch_data()
    {
        QTest::addColumn<FakeBackend::Reply>("failing");
        QTest::addRow("server error") << FakeBackend::Reply::text("boom", 500);
        // The request itself goes through, but a body without a usable link counts as a failed
        // download.
        QTest::addRow("no usable link") << FakeBackend::Reply::text(
                shareLinkBody({ u"vmess://eyJhZGQiOiIxLjIuMy40In0="_s }));
        QTest::addRow("connection dropped") << FakeBackend::Reply::dropped();
    }

    // Three plans are fetched together: the first succeeds, the second fails in the way of the
    // row, and the third is held back. This separates the moment of the failure from the moment it
    // is reported.
    void oneFailedDownloadFailsTheFetch()
    {
        QFETCH(FakeBackend::Reply, failing);
        QVERIFY(fetchOneWithTags(u"tok-before"_s, { u"B-1"_s }));

        downloads.insert(u"tok-1"_s, FakeBackend::Reply::text(vlessBodyForTags({ u"One-1"_s })));
        downloads.insert(u"tok-2"_s, failing);
        downloads.insert(u"tok-3"_s,
                         FakeBackend::Reply::text(vlessBodyForTags({ u"Three-1"_s })).held());
        backend->on("GET", kListPath,
                    listReply({ item(1, u"tok-1"_s), item(2, u"tok-2"_s), item(3, u"tok-3"_s) }));

        QSignalSpy failed(handler, &SubscribeHandler::fetchFailed);
        QSignalSpy fetched(handler, &SubscribeHandler::nodesFetched);
        // Taken before the fetch, as the log already holds completions of earlier requests. The
        // sum awaited below is one list and two downloads; a request that fails is counted too, so
        // it holds for the dropped connection as well.
        const int completedBefore = completedRequests();
        QVERIFY(handler->fetchNodes());
        QVERIFY(backend->waitForHeld(1));
        // The list and the first two downloads are done; the failure waits for the last one.
        QTRY_COMPARE(completedRequests(), completedBefore + 3);
        // The second download has failed by now, yet the handler still loads and shows the earlier
        // plan.
        QCOMPARE(failed.size(), 0);
        QCOMPARE(handler->subscriptionCount(), 1);
        QVERIFY(handler->isLoading());

        backend->releaseHeld();
        QVERIFY(failed.wait());
        QCOMPARE(failed.first().first().toString(), kConfigFailed);
        QCOMPARE(fetched.size(), 0);
        // The earlier list stays: a failed refresh takes no subscription away.
        QCOMPARE(handler->subscriptionCount(), 1);
        QCOMPARE(handler->getSubscriptionUrl(0), keyFor(u"tok-before"_s));
        // The model carries the failure next to the rows it still shows, so the error and the
        // earlier list can be seen together.
        QVERIFY(handler->subscriptionModel()->failed());
        QVERIFY(handler->hasFetchedNodes());
        QVERIFY(!handler->isLoading());

        // Downloads are stored one by one: the good ones stay although the fetch as a whole
        // failed, including the third, which arrived after the failure. The failed one leaves no
        // servers under its key.
        auto *store = SubscriptionHandler::getInstance();
        QCOMPARE(store->getSubscription(keyFor(u"tok-1"_s)).tags, QStringList{ u"One-1"_s });
        QCOMPARE(store->getSubscription(keyFor(u"tok-3"_s)).tags, QStringList{ u"Three-1"_s });
        QVERIFY(store->getSubscription(keyFor(u"tok-2"_s)).tags.isEmpty());
    }

    // A failed download is reported with the kind of its failure.
    void downloadFailureKinds_data()
    {
        QTest::addColumn<FakeBackend::Reply>("failing");
        // The kind travels through the table as an int and is turned back into Failure::Kind for
        // the comparison.
        QTest::addColumn<int>("kind");
        QTest::addRow("server error")
                << FakeBackend::Reply::text("boom", 500) << int(Failure::Unknown);
        QTest::addRow("no usable link") << FakeBackend::Reply::text(
                shareLinkBody({ u"vmess://eyJhZGQiOiIxLjIuMy40In0="_s }))
                                        << int(Failure::Unknown);
        QTest::addRow("connection dropped")
                << FakeBackend::Reply::dropped() << int(Failure::Network);
        // Cut off by the transfer time-out of 30 s.
        QTest::addRow("server stops sending")
                << FakeBackend::Reply::text("vless://").stalled(2) << int(Failure::Timeout);
    }

    void downloadFailureKinds()
    {
        QFETCH(FakeBackend::Reply, failing);
        QFETCH(int, kind);
        downloads.insert(u"tok-1"_s, failing);
        backend->on("GET", kListPath, listReply({ item(1, u"tok-1"_s) }));

        QSignalSpy failed(handler, &SubscribeHandler::fetchFailed);
        QVERIFY(handler->fetchNodes());
        // Ninety seconds leave ample room for the row that ends with the 30-second transfer
        // time-out.
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 90000);
        QCOMPARE(failed.first().at(0).toString(), kConfigFailed);
        // The signal's second argument holds the kind. The text in the first is the same in all
        // rows, so the kind alone tells the failures apart.
        QCOMPARE(failed.first().at(1).value<Failure::Kind>(), Failure::Kind(kind));
    }

    // Expiry is judged by the backend's clock (its replies' "Date"): with the computer 20 years
    // ahead, plans the backend still runs are kept, and one it ended is not.
    void expiryIsJudgedByTheBackendsClock()
    {
        const QDateTime backendNow = QDateTime::currentDateTimeUtc().addYears(-20);
        // An HTTP date needs English day and month names, which the C locale gives whatever the
        // system language is. "GMT" is appended after formatting because the M inside a format
        // string would be replaced by the month.
        const QByteArray date
                = QLocale::c().toString(backendNow, u"ddd, dd MMM yyyy HH:mm:ss"_s).toLatin1()
                + " GMT";
        const qint64 backendSecs = backendNow.toSecsSinceEpoch();
        // By the computer's clock all three plans ended about twenty years ago. By the backend's
        // clock the first has thirty days left, the second ended a minute ago, and the third,
        // given in milliseconds, has an hour.
        FakeBackend::Reply list
                = listReply({ item(1, u"running"_s, backendSecs + 30 * 24 * 3600),
                              item(2, u"ended"_s, backendSecs - 60),
                              item(3, u"running-msecs"_s, (backendSecs + 3600) * 1000) });
        backend->on("GET", kListPath, list.withHeader("Date", date));
        // The ended plan gets no body: downloading it would bring a 404 and fail the fetch.
        for (const QString &token : { u"running"_s, u"running-msecs"_s })
            downloads.insert(token, FakeBackend::Reply::text(vlessBodyForTags({ token })));
        QVERIFY(fetch());
        // The clock is shared state and now runs twenty years behind. It is put back before the
        // comparison below, which leaves the function if it fails, so that later tests are not
        // judged by the old date.
        BackendClock::reset();

        QStringList tokens;
        for (const auto &subscription : handler->subscriptions())
            tokens << subscription.token;
        QCOMPARE(tokens, (QStringList{ u"running"_s, u"running-msecs"_s }));
    }

    // Signing out while the list is on its way: the fetch ends at once and its reply, arriving
    // for another account, is dropped.
    void staleListReplyEmitsNothing()
    {
        downloads.insert(u"tok-old"_s, FakeBackend::Reply::text(vlessBodyForTags({ u"Old-1"_s })));
        backend->on("GET", kListPath, listReply({ item(1, u"tok-old"_s) }).held());
        QVERIFY(handler->fetchNodes());
        QVERIFY(backend->waitForHeld(1));

        QSignalSpy loading(handler, &SubscribeHandler::isLoadingChanged);
        auth->logout();
        // Loading ends once and within logout(), not when the old reply finally arrives.
        QCOMPARE(loading.size(), 1);
        QVERIFY(!handler->isLoading());
        // The next account's own first fetch finds no subscription.
        backend->on("GET", kListPath, listReply({}));
        QVERIFY(signIn(u"session-other"_s));
        // The new account's sign-in has switched loading on and off itself. Counting from here
        // shows whether the old reply adds a change.
        const qsizetype loadingChanges = loading.size();

        QVERIFY(heldReplyIsIgnored());
        QCOMPARE(loading.size(), loadingChanges);
        QCOMPARE(handler->subscriptionCount(), 0);
        // The old list's token was not downloaded for either account.
        QCOMPARE(requestCount(kDownloadPath), 0);
    }

    // A list call of the previous account that fails after the next one signed in leaves the
    // next account's list as it is: no failure, no Retry, no loading.
    void staleFailureLeavesTheNextAccount()
    {
        // The held answer is an error this time, so it would go through the handler's failure path
        // and not its success path.
        backend->on("GET", kListPath, FakeBackend::envelope(u"boom"_s, QJsonObject(), 500).held());
        QVERIFY(handler->fetchNodes());
        QVERIFY(backend->waitForHeld(1));
        auth->logout();
        backend->on("GET", kListPath, listReply({}));
        QVERIFY(signIn(u"session-other"_s));
        const SubscriptionListModel *list = handler->subscriptionModel();
        // The state before the old failure arrives; the same state is demanded again afterwards.
        QCOMPARE(list->loadState(), KeyedListModel::Ready);

        QVERIFY(heldReplyIsIgnored());
        QCOMPARE(list->loadState(), KeyedListModel::Ready);
        QVERIFY(!list->failed());
        QVERIFY(!list->loading());
        QCOMPARE(list->failureText(), QString());
    }

    // Downloads that finish after the account changed are neither reported nor stored.
    void staleDownloadsAreDropped()
    {
        // The account changes one step later than in staleListReplyEmitsNothing: the list has been
        // processed and its download is on the way.
        downloads.insert(u"tok-gone"_s,
                         FakeBackend::Reply::text(vlessBodyForTags({ u"Gone-1"_s })).held());
        backend->on("GET", kListPath, listReply({ item(1, u"tok-gone"_s) }));
        QVERIFY(handler->fetchNodes());
        QVERIFY(backend->waitForHeld(1));

        auth->logout();
        backend->on("GET", kListPath, listReply({}));
        QVERIFY(signIn(u"session-other"_s));
        QVERIFY(heldReplyIsIgnored());
        // Looks into the store itself, because the handler's list is empty for the new account and
        // could not show servers that had been written all the same.
        QVERIFY(SubscriptionHandler::getInstance()
                        ->getSubscription(keyFor(u"tok-gone"_s))
                        .tags.isEmpty());

        // The new account fetches normally.
        QVERIFY(fetchOneWithTags(u"tok-new"_s, { u"New-1"_s }));
        QCOMPARE(handler->getSubscriptionUrl(0), keyFor(u"tok-new"_s));
    }

    // The re-login waits in a nested event loop; a sign-out meanwhile ends the fetch for good.
    void signOutDuringRenewalStopsTheRetry()
    {
        backend->on("GET", kListPath, FakeBackend::envelope(u"Please login first"_s));
        // Runs while the handler waits for the login answer. Signing out here and then granting a
        // token shows that even a successful answer does not bring the ended fetch back.
        backend->on("POST", kLoginPath, [this](const FakeBackend::Request &) {
            auth->logout();
            return FakeBackend::success(QJsonObject{ { u"token"_s, u"session-2"_s } });
        });
        QSignalSpy fetched(handler, &SubscribeHandler::nodesFetched);
        QSignalSpy failed(handler, &SubscribeHandler::fetchFailed);
        const int completedBefore = completedRequests();
        QVERIFY(handler->fetchNodes());
        // The list request, then the re-login inside its callback.
        QTRY_COMPARE(completedRequests(), completedBefore + 2);
        QVERIFY(!handler->isLoading());
        QCOMPARE(fetched.size() + failed.size(), 0);
        // The list was not asked for a second time with the token that arrived too late.
        QCOMPARE(requestCount(kListPath), 1);
    }

    // The account's first fetch runs at its sign-in, with no page asking; a sign-out fetches
    // nothing.
    void signInStartsTheFirstFetch()
    {
        // The sign-in made by init has already had its fetch, so the account is signed out to
        // begin anew.
        auth->logout();
        downloads.insert(u"tok-first"_s, FakeBackend::Reply::text(vlessBodyForTags({ u"JP-1"_s })));
        backend->on("GET", kListPath, listReply({ item(1, u"tok-first"_s) }));
        backend->clearRequests();
        QSignalSpy fetched(handler, &SubscribeHandler::nodesFetched);
        // The plain helper returns without waiting for the fetch. The signIn() of this class would
        // wait for loading to end, and the wait for nodesFetched below would then come too late.
        QVERIFY(TestSupport::signIn(*backend, u"user@example.com"_s, u"secret"_s, u"session-2"_s));
        QVERIFY(fetched.wait(10000));
        QCOMPARE(handler->subscriptionCount(), 1);
        QVERIFY(handler->hasFetchedNodes());
        QCOMPARE(handler->subscriptionModel()->loadState(), KeyedListModel::Ready);
        QCOMPARE(requestCount(kListPath), 1);
        auth->logout();
        // Signing out returns the model to Idle, which is distinct from Ready with no rows:
        // nothing has been asked for yet.
        QCOMPARE(handler->subscriptionModel()->loadState(), KeyedListModel::Idle);
        QVERIFY(!handler->isLoading());
        QCOMPARE(requestCount(kListPath), 1);
    }

    void downloadUrlIsMaskedInTheLog()
    {
        QVERIFY(fetchOneWithTags(u"secret-token-4711"_s, { u"M-1"_s }));
        const QString log = logText();
        QVERIFY(!log.contains(u"secret-token-4711"_s));
        QVERIFY(!log.contains(u"session-1"_s));
        // Shows that the address was logged with its token part hidden. Without this line the two
        // checks above would also pass on an empty log.
        QVERIFY(log.contains(u"/api/subscribe?token="_s));
    }

    // Groups the servers of one plan by the label before the dash and checks the lookups built on
    // these groups.
    void clustersOfASubscription()
    {
        QVERIFY(fetchOneWithTags(u"tok-clusters"_s,
                                 { u"DE-1"_s, u"US-1"_s, u"DE-2"_s, u"JP-vip-1"_s, u"HK-1"_s,
                                   u"HK-VIP-2"_s, u"BR-1"_s }));
        const QString key = keyFor(u"tok-clusters"_s);
        QStringList order;
        for (const QVariant &cluster : handler->getNodes(key))
            order << cluster.toMap().value(u"name"_s).toString();
        // The clusters come in an order of the handler's own. By first appearance in the tags it
        // would have been DE, US, JP, HK, BR.
        QCOMPARE(order, (QStringList{ u"JP"_s, u"HK"_s, u"US"_s, u"DE"_s, u"BR"_s }));
        // HK-1 and HK-VIP-2 make up the two servers, and one VIP tag is enough to mark the
        // cluster.
        QCOMPARE(handler->getNodes(key).at(1).toMap(),
                 (QVariantMap{ { u"name"_s, u"HK"_s }, { u"count"_s, 2 }, { u"hasVip"_s, true } }));

        QCOMPARE(handler->clusterForTag(key, u"DE-2"_s), u"DE"_s);
        // The tag itself must be among the stored ones. DE-3 is not, although its label names a
        // cluster that exists.
        QCOMPARE(handler->clusterForTag(key, u"DE-3"_s), QString());
        QCOMPARE(handler->clusterForTag(key, QString()), QString());

        QSet<QString> inCluster;
        // The pick is random, so one call proves little. With even picks between two tags, the
        // chance that 200 draws miss one of them is negligible.
        for (int i = 0; i < 200; ++i)
            inCluster << handler->randomTagForCluster(key, u"HK"_s);
        QCOMPARE(inCluster, (QSet<QString>{ u"HK-1"_s, u"HK-VIP-2"_s }));
        // Cluster names are compared exactly: the trailing blank is enough for no match.
        QCOMPARE(handler->randomTagForCluster(key, u"HK "_s), QString());
        QCOMPARE(handler->randomTagForCluster(key, u"FR"_s), QString());

        QSet<QString> automatic;
        for (int i = 0; i < 200; ++i)
            automatic << handler->randomTagForSubscription(key);
        // A pick for the whole plan keeps to the VIP servers when there are some, in either letter
        // case. The five others do not turn up.
        QCOMPARE(automatic, (QSet<QString>{ u"JP-vip-1"_s, u"HK-VIP-2"_s }));

        // A Chinese country name leads to the same kind of flag as a code would, and the next line
        // goes the other way, from a code to a name in the given language.
        QCOMPARE(handler->clusterFlagIconPath(u"美国"_s), u"qrc:/flags/us.png"_s);
        QCOMPARE(handler->clusterDisplayName(u"JP"_s, u"zh-Hant"_s), u"日本"_s);
    }

    // A key the list does not hold finds no servers, even when they are still stored.
    void keyWithoutSubscription_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addRow("empty key") << QString();
        QTest::addRow("not listed") << u"tok-other"_s;
        QTest::addRow("listed before, not now") << u"tok-gone"_s;
    }

    void keyWithoutSubscription()
    {
        QFETCH(QString, token);
        // The second fetch replaces the list, so the first token is no longer listed while its
        // servers remain stored. That is the case of the third row.
        QVERIFY(fetchOneWithTags(u"tok-gone"_s, { u"US-2"_s }));
        QVERIFY(fetchOneWithTags(u"tok-index"_s, { u"US-1"_s }));
        // The empty row must test a truly empty key; keyFor() would turn it into an address with
        // an empty token.
        const QString key = token.isEmpty() ? QString() : keyFor(token);
        QVERIFY(handler->getNodes(key).isEmpty());
        QCOMPARE(handler->clusterForTag(key, u"US-1"_s), QString());
        QCOMPARE(handler->clusterForTag(key, u"US-2"_s), QString());
        QCOMPARE(handler->randomTagForCluster(key, u"US"_s), QString());
        QCOMPARE(handler->randomTagForSubscription(key), QString());
    }

    void claim_data()
    {
        QTest::addColumn<FakeBackend::Reply>("reply");
        QTest::addColumn<QString>("outcome"); // "claimed", "unavailable" or "failed"
        QTest::addColumn<QVariant>("value");

        // Undefined is what marks the field as left out. Null or 0 could not serve for that, since
        // both are values that can be sent.
        const auto data = [](bool success, const QJsonValue &remaining = QJsonValue::Undefined) {
            QJsonObject object{ { u"success"_s, success } };
            if (!remaining.isUndefined())
                object.insert(u"remaining_time"_s, remaining);
            return object;
        };
        // Builds a reply whose message is not the success word, with the given payload as its
        // data.
        const auto refused = [](const QString &msg, const QJsonObject &payload = {}) {
            return FakeBackend::envelope(msg, payload);
        };
        QTest::addRow("granted") << FakeBackend::success(data(true)) << u"claimed"_s << QVariant();
        QTest::addRow("not granted, remaining time")
                << FakeBackend::success(data(false, 300)) << u"unavailable"_s << QVariant(300LL);
        // The backend's number is also accepted as text: "45" gives 45 seconds.
        QTest::addRow("not granted, remaining time as text")
                << FakeBackend::success(data(false, u"45"_s)) << u"unavailable"_s << QVariant(45LL);
        // Without the field the waiting time is 0, and the claim still counts as unavailable, not
        // as failed.
        QTest::addRow("not granted, no remaining time")
                << FakeBackend::success(data(false)) << u"unavailable"_s << QVariant(0LL);
        // A negative time is handed on as it is, not raised to 0.
        QTest::addRow("not granted, negative remaining time")
                << FakeBackend::success(data(false, -5)) << u"unavailable"_s << QVariant(-5LL);
        // Two numbers compete here: 50 from the data and 120 from the message. The data wins.
        QTest::addRow("refused with remaining time over the message's number")
                << refused(u"Please wait 120 seconds"_s, data(false, 50)) << u"unavailable"_s
                << QVariant(50LL);
        // With no data to go by, the number in front of the word "seconds" in the message is used.
        // The rows that follow test its limits: letter case, the singular, and blanks or tabs in
        // between.
        QTest::addRow("seconds in the message")
                << refused(u"Please wait 120 seconds"_s) << u"unavailable"_s << QVariant(120LL);
        QTest::addRow("seconds in capitals")
                << refused(u"Try again in 120 SECONDS."_s) << u"unavailable"_s << QVariant(120LL);
        QTest::addRow("one second")
                << refused(u"wait 1 second"_s) << u"unavailable"_s << QVariant(1LL);
        QTest::addRow("several blanks")
                << refused(u"retry after 75 \t seconds"_s) << u"unavailable"_s << QVariant(75LL);
        // No waiting time is read from a 0 in the message, so it is an ordinary failure with its
        // text. A missing field in a success reply is different: that gives unavailable with 0.
        QTest::addRow("zero seconds")
                << refused(u"wait 0 seconds"_s) << u"failed"_s << QVariant(u"wait 0 seconds"_s);
        // At least one blank is needed between the number and the word, so the 120 is not
        // recognised and the text is passed on.
        QTest::addRow("no blank before the word")
                << refused(u"wait 120seconds"_s) << u"failed"_s << QVariant(u"wait 120seconds"_s);
        QTest::addRow("abbreviated unit")
                << refused(u"wait 120s"_s) << u"failed"_s << QVariant(u"wait 120s"_s);
        // The word must end after "second" or "seconds"; a longer word that merely begins that way
        // does not count.
        QTest::addRow("longer word")
                << refused(u"wait 5 secondsss"_s) << u"failed"_s << QVariant(u"wait 5 secondsss"_s);
        // Twenty nines exceed 64 bits, whose largest signed value has nineteen digits. The number
        // is then disregarded and the message reported as a failure.
        QTest::addRow("number too large")
                << refused(u"wait 99999999999999999999 seconds"_s) << u"failed"_s
                << QVariant(u"wait 99999999999999999999 seconds"_s);
        QTest::addRow("other refusal") << refused(u"Free plan already used"_s) << u"failed"_s
                                       << QVariant(u"Free plan already used"_s);
        QTest::addRow("empty message")
                << refused(QString()) << u"failed"_s << QVariant(u"Failed to claim free plan"_s);
        // A "success" without its answer is malformed, not a plan that is unavailable for 0 s.
        QTest::addRow("success without data")
                << FakeBackend::Reply::json(QJsonObject{ { u"msg"_s, u"success"_s } })
                << u"failed"_s << QVariant(u"Failed to claim free plan"_s);
        // The remaining time alone does not say whether the claim was granted, so the answer
        // counts as malformed.
        QTest::addRow("success with data that says nothing")
                << FakeBackend::success(QJsonObject{ { u"remaining_time"_s, 30 } }) << u"failed"_s
                << QVariant(u"Failed to claim free plan"_s);
        // The list request would renew the login on this text; a claim just reports it.
        QTest::addRow("login-expired message is not renewed")
                << refused(u"Please login first"_s) << u"failed"_s
                << QVariant(u"Please login first"_s);
        // For a refused token the text in the body gives way to the general one about an expired
        // login.
        QTest::addRow("401") << FakeBackend::envelope(u"token expired"_s, {}, 401) << u"failed"_s
                             << QVariant(kAuthExpired);
        QTest::addRow("403") << FakeBackend::Reply::text("no", 403) << u"failed"_s
                             << QVariant(kAuthExpired);
        QTest::addRow("502") << FakeBackend::Reply::text("<html>bad gateway</html>", 502)
                             << u"failed"_s << QVariant(u"Server error, please try again later"_s);
    }

    // Sends one claim per row and checks that exactly one outcome is signalled, with the right
    // value and follow-up.
    void claim()
    {
        QFETCH(FakeBackend::Reply, reply);
        QFETCH(QString, outcome);
        QFETCH(QVariant, value);
        backend->on("POST", kClaimPath, reply);
        downloads.insert(u"tok-free"_s,
                         FakeBackend::Reply::text(vlessBodyForTags({ u"Free-1"_s })));
        // The list is ready in every row, so a fetch started after an unsuccessful claim would
        // succeed and show in the request count.
        backend->on("GET", kListPath, listReply({ item(1, u"tok-free"_s) }));

        // Outcomes and loading changes go into one list, which shows both their number and their
        // order.
        QStringList events;
        QVariant received;
        connect(handler, &SubscribeHandler::freeSubscriptionClaimed, this,
                [&] { events << u"claimed"_s; });
        connect(handler, &SubscribeHandler::freeSubscriptionClaimUnavailable, this,
                [&](qlonglong seconds) {
                    events << u"unavailable"_s;
                    received = seconds;
                });
        connect(handler, &SubscribeHandler::freeSubscriptionClaimFailed, this,
                [&](const QString &error) {
                    events << u"failed"_s;
                    received = error;
                });
        connect(handler, &SubscribeHandler::isLoadingChanged, this,
                [&] { events << u"isLoadingChanged"_s; });

        // The call returns when the answer has been dealt with: the result and the events are
        // checked right after it, with no wait in between.
        const bool result = handler->claimFreeSubscription();
        QCOMPARE(result, outcome == "claimed"_L1);
        if (outcome == "claimed"_L1) {
            // The grant starts a fresh fetch after it has been announced.
            QCOMPARE(events, (QStringList{ u"claimed"_s, u"isLoadingChanged"_s }));
            QVERIFY(handler->isLoading());
            // The fetch begun by the grant still needs the event loop for its replies, so a spy
            // created now does not miss its end.
            QSignalSpy fetched(handler, &SubscribeHandler::nodesFetched);
            QVERIFY(fetched.wait());
            QCOMPARE(handler->subscriptionCount(), 1);
        } else {
            QCOMPARE(events, QStringList{ outcome });
            QCOMPARE(received, value);
            QVERIFY(!handler->isLoading());
            QCOMPARE(requestCount(kListPath), 0);
        }
        // The lambdas hold references to the locals above and have to be disconnected before these
        // go out of scope.
        disconnect(handler, nullptr, this, nullptr);

        const auto claims = backend->requests("POST", kClaimPath);
        QCOMPARE(claims.size(), 1);
        QCOMPARE(claims.first().header("Authorization"), QByteArray("session-1"));
        QVERIFY(claims.first().body.isEmpty());
        // Holds for the 401 and 403 rows as well: a claim does not renew the login.
        QCOMPARE(requestCount(kLoginPath), 0);
    }

    void claimWhileSignedOut()
    {
        auth->logout();
        QSignalSpy failed(handler, &SubscribeHandler::freeSubscriptionClaimFailed);
        QVERIFY(!handler->claimFreeSubscription());
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), u"Not logged in"_s);
        QCOMPARE(backend->requests().size(), 0);
    }

    // A claim answered after the account signed out is not reported to anyone.
    void claimAnswerAfterSignOutIsDropped()
    {
        // Signs the account out while its claim is being answered, and then grants the plan. The
        // call returns false in spite of the grant, emits none of the three outcomes and starts no
        // fetch.
        backend->on("POST", kClaimPath, [this](const FakeBackend::Request &) {
            auth->logout();
            return FakeBackend::success(QJsonObject{ { u"success"_s, true } });
        });
        QSignalSpy claimed(handler, &SubscribeHandler::freeSubscriptionClaimed);
        QSignalSpy unavailable(handler, &SubscribeHandler::freeSubscriptionClaimUnavailable);
        QSignalSpy failed(handler, &SubscribeHandler::freeSubscriptionClaimFailed);
        QVERIFY(!handler->claimFreeSubscription());
        QCOMPARE(claimed.size() + unavailable.size() + failed.size(), 0);
        QVERIFY(!handler->isLoading());
        QCOMPARE(requestCount(kListPath), 0);
    }

    // The remembered choice is filed under the base64url form of the subscription key, padding
    // left out; the padded form is an older key that is only read.
    void rememberedChoiceKey()
    {
        const QString key = u"https://example.test/api/subscribe?token=a>b?c~"_s;
        // The key ends in characters whose encoding needs one of the two letters that differ
        // between the alphabets: the underscore here would be a slash in plain base64, and
        // QSettings takes a slash for the start of a subgroup. The key has 47 characters, two more
        // than a multiple of three, so the padded form ends in a single "=".
        const QString settingsKey
                = u"Service/LastSelection/aHR0cHM6Ly9leGFtcGxlLnRlc3QvYXBpL3N1YnNjcmliZT90b2tlbj1hPmI_Y34"_s;
        const QString legacyKey = settingsKey + u"="_s;

        // With nothing but the older entry present, reading must fall back to it. It holds a plain
        // tag, from which the cluster HK is derived.
        openAppSettings()->setValue(legacyKey, u"HK-1"_s);
        QCOMPARE(handler->recallSelectionForSubscription(key), u"HK-1"_s);
        QCOMPARE(handler->rememberedClusterForSubscription(key), u"HK"_s);

        handler->rememberAutoSelection(key);
        auto settings = openAppSettings();
        // The new choice is written under the unpadded key, and the older entry is left untouched.
        // Both now exist and disagree; the recall below shows that the unpadded one goes first.
        QCOMPARE(settings->value(settingsKey).toString(), u"[[auto]]"_s);
        QCOMPARE(settings->value(legacyKey).toString(), u"HK-1"_s);
        QCOMPARE(handler->recallSelectionForSubscription(key), u"[[auto]]"_s);
        QVERIFY(handler->rememberedAutoForSubscription(key));
    }

    void rememberTag_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("stored"); // empty: nothing written
        QTest::addRow("code and number") << u"HK-01"_s << u"[[cluster]]HK"_s;
        // Without a dash the whole tag is the label, number included.
        QTest::addRow("no dash") << u"Tokyo 01"_s << u"[[cluster]]Tokyo 01"_s;
        // The part before the first dash is " JP ", and the blanks around it are removed.
        QTest::addRow("blanks around the label") << u" JP - 2"_s << u"[[cluster]]JP"_s;
        // Nothing stands before the dash, so there is no label to remember and nothing is written.
        QTest::addRow("leading dash") << u"-01"_s << QString();
        QTest::addRow("empty") << QString() << QString();
    }

    void rememberTag()
    {
        QFETCH(QString, tag);
        QFETCH(QString, stored);
        // The settings are not cleared between rows. The row's name makes a key of its own, so no
        // row finds the choice of another.
        const QString key = keyFor(u"remember-"_s + QString::fromLatin1(QTest::currentDataTag()));
        const int revision = handler->rememberedSelectionRevision();
        QSignalSpy changed(handler, &SubscribeHandler::rememberedSelectionChanged);
        handler->rememberTagSelection(key, tag);
        QCOMPARE(handler->recallSelectionForSubscription(key), stored);
        QCOMPARE(changed.size(), stored.isEmpty() ? 0 : 1);
        // The revision grows by one when something was written and stays put otherwise, in step
        // with the signal.
        QCOMPARE(handler->rememberedSelectionRevision(), revision + changed.size());
    }

    // Writing the same choice a second time still signals and raises the revision; the new value
    // is not compared with the old one.
    void everyWriteCounts()
    {
        const QString key = keyFor(u"twice"_s);
        const int revision = handler->rememberedSelectionRevision();
        QSignalSpy changed(handler, &SubscribeHandler::rememberedSelectionChanged);
        handler->rememberAutoSelection(key);
        handler->rememberAutoSelection(key);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(handler->rememberedSelectionRevision(), revision + 2);

        // Signing out forgets the list, not the remembered choices.
        auth->logout();
        QCOMPARE(handler->rememberedSelectionRevision(), revision + 2);
        QCOMPARE(handler->recallSelectionForSubscription(key), u"[[auto]]"_s);
    }

    // Nothing can be remembered without a key: the three writes are ignored and do not raise the
    // revision. Reading gives the defaults, which are automatic and no cluster.
    void emptySubscriptionKey()
    {
        const int revision = handler->rememberedSelectionRevision();
        handler->rememberAutoSelection(QString());
        handler->rememberTagSelection(QString(), u"HK-1"_s);
        handler->rememberSelection(QString(), u"[[cluster]]HK"_s);
        QCOMPARE(handler->rememberedSelectionRevision(), revision);
        QVERIFY(handler->rememberedAutoForSubscription(QString()));
        QCOMPARE(handler->rememberedClusterForSubscription(QString()), QString());
        // Starts as false so that the check below proves the call has set it. A default tag is
        // still chosen from the given tags although there is no key.
        bool autoPicked = false;
        QCOMPARE(handler->chooseDefaultTagForSubscription(QString(), { u"US-1"_s }, &autoPicked),
                 u"US-1"_s);
        QVERIFY(autoPicked);
    }

    void recalledChoice_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<QString>("cluster");
        // Nothing remembered means the same as an explicit automatic choice.
        QTest::addRow("nothing") << QString() << true << QString();
        QTest::addRow("automatic") << u"[[auto]]"_s << true << QString();
        QTest::addRow("cluster") << u"[[cluster]]HK"_s << false << u"HK"_s;
        QTest::addRow("cluster with blanks") << u"[[cluster]]Tokyo 01"_s << false << u"Tokyo 01"_s;
        QTest::addRow("legacy tag") << u"HK-1"_s << false << u"HK"_s;
        // The markers are compared with their letter case. In capitals the text is an ordinary
        // tag, and having no dash it becomes its own cluster name.
        QTest::addRow("automatic in capitals is a tag") << u"[[AUTO]]"_s << false << u"[[AUTO]]"_s;
        QTest::addRow("cluster prefix in capitals is a tag")
                << u"[[CLUSTER]]HK"_s << false << u"[[CLUSTER]]HK"_s;
    }

    void recalledChoice()
    {
        QFETCH(QString, stored);
        QFETCH(bool, automatic);
        QFETCH(QString, cluster);
        const QString key = keyFor(u"recall-"_s + QString::fromLatin1(QTest::currentDataTag()));
        // For the first row the key stays unwritten, which is the case it is there to test.
        if (!stored.isEmpty())
            handler->rememberSelection(key, stored);
        QCOMPARE(handler->rememberedAutoForSubscription(key), automatic);
        QCOMPARE(handler->rememberedClusterForSubscription(key), cluster);
    }

    void defaultTag_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("tags");
        // The candidates are the complete set of tags a pick may return, not one expected tag,
        // since the choice among them is random.
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<bool>("automatic");
        QTest::addRow("cluster present")
                << u"[[cluster]]HK"_s << QStringList{ u"HK-1"_s, u"HK-2"_s, u"US-1"_s }
                << QStringList{ u"HK-1"_s, u"HK-2"_s } << false;
        // None of the tags belongs to HK, so the choice falls back to automatic, which prefers the
        // VIP server.
        QTest::addRow("cluster vanished: automatic, VIP first")
                << u"[[cluster]]HK"_s << QStringList{ u"US-1"_s, u"JP-VIP-1"_s }
                << QStringList{ u"JP-VIP-1"_s } << true;
        // The preference for VIP belongs to the automatic choice. A remembered cluster is drawn
        // from in full, and the VIP server of another cluster does not matter.
        QTest::addRow("cluster ignores VIP inside it")
                << u"[[cluster]]US"_s << QStringList{ u"US-1"_s, u"US-VIP-2"_s, u"JP-VIP-1"_s }
                << QStringList{ u"US-1"_s, u"US-VIP-2"_s } << false;
        QTest::addRow("legacy tag present") << u"HK-1"_s << QStringList{ u"HK-1"_s, u"HK-2"_s }
                                            << QStringList{ u"HK-1"_s } << false;
        // An older entry that holds a whole tag means that one server. With HK-1 gone, HK-2 is not
        // taken as its replacement; the choice becomes automatic over both tags.
        QTest::addRow("legacy tag missing") << u"HK-1"_s << QStringList{ u"US-1"_s, u"HK-2"_s }
                                            << QStringList{ u"US-1"_s, u"HK-2"_s } << true;
        QTest::addRow("automatic in capitals is a missing tag")
                << u"[[AUTO]]"_s << QStringList{ u"US-1"_s, u"US-vip-2"_s }
                << QStringList{ u"US-vip-2"_s } << true;
        QTest::addRow("automatic") << u"[[auto]]"_s << QStringList{ u"US-1"_s, u"JP-1"_s }
                                   << QStringList{ u"US-1"_s, u"JP-1"_s } << true;
        QTest::addRow("nothing remembered")
                << QString() << QStringList{ u"US-1"_s } << QStringList{ u"US-1"_s } << true;
        // With no tags the answer is an empty string, and it does not count as an automatic pick
        // even though the remembered cluster cannot be found.
        QTest::addRow("no tags") << u"[[cluster]]HK"_s << QStringList() << QStringList{ QString() }
                                 << false;
    }

    void defaultTag()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, tags);
        QFETCH(QStringList, candidates);
        QFETCH(bool, automatic);
        const QString key = keyFor(u"default-"_s + QString::fromLatin1(QTest::currentDataTag()));
        if (!stored.isEmpty())
            handler->rememberSelection(key, stored);
        const int revision = handler->rememberedSelectionRevision();

        QSet<QString> picks;
        // Each round draws twice, 600 picks in all, so with even picks among at most two
        // candidates a missing one is as good as impossible.
        for (int i = 0; i < 300; ++i) {
            // Begins as the opposite of the expected value, so the check fails if the call leaves
            // the flag alone.
            bool autoPicked = !automatic;
            picks << handler->chooseDefaultTagForSubscription(key, tags, &autoPicked);
            QCOMPARE(autoPicked, automatic);
            // The flag is optional: a null pointer is accepted, and the pick comes from the same
            // candidates.
            picks << handler->chooseDefaultTagForSubscription(key, tags, nullptr);
        }
        // The sets must be equal, so a candidate that was not picked fails the test just as a
        // foreign tag does.
        QCOMPARE(picks, QSet<QString>(candidates.cbegin(), candidates.cend()));
        // Choosing writes nothing: a vanished cluster stays remembered.
        QCOMPARE(handler->recallSelectionForSubscription(key), stored);
        QCOMPARE(handler->rememberedSelectionRevision(), revision);
    }
};

// Runs either the tests or, as their child process, the printing of the store. The application
// object and names come first in both, because the paths depend on the names.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    setApplicationNames();
    // A second process on the same data folder: prints what the store loads from the database.
    if (app.arguments().contains(u"--print-store"_s)) {
        // The child opens the database by itself and needs neither backend nor login. Its standard
        // output is parsed as JSON by the parent, so nothing else may be printed there.
        DatabaseHandler::getInstance()->initializeDatabase();
        SubscriptionHandler::getInstance()->loadFromDatabase();
        QTextStream(stdout) << QJsonDocument(storeAsJson()).toJson(QJsonDocument::Compact);
        return 0;
    }
    // Lives on the stack next to the application object and is destroyed before it, taking the
    // fake backend along as its child.
    TestSubscribeHandler test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_subscribehandler.moc"
