#include "networkHandler.h"

#include "core/programObjects.h"
#include "log.h"
#include "network/backendClock.h"
#include "tlsWarmUp.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
const QByteArray AuthorizationHeader = QByteArrayLiteral("Authorization");
constexpr char TooLargeProperty[] = "appclientTooLarge";
// What one read takes of a body as it arrives: the window's thread turns to its events between
// the pieces of a large one.
constexpr qint64 kReadPiece = 256 * 1024;

// The body of a reply as it has arrived, taken from the reply as it comes into room reserved for
// the length it announced (within the bound), one piece a turn of the event loop: however far
// the window's thread is behind the transfer, nothing as long as the body is copied at once.
class ArrivedBody : public QObject
{
public:
    ArrivedBody(QNetworkReply *reply, qint64 limit) : QObject(reply), m_reply(reply), m_limit(limit)
    {
        setObjectName(name());
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] { reserve(); });
        connect(reply, &QNetworkReply::readyRead, this, [this] { takePiece(); });
    }

    static ArrivedBody *of(QNetworkReply *reply)
    {
        return dynamic_cast<ArrivedBody *>(
                reply->findChild<QObject *>(name(), Qt::FindDirectChildrenOnly));
    }

    // Runs done once the finished reply's body is all taken: at once, or after the pieces left.
    void whenTaken(std::function<void()> done)
    {
        if (isTaken()) {
            done();
            return;
        }
        m_waiting.push_back(std::move(done));
        scheduleNextPiece();
    }

    QByteArray takeAll()
    {
        while (!isTaken() && takePiece()) { }
        return std::exchange(m_bytes, {});
    }

private:
    static QString name() { return u"appclientArrivedBody"_s; }

    bool isTaken() const { return !m_reply->isReadable() || m_reply->bytesAvailable() <= 0; }

    // A body longer than allowed, by its announced length or by what has come and waits, is not
    // read on: the transfer ends at once.
    bool tooLarge(qint64 length)
    {
        if (m_limit <= 0 || length <= m_limit)
            return false;
        m_reply->setProperty(TooLargeProperty, true);
        m_reply->abort();
        return true;
    }

    void reserve()
    {
        const qint64 announced = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (tooLarge(announced) || announced <= 0 || m_limit <= 0)
            return;
        m_bytes.reserve(qsizetype(announced));
    }

    // Takes one piece of what waits; false when nothing could be taken.
    bool takePiece()
    {
        if (isTaken() || tooLarge(m_bytes.size() + m_reply->bytesAvailable())) {
            settle();
            return false;
        }
        const qsizetype at = m_bytes.size();
        m_bytes.resize(at + qsizetype(std::min(m_reply->bytesAvailable(), kReadPiece)));
        const qint64 read = m_reply->read(m_bytes.data() + at, m_bytes.size() - at);
        m_bytes.resize(at + qsizetype(std::max<qint64>(read, 0)));
        if (read <= 0) {
            settle();
            return false;
        }
        scheduleNextPiece();
        return true;
    }

    void scheduleNextPiece()
    {
        if (isTaken()) {
            settle();
            return;
        }
        if (m_scheduled)
            return;
        m_scheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_scheduled = false;
            takePiece();
        });
    }

    // Tells those waiting once the finished reply has nothing left.
    void settle()
    {
        if (!m_reply->isFinished() || !isTaken())
            return;
        for (const auto &done : std::exchange(m_waiting, {}))
            done();
    }

    QNetworkReply *m_reply;
    qint64 m_limit;
    QByteArray m_bytes;
    bool m_scheduled = false;
    std::vector<std::function<void()>> m_waiting;
};

// Runs done once the finished reply's body is all taken.
void whenTaken(QNetworkReply *reply, std::function<void()> done)
{
    if (ArrivedBody *arrived = ArrivedBody::of(reply))
        arrived->whenTaken(std::move(done));
    else
        done();
}

void logStart(const QUrl &url,
              const std::source_location &location = std::source_location::current())
{
    Logger(location) << "request url: " << loggedUrl(url).toStdString();
}

void logCompletion(const QElapsedTimer &timer, const QUrl &url,
                   const std::source_location &location = std::source_location::current())
{
    Logger(location) << "request completed in " << timer.elapsed()
                     << "ms: " << loggedUrl(url).toStdString();
}

