/*
 * Drives Session's sending and renewing against a fake backend through the real request layer,
 * checking which kind a failure gets and when an expired login leads to a renewal and a second
 * send. Tests that send start a backend of their own, build a call with getCall and then judge it
 * by its outcome and, where a renewal is involved, by the requests the backend logged. Session's
 * authority is shared by the whole process, so its callbacks point at locals of the running test
 * until cleanup clears them. Tests that need an overlap hold replies at the backend and act from
 * timers, which fire inside the blocking waits.
 */
#include "fakeBackend.h"
#include "network/networkHandler.h"
#include "network/session.h"
#include "testsupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTimer>
#include <QTest>

#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

// Lets both types travel as QTest data columns, which store their values by meta type. The macro
// has to stand outside any namespace and ahead of the first addColumn or QFETCH that uses the
// type.
Q_DECLARE_METATYPE(FakeBackend::Reply)
Q_DECLARE_METATYPE(Session::Renewal)

namespace {

// The session behind the request layer while a test runs: a token, a counter and a renewal that
// signs in again through the fake backend's login route (answered later, as the auth handler's
// is) and then hands out the renewed token.
struct TestAuthority
{
    // Sent as the whole Authorization header. The routes compare it with "new", and tests that
    // renew directly pass "old", so both words must stay in step with them.
    QString token = u"old"_s;
    // Stays the same over the renewal that install() sets up. The tests about another session or
    // account raise it themselves.
    quint64 generation = 1;
    // Counts renewals started, not won: a refused one counts as well.
    int renewals = 0;
    // When false, the login still gets its normal reply, but the renewal reports false and the
    // token stays "old".
    bool renewAccepted = true;
    // Not owned. Must be set before a renewal runs, and must outlive it.
    FakeBackend *backend = nullptr;

    // The callbacks capture this, so the object has to stay in place until another authority is
    // set or cleanup clears this one.
    void install()
    {
        Session::setAuthority({
                [this] { return token; },
                [this] { return generation; },
                [this](const QString &, std::function<void(bool)> done) {
                    // Counted before the login is posted, so a renewal still waiting for its reply
                    // shows up already.
                    ++renewals;
                    // The login goes straight to the request layer and not through Session, so its
                    // own answer cannot ask for a renewal.
                    NetworkHandler::getDirectInstance()
                            ->request()
                            .url(backend->url(u"/login"_s))
                            .postAsync(
                                    nullptr,
                                    [this, done](const QJsonDocument &) {
                                        // The token changes before done is called, because whoever
                                        // done wakes may read it at once to send again.
                                        if (renewAccepted)
                                            token = u"new"_s;
                                        done(renewAccepted);
                                    },
                                    [done](const NetworkError &) { done(false); });
                },
        });
    }
};

// Holds a recipe rather than a finished request: the build function takes the token as a
// parameter, so a second send can be built with the renewed one. The url is captured by value and
// may be a temporary at the call site.
Session::Call getCall(const QUrl &url, Session::Renewal renewal)
{
    return { [url](const QString &token) {
                auto request = NetworkHandler::getDirectInstance()->request();
                request.url(url).header("Authorization", token.toUtf8());
                return request;
            },
             QByteArrayLiteral("GET"), renewal };
}

// Both members are empty while a call is pending, and stay empty for a call that ends without a
// callback, which is how the tests about a changed session recognize one.
struct Outcome
{
    std::optional<QJsonObject> reply;
    std::optional<NetworkError> error;
    bool done() const { return reply || error; }
};

// outcome is captured by reference, so it must live for as long as a callback may still come.
void sendAsync(QObject *context, const Session::Call &call, Outcome &outcome)
{
    Session::sendAsync(
            context, call, [&outcome](const QJsonObject &reply) { outcome.reply = reply; },
            [&outcome](const NetworkError &error) { outcome.error = error; });
}

// Sends call, waiting here when blocking; outcome gets what it ends in.
void sendCall(bool blocking, QObject *context, const Session::Call &call, Outcome &outcome)
{
    // Returns with outcome still empty; the caller has to run the event loop, as the QTRY macros
    // do, before reading it.
    if (!blocking) {
        sendAsync(context, call, outcome);
        return;
    }
    // The blocking send reports failure by throwing; storing the error lets both modes be checked
    // in the same way.
    try {
        outcome.reply = Session::send(call);
    } catch (const NetworkError &error) {
        outcome.error = error;
    }
}

// Port 0 makes the system pick a free port. The probe's destructor closes the listener on return,
// so a connection to that port finds nobody listening.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class TestSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::trustTestCertificate(); }
    // Runs after every test function and every data row, also when a check failed and returned
    // early. The locals captured by the callbacks are gone by then, so the authority must not
    // outlast the test.
    void cleanup() { Session::setAuthority({}); }

