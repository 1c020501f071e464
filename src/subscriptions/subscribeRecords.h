#pragma once

#include "network/api.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <vector>

// The records of the account's subscriptions, read from the user-subscription list.
namespace API {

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

struct UserSubscribeItem
{
    // Summary of the plan the subscription belongs to.
    struct Plan
    {
        int id = 0;
        QString name;
        QString description;
    };

    int id = 0;
    int user_id = 0;
    int order_id = 0;
    int subscribe_id = 0;
    Plan subscribe;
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
SubscribeNodeInfo fromJson<SubscribeNodeInfo>(const QJsonObject &json);
template<>
UserSubscribeItem fromJson<UserSubscribeItem>(const QJsonObject &json);

// Backend times are Unix seconds up to 99,999,999,999 and milliseconds above.
inline constexpr qint64 LargestSecondsTime = 99'999'999'999LL;

// The expiry of an "expire_time" in milliseconds since the epoch (for a value of 1 or more).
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