// What kind of failure an error is, with its status and Qt's code name. Qt's own error text is
// left out: it repeats the URL with its query.
std::string failureSummary(const NetworkError &error)
{
    const QNetworkReply::NetworkError code = error.errorCode();
    std::string kind;
    if (error.isAuthError())
        kind = "authentication error";
    else if (error.isTimeoutError())
        kind = "time-out";
    else if (error.isConnectionError())
        kind = "connection error";
    else if (error.isServerError())
        kind = "server error";
    else if (error.isClockError())
        kind = "TLS error, certificate dates";
    else if (code == QNetworkReply::SslHandshakeFailedError)
        kind = "TLS error";
    else if (error.httpStatusCode() >= 400)
        kind = "HTTP error";
    else
        kind = "transport error";
    if (error.httpStatusCode() > 0)
        kind += ", HTTP " + std::to_string(error.httpStatusCode());
    const char *name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code);
    return kind + " (" + (name ? name : std::to_string(int(code))) + ")";
}

void logFailure(const QElapsedTimer &timer, const QUrl &url, const NetworkError &error,
                const std::source_location &location = std::source_location::current())
{
    Logger(location) << "request failed in " << timer.elapsed()
                     << "ms: " << loggedUrl(url).toStdString() << ": " << failureSummary(error);
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    const int defaultPort = a.scheme() == QLatin1String("http") ? 80 : 443;
    return a.scheme() == b.scheme() && a.host() == b.host()
            && a.port(defaultPort) == b.port(defaultPort);
}

// One request on the wire. Redirects are followed here rather than by Qt, because Qt forwards
// every raw header, the session token included, to whatever host a redirect names.
class Transfer
{
public:
    Transfer(QNetworkAccessManager *manager, const QNetworkRequest &request, const QByteArray &verb,
             const QByteArray &body, bool followRedirects, qint64 maximumReplySize)
        : m_manager(manager),
          m_request(request),
          m_verb(verb),
          m_body(body),
          m_followRedirects(followRedirects),
          m_redirectsLeft(request.maximumRedirectsAllowed()),
          m_maximumReplySize(maximumReplySize)
    { }

    QNetworkReply *start() const
    {
        QNetworkReply *reply = send();
        NetworkError::watchCertificateDates(reply);
        new ArrivedBody(reply, m_maximumReplySize);
        return reply;
    }

    // The failure of a finished reply that is final, if it failed.
    std::optional<NetworkError> failure(QNetworkReply *reply) const
    {
        if (reply->property(TooLargeProperty).toBool())
            return NetworkError::tooLarge();
        if (m_redirectError)
            return m_redirectError;
        if (reply->error() != QNetworkReply::NoError)
            return NetworkError(reply);
        return std::nullopt;
    }

    // For a finished reply that redirects: the reply of the next request, or nullptr when the
    // reply is final. A redirect that may not be followed leaves redirectError() set.
    QNetworkReply *followRedirect(QNetworkReply *reply)
    {
        if (!m_followRedirects || reply->error() != QNetworkReply::NoError)
            return nullptr;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray location = reply->rawHeader("Location");
        if (location.isEmpty()
            || (status != 301 && status != 302 && status != 303 && status != 307 && status != 308))
            return nullptr;

        const QUrl from = reply->url();
        const QUrl to = from.resolved(QUrl::fromEncoded(location));
        if (m_redirectsLeft-- <= 0) {
            m_redirectError.emplace(QNetworkReply::TooManyRedirectsError, u"Too many redirects"_s,
                                    status);
            return nullptr;
        }
        const bool allowed = to.scheme() == QLatin1String("https")
                || (to.scheme() == QLatin1String("http") && from.scheme() == QLatin1String("http"));
        if (!allowed || !to.isValid()) {
            m_redirectError.emplace(QNetworkReply::InsecureRedirectError, u"Insecure redirect"_s,
                                    status);
            return nullptr;
        }

        if (!sameOrigin(from, to))
            m_request.setRawHeader(AuthorizationHeader, QByteArray());
        if ((status == 303 && m_verb != "HEAD")
            || ((status == 301 || status == 302) && m_verb == "POST")) {
            m_verb = QByteArrayLiteral("GET");
            m_body.clear();
        }
        m_request.setUrl(to);
        return start();
    }

    const std::optional<NetworkError> &redirectError() const { return m_redirectError; }

private:
    QNetworkReply *send() const
    {
        if (m_verb == "GET")
            return m_body.isEmpty() ? m_manager->get(m_request)
                                    : m_manager->sendCustomRequest(m_request, m_verb, m_body);
        if (m_verb == "PUT")
            return m_manager->put(m_request, m_body);
        if (m_verb == "POST")
            return m_manager->post(m_request, m_body);
        return m_manager->sendCustomRequest(m_request, m_verb, m_body);
    }

