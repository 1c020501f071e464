#include "subscriptions/subscribeRecords.h"

namespace API {

template<>
SubscribeNodeInfo fromJson<SubscribeNodeInfo>(const QJsonObject &json)
{
    SubscribeNodeInfo node;
    node.id = readInt(json, "id");
    node.name = readString(json, "name");
    node.uuid = readString(json, "uuid");
    node.protocol = readString(json, "protocol");
    node.port = readInt(json, "port");
    node.address = readString(json, "address");
    node.tags = readStrings(json, "tags");
    node.country = readString(json, "country");
    node.city = readString(json, "city");
    node.created_at = readInt64(json, "created_at");
    return node;
}

template<>
UserSubscribeItem fromJson<UserSubscribeItem>(const QJsonObject &json)
{
    UserSubscribeItem item;
    item.id = readInt(json, "id");
    item.user_id = readInt(json, "user_id");
    item.order_id = readInt(json, "order_id");
    item.subscribe_id = readInt(json, "subscribe_id");
    const QJsonObject plan = json.value(QLatin1StringView("subscribe")).toObject();
    item.subscribe.id = readInt(plan, "id");
    item.subscribe.name = readString(plan, "name");
    item.subscribe.description = readString(plan, "description");
    item.start_time = readInt64(json, "start_time");
    item.expire_time = readInt64(json, "expire_time");
    item.finished_at = readInt64(json, "finished_at");
    item.reset_time = readInt64(json, "reset_time");
    item.traffic = readInt64(json, "traffic");
    item.download = readInt64(json, "download");
    item.upload = readInt64(json, "upload");
    item.token = readString(json, "token");
    item.status = readInt(json, "status");
    item.created_at = readInt64(json, "created_at");
    item.updated_at = readInt64(json, "updated_at");
    item.is_try_out = readBool(json, "is_try_out");
    item.nodes = readRecords<SubscribeNodeInfo>(json, "nodes");
    return item;
}

} // namespace API
