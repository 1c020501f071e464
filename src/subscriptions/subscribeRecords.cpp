#include "subscribeRecords.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

qint64 readInt64(const QJsonObject &object, QLatin1StringView key)
{
    return object.value(key).toVariant().toLongLong();
}

} // namespace

namespace API {

template<>
SubscribeNodeInfo fromJson<SubscribeNodeInfo>(const QJsonObject &object)
{
    SubscribeNodeInfo node;
    node.id = object.value("id"_L1).toInt();
    node.name = object.value("name"_L1).toString();
    node.uuid = object.value("uuid"_L1).toString();
    node.protocol = object.value("protocol"_L1).toString();
    node.port = object.value("port"_L1).toInt();
    node.address = object.value("address"_L1).toString();
    node.tags = strArrayFromJson(object.value("tags"_L1).toArray());
    node.country = object.value("country"_L1).toString();
    node.city = object.value("city"_L1).toString();
    node.created_at = readInt64(object, "created_at"_L1);
    return node;
}

template<>
SubscribeSummary fromJson<SubscribeSummary>(const QJsonObject &object)
{
    SubscribeSummary summary;
    summary.id = object.value("id"_L1).toInt();
    summary.name = object.value("name"_L1).toString();
    summary.description = object.value("description"_L1).toString();
    return summary;
}

template<>
UserSubscribeItem fromJson<UserSubscribeItem>(const QJsonObject &object)
{
    UserSubscribeItem item;
    item.id = object.value("id"_L1).toInt();
    item.user_id = object.value("user_id"_L1).toInt();
    item.order_id = object.value("order_id"_L1).toInt();
    item.subscribe_id = object.value("subscribe_id"_L1).toInt();
    item.subscribe = fromJson<SubscribeSummary>(object.value("subscribe"_L1).toObject());
    item.start_time = readInt64(object, "start_time"_L1);
    item.expire_time = readInt64(object, "expire_time"_L1);
    item.finished_at = readInt64(object, "finished_at"_L1);
    item.reset_time = readInt64(object, "reset_time"_L1);
    item.traffic = readInt64(object, "traffic"_L1);
    item.download = readInt64(object, "download"_L1);
    item.upload = readInt64(object, "upload"_L1);
    item.token = object.value("token"_L1).toString();
    item.status = object.value("status"_L1).toInt();
    item.created_at = readInt64(object, "created_at"_L1);
    item.updated_at = readInt64(object, "updated_at"_L1);
    item.is_try_out = object.value("is_try_out"_L1).toBool();
    item.nodes = arrayFromJson<SubscribeNodeInfo>(object.value("nodes"_L1).toArray());
    return item;
}

} // namespace API
