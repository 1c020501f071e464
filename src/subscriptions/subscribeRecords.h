#pragma once

#include "network/api.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <vector>

// The account's subscriptions as the backend lists them ("data" -> "list" of the user's
// subscription reply), and the rules that interpret their times.
namespace API {

// One node record inside "nodes"; read and kept, but the client's servers come from the
// downloaded share links.
struct SubscribeNodeInfo
{
    int id = 0;
    QString name;
    QString uuid;
    QString protocol;
    int port = 0;
    QString address;
    QStringList tags;
    QString country;
    QString city;
    qint64 created_at = 0;
};

// The plan summary inside "subscribe".
struct SubscribeSummary
{
    int id = 0;
    QString name;
    QString description;
};

// One subscription of the account.
struct UserSubscribeItem
{
    int id = 0;
    int user_id = 0;
    int order_id = 0;
    int subscribe_id = 0;
    SubscribeSummary subscribe;
    qint64 start_time = 0;
    qint64 expire_time = 0;
    qint64 finished_at = 0;
    qint64 reset_time = 0;
    qint64 traffic = 0;
    qint64 download = 0;
    qint64 upload = 0;
    QString token;
    int status = 0;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    bool is_try_out = false;
    std::vector<SubscribeNodeInfo> nodes;
};

template<>
SubscribeNodeInfo fromJson<SubscribeNodeInfo>(const QJsonObject &object);
template<>
SubscribeSummary fromJson<SubscribeSummary>(const QJsonObject &object);
template<>
UserSubscribeItem fromJson<UserSubscribeItem>(const QJsonObject &object);

// Backend times are Unix seconds up to 99,999,999,999 and milliseconds above.
inline constexpr qint64 LargestSecondsTime = 99'999'999'999LL;

// The expiry of an "expire_time" in milliseconds since the epoch; below 1 it never expires.
inline qint64 expiryInMsecs(qint64 expireTime)
{
    return expireTime <= LargestSecondsTime ? expireTime * 1000 : expireTime;
}

// Expired when the expiry is at or before nowMsecs; a value below 1 never expires.
inline bool hasExpired(qint64 expireTime, qint64 nowMsecs)
{
    return expireTime >= 1 && expiryInMsecs(expireTime) <= nowMsecs;
}

// A time as QML receives it: seconds become milliseconds; 0, negatives and milliseconds pass.
inline qint64 toEpochMsecs(qint64 time)
{
    return time >= 1 && time <= LargestSecondsTime ? time * 1000 : time;
}

} // namespace API
