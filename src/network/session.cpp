#include "network/session.h"

#include "network/api.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QPointer>
#include <QThreadPool>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace Session {

namespace {

Authority &authority()
{
    static Authority value;
    return value;
}

// The one renewal that runs, and every call waiting for its outcome.
struct Renewing
{
    bool running = false;
    std::vector<std::function<void(bool)>> waiters;
};

Renewing &renewing()
{
    static Renewing state;
    return state;
}

void finishRenewal(bool renewed)
{
    Renewing &state = renewing();
    if (!state.running)
        return;
    state.running = false;
    for (const auto &waiter : std::exchange(state.waiters, {}))
        waiter(renewed);
}

// Tells done the outcome of the running renewal, starting one for failedToken when none runs.
void joinRenewal(const QString &failedToken, std::function<void(bool)> done)
{
    Renewing &state = renewing();
    state.waiters.push_back(std::move(done));
    if (state.running)
        return;
    state.running = true;
    const auto &renew = authority().renew;
    if (!renew) {
        finishRenewal(false);
        return;
    }
    renew(failedToken, [](bool renewed) { finishRenewal(renewed && !token().isEmpty()); });
}

// Tells done whether a call sent with sentToken may be sent again with token(): after the
// renewal it meets or starts (when it may), or at once when the login was renewed since.
void whenRenewed(const QString &sentToken, bool mayStart, std::function<void(bool)> done)
{
    if (renewing().running) {
        joinRenewal(sentToken, std::move(done));
        return;
    }
    const QString current = token();
    if (!sentToken.isEmpty() && !current.isEmpty() && current != sentToken)
        done(true);
    else if (mayStart)
        joinRenewal(sentToken, std::move(done));
    else
        done(false);
}

// What start tells the function it is given, waiting for it in a nested event loop unless it
// tells at once; none when the application quits first.
template<typename T>
std::optional<T> waitFor(const std::function<void(std::function<void(T)>)> &start)
{
    struct Wait
    {
        std::optional<T> outcome;
        QEventLoop *loop = nullptr;
    };
    const auto wait = std::make_shared<Wait>();
    start([wait](T outcome) {
        wait->outcome = std::move(outcome);
        if (wait->loop)
            wait->loop->quit();
    });
    if (!wait->outcome) {
        QEventLoop loop;
        wait->loop = &loop;
        loop.exec(QEventLoop::AllEvents);
        wait->loop = nullptr;
    }
    return wait->outcome;
}

// whenRenewed, waiting in a nested event loop. A blocking call met inside another wait (a click
// handled in it) waits too: the outcome reaches every waiter from the loop that runs innermost.
bool waitRenewed(const QString &sentToken, bool mayStart)
{
    return waitFor<bool>([&](std::function<void(bool)> done) {
               whenRenewed(sentToken, mayStart, std::move(done));
           })
            .value_or(false);
}

bool isSuccess(const QJsonObject &reply)
{
    return reply.value("msg"_L1).toString() == API::SuccessMsg;
}

// The login-expired wording of the backend's "msg".
bool saysLoginExpired(const QString &msg)
{
    const QString lower = msg.toLower();
    return lower.contains("invalid access"_L1) || lower.contains("unauthorized"_L1)
            || lower.contains("login"_L1) || msg.contains(u"请先登录"_s)
            || msg.contains(u"请先登陆"_s);
}

// What an answer that is no success does with the login: nothing, meet a running renewal (an
// expired login), or also start one, by the call's rule.
enum class Expiry { None, Meets, Starts };

Expiry replyExpiry(Renewal renewal, const QJsonObject &reply)
{
    if (renewal == Renewal::OnAnyRefusal && !isSuccess(reply))
        return Expiry::Starts;
    if (!isExpiredLoginReply(reply))
        return Expiry::None;
    return renewal == Renewal::Never ? Expiry::Meets : Expiry::Starts;
}

Expiry errorExpiry(Renewal renewal, const NetworkError &error)
{
    if (!error.isAuthError())
        return Expiry::None;
    return renewal == Renewal::OnAnyExpiry || renewal == Renewal::OnAnyRefusal ? Expiry::Starts
                                                                               : Expiry::Meets;
}

// Reads body as call says, on a thread of Qt's pool where it says so (the application waits
// for that pool when it goes), and tells done the object on this thread, then or at once. The
// body is handed over: a large one is also let go there.
void read(const Call &call, QByteArray body, std::function<void(QJsonObject)> done)
{
    if (!call.readBeside) {
        done(QJsonDocument::fromJson(body).object());
        return;
    }
    QThreadPool::globalInstance()->start(
            [read = call.readBeside, body = std::move(body), done = std::move(done)]() mutable {
                const QJsonObject reply = read(std::exchange(body, {}));
                if (QCoreApplication *application = QCoreApplication::instance())
                    QMetaObject::invokeMethod(
                            application, [done, reply] { done(reply); }, Qt::QueuedConnection);
            });
}

// The reply's object, read as call says, waiting in a nested event loop where it is read beside;
// an empty one when the application quits meanwhile.
QJsonObject readReply(const Call &call, QNetworkReply *networkReply)
{
    QByteArray body = takeReplyBody(networkReply);
    networkReply->deleteLater();
    return waitFor<QJsonObject>([&](std::function<void(QJsonObject)> done) {
               read(call, std::move(body), std::move(done));
           })
            .value_or(QJsonObject());
}

void attempt(const QPointer<QObject> &context, const Call &call, const ReplyCallback &onReply,
             const NetworkRequest::ErrorCallback &onError, bool first)
{
    const QString sentToken = token();
    const quint64 session = generation();
    // Waits for the renewal the answer starts or meets and sends once more; without a renewal the
    // first answer is delivered as it came. Only the first answer may lead to a resend.
    auto after = [context, call, onReply, onError, first, sentToken,
                  session](Expiry expiry, std::function<void()> deliver) {
        if (!first || expiry == Expiry::None || generation() != session) {
            deliver();
            return;
        }
        whenRenewed(sentToken, expiry == Expiry::Starts, [=](bool renewed) {
            if (!context || generation() != session)
                return;
            if (renewed)
                attempt(context, call, onReply, onError, false);
            else
                deliver();
        });
    };
    call.build(sentToken).executeAsync(
            call.verb, context.data(),
            [context, call, onReply, after](const QByteArray &body) {
                read(call, body, [context, call, onReply, after](const QJsonObject &reply) {
                    if (context)
                        after(replyExpiry(call.renewal, reply),
                              [onReply, reply] { onReply(reply); });
                });
            },
            [call, onError, after](const NetworkError &error) {
                after(errorExpiry(call.renewal, error), [onError, error] { onError(error); });
            },
            true);
}

} // namespace

