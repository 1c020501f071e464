#pragma once

#include "network/api.h"
#include "network/networkHandler.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <initializer_list>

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

// A "success" reply carries its result: a "data" object holding every one of keys.
inline bool hasResult(const QJsonObject &reply, std::initializer_list<QLatin1StringView> keys = {})
{
    const QJsonValue data = reply.value(QLatin1StringView("data"));
    if (!data.isObject())
        return false;
    const QJsonObject object = data.toObject();
    return std::all_of(keys.begin(), keys.end(),
                       [&object](QLatin1StringView key) { return object.contains(key); });
}

// An address from outside that may be opened or shown: https with a host.
inline bool isHttpsUrl(const QString &text)
{
    const QUrl url(text, QUrl::TolerantMode);
    return url.isValid() && url.scheme() == QLatin1StringView("https")
            && !url.host(QUrl::FullyDecoded).isEmpty();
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

} // namespace BackendCall