    QNetworkAccessManager *m_manager;
    QNetworkRequest m_request;
    QByteArray m_verb;
    QByteArray m_body;
    bool m_followRedirects;
    int m_redirectsLeft;
    qint64 m_maximumReplySize;
    std::optional<NetworkError> m_redirectError;
};

struct AsyncTransfer
{
    Transfer transfer;
    QObject *context;
    QUrl url;
    QElapsedTimer timer;
    NetworkRequest::RawCallback onSuccess;
    NetworkRequest::ErrorCallback onError;
};

// The body of a finished reply as JSON; the reply is released.
QJsonDocument takeJson(QNetworkReply *reply)
{
    const QJsonDocument document = QJsonDocument::fromJson(takeReplyBody(reply));
    reply->deleteLater();
    return document;
}

NetworkRequest::RawCallback parsingJson(NetworkRequest::JsonCallback onSuccess)
{
    return [onSuccess = std::move(onSuccess)](const QByteArray &body) {
        if (onSuccess)
            onSuccess(QJsonDocument::fromJson(body));
    };
}

void watch(const std::shared_ptr<AsyncTransfer> &state, QNetworkReply *reply);

void complete(const std::shared_ptr<AsyncTransfer> &state, QNetworkReply *reply)
{
    BackendClock::noteReply(reply);
    if (QNetworkReply *next = state->transfer.followRedirect(reply)) {
        watch(state, next);
        return;
    }
    if (const auto failure = state->transfer.failure(reply)) {
        const NetworkError &error = *failure;
        logFailure(state->timer, state->url, error);
        if (state->onError)
            state->onError(error);
        return;
    }
    logCompletion(state->timer, state->url);
    const QByteArray body = takeReplyBody(reply);
    if (state->onSuccess)
        state->onSuccess(body);
}

void watch(const std::shared_ptr<AsyncTransfer> &state, QNetworkReply *reply)
{
    // Also released when the context goes away before the reply finishes; once its body is
    // taken, which the context may not wait for.
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply] { whenTaken(reply, [reply] { reply->deleteLater(); }); });
    const QPointer<QObject> context = state->context;
    QObject::connect(reply, &QNetworkReply::finished, state->context ? state->context : reply,
                     [state, reply, context]() {
                         whenTaken(reply, [state, reply, context] {
                             if (state->context && !context)
                                 return;
                             complete(state, reply);
                         });
                     });
}
} // namespace

QByteArray takeReplyBody(QNetworkReply *reply)
{
    ArrivedBody *arrived = ArrivedBody::of(reply);
    if (arrived)
        return arrived->takeAll();
    return reply->isReadable() ? reply->readAll() : QByteArray();
}

QString loggedUrl(const QUrl &url)
{
    QUrl masked = url;
    if (masked.hasQuery()) {
        QUrlQuery maskedQuery;
        for (const auto &item : QUrlQuery(masked).queryItems())
            maskedQuery.addQueryItem(item.first, u"***"_s);
        masked.setQuery(maskedQuery);
    }
    return masked.toDisplayString();
}

NetworkHandler::NetworkHandler() : m_manager(new QNetworkAccessManager(this)) { }

NetworkHandler::~NetworkHandler() = default;

NetworkHandler *NetworkHandler::getDirectInstance()
{
    return ProgramObjects::one<NetworkHandler>([] { return new NetworkHandler; });
}

NetworkRequest NetworkHandler::request()
{
    return NetworkRequest(m_manager);
}

NetworkRequest::NetworkRequest(QNetworkAccessManager *manager) : m_manager(manager) { }

NetworkRequest &NetworkRequest::url(const QUrl &url)
{
    m_url = url;
    return *this;
}

NetworkRequest &NetworkRequest::body(const QByteArray &body)
{
    m_body = body;
    return *this;
}

NetworkRequest &NetworkRequest::header(const QByteArray &name, const QByteArray &value)
{
    m_headers.insert(name, value);
    return *this;
}

NetworkRequest &
NetworkRequest::headers(std::initializer_list<std::pair<QByteArray, QByteArray>> headers)
{
    for (const auto &[name, value] : headers)
        header(name, value);
    return *this;
}

NetworkRequest &NetworkRequest::authToken(const QString &token)
{
    m_authToken = token;
    return *this;
}