    // The kind of every failure class, through the real request layer, blocking and not.
    void failureKinds_data()
    {
        QTest::addColumn<FakeBackend::Reply>("reply");
        // 0 leaves the request's own timeout alone.
        QTest::addColumn<int>("timeoutMs");
        // When true, the url points at a closed port and the reply column plays no part.
        QTest::addColumn<bool>("refusedPort");
        QTest::addColumn<int>("kind");

        using R = FakeBackend::Reply;
        QTest::addRow("401") << FakeBackend::envelope(u"token expired"_s, {}, 401) << 0 << false
                             << int(Failure::ExpiredLogin);
        // The status alone is enough for an expired login; no msg is needed.
        QTest::addRow("403 without body")
                << R::text("", 403) << 0 << false << int(Failure::ExpiredLogin);
        QTest::addRow("400 with msg") << FakeBackend::envelope(u"coupon not found"_s, {}, 400) << 0
                                      << false << int(Failure::Refused);
        // Refused although the body is plain text and not a JSON object with a msg.
        QTest::addRow("429") << R::text("slow down", 429) << 0 << false << int(Failure::Refused);
        // An empty msg counts as none: the same status with "coupon not found" is Refused, here it
        // is Unknown.
        QTest::addRow("400 with empty msg")
                << R::text(R"({"msg":""})", 400) << 0 << false << int(Failure::Unknown);
        QTest::addRow("404 empty") << R::text("", 404) << 0 << false << int(Failure::Unknown);
        // A msg does not turn a server error into a refusal.
        QTest::addRow("500 with msg")
                << FakeBackend::envelope(u"boom"_s, {}, 500) << 0 << false << int(Failure::Unknown);
        QTest::addRow("closed without reply")
                << R::dropped() << 0 << false << int(Failure::Network);
        QTest::addRow("connection refused") << R::text("") << 0 << true << int(Failure::Network);
        // The reply would be a success if it came, so what ends the call is the 300 ms limit set
        // for this row.
        QTest::addRow("stalled") << FakeBackend::success().stalled() << 300 << false
                                 << int(Failure::Timeout);
    }

    void failureKinds()
    {
        QFETCH(FakeBackend::Reply, reply);
        QFETCH(int, timeoutMs);
        QFETCH(bool, refusedPort);
        QFETCH(int, kind);

        FakeBackend backend(0);
        backend.on("GET", u"/k"_s, reply);
        const QUrl url = refusedPort ? QUrl(u"https://127.0.0.1:%1/k"_s.arg(closedPort()))
                                     : backend.url(u"/k"_s);
        // No authority is installed in this test. Never keeps the 401 row from asking for a
        // renewal, so each row sees the kind of its first answer.
        Session::Call call = getCall(url, Session::Renewal::Never);
        if (timeoutMs > 0) {
            // The original build is copied out first, because the new function replaces it in call
            // and still has to call it.
            const auto build = call.build;
            call.build = [build, timeoutMs](const QString &token) {
                auto request = build(token);
                request.timeout(timeoutMs);
                return request;
            };
        }

        // Stays empty if send returns normally, so a call that wrongly succeeds fails the check
        // below instead of being read as an error.
        std::optional<NetworkError> blocking;
        try {
            Session::send(call);
        } catch (const NetworkError &error) {
            blocking = error;
        }
        QVERIFY(blocking);
        QCOMPARE(int(blocking->kind()), kind);

        QObject context;
        Outcome outcome;
        // The same call and route again without blocking: both ways must end in the same kind.
        sendAsync(&context, call, outcome);
        QTRY_VERIFY_WITH_TIMEOUT(outcome.done(), 10000);
        QVERIFY(outcome.error);
        QCOMPARE(int(outcome.error->kind()), kind);
    }

