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
    // Renews the login that failedToken belonged to without waiting, then calls done once: true
    // when a resend may use token(). done may run before renew returns.
    std::function<void(const QString &failedToken, std::function<void(bool)> done)> renew;
};

void setAuthority(Authority authority);

QString token();
quint64 generation();

// A reply that is no success and whose "msg" says that the login has expired.
bool isExpiredLoginReply(const QJsonObject &reply);
// The kind of a reply that is no success: an expired login, a refusal with the backend's own
// text, or unknown when it gave none (also for a malformed "success").
Failure::Kind replyFailureKind(const QJsonObject &reply);

// Which answers of a call start a renewal. Whatever its rule, a call whose answer says the
// login has expired (HTTP 401 or 403, or its "msg") while a renewal runs, or after one ran since
// it was sent, waits for that renewal and is sent once more with the renewed token.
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
    // How the reply's bytes become its object where reading them would hold the window up (a
    // reply of megabytes): run on a thread beside the window's, the call going on once it is
    // done. Empty: read as JSON where the reply arrives.
    std::function<QJsonObject(const QByteArray &reply)> readBeside;
};

// Renews the login that failedToken was sent with, waiting in a nested event loop; true when a
// resend may use token(). The one renewal guard: asked while a renewal runs, it starts none and
// waits for the outcome of the running one.
bool renew(const QString &failedToken);

// Sends and waits in a nested event loop; throws NetworkError. An answer that starts or meets a
// renewal waits for it in a nested event loop too, also when the call was made inside another
// wait (the renewal's own included), and the call is sent once more.
QJsonObject send(const Call &call);

using ReplyCallback = std::function<void(const QJsonObject &reply)>;

// Sends without waiting; one callback runs in the context's thread. A call that meets a renewal
// already running waits for its outcome instead of starting another. When the session changes
// during the renewal, the call ends without a callback.
void sendAsync(QObject *context, Call call, ReplyCallback onReply,
               NetworkRequest::ErrorCallback onError);

} // namespace Session
