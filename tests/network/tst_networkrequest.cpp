#include "fakeBackend.h"
#include "log.h"
#include "ownFiles.h"
#include "network/backendClock.h"
#include "network/networkHandler.h"
#include "network/tlsWarmUp.h"
#include "testsupport.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;
Q_DECLARE_METATYPE(FakeBackend::Reply)

namespace {
NetworkRequest request(const QUrl &url)
{
    return NetworkHandler::getDirectInstance()->request().url(url);
}

QStringList logLines()
{
    QFile file(ensureAppDataDir() + u"/log.txt"_s);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Runs a synchronous call and returns the error it threw, if any.
template<typename Call>
std::optional<NetworkError> thrownBy(Call call)
{
    try {
        call();
    } catch (const NetworkError &error) {
        return error;
    }
    return std::nullopt;
}

// Runs getAsync and waits for its one callback.
struct AsyncOutcome
{
    int successes = 0;
    int errors = 0;
    QJsonDocument document;
    std::optional<NetworkError> error;
};

AsyncOutcome getAsync(NetworkRequest req, QObject *context)
{
    AsyncOutcome outcome;
    req.getAsync(
            context,
            [&](const QJsonDocument &document) {
                ++outcome.successes;
                outcome.document = document;
            },
            [&](const NetworkError &error) {
                ++outcome.errors;
                outcome.error = error;
            });
    [&] { QTRY_VERIFY_WITH_TIMEOUT(outcome.successes + outcome.errors > 0, 10000); }();
    return outcome;
}

quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
} // namespace

// The fake backends here listen on any free port: these tests name their URLs themselves.
class TestNetworkRequest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::trustTestCertificate(); }

    void init() { QFile::remove(ensureAppDataDir() + u"/log.txt"_s); }

    void errorClassification_data()
    {
        QTest::addColumn<QNetworkReply::NetworkError>("code");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("userMessage");
        QTest::addColumn<bool>("connection");
        QTest::addColumn<bool>("timeout");

        const QString auth = u"Authentication expired, please log in again"_s;
        const QString timedOut = u"Connection timed out"_s;
        const QString unreachable = u"Unable to connect to server"_s;
        const QString server = u"Server error, please try again later"_s;
        using E = QNetworkReply;
        QTest::addRow("refused") << E::ConnectionRefusedError << 0 << unreachable << true << false;
        QTest::addRow("closed") << E::RemoteHostClosedError << 0 << unreachable << true << false;
        QTest::addRow("host not found")
                << E::HostNotFoundError << 0 << unreachable << true << false;
        QTest::addRow("unknown network")
                << E::UnknownNetworkError << 0 << unreachable << true << false;
        QTest::addRow("timeout") << E::TimeoutError << 0 << timedOut << false << true;
        QTest::addRow("cancelled") << E::OperationCanceledError << 0 << timedOut << false << true;
        QTest::addRow("TLS failure keeps message")
                << E::SslHandshakeFailedError << 0 << "the text" << false << false;
        QTest::addRow("auth before timeout") << E::TimeoutError << 401 << auth << false << true;
        QTest::addRow("403") << E::ContentAccessDenied << 403 << auth << false << false;
        QTest::addRow("timeout before server")
                << E::OperationCanceledError << 503 << timedOut << false << true;
        QTest::addRow("connection before server")
                << E::RemoteHostClosedError << 500 << unreachable << true << false;
        QTest::addRow("500") << E::InternalServerError << 500 << server << false << false;
        QTest::addRow("599") << E::UnknownServerError << 599 << server << false << false;
        QTest::addRow("600 is not a server error")
                << E::UnknownServerError << 600 << "the text" << false << false;
        QTest::addRow("499 keeps message")
                << E::UnknownContentError << 499 << "the text" << false << false;
    }

    void errorClassification()
    {
        QFETCH(QNetworkReply::NetworkError, code);
        QFETCH(int, status);
        QFETCH(QString, userMessage);
        QFETCH(bool, connection);
        QFETCH(bool, timeout);

        const NetworkError error(code, u"the text"_s, status);
        const NetworkError copy = error;
        QCOMPARE(copy.errorCode(), code);
        QCOMPARE(copy.httpStatusCode(), status);
        QCOMPARE(copy.message(), u"the text"_s);
        QCOMPARE(copy.what(), "the text");
        QCOMPARE(copy.isConnectionError(), connection);
        QCOMPARE(copy.isTimeoutError(), timeout);
        QCOMPARE(copy.userMessage(), userMessage);
    }

    void synchronousOperations_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("sentBody");
        QTest::addColumn<QByteArray>("expectedMethod");
        QTest::addColumn<QByteArray>("expectedBody");
        QTest::addColumn<QByteArray>("expectedContentType");

        QTest::addRow("get") << "get" << QByteArray() << QByteArray("GET") << QByteArray()
                             << QByteArray("application/json");
        QTest::addRow("get with a body is a custom GET")
                << "get" << QByteArray("{\"a\":1}") << QByteArray("GET") << QByteArray("{\"a\":1}")
                << QByteArray("application/json");
        QTest::addRow("post") << "post" << QByteArray("{\"b\":2}") << QByteArray("POST")
                              << QByteArray("{\"b\":2}") << QByteArray("application/json");
        QTest::addRow("put") << "put" << QByteArray("{\"name\":\"x\"}") << QByteArray("PUT")
                             << QByteArray("{\"name\":\"x\"}") << QByteArray("application/json");
        QTest::addRow("getRaw sends a plain GET without type or body")
                << "getRaw" << QByteArray("ignored") << QByteArray("GET") << QByteArray()
                << QByteArray();
        QTest::addRow("execute with another verb")
                << "DELETE" << QByteArray("{}") << QByteArray("DELETE") << QByteArray("{}")
                << QByteArray("application/json");
    }

    void synchronousOperations()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, sentBody);
        QFETCH(QByteArray, expectedMethod);
        QFETCH(QByteArray, expectedBody);
        QFETCH(QByteArray, expectedContentType);

        FakeBackend backend(0);
        const QByteArray replyBody = R"({"msg":"success","data":{"n":5}})";
        backend.on(expectedMethod, u"/op"_s, FakeBackend::Reply::text(replyBody));
        NetworkRequest req = request(backend.url(u"/op"_s)).body(sentBody);

        if (operation == QLatin1String("get") || operation == QLatin1String("post")) {
            const QJsonDocument document
                    = operation == QLatin1String("get") ? req.get() : req.post();
            QCOMPARE(document.object().value(QLatin1String("data"))[QLatin1String("n")].toInt(), 5);
        } else if (operation == QLatin1String("put")) {
            QVERIFY(req.put());
        } else if (operation == QLatin1String("getRaw")) {
            QCOMPARE(req.getRaw(), replyBody);
        } else {
            QNetworkReply *reply = req.execute(operation.toLatin1());
            QVERIFY(reply->isFinished());
            QCOMPARE(takeReplyBody(reply), replyBody);
            reply->deleteLater();
        }

        QCOMPARE(backend.requests().size(), 1);
        const FakeBackend::Request received = backend.lastRequest();
        QCOMPARE(received.method, expectedMethod);
        QCOMPARE(received.body, expectedBody);
        QCOMPARE(received.header("Content-Type"), expectedContentType);
    }

    void asynchronousOperations_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("expectedMethod");
        QTest::addColumn<QByteArray>("expectedContentType");

        const QByteArray json("application/json");
        QTest::addRow("getAsync") << "getAsync" << QByteArray("GET") << json;
        QTest::addRow("postAsync") << "postAsync" << QByteArray("POST") << json;
        QTest::addRow("getRawAsync") << "getRawAsync" << QByteArray("GET") << QByteArray();
    }

    void asynchronousOperations()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, expectedMethod);
        QFETCH(QByteArray, expectedContentType);

        FakeBackend backend(0);
        const QByteArray replyBody = R"({"msg":"success"})";
        backend.on(expectedMethod, u"/op"_s, FakeBackend::Reply::text(replyBody));
        QObject context;
        int calls = 0;
        QByteArray received;
        auto onError = [&](const NetworkError &) { ++calls; };
        auto onJson = [&](const QJsonDocument &document) {
            ++calls;
            received = document.toJson(QJsonDocument::Compact);
        };
        NetworkRequest req = request(backend.url(u"/op"_s));
        if (operation == QLatin1String("getAsync"))
            req.getAsync(&context, onJson, onError);
        else if (operation == QLatin1String("postAsync"))
            req.postAsync(&context, onJson, onError);
        else
            req.getRawAsync(
                    &context,
                    [&](const QByteArray &body) {
                        ++calls;
                        received = body;
                    },
                    onError);

        QCOMPARE(calls, 0); // returns before the reply arrives
        QTRY_COMPARE(calls, 1);
        QCOMPARE(received, replyBody);
        QCOMPARE(backend.lastRequest().method, expectedMethod);
        QCOMPARE(backend.lastRequest().header("Content-Type"), expectedContentType);
        QTest::qWait(50); // a second call would come from the event loop
        QCOMPARE(calls, 1);
    }

    void httpErrorStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("userMessage");
        QTest::addColumn<bool>("auth");
        QTest::addColumn<bool>("server");

        const QString authText = u"Authentication expired, please log in again"_s;
        const QString serverText = u"Server error, please try again later"_s;
        QTest::addRow("401 with msg") << 401 << QByteArray(R"({"msg":"token expired"})")
                                      << "token expired" << authText << true << false;
        QTest::addRow("403 whatever the body")
                << 403 << QByteArray(R"({"msg":"nope"})") << "nope" << authText << true << false;
        QTest::addRow("400 with empty msg") << 400 << QByteArray(R"({"msg":""})") << R"({"msg":""})"
                                            << R"({"msg":""})" << false << false;
        QTest::addRow("400 with numeric msg")
                << 400 << QByteArray(R"({"msg":12})") << R"({"msg":12})" << R"({"msg":12})" << false
                << false;
        QTest::addRow("400 with array body")
                << 400 << QByteArray(R"([{"msg":"x"}])") << R"([{"msg":"x"}])" << R"([{"msg":"x"}])"
                << false << false;
        QTest::addRow("500 with msg")
                << 500 << QByteArray(R"({"msg":"boom"})") << "boom" << serverText << false << true;
        QTest::addRow("502 with html") << 502 << QByteArray("<html>bad gateway</html>")
                                       << "<html>bad gateway</html>" << serverText << false << true;
    }

    // Every failing status throws from get and put and reaches getAsync's error callback alike.
    void httpErrorStatus()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(QString, userMessage);
        QFETCH(bool, auth);
        QFETCH(bool, server);

        FakeBackend backend(0);
        backend.on("GET", u"/e"_s, FakeBackend::Reply::text(body, status));
        backend.on("PUT", u"/e"_s, FakeBackend::Reply::text(body, status));
        const QUrl url = backend.url(u"/e"_s);

        QObject context;
        const AsyncOutcome async = getAsync(request(url), &context);
        QCOMPARE(async.successes, 0);
        const QList<std::optional<NetworkError>> errors = {
            thrownBy([&] { request(url).get(); }),
            thrownBy([&] { request(url).put(); }),
            async.error,
        };
        for (const auto &error : errors) {
            QVERIFY(error.has_value());
            QCOMPARE(error->httpStatusCode(), status);
            QVERIFY(error->errorCode() != QNetworkReply::NoError);
            QCOMPARE(error->message(), message);
            QCOMPARE(QString::fromUtf8(error->what()), message);
            QCOMPARE(error->userMessage(), userMessage);
            QCOMPARE(error->isAuthError(), auth);
            QCOMPARE(error->isServerError(), server);
            QVERIFY(!error->isTimeoutError());
            QVERIFY(!error->isConnectionError());
        }
    }

    void notFoundWithEmptyBodyUsesQtErrorText()
    {
        FakeBackend backend(0); // no route: 404 with an empty body
        const auto error = thrownBy([&] { request(backend.url(u"/none"_s)).get(); });
        QVERIFY(error.has_value());
        QCOMPARE(error->httpStatusCode(), 404);
        QCOMPARE(error->errorCode(), QNetworkReply::ContentNotFoundError);
        QVERIFY2(error->message().contains(QLatin1String("Not Found")),
                 qPrintable(error->message()));
        QCOMPARE(error->userMessage(), error->message());
    }

    void emptyOrNonJsonBodyIsNotAnError_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addRow("empty") << QByteArray();
        QTest::addRow("not JSON") << QByteArray("<html>ok</html>");
    }

    void emptyOrNonJsonBodyIsNotAnError()
    {
        QFETCH(QByteArray, body);
        FakeBackend backend(0);
        backend.on("GET", u"/ok"_s, FakeBackend::Reply::text(body));
        const QUrl url = backend.url(u"/ok"_s);

        const QJsonDocument document = request(url).get();
        QVERIFY(document.isNull());
        QVERIFY(document.object().isEmpty());

        QObject context;
        const AsyncOutcome async = getAsync(request(url), &context);
        QCOMPARE(async.successes, 1);
        QVERIFY(async.document.isNull());
    }

    void transportFailures_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addRow("connection refused") << true;
        QTest::addRow("closed without reply") << false;
    }

    void transportFailures()
    {
        QFETCH(bool, refused);
        FakeBackend backend(0);
        backend.on("GET", u"/drop"_s, FakeBackend::Reply::dropped());
        const QUrl url = refused ? QUrl(u"https://127.0.0.1:%1/x"_s.arg(closedPort()))
                                 : backend.url(u"/drop"_s);

        QObject context;
        const AsyncOutcome async = getAsync(request(url), &context);
        for (const auto &error : { thrownBy([&] { request(url).get(); }), async.error }) {
            QVERIFY(error.has_value());
            QCOMPARE(error->errorCode(),
                     refused ? QNetworkReply::ConnectionRefusedError
                             : QNetworkReply::RemoteHostClosedError);
            QCOMPARE(error->httpStatusCode(), 0);
            QVERIFY(error->isConnectionError());
            QVERIFY(!error->isServerError());
            QVERIFY(!error->isAuthError());
            QCOMPARE(error->userMessage(), u"Unable to connect to server"_s);
            QVERIFY(!error->message().isEmpty());
        }
    }

    // A certificate refused only for its dates points at this computer's clock; one that is not
    // trusted stays refused as such, whatever its dates.
    void certificateDatesAreAClockProblem_data()
    {
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<bool>("trusted"); // the served certificate itself is trusted
        QTest::addColumn<bool>("clock");
        QTest::addRow("not yet valid")
                << TestSupport::notYetValidCertificateFile() << false << true;
        QTest::addRow("expired") << TestSupport::expiredCertificateFile() << false << true;
        // Twenty years ahead the trusted authority has expired too.
        QTest::addRow("authority expired as well")
                << TestSupport::farAheadCertificateFile() << false << true;
        // The same clock against a server whose self-signed certificate is the trusted one.
        QTest::addRow("trusted self-signed, clock far ahead")
                << TestSupport::selfSignedFarAheadCertificateFile() << true << true;
        QTest::addRow("untrusted self-signed, out of its dates")
                << TestSupport::selfSignedFarAheadCertificateFile() << false << false;
    }

    void certificateDatesAreAClockProblem()
    {
        QFETCH(QString, certificate);
        QFETCH(bool, trusted);
        QFETCH(bool, clock);
        const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
        const auto restoreTrust
                = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(before); });
        QSslConfiguration withExpiredAuthority = before;
        withExpiredAuthority.addCaCertificates(TestSupport::expiredAuthorityFile());
        if (trusted)
            withExpiredAuthority.addCaCertificates(certificate);
        QSslConfiguration::setDefaultConfiguration(withExpiredAuthority);
        FakeBackend backend(0);
        backend.on("GET", u"/a"_s, FakeBackend::success());
        QVERIFY(thrownBy([&] { request(backend.url(u"/a"_s)).get(); }) == std::nullopt);
        backend.useCertificate(certificate);

        const QString clockText
                = u"Secure connection refused. Please check your computer's date and time"_s;
        QObject context;
        const AsyncOutcome async = getAsync(request(backend.url(u"/a"_s)), &context);
        for (const auto &error :
             { thrownBy([&] { request(backend.url(u"/a"_s)).get(); }), async.error }) {
            QVERIFY(error.has_value());
            QCOMPARE(error->errorCode(), QNetworkReply::SslHandshakeFailedError);
            QCOMPARE(error->isClockError(), clock);
            QVERIFY(!error->isConnectionError());
            QCOMPARE(error->kind(), clock ? Failure::Clock : Failure::Network);
            QCOMPARE(error->userMessage() == clockText, clock);
            QCOMPARE(error->userText() == clockText, clock);
        }
        QCOMPARE(logLines().constLast().endsWith(
                         u"TLS error, certificate dates (SslHandshakeFailedError)"_s),
                 clock);
        QCOMPARE(backend.requests().size(), 1);

        // Other failures keep their texts.
        const NetworkError refused(QNetworkReply::SslHandshakeFailedError, u"x"_s, 0);
        QVERIFY(!refused.isClockError());
        QCOMPARE(refused.userMessage(), u"x"_s);
    }

    // The backend's "Date" tells how far its clock is from this computer's, from blocking and
    // asynchronous replies, failed ones included; other hosts and unreadable dates change nothing.
    void backendDateSetsTheClock_data()
    {
        QTest::addColumn<bool>("fromBackend");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("date");
        QTest::addColumn<qint64>("backendNow"); // 0: the date is not taken

        const QDateTime back = QDateTime::currentDateTimeUtc().addYears(-20);
        const QByteArray date
                = QLocale::c().toString(back, u"ddd, dd MMM yyyy HH:mm:ss"_s).toLatin1() + " GMT";
        const qint64 backMsecs = back.toSecsSinceEpoch() * 1000;
        QTest::addRow("backend, 20 years back") << true << 200 << date << backMsecs;
        QTest::addRow("backend refusing, 20 years back") << true << 401 << date << backMsecs;
        QTest::addRow("another host") << false << 200 << date << qint64(0);
        QTest::addRow("unreadable date") << true << 200 << QByteArray("yesterday") << qint64(0);
    }

    void backendDateSetsTheClock()
    {
        QFETCH(bool, fromBackend);
        QFETCH(int, status);
        QFETCH(QByteArray, date);
        QFETCH(qint64, backendNow);
        FakeBackend backend(fromBackend ? -1 : 0);
        backend.on("GET", u"/a"_s, FakeBackend::Reply::text("{}", status).withHeader("Date", date));
        const qint64 start = QDateTime::currentMSecsSinceEpoch();
        // The header counts whole seconds and the reply takes its time: the backend's now is
        // within a few seconds of its date.
        const auto judgedByTheDate = [&] {
            const qint64 expected = backendNow > 0
                    ? backendNow + (QDateTime::currentMSecsSinceEpoch() - start)
                    : QDateTime::currentMSecsSinceEpoch();
            return qAbs(BackendClock::nowMsecs() - expected) < 10000;
        };

        BackendClock::reset();
        thrownBy([&] { request(backend.url(u"/a"_s)).get(); });
        QVERIFY2(judgedByTheDate(), qPrintable(QString::number(BackendClock::offsetMsecs())));

        BackendClock::reset();
        QObject context;
        getAsync(request(backend.url(u"/a"_s)), &context);
        QVERIFY2(judgedByTheDate(), qPrintable(QString::number(BackendClock::offsetMsecs())));
        BackendClock::reset();
    }

    void stalledServerIsCutOff_data()
    {
        QTest::addColumn<int>("stallAfterBytes"); // -1: never answers
        QTest::addRow("no answer at all") << -1;
        QTest::addRow("after the headers") << 0;
        QTest::addRow("in the middle of the body") << 6;
    }

    void stalledServerIsCutOff()
    {
        QFETCH(int, stallAfterBytes);
        FakeBackend backend(0);
        const FakeBackend::Reply body = FakeBackend::Reply::text(R"({"msg":"success"})");
        backend.on("GET", u"/stall"_s,
                   stallAfterBytes < 0 ? FakeBackend::Reply(body).held()
                                       : FakeBackend::Reply(body).stalled(stallAfterBytes));
        const QUrl url = backend.url(u"/stall"_s);

        QObject context;
        const AsyncOutcome async = getAsync(request(url).timeout(300), &context);
        const auto syncError = thrownBy([&] { request(url).timeout(300).get(); });
        for (const auto &error : { syncError, async.error }) {
            QVERIFY(error.has_value());
            QVERIFY2(error->isTimeoutError(), qPrintable(error->message()));
            QCOMPARE(error->userMessage(), u"Connection timed out"_s);
        }
    }

    void replyOverItsBoundIsNotRead_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("tooLarge");
        QTest::addRow("under the bound") << 1000 << false;
        QTest::addRow("at the bound") << 1024 << false;
        QTest::addRow("a byte over") << 1025 << true;
        QTest::addRow("far over") << 4 * 1024 * 1024 << true;
    }

    // A reply longer than the request allows fails as too large, waited for or not, and its body
    // is not handed on.
    void replyOverItsBoundIsNotRead()
    {
        QFETCH(int, bytes);
        QFETCH(bool, tooLarge);
        FakeBackend backend(0);
        const QByteArray body(bytes, 'x');
        backend.on("GET", u"/big"_s, FakeBackend::Reply::text(body));
        const QUrl url = backend.url(u"/big"_s);

        QByteArray received;
        const auto syncError
                = thrownBy([&] { received = request(url).maximumReplySize(1024).getRaw(); });
        QObject context;
        std::optional<NetworkError> asyncError;
        QByteArray asyncReceived;
        int calls = 0;
        request(url).maximumReplySize(1024).getRawAsync(
                &context,
                [&](const QByteArray &reply) {
                    ++calls;
                    asyncReceived = reply;
                },
                [&](const NetworkError &error) {
                    ++calls;
                    asyncError = error;
                });
        QTRY_COMPARE(calls, 1);
        for (const auto &error : { syncError, asyncError }) {
            QCOMPARE(error.has_value(), tooLarge);
            if (!error)
                continue;
            QVERIFY(error->isTooLarge());
            QCOMPARE(error->userText(), u"Too large to show"_s);
            QCOMPARE(error->kind(), Failure::Unknown);
        }
        if (!tooLarge) {
            QCOMPARE(received, body);
            QCOMPARE(asyncReceived, body);
        }
    }

    void tricklingServerIsNotCutOff()
    {
        // Thirty bytes, one every 100 ms: twice the 1.5 s transfer time-out in total, while a
        // gap stays far below it even on a busy machine.
        FakeBackend backend(0);
        const QByteArray body = R"({"msg":"ok","note":"trickled"})";
        backend.on("GET", u"/trickle"_s, FakeBackend::Reply::text(body).trickled(100));
        QCOMPARE(request(backend.url(u"/trickle"_s)).timeout(1500).getRaw(), body);
    }

    void transferTimeoutSetting_data()
    {
        QTest::addColumn<std::optional<int>>("timeout");
        QTest::addColumn<int>("expected");
        QTest::addRow("default") << std::optional<int>() << 30000;
        QTest::addRow("version check") << std::optional<int>(15000) << 15000;
        QTest::addRow("zero disables it") << std::optional<int>(0) << 0;
    }

    void transferTimeoutSetting()
    {
        QFETCH(std::optional<int>, timeout);
        QFETCH(int, expected);
        FakeBackend backend(0);
        backend.on("GET", u"/t"_s, FakeBackend::Reply::text("{}"));
        NetworkRequest req = request(backend.url(u"/t"_s));
        if (timeout)
            req.timeout(*timeout);
        QNetworkReply *reply = req.execute("GET");
        QCOMPARE(reply->request().transferTimeout(), expected);
        reply->deleteLater();
    }

    void headers_data()
    {
        QTest::addColumn<QString>("bearer");
        QTest::addColumn<HeaderList>("rawHeaders");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("expected");

        QTest::addRow("bearer token") << "secret" << HeaderList() << QByteArray("Authorization")
                                      << QByteArray("Bearer secret");
        QTest::addRow("raw Authorization wins over bearer")
                << "secret" << HeaderList{ { "Authorization", "raw-token" } }
                << QByteArray("Authorization") << QByteArray("raw-token");
        QTest::addRow("no token, no Authorization")
                << QString() << HeaderList() << QByteArray("Authorization") << QByteArray();
        QTest::addRow("later value replaces earlier")
                << QString() << HeaderList{ { "X-A", "1" }, { "X-A", "2" } } << QByteArray("X-A")
                << QByteArray("2");
        QTest::addRow("raw content type wins over JSON")
                << QString() << HeaderList{ { "Content-Type", "text/plain" } }
                << QByteArray("Content-Type") << QByteArray("text/plain");
    }

    void headers()
    {
        QFETCH(QString, bearer);
        QFETCH(HeaderList, rawHeaders);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, expected);

        FakeBackend backend(0);
        backend.on("POST", u"/h"_s, FakeBackend::Reply::text("{}"));
        NetworkRequest req = request(backend.url(u"/h"_s)).body("{}");
        if (!bearer.isEmpty())
            req.authToken(bearer);
        for (const auto &[key, value] : rawHeaders)
            req.header(key, value);
        req.post();

        const FakeBackend::Request received = backend.lastRequest();
        QCOMPARE(received.header(name), expected);
        int count = 0;
        for (const auto &header : received.headers)
            count += header.first.compare(name, Qt::CaseInsensitive) == 0 ? 1 : 0;
        QCOMPARE(count, expected.isEmpty() ? 0 : 1);
    }

    void headerListSetsEveryPair()
    {
        FakeBackend backend(0);
        backend.on("POST", u"/login"_s, FakeBackend::Reply::text("{}"));
        request(backend.url(u"/login"_s))
                .headers({ { "User-Agent", "Agent/1" }, { "Login-Type", "email" } })
                .post();
        QCOMPARE(backend.lastRequest().header("User-Agent"), QByteArray("Agent/1"));
        QCOMPARE(backend.lastRequest().header("Login-Type"), QByteArray("email"));
    }

    void redirects_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<bool>("sameOrigin");
        QTest::addColumn<bool>("bearer");
        QTest::addColumn<QByteArray>("arrivingMethod");
        QTest::addColumn<bool>("bodyKept");

        QTest::addRow("same origin keeps raw token")
                << 302 << QByteArray("GET") << true << false << QByteArray("GET") << false;
        QTest::addRow("same origin keeps bearer token")
                << 302 << QByteArray("GET") << true << true << QByteArray("GET") << false;
        QTest::addRow("other origin drops raw token")
                << 302 << QByteArray("GET") << false << false << QByteArray("GET") << false;
        QTest::addRow("other origin drops bearer token")
                << 301 << QByteArray("GET") << false << true << QByteArray("GET") << false;
        QTest::addRow("302 turns POST into GET")
                << 302 << QByteArray("POST") << true << false << QByteArray("GET") << false;
        QTest::addRow("303 turns PUT into GET")
                << 303 << QByteArray("PUT") << true << false << QByteArray("GET") << false;
        QTest::addRow("307 keeps POST and body elsewhere")
                << 307 << QByteArray("POST") << false << false << QByteArray("POST") << true;
        QTest::addRow("308 keeps POST and body")
                << 308 << QByteArray("POST") << true << true << QByteArray("POST") << true;
    }

    // Both the synchronous and the asynchronous path follow the redirect.
    void redirects()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, verb);
        QFETCH(bool, sameOrigin);
        QFETCH(bool, bearer);
        QFETCH(QByteArray, arrivingMethod);
        QFETCH(bool, bodyKept);

        FakeBackend origin(0);
        FakeBackend other(0);
        FakeBackend &target = sameOrigin ? origin : other;
        origin.on(verb, u"/from"_s, FakeBackend::Reply::redirect(target.url(u"/to"_s), status));
        target.on(arrivingMethod, u"/to"_s, FakeBackend::Reply::text("arrived"));
        auto makeRequest = [&] {
            NetworkRequest req = request(origin.url(u"/from"_s));
            if (verb != "GET")
                req.body("{\"k\":1}");
            return bearer ? req.authToken(u"session"_s) : req.header("Authorization", "session");
        };

        QNetworkReply *reply = makeRequest().execute(verb);
        QCOMPARE(takeReplyBody(reply), QByteArray("arrived"));
        reply->deleteLater();
        QByteArray asyncBody;
        QObject context;
        makeRequest().executeAsync(
                verb, &context, [&](const QByteArray &body) { asyncBody = body; }, nullptr, true);
        QTRY_COMPARE(asyncBody, QByteArray("arrived"));

        QCOMPARE(origin.requests(verb, u"/from"_s).size(), 2);
        const auto arrived = target.requests(arrivingMethod, u"/to"_s);
        QCOMPARE(arrived.size(), 2);
        for (const FakeBackend::Request &received : arrived) {
            QCOMPARE(received.hasHeader("Authorization"), sameOrigin);
            QCOMPARE(received.body, bodyKept ? QByteArray("{\"k\":1}") : QByteArray());
        }
        QCOMPARE(logLines().size(), 4); // two lines per request, however many hops
    }

    void redirectsThatAreNotFollowed()
    {
        FakeBackend backend(0);
        QUrl insecure = backend.url(u"/ok"_s);
        insecure.setScheme(u"http"_s);
        backend.on("GET", u"/insecure"_s, FakeBackend::Reply::redirect(insecure));
        backend.on("GET", u"/loop"_s, FakeBackend::Reply::redirect(backend.url(u"/loop"_s)));

        auto error = thrownBy([&] { request(backend.url(u"/insecure"_s)).get(); });
        QVERIFY(error.has_value());
        QCOMPARE(error->errorCode(), QNetworkReply::InsecureRedirectError);
        QCOMPARE(backend.requests().size(), 1);

        error = thrownBy([&] { request(backend.url(u"/loop"_s)).get(); });
        QVERIFY(error.has_value());
        QCOMPARE(error->errorCode(), QNetworkReply::TooManyRedirectsError);

        // Switched off, the redirect reply itself is the result.
        backend.clearRequests();
        const QByteArray body = request(backend.url(u"/loop"_s)).followRedirects(false).getRaw();
        QVERIFY(body.isEmpty());
        QCOMPARE(backend.requests().size(), 1);
    }

    void callbacksFollowTheirContext()
    {
        FakeBackend backend(0);
        backend.on("GET", u"/c"_s, FakeBackend::Reply::text("{}").delayed(50));
        const QUrl url = backend.url(u"/c"_s);

        // A null context: the callback runs on the reply's (this) thread.
        QThread *callbackThread = nullptr;
        request(url).getAsync(
                nullptr, [&](const QJsonDocument &) { callbackThread = QThread::currentThread(); },
                nullptr);
        QTRY_VERIFY(callbackThread);
        QCOMPARE(callbackThread, QThread::currentThread());

        // A context destroyed first: neither callback runs and no completion line is written.
        QFile::remove(ensureAppDataDir() + u"/log.txt"_s);
        int calls = 0;
        auto *context = new QObject;
        request(url).getAsync(
                context, [&](const QJsonDocument &) { ++calls; },
                [&](const NetworkError &) { ++calls; });
        delete context;
        QVERIFY(backend.waitForRequests(2));
        QTest::qWait(200); // the answer arrives meanwhile and reaches nobody
        QCOMPARE(calls, 0);
        QCOMPARE(logLines().size(), 1);
    }

    // Requests made while start-up warms up TLS go out once it is over, in the order they were
    // made; one whose context is gone by then is never sent.
    void requestsWaitForTheTlsWarmUp_data()
    {
        QTest::addColumn<bool>("heldFirst");
        QTest::addRow("started") << false;
        // Announced before the first frame, started after it.
        QTest::addRow("held, then started") << true;
    }

    void requestsWaitForTheTlsWarmUp()
    {
        QFETCH(bool, heldFirst);
        FakeBackend backend(0);
        for (const QString &path : { u"/a"_s, u"/b"_s, u"/c"_s })
            backend.on("GET", path, FakeBackend::Reply::text("{}"));
        QStringList answered;
        QObject context;
        auto *gone = new QObject;

        if (heldFirst)
            TlsWarmUp::hold();
        else
            TlsWarmUp::start();
        request(backend.url(u"/a"_s))
                .getAsync(&context, [&](const QJsonDocument &) { answered << u"a"_s; }, nullptr);
        request(backend.url(u"/b"_s))
                .getRawAsync(gone, [&](const QByteArray &) { answered << u"b"_s; }, nullptr);
        request(backend.url(u"/c"_s))
                .getRawAsync(nullptr, [&](const QByteArray &) { answered << u"c"_s; }, nullptr);
        delete gone;
        QVERIFY(logLines().isEmpty()); // nothing sent yet
        if (heldFirst) {
            // Held, nothing goes out however long the wait.
            QTest::qWait(200);
            QVERIFY(logLines().isEmpty());
            TlsWarmUp::start();
        }

        QTRY_COMPARE(answered.size(), 2);
        answered.sort();
        QCOMPARE(answered, QStringList({ u"a"_s, u"c"_s }));
        QCOMPARE(backend.requests().size(), 2);
        const QStringList lines = logLines();
        QVERIFY2(lines.at(0).endsWith(u"/a"_s) && lines.at(1).endsWith(u"/c"_s),
                 qPrintable(lines.join(QLatin1Char('\n'))));

        // Afterwards a request goes out at once.
        request(backend.url(u"/a"_s)).getRawAsync(&context, nullptr, nullptr);
        QCOMPARE(logLines().size(), 5);
    }

    void missingCallbacksAreDropped()
    {
        FakeBackend backend(0);
        backend.on("GET", u"/ok"_s, FakeBackend::Reply::text("{}"));
        QObject context;
        request(backend.url(u"/ok"_s)).getAsync(&context, nullptr, nullptr);
        request(backend.url(u"/missing"_s)).getRawAsync(&context, nullptr, nullptr);
        QVERIFY(backend.waitForRequests(2));
        QTRY_COMPARE(logLines().size(), 4);
    }

    void twoLogLinesWithMaskedQuery_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addRow("success") << false;
        QTest::addRow("failure") << true;
    }

    void twoLogLinesWithMaskedQuery()
    {
        QFETCH(bool, fails);
        FakeBackend backend(0);
        backend.on("GET", u"/api/subscribe"_s, FakeBackend::Reply::text("x", fails ? 500 : 200));
        QUrl url = backend.url(u"/api/subscribe"_s);
        url.setQuery(u"token=s3cr3t&lang=zh&flag"_s);
        url.setUserInfo(u"user:pa55word"_s);

        const auto error = thrownBy([&] { request(url).getRaw(); });
        QCOMPARE(error.has_value(), fails);
        QCOMPARE(backend.lastRequest().query.queryItemValue(u"token"_s), u"s3cr3t"_s);

        const QStringList lines = logLines();
        QCOMPARE(lines.size(), 2);
        const QString shown = QStringLiteral("https://user@127.0.0.1:%1/api/subscribe"
                                             "?token=***&lang=***&flag=***")
                                      .arg(backend.port());
        QVERIFY2(lines.at(0).endsWith(u"]: request url: "_s + shown), qPrintable(lines.at(0)));
        const QRegularExpression completed(
                fails ? QStringLiteral("\\]: request failed in \\d+ms: (.*): server error, HTTP "
                                       "500 \\(\\w+\\)$")
                      : u"\\]: request completed in \\d+ms: (.*)$"_s);
        const auto match = completed.match(lines.at(1));
        QVERIFY2(match.hasMatch(), qPrintable(lines.at(1)));
        QCOMPARE(match.captured(1), shown);
        for (const QString &line : lines) {
            QVERIFY(line.startsWith(QLatin1Char('[')));
            QVERIFY(line.contains(QLatin1String("networkHandler.cpp:")));
            QVERIFY(!line.contains(QLatin1String("s3cr3t")));
            QVERIFY(!line.contains(QLatin1String("pa55word")));
        }
    }

    // A failed request is logged as failed, with the kind of failure, never as completed; no
    // header value, query value or reply text reaches the log.
    void failedRequestsAreLoggedWithTheirKind_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<FakeBackend::Reply>("reply");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<QString>("summary");
        const QByteArray echo = "{\"msg\":\"token s3cr3t-token rejected\"}";
        QTest::addRow("401") << "/a" << FakeBackend::Reply::text(echo, 401) << 30000
                             << "authentication error, HTTP 401 (AuthenticationRequiredError)";
        QTest::addRow("404") << "/a" << FakeBackend::Reply::text(echo, 404) << 30000
                             << "HTTP error, HTTP 404 (ContentNotFoundError)";
        QTest::addRow("503") << "/a" << FakeBackend::Reply::text(echo, 503) << 30000
                             << "server error, HTTP 503 (ServiceUnavailableError)";
        QTest::addRow("closed without reply") << "/a" << FakeBackend::Reply::dropped() << 30000
                                              << "connection error (RemoteHostClosedError)";
        QTest::addRow("stalled") << "/a" << FakeBackend::Reply::text(echo).held() << 300
                                 << "time-out (OperationCanceledError)";
        QTest::addRow("refused") << QString() << FakeBackend::Reply() << 30000
                                 << "connection error (ConnectionRefusedError)";
    }

    void failedRequestsAreLoggedWithTheirKind()
    {
        QFETCH(QString, route);
        QFETCH(FakeBackend::Reply, reply);
        QFETCH(int, timeoutMs);
        QFETCH(QString, summary);
        FakeBackend backend(0);
        backend.on("GET", u"/a"_s, reply);
        QUrl url = route.isEmpty() ? QUrl(u"https://127.0.0.1:%1/a"_s.arg(closedPort()))
                                   : backend.url(route);
        url.setQuery(u"token=q-s3cr3t"_s);

        const auto error = thrownBy(
                [&] { request(url).header("Authorization", "h-s3cr3t").timeout(timeoutMs).get(); });
        QVERIFY(error.has_value());
        backend.releaseHeld();

        const QStringList lines = logLines();
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(1).contains(QLatin1String("]: request failed in ")),
                 qPrintable(lines.at(1)));
        QVERIFY2(lines.at(1).endsWith(u"/a?token=***: "_s + summary), qPrintable(lines.at(1)));
        for (const QString &line : lines) {
            QVERIFY(!line.contains(QLatin1String("completed")));
            QVERIFY(!line.contains(QLatin1String("s3cr3t")));
        }

        // The asynchronous road writes the same line.
        QFile::remove(ensureAppDataDir() + u"/log.txt"_s);
        QObject context;
        bool failed = false;
        request(url).timeout(timeoutMs).getAsync(&context, nullptr,
                                                 [&](const NetworkError &) { failed = true; });
        QTRY_VERIFY_WITH_TIMEOUT(failed, 10000);
        backend.releaseHeld();
        QVERIFY2(logLines().value(1).endsWith(u"/a?token=***: "_s + summary),
                 qPrintable(logLines().value(1)));
    }
};

QTEST_GUILESS_MAIN(TestNetworkRequest)
#include "tst_networkrequest.moc"
