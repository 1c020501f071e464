#include "authRecords.h"

namespace API {

namespace {
QJsonObject dataOf(const QJsonObject &object)
{
    return object.value(QLatin1StringView("data")).toObject();
}
} // namespace

template<>
LoginResponse fromJson<LoginResponse>(const QJsonObject &object)
{
    LoginResponse response;
    response.msg = readString(object, "msg");
    response.token = readString(dataOf(object), "token");
    return response;
}

template<>
UserAuthMethod fromJson<UserAuthMethod>(const QJsonObject &object)
{
    UserAuthMethod method;
    method.auth_type = readString(object, "auth_type");
    method.auth_identifier = readString(object, "auth_identifier");
    method.verified = readBool(object, "verified");
    return method;
}

template<>
UserDevice fromJson<UserDevice>(const QJsonObject &object)
{
    UserDevice device;
    device.id = readInt(object, "id");
    device.ip = readString(object, "ip");
    device.identifier = readString(object, "identifier");
    device.user_agent = readString(object, "user_agent");
    device.online = readBool(object, "online");
    device.enabled = readBool(object, "enabled");
    device.created_at = readInt64(object, "created_at");
    device.updated_at = readInt64(object, "updated_at");
    return device;
}

template<>
User fromJson<User>(const QJsonObject &object)
{
    User user;
    user.id = readInt(object, "id");
    user.avatar = readString(object, "avatar");
    user.balance = readDouble(object, "balance");
    user.commission = readDouble(object, "commission");
    user.referral_percentage = readDouble(object, "referral_percentage");
    user.only_first_purchase = readBool(object, "only_first_purchase");
    user.gift_amount = readDouble(object, "gift_amount");
    user.telegram = readInt(object, "telegram");
    user.refer_code = readString(object, "refer_code");
    user.referer_id = readInt(object, "referer_id");
    user.enable = readBool(object, "enable");
    user.is_admin = readOptional<bool>(object, "is_admin");
    user.enable_balance_notify = readBool(object, "enable_balance_notify");
    user.enable_login_notify = readBool(object, "enable_login_notify");
    user.enable_subscribe_notify = readBool(object, "enable_subscribe_notify");
    user.enable_trade_notify = readBool(object, "enable_trade_notify");
    user.auth_methods = readRecords<UserAuthMethod>(object, "auth_methods");
    user.user_devices = readRecords<UserDevice>(object, "user_devices");
    user.rules = readStrings(object, "rules");
    user.created_at = readInt64(object, "created_at");
    user.updated_at = readInt64(object, "updated_at");
    user.deleted_at = readOptional<qint64>(object, "deleted_at");
    return user;
}

template<>
SendCodeResponse fromJson<SendCodeResponse>(const QJsonObject &object)
{
    SendCodeResponse response;
    response.msg = readString(object, "msg");
    const QJsonObject data = dataOf(object);
    response.status = readBool(data, "status");
    response.code = readOptional<QString>(data, "code");
    return response;
}

template<>
CheckCodeResponse fromJson<CheckCodeResponse>(const QJsonObject &object)
{
    CheckCodeResponse response;
    response.msg = readString(object, "msg");
    response.status = readBool(dataOf(object), "status");
    return response;
}

} // namespace API
