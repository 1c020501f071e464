#include "subscribeRecords.h"

namespace API {

template<>
SubscribeNodeInfo fromJson<SubscribeNodeInfo>(const QJsonObject &object)
{
    SubscribeNodeInfo node;
    node.id = readInt(object, "id");
    node.name = readString(object, "name");
    node.uuid = readString(object, "uuid");
    node.protocol = readString(object, "protocol");
    node.port = readInt(object, "port");
    node.address = readString(object, "address");
    node.tags = readStrings(object, "tags");
    node.country = readString(object, "country");
    node.city = readString(object, "city");
    node.created_at = readInt64(object, "created_at");
    return node;
}

template<>
SubscribeSummary fromJson<SubscribeSummary>(const QJsonObject &object)
{
    SubscribeSummary summary;
    summary.id = readInt(object, "id");
    summary.name = readString(object, "name");
    summary.description = readString(object, "description");
    return summary;
}

template<>
UserSubscribeItem fromJson<UserSubscribeItem>(const QJsonObject &object)
{
    UserSubscribeItem item;
    item.id = readInt(object, "id");
    item.user_id = readInt(object, "user_id");
    item.order_id = readInt(object, "order_id");
    item.subscribe_id = readInt(object, "subscribe_id");
    item.subscribe = readRecord<SubscribeSummary>(object, "subscribe");
    item.start_time = readInt64(object, "start_time");
    item.expire_time = readInt64(object, "expire_time");
    item.finished_at = readInt64(object, "finished_at");
    item.reset_time = readInt64(object, "reset_time");
    item.traffic = readInt64(object, "traffic");
    item.download = readInt64(object, "download");
    item.upload = readInt64(object, "upload");
    item.token = readString(object, "token");
    item.status = readInt(object, "status");
    item.created_at = readInt64(object, "created_at");
    item.updated_at = readInt64(object, "updated_at");
    item.is_try_out = readBool(object, "is_try_out");
    item.nodes = readRecords<SubscribeNodeInfo>(object, "nodes");
    return item;
}

} // namespace API