NetworkRequest &NetworkRequest::followRedirects(bool follow)
{
    m_followRedirects = follow;
    return *this;
}

NetworkRequest &NetworkRequest::timeout(int milliseconds)
{
    m_timeout = milliseconds;
    return *this;
}

NetworkRequest &NetworkRequest::maximumReplySize(qint64 bytes)
{
    m_maximumReplySize = bytes;
    return *this;
}

QNetworkRequest NetworkRequest::buildRequest(bool jsonContentType) const
{
    QNetworkRequest request(m_url);
    if (jsonContentType)
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/json"));
    request.setTransferTimeout(m_timeout);
    // Redirects are followed by Transfer, never by Qt.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    if (!m_authToken.isEmpty())
        request.setRawHeader(AuthorizationHeader,
                             QByteArrayLiteral("Bearer ") + m_authToken.toUtf8());
    for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it)
        request.setRawHeader(it.key(), it.value());
    return request;
}

QNetworkReply *NetworkRequest::perform(const QByteArray &verb, const QByteArray &body,
                                       bool jsonContentType)
{
    Transfer transfer(m_manager, buildRequest(jsonContentType), verb, body, m_followRedirects,
                      m_maximumReplySize);
    logStart(m_url);
    QElapsedTimer timer;
    timer.start();

    QNetworkReply *reply = transfer.start();
    for (;;) {
        if (!reply->isFinished()) {
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec(QEventLoop::AllEvents);
        }
        // The pieces of the body still waiting are taken a turn at a time.
        bool taken = false;
        whenTaken(reply, [&taken] { taken = true; });
        if (!taken) {
            QEventLoop loop;
            whenTaken(reply, [&loop] { loop.quit(); });
            loop.exec(QEventLoop::AllEvents);
        }
        BackendClock::noteReply(reply);
        QNetworkReply *next = transfer.followRedirect(reply);
        if (!next)
            break;
        reply->deleteLater();
        reply = next;
    }
    if (const auto failure = transfer.failure(reply)) {
        const NetworkError error = *failure;
        logFailure(timer, m_url, error);
        reply->deleteLater();
        throw error;
    }
    logCompletion(timer, m_url);
    return reply;
}

QNetworkReply *NetworkRequest::execute(const QByteArray &verb)
{
    return perform(verb, m_body, true);
}

QJsonDocument NetworkRequest::get()
{
    return takeJson(execute(QByteArrayLiteral("GET")));
}

QJsonDocument NetworkRequest::post()
{
    return takeJson(execute(QByteArrayLiteral("POST")));
}

bool NetworkRequest::put()
{
    execute(QByteArrayLiteral("PUT"))->deleteLater();
    return true;
}

QByteArray NetworkRequest::getRaw()
{
    // A plain GET without content type; a body set on the request is not sent.
    QNetworkReply *reply = perform(QByteArrayLiteral("GET"), QByteArray(), false);
    const QByteArray body = takeReplyBody(reply);
    reply->deleteLater();
    return body;
}

void NetworkRequest::getAsync(QObject *context, JsonCallback onSuccess, ErrorCallback onError)
{
    executeAsync(QByteArrayLiteral("GET"), context, parsingJson(std::move(onSuccess)),
                 std::move(onError), true);
}

void NetworkRequest::postAsync(QObject *context, JsonCallback onSuccess, ErrorCallback onError)
{
    executeAsync(QByteArrayLiteral("POST"), context, parsingJson(std::move(onSuccess)),
                 std::move(onError), true);
}

void NetworkRequest::getRawAsync(QObject *context, RawCallback onSuccess, ErrorCallback onError)
{
    executeAsync(QByteArrayLiteral("GET"), context, std::move(onSuccess), std::move(onError),
                 false);
}

void NetworkRequest::executeAsync(const QByteArray &verb, QObject *context, RawCallback onSuccess,
                                  ErrorCallback onError, bool jsonContentType)
{
    auto state = std::make_shared<AsyncTransfer>(AsyncTransfer{
            Transfer(m_manager, buildRequest(jsonContentType), verb, m_body, m_followRedirects,
                     m_maximumReplySize),
            context, m_url, QElapsedTimer(), std::move(onSuccess), std::move(onError) });
    // Sent once the TLS warm-up of start-up is over, so the GUI thread never waits for it.
    TlsWarmUp::whenReady(context ? context : m_manager, [state] {
        logStart(state->url);
        state->timer.start();
        watch(state, state->transfer.start());
    });
}