void setAuthority(Authority value)
{
    authority() = std::move(value);
}

QString token()
{
    const auto &source = authority().token;
    return source ? source() : QString();
}

quint64 generation()
{
    const auto &source = authority().generation;
    return source ? source() : 0;
}

bool isExpiredLoginReply(const QJsonObject &reply)
{
    return !isSuccess(reply) && saysLoginExpired(reply.value("msg"_L1).toString());
}

Failure::Kind replyFailureKind(const QJsonObject &reply)
{
    if (isExpiredLoginReply(reply))
        return Failure::ExpiredLogin;
    const QString msg = reply.value("msg"_L1).toString();
    return msg.isEmpty() || msg == API::SuccessMsg ? Failure::Unknown : Failure::Refused;
}

bool renew(const QString &failedToken)
{
    return waitRenewed(failedToken, true);
}

QJsonObject send(const Call &call)
{
    const QString sentToken = token();
    const quint64 session = generation();
    std::optional<NetworkError> error;
    QJsonObject reply;
    try {
        reply = readReply(call, call.build(sentToken).execute(call.verb));
    } catch (const NetworkError &thrown) {
        error = thrown;
    }
    const Expiry expiry
            = error ? errorExpiry(call.renewal, *error) : replyExpiry(call.renewal, reply);
    // Sent once more after the renewal the answer starts or meets, unless the session changed.
    if (expiry != Expiry::None && generation() == session
        && waitRenewed(sentToken, expiry == Expiry::Starts) && generation() == session)
        return readReply(call, call.build(token()).execute(call.verb));
    if (error)
        throw *error;
    return reply;
}

void sendAsync(QObject *context, Call call, ReplyCallback onReply,
               NetworkRequest::ErrorCallback onError)
{
    attempt(QPointer<QObject>(context), call, onReply, onError, true);
}

} // namespace Session
