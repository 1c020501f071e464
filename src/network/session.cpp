#include "network/session.h"

#include "network/api.h"

#include <QJsonDocument>
#include <QPointer>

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

// The one renewal that runs, and the asynchronous calls waiting for its outcome.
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

// Renews through the authority, then tells first and every asynchronous call that came meanwhile
// its outcome. A renewal asked for inside it (a blocking call waiting in its nested event loop)
// starts none and gets false.
bool renewNow(const QString &failedToken, const std::function<void(bool)> &first = {})
{
    const auto &renew = authority().renew;
    Renewing &state = renewing();
    if (state.running)
        return false;
    state.running = true;
    const bool renewed = renew && renew(failedToken) && !token().isEmpty();
    state.running = false;
    if (first)
        first(renewed);
    for (const auto &waiter : std::exchange(state.waiters, {}))
        waiter(renewed);
    return renewed;
}

// Renews once; a call that comes while a renewal runs waits for its outcome.
void renewShared(const QString &failedToken, std::function<void(bool)> done)
{
    Renewing &state = renewing();
    if (state.running)
        state.waiters.push_back(std::move(done));
    else
        renewNow(failedToken, done);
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

// Whether a reply that came may renew the login, by the call's rule.
bool renewsOnReply(Renewal renewal, const QJsonObject &reply)
{
    switch (renewal) {
    case Renewal::Never:
        return false;
    case Renewal::OnAnyRefusal:
        return !isSuccess(reply);
    case Renewal::OnExpiredReply:
    case Renewal::OnAnyExpiry:
        break;
    }
    return isExpiredLoginReply(reply);
}

bool renewsOnError(Renewal renewal, const NetworkError &error)
{
    return (renewal == Renewal::OnAnyExpiry || renewal == Renewal::OnAnyRefusal)
            && error.isAuthError();
}

void attempt(const QPointer<QObject> &context, const Call &call, const ReplyCallback &onReply,
             const NetworkRequest::ErrorCallback &onError, bool first)
{
    const QString sentToken = token();
    // Renews and resends once; without a renewal the first answer is delivered as it came.
    auto renewThen
            = [context, call, onReply, onError, sentToken](std::function<void()> deliverFirst) {
                  const quint64 session = generation();
                  renewShared(sentToken, [=](bool renewed) {
                      if (!context || generation() != session)
                          return;
                      if (renewed)
                          attempt(context, call, onReply, onError, false);
                      else
                          deliverFirst();
                  });
              };
    call.build(sentToken).executeAsync(
            call.verb, context.data(),
            [call, onReply, first, renewThen](const QByteArray &body) {
                const QJsonObject reply = QJsonDocument::fromJson(body).object();
                if (first && renewsOnReply(call.renewal, reply))
                    renewThen([onReply, reply] { onReply(reply); });
                else
                    onReply(reply);
            },
            [call, onError, first, renewThen](const NetworkError &error) {
                if (first && renewsOnError(call.renewal, error))
                    renewThen([onError, error] { onError(error); });
                else
                    onError(error);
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
    return renewNow(failedToken);
}

QJsonObject send(const Call &call)
{
    const QString sentToken = token();
    bool renewed = false;
    // Only the first answer may renew.
    const auto renewOnce = [&] { return !std::exchange(renewed, true) && renewNow(sentToken); };
    QNetworkReply *networkReply = nullptr;
    try {
        networkReply = call.build(sentToken).execute(call.verb);
    } catch (const NetworkError &error) {
        if (!renewsOnError(call.renewal, error) || !renewOnce())
            throw;
        networkReply = call.build(token()).execute(call.verb);
    }
    QJsonObject reply = QJsonDocument::fromJson(networkReply->readAll()).object();
    networkReply->deleteLater();
    if (renewsOnReply(call.renewal, reply) && renewOnce()) {
        networkReply = call.build(token()).execute(call.verb);
        reply = QJsonDocument::fromJson(networkReply->readAll()).object();
        networkReply->deleteLater();
    }
    return reply;
}

void sendAsync(QObject *context, Call call, ReplyCallback onReply,
               NetworkRequest::ErrorCallback onError)
{
    attempt(QPointer<QObject>(context), call, onReply, onError, true);
}

} // namespace Session
