#pragma once

#include "network/failure.h"
#include "network/networkHandler.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>

class QObject;

// The signed-in session as the request layer sees it, and the one way a handler sends a request
// that carries the session token: on an expired login (HTTP 401 or 403, or a reply whose "msg"
// says so) the login is renewed once and the request sent again with the renewed token.
namespace Session {

// What stands behind the session; the auth handler provides it when it is created.
struct Authority
{
    std::function<QString()> token;
    // Moves on every login change; a reply sent under an older value belongs to another session.
    std::function<quint64()> generation;
    // Renews the login that failedToken belonged to; true when a resend may use token().
    std::function<bool(const QString &failedToken)> renew;
};

void setAuthority(Authority authority);

QString token();
quint64 generation();

// A reply that is no success and whose "msg" says that the login has expired.
bool isExpiredLoginReply(const QJsonObject &reply);
// The kind of a reply that is no success: an expired login, a refusal with the backend's own
// text, or unknown when it gave none (also for a malformed "success").
Failure::Kind replyFailureKind(const QJsonObject &reply);

enum class Renewal {
    Never,
    // Renewed when the reply's "msg" says the login has expired.
    OnExpiredReply,
    // Also renewed on HTTP 401 or 403.
    OnAnyExpiry,
    // Renewed on HTTP 401 or 403 and on every reply that is no success: for a call whose only
    // refusal is the login's (the user information).
    OnAnyRefusal,
};

struct Call
{
    // The request, carrying token as its whole "Authorization" value.
    std::function<NetworkRequest(const QString &token)> build;
    QByteArray verb = QByteArrayLiteral("GET");
    Renewal renewal = Renewal::Never;
};

// Renews the login that failedToken was sent with, waiting in a nested event loop; true when a
// resend may use token(). The one renewal guard: asked while a renewal runs (from inside its
// wait), it sends nothing and gives false.
bool renew(const QString &failedToken);

// Sends and waits in a nested event loop; throws NetworkError. A blocking call does not wait for
// a renewal that is already running (it can only meet one from inside that renewal's wait): it
// keeps its first answer.
QJsonObject send(const Call &call);

using ReplyCallback = std::function<void(const QJsonObject &reply)>;

// Sends without waiting; one callback runs in the context's thread. A call that meets a renewal
// already running waits for its outcome instead of starting another. When the session changes
// during the renewal, the call ends without a callback.
void sendAsync(QObject *context, Call call, ReplyCallback onReply,
               NetworkRequest::ErrorCallback onError);

} // namespace Session