    // The kind of a reply that arrived but is no success.
    void replyKinds_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::addRow("login-expired wording")
                << QByteArray(R"({"msg":"Invalid access token"})") << int(Failure::ExpiredLogin);
        // The wording is matched whatever its case; other tests use "unauthorized" in small
        // letters.
        QTest::addRow("unauthorized in capitals")
                << QByteArray(R"({"msg":"UNAUTHORIZED"})") << int(Failure::ExpiredLogin);
        QTest::addRow("chinese sign-in request")
                << QByteArray(R"({"msg":"请先登录"})") << int(Failure::ExpiredLogin);
        QTest::addRow("refusal") << QByteArray(R"({"msg":"coupon not found"})")
                                 << int(Failure::Refused);
        QTest::addRow("no msg") << QByteArray(R"({"data":{}})") << int(Failure::Unknown);
        // A msg of "success" that still ends up here gives Unknown, not Refused, although it is a
        // msg that is not empty.
        QTest::addRow("malformed success")
                << QByteArray(R"({"msg":"success"})") << int(Failure::Unknown);
        QTest::addRow("not JSON") << QByteArray("<html>") << int(Failure::Unknown);
    }

    void replyKinds()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        // No request is sent here. Text that is not JSON parses to a null document, whose object
        // is empty, so "<html>" ends like a reply without msg.
        QCOMPARE(int(Session::replyFailureKind(QJsonDocument::fromJson(body).object())), kind);
    }

    // An expired login is renewed once and the request sent again with the renewed token; what
    // counts as expired depends on the call's renewal.
    void renewsOnce_data()
    {
        QTest::addColumn<Session::Renewal>("renewal");
        QTest::addColumn<FakeBackend::Reply>("expired");
        QTest::addColumn<bool>("renewAccepted");
        QTest::addColumn<int>("renewals");
        // GET requests the backend must have seen, the first one included: 2 means sent again, 1
        // means not.
        QTest::addColumn<int>("sent");
        QTest::addColumn<bool>("succeeds");

        using S = Session::Renewal;
        // The two forms of an expired login: by HTTP status, and by the msg of a reply given no
        // error status.
        const auto http401 = FakeBackend::envelope(u"token expired"_s, {}, 401);
        const auto expiredMsg = FakeBackend::envelope(u"请先登录"_s);
        QTest::addRow("401, any expiry") << S::OnAnyExpiry << http401 << true << 1 << 2 << true;
        QTest::addRow("msg, any expiry") << S::OnAnyExpiry << expiredMsg << true << 1 << 2 << true;
        QTest::addRow("msg, expired reply")
                << S::OnExpiredReply << expiredMsg << true << 1 << 2 << true;
        // OnExpiredReply looks at the reply's msg and not at the status, so the 401 starts no
        // renewal: 0 renewals, 1 GET, no success.
        QTest::addRow("401, expired reply only: not renewed")
                << S::OnExpiredReply << http401 << true << 0 << 1 << false;
        QTest::addRow("msg, never") << S::Never << expiredMsg << true << 0 << 1 << false;
        // The renewal is started but reports false, so the GET is not repeated: 1 renewal, 1 GET.
        QTest::addRow("renewal refused") << S::OnAnyExpiry << http401 << false << 1 << 1 << false;
        // A msg that does not speak of an expired login. It separates OnAnyRefusal, which renews
        // for it, from OnAnyExpiry, which does not.
        const auto otherRefusal = FakeBackend::envelope(u"account disabled"_s);
        QTest::addRow("401, any refusal") << S::OnAnyRefusal << http401 << true << 1 << 2 << true;
        QTest::addRow("other msg, any refusal")
                << S::OnAnyRefusal << otherRefusal << true << 1 << 2 << true;
        // Under OnAnyRefusal even a body that cannot be parsed is reason enough to renew.
        QTest::addRow("body not json, any refusal")
                << S::OnAnyRefusal << FakeBackend::Reply::text("<html/>") << true << 1 << 2 << true;
        QTest::addRow("other msg, any expiry: not renewed")
                << S::OnAnyExpiry << otherRefusal << true << 0 << 1 << false;
    }

    void renewsOnce()
    {
        QFETCH(Session::Renewal, renewal);
        QFETCH(FakeBackend::Reply, expired);
        QFETCH(bool, renewAccepted);
        QFETCH(int, renewals);
        QFETCH(int, sent);
        QFETCH(bool, succeeds);

        FakeBackend backend(0);
        backend.on("POST", u"/login"_s, FakeBackend::success());
        // The answer depends on the token, so a second send succeeds only if it really carries
        // "new"; sent again with "old" it would meet the expired answer once more.
        backend.on("GET", u"/r"_s, [expired](const FakeBackend::Request &request) {
            return request.header("Authorization") == "new" ? FakeBackend::success() : expired;
        });
        const Session::Call call = getCall(backend.url(u"/r"_s), renewal);

        for (const bool blocking : { true, false }) {
            // A fresh authority for each pass puts the token back to "old" and the counter to 0.
            // The backend is shared by both passes, so its request log is cleared instead.
            TestAuthority authority;
            authority.backend = &backend;
            authority.renewAccepted = renewAccepted;
            authority.install();
            backend.clearRequests();

            std::optional<QJsonObject> reply;
            if (blocking) {
                try {
                    // A throw leaves reply empty, which counts as no success below.
                    reply = Session::send(call);
                } catch (const NetworkError &) { }
            } else {
                QObject context;
                Outcome outcome;
                sendAsync(&context, call, outcome);
                QTRY_VERIFY_WITH_TIMEOUT(outcome.done(), 10000);
                reply = outcome.reply;
            }
            // The row's name does not tell the passes apart, so a failed check prints the mode.
            const QString mode = blocking ? u"blocking"_s : u"async"_s;
            QVERIFY2(authority.renewals == renewals, qPrintable(mode));
            QVERIFY2(backend.requests("GET", u"/r"_s).size() == sent, qPrintable(mode));
            // A failure may show as no reply or as a reply with another msg; both give false.
            const bool success = reply && reply->value("msg"_L1).toString() == "success"_L1;
            QVERIFY2(success == succeeds, qPrintable(mode));
            if (sent == 2)
                QCOMPARE(backend.requests("GET", u"/r"_s).last().header("Authorization"), "new");
        }
    }

    // Calls that meet an expired login while one renewal runs wait for it: one renewal, and
    // each call is sent again with the renewed token.
    void waitersShareOneRenewal()
    {
        FakeBackend backend(0);
        // The delay keeps the first renewal running long enough for the other calls to meet their
        // 401 while it is under way.
        backend.on("POST", u"/login"_s, FakeBackend::success().delayed(300));
        backend.on("GET", u"/r"_s, [](const FakeBackend::Request &request) {
            return request.header("Authorization") == "new"
                    ? FakeBackend::success()
                    : FakeBackend::envelope(u"unauthorized"_s, {}, 401);
        });
        TestAuthority authority;
        authority.backend = &backend;
        authority.install();

        const Session::Call call = getCall(backend.url(u"/r"_s), Session::Renewal::OnAnyExpiry);
        QObject context;
        Outcome outcomes[3];
        for (Outcome &outcome : outcomes)
            sendAsync(&context, call, outcome);
        QTRY_VERIFY_WITH_TIMEOUT(outcomes[0].done() && outcomes[1].done() && outcomes[2].done(),
                                 10000);
        QCOMPARE(authority.renewals, 1);
        for (const Outcome &outcome : outcomes)
            QVERIFY(outcome.reply && outcome.reply->value("msg"_L1).toString() == "success"_L1);
        // Three calls sent with "old" and the same three sent again with "new".
        QCOMPARE(backend.requests("GET", u"/r"_s).size(), 6);
    }

    // A call that meets a running renewal waits for it and is sent again once with the renewed
    // token, blocking or not, whichever rule of its own it has for starting one.
    void callsMeetingARenewalWaitForIt_data()
    {
        QTest::addColumn<bool>("blocking");
        QTest::addColumn<Session::Renewal>("renewal");
        QTest::addColumn<FakeBackend::Reply>("expired");

        using S = Session::Renewal;
        // Never is in the list on purpose: it forbids starting a renewal, not waiting for one. In
        // renewsOnce it gives 1 GET, here 2.
        const std::pair<const char *, S> renewals[] = { { "never", S::Never },
                                                        { "expired reply", S::OnExpiredReply },
                                                        { "any expiry", S::OnAnyExpiry },
                                                        { "any refusal", S::OnAnyRefusal } };
        const std::pair<const char *, FakeBackend::Reply> answers[] = {
            { "401", FakeBackend::envelope(u"token expired"_s, {}, 401) },
            { "expired msg", FakeBackend::envelope(u"请先登录"_s) },
        };
        // 2 modes, 4 rules and 2 answers make 16 rows.
        for (const bool blocking : { true, false }) {
            for (const auto &[renewalName, renewal] : renewals) {
                for (const auto &[answerName, answer] : answers)
                    QTest::addRow("%s, %s, %s", blocking ? "blocking" : "async", renewalName,
                                  answerName)
                            << blocking << renewal << answer;
            }
        }
    }

    void callsMeetingARenewalWaitForIt()
    {
        QFETCH(bool, blocking);
        QFETCH(Session::Renewal, renewal);
        QFETCH(FakeBackend::Reply, expired);

        FakeBackend backend(0);
        // Held until releaseHeld, so the test and not the clock decides when the renewal ends.
        backend.on("POST", u"/login"_s, FakeBackend::success().held());
        backend.on("GET", u"/r"_s, [expired](const FakeBackend::Request &request) {
            return request.header("Authorization") == "new" ? FakeBackend::success() : expired;
        });
        TestAuthority authority;
        authority.backend = &backend;
        authority.install();
        const Session::Call call = getCall(backend.url(u"/r"_s), renewal);

        // The call goes once the renewal waits for its login; the login is answered once the call
        // has had its answer sent.
        QObject context;
        Outcome outcome;
        QTimer probe;
        // Fires inside the wait of Session::renew below. One held reply means that the login has
        // reached the backend, so the renewal is surely running.
        connect(&probe, &QTimer::timeout, this, [&] {
            if (backend.heldCount() != 1)
                return;
            // Stopped before sending: a blocking send runs an event loop of its own, in which this
            // timer would fire again and send a second call.
            probe.stop();
            sendCall(blocking, &context, call, outcome);
        });
        QTimer releaser;
        // For a blocking call this fires inside the nested wait of that call, which could not end
        // otherwise, as the login it waits for is still held.
        connect(&releaser, &QTimer::timeout, this, [&] {
            if (backend.requests("GET", u"/r"_s).isEmpty())
                return;
            releaser.stop();
            backend.releaseHeld();
        });
        probe.start(5);
        releaser.start(5);

        // Returns only after the login was released, so the timers above have done their work by
        // then. An asynchronous outcome may still be on its way.
        QVERIFY(Session::renew(u"old"_s));
        QTRY_VERIFY_WITH_TIMEOUT(outcome.done(), 10000);

        QVERIFY(outcome.reply);
        QCOMPARE(outcome.reply->value("msg"_L1).toString(), "success"_L1);
        QCOMPARE(authority.renewals, 1);
        QCOMPARE(backend.requests("POST", u"/login"_s).size(), 1);
        const auto sent = backend.requests("GET", u"/r"_s);
        // The first send with "old" and one more after the renewal.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.last().header("Authorization"), "new");
    }

    void callsAnsweredAfterARenewalAreSentAgain_data()
    {
        QTest::addColumn<bool>("blocking");
        QTest::addColumn<Session::Renewal>("renewal");
        using S = Session::Renewal;
        // Never and OnAnyExpiry expect the same here, because the renewal is started by the test
        // and not by the call.
        for (const bool blocking : { true, false }) {
            const char *mode = blocking ? "blocking" : "async";
            QTest::addRow("%s, never", mode) << blocking << S::Never;
            QTest::addRow("%s, any expiry", mode) << blocking << S::OnAnyExpiry;
        }
    }

    // A call whose expired answer comes after a renewal that ran while it was on its way is sent
    // again with the renewed token, without a second renewal.
    void callsAnsweredAfterARenewalAreSentAgain()
    {
        QFETCH(bool, blocking);
        QFETCH(Session::Renewal, renewal);

        FakeBackend backend(0);
        backend.on("POST", u"/login"_s, FakeBackend::success());
        // Only the answer to the old token is held; the second send is answered at once.
        backend.on("GET", u"/r"_s, [](const FakeBackend::Request &request) {
            return request.header("Authorization") == "new"
                    ? FakeBackend::success()
                    : FakeBackend::envelope(u"token expired"_s, {}, 401).held();
        });
        TestAuthority authority;
        authority.backend = &backend;
        authority.install();
        const Session::Call call = getCall(backend.url(u"/r"_s), renewal);

        // Renews while the call waits for its answer, then lets the answer go.
        QTimer renewer;
        // A held reply means the GET went out with "old" and is still unanswered. The renewal must
        // finish before the release: with the order reversed, the 401 could arrive while the token
        // is still the old one.
        connect(&renewer, &QTimer::timeout, this, [&] {
            if (backend.heldCount() != 1)
                return;
            renewer.stop();
            Session::renew(u"old"_s);
            backend.releaseHeld();
        });
        // Started before the call goes, since a blocking send returns only once this timer has
        // released its answer.
        renewer.start(5);

        QObject context;
        Outcome outcome;
        sendCall(blocking, &context, call, outcome);
        QTRY_VERIFY_WITH_TIMEOUT(outcome.done(), 10000);

        QVERIFY(outcome.reply);
        QCOMPARE(outcome.reply->value("msg"_L1).toString(), "success"_L1);
        // The one renewal is the timer's own; the call added none.
        QCOMPARE(authority.renewals, 1);
        const auto sent = backend.requests("GET", u"/r"_s);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.last().header("Authorization"), "new");
    }

    // A renewal asked for while one runs (from inside its wait) starts none and waits for the
    // running one: one guard for the blocking renewal and the calls.
    void renewalInsideARenewalWaitsForIt()
    {
        FakeBackend backend(0);
        backend.on("POST", u"/login"_s, FakeBackend::success().held());
        TestAuthority authority;
        authority.backend = &backend;
        authority.install();
        // Results of the inner renewals; an entry appears only after its renewal has returned.
        QList<bool> meanwhile;
        // Asks once the first renewal waits for its reply, then answers whatever is held.
        QTimer probe;
        connect(&probe, &QTimer::timeout, this, [&] {
            if (backend.heldCount() != 1)
                return;
            probe.stop();
            // Blocks here, inside the wait of the outer renewal, until the releaser answers the
            // login.
            meanwhile << Session::renew(u"old"_s);
        });
        QTimer releaser;
        connect(&releaser, &QTimer::timeout, this, [&] {
            // The stopped probe is the sign that the inner renewal has been asked for. Waiting for
            // meanwhile to fill would never end, because it fills only after this release.
            if (!meanwhile.isEmpty() || !probe.isActive())
                backend.releaseHeld();
        });
        probe.start(5);
        releaser.start(20);

        QVERIFY(Session::renew(u"old"_s));
        // Exactly one inner renewal ran, and it shared the success of the outer one.
        QCOMPARE(meanwhile, QList<bool>{ true });
        QCOMPARE(authority.renewals, 1);
        QCOMPARE(backend.requests("POST", u"/login"_s).size(), 1);
    }

    // A call whose renewal ends in another session ends without a callback.
    void renewalIntoAnotherSessionEndsTheCall()
    {
        FakeBackend backend(0);
        backend.on("POST", u"/login"_s, FakeBackend::success());
        backend.on("GET", u"/r"_s, FakeBackend::envelope(u"unauthorized"_s, {}, 401));
        TestAuthority authority;
        authority.backend = &backend;
        authority.renewAccepted = false;
        // Used in place of install(): this renewal answers at once, without a login request, and
        // changes the generation before it reports.
        Session::setAuthority({ [&] { return authority.token; },
                                [&] { return authority.generation; },
                                [&](const QString &, std::function<void(bool)> done) {
                                    ++authority.renewals;
                                    ++authority.generation; // the session ended
                                    done(false);
                                } });

        QObject context;
        Outcome outcome;
        sendAsync(&context, getCall(backend.url(u"/r"_s), Session::Renewal::OnAnyExpiry), outcome);
        // The wait is on the renewal counter, because the outcome is expected never to be done.
        QTRY_COMPARE_WITH_TIMEOUT(authority.renewals, 1, 10000);
        QTest::qWait(100); // nothing more arrives
        QVERIFY(!outcome.done());
        QCOMPARE(backend.requests("GET", u"/r"_s).size(), 1);
    }

    void renewalThatSignsInAnotherAccountSendsNothingMore_data()
    {
        QTest::addColumn<bool>("blocking");
        QTest::addRow("blocking") << true;
        QTest::addRow("async") << false;
    }

    // A renewal whose outcome is another account's session: the call is not sent again with that
    // account's token; a blocking call keeps its first answer for its caller to drop.
    void renewalThatSignsInAnotherAccountSendsNothingMore()
    {
        QFETCH(bool, blocking);
        FakeBackend backend(0);
        backend.on("GET", u"/r"_s, FakeBackend::envelope(u"unauthorized"_s, {}, 401));
        TestAuthority authority;
        // Here the renewal reports success and there is a new token, so the changed generation is
        // all that tells Session not to send again.
        Session::setAuthority({ [&] { return authority.token; },
                                [&] { return authority.generation; },
                                [&](const QString &, std::function<void(bool)> done) {
                                    ++authority.renewals;
                                    ++authority.generation;
                                    authority.token = u"other account"_s;
                                    done(true);
                                } });
        const Session::Call call = getCall(backend.url(u"/r"_s), Session::Renewal::OnAnyExpiry);

        Outcome outcome;
        QObject context;
        sendCall(blocking, &context, call, outcome);
        if (blocking) {
            // A blocking call has to end in something: it throws the error of its first answer,
            // the 401.
            QVERIFY(outcome.error && outcome.error->isAuthError());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(authority.renewals, 1, 10000);
            QTest::qWait(100); // nothing more arrives
            QVERIFY(!outcome.done());
        }
        QCOMPARE(authority.renewals, 1);
        const auto sent = backend.requests("GET", u"/r"_s);
        QCOMPARE(sent.size(), 1);
        // The single request carried the old token, so "other account" never reached the backend.
        QCOMPARE(sent.first().header("Authorization"), "old");
    }
};

// Supplies main, which creates the application and runs the slots. The moc file is included below
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestSession)
#include "tst_session.moc"
