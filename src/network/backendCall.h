#pragma once

#include "network/api.h"
#include "network/networkError.h"
#include "network/networkHandler.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// Helpers shared by the store, ticket, announcement and subscribe handlers for their backend calls.
namespace BackendCall {

inline const QString NotLoggedIn = QStringLiteral("Not logged in");
inline const QString AuthExpired = QStringLiteral("Authentication expired, please log in again");

inline bool isSuccess(const QString &msg)
{
    return msg == API::SuccessMsg;
}

// The reply's "msg", or the fixed text when the backend gave none.
inline QString failureText(const QString &msg, const QString &fallback)
{
    return msg.isEmpty() ? fallback : msg;
}

// A backend message that says the login has expired.
inline bool looksLikeAuthFailureMessage(const QString &msg)
{
    const QString lower = msg.toLower();
    return lower.contains(QLatin1String("invalid access"))
        || lower.contains(QLatin1String("unauthorized")) || lower.contains(QLatin1String("login"))
        || msg.contains(QStringLiteral("请先登录")) || msg.contains(QStringLiteral("请先登陆"));
}

inline QByteArray compactJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A request that carries the session token as the whole "Authorization" value.
inline NetworkRequest authorizedRequest(const QUrl &url, const QString &token)
{
    auto request = NetworkHandler::getDirectInstance()->request();
    request.url(url).header(QByteArrayLiteral("Authorization"), token.toUtf8());
    return request;
}

// A blocking call whose wait runs a nested event loop, in which the login may change. Gives the
// reply object while `sessionGeneration` is unchanged. Otherwise, or when the call threw, gives
// nothing after `end` ran; a failure under the unchanged login then goes to `reportError`.
template<typename End, typename ReportError>
std::optional<QJsonObject> replyInSession(const int &sessionGeneration,
                                          const std::function<QJsonObject()> &send, End end,
                                          ReportError reportError)
{
    const int session = sessionGeneration;
    try {
        QJsonObject reply = send();
        if (session == sessionGeneration)
            return reply;
        end();
    } catch (const NetworkError &error) {
        end();
        if (session == sessionGeneration)
            reportError(error);
    }
    return std::nullopt;
}

} // namespace BackendCall
