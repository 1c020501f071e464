#include "store/storeRecords.h"

namespace API {

namespace {

std::vector<int> readInts(const QJsonObject &object, const char *key)
{
    const QJsonArray array = object.value(QLatin1StringView(key)).toArray();
    std::vector<int> values;
    values.reserve(std::size_t(array.size()));
    for (const QJsonValue &element : array)
        values.push_back(element.toInt());
    return values;
}

QJsonObject readObject(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1StringView(key)).toObject();
}

} // namespace

template<>
SiteConfig fromJson<SiteConfig>(const QJsonObject &json)
{
    SiteConfig config;
    config.host = readString(json, "host");
    config.site_name = readString(json, "site_name");
    config.site_desc = readString(json, "site_desc");
    config.site_logo = readString(json, "site_logo");
    config.keywords = readString(json, "keywords");
    config.custom_html = readString(json, "custom_html");
    config.custom_data = readString(json, "custom_data");
    const QJsonObject currency = readObject(json, "currency");
    config.currency.currency_unit = readString(currency, "currency_unit");
    config.currency.currency_symbol = readString(currency, "currency_symbol");
    return config;
}

template<>
SiteConfigResponse fromJson<SiteConfigResponse>(const QJsonObject &json)
{
    return { readString(json, "msg"), readRecord<SiteConfig>(json, "data") };
}

template<>
SubscribeDiscount fromJson<SubscribeDiscount>(const QJsonObject &json)
{
    return { readInt(json, "quantity"), readDouble(json, "discount") };
}

template<>
Subscribe fromJson<Subscribe>(const QJsonObject &json)
{
    Subscribe plan;
    plan.id = readInt(json, "id");
    plan.name = readString(json, "name");
    plan.language = readString(json, "language");
    plan.description = readString(json, "description");
    plan.unit_price = readDouble(json, "unit_price");
    plan.unit_time = readString(json, "unit_time");
    plan.discount = readRecords<SubscribeDiscount>(json, "discount");
    plan.replacement = readInt(json, "replacement");
    plan.inventory = readInt(json, "inventory");
    plan.traffic = readInt64(json, "traffic");
    plan.speed_limit = readInt(json, "speed_limit");
    plan.device_limit = readInt(json, "device_limit");
    plan.quota = readInt(json, "quota");
    plan.nodes = readInts(json, "nodes");
    plan.node_tags = readStrings(json, "node_tags");
    plan.show = readBool(json, "show");
    plan.sell = readBool(json, "sell");
    plan.sort = readInt(json, "sort");
    plan.deduction_ratio = readDouble(json, "deduction_ratio");
    plan.allow_deduction = readBool(json, "allow_deduction");
    plan.reset_cycle = readInt(json, "reset_cycle");
    plan.renewal_reset = readBool(json, "renewal_reset");
    plan.show_original_price = readBool(json, "show_original_price");
    plan.created_at = readInt64(json, "created_at");
    plan.updated_at = readInt64(json, "updated_at");
    return plan;
}

template<>
PortalSubscribeListResponse fromJson<PortalSubscribeListResponse>(const QJsonObject &json)
{
    return listReplyFromJson<PortalSubscribeListResponse>(json);
}

template<>
PaymentMethod fromJson<PaymentMethod>(const QJsonObject &json)
{
    PaymentMethod method;
    method.id = readInt(json, "id");
    method.name = readString(json, "name");
    method.platform = readString(json, "platform");
    method.description = readString(json, "description");
    method.icon = readString(json, "icon");
    method.fee_mode = readInt(json, "fee_mode");
    method.fee_percent = readDouble(json, "fee_percent");
    method.fee_amount = readDouble(json, "fee_amount");
    return method;
}

template<>
PaymentMethodListResponse fromJson<PaymentMethodListResponse>(const QJsonObject &json)
{
    return listReplyFromJson<PaymentMethodListResponse>(json);
}

template<>
PreOrderData fromJson<PreOrderData>(const QJsonObject &json)
{
    PreOrderData preview;
    preview.price = readDouble(json, "price");
    preview.amount = readDouble(json, "amount");
    preview.discount = readDouble(json, "discount");
    preview.coupon = readString(json, "coupon");
    preview.coupon_discount = readDouble(json, "coupon_discount");
    preview.fee_amount = readDouble(json, "fee_amount");
    return preview;
}

template<>
PreOrderResponse fromJson<PreOrderResponse>(const QJsonObject &json)
{
    return { readString(json, "msg"), readRecord<PreOrderData>(json, "data") };
}

template<>
OrderDetail fromJson<OrderDetail>(const QJsonObject &json)
{
    OrderDetail order;
    order.id = readInt(json, "id");
    order.user_id = readInt(json, "user_id");
    order.order_no = readString(json, "order_no");
    order.type = readInt(json, "type");
    order.quantity = readInt(json, "quantity");
    order.price = readDouble(json, "price");
    order.amount = readDouble(json, "amount");
    order.gift_amount = readDouble(json, "gift_amount");
    order.discount = readDouble(json, "discount");
    order.coupon = readString(json, "coupon");
    order.coupon_discount = readDouble(json, "coupon_discount");
    order.commission = readOptional<double>(json, "commission");
    order.payment = readRecord<PaymentMethod>(json, "payment");
    order.method = readString(json, "method");
    order.fee_amount = readDouble(json, "fee_amount");
    order.trade_no = readString(json, "trade_no");
    order.status = readInt(json, "status");
    order.subscribe_id = readInt(json, "subscribe_id");
    order.subscribe = readRecord<Subscribe>(json, "subscribe");
    order.created_at = readInt64(json, "created_at");
    order.updated_at = readInt64(json, "updated_at");
    return order;
}

template<>
OrderDetailResponse fromJson<OrderDetailResponse>(const QJsonObject &json)
{
    return { readString(json, "msg"), readRecord<OrderDetail>(json, "data") };
}

template<>
CheckoutData fromJson<CheckoutData>(const QJsonObject &json)
{
    return { readString(json, "type"), readOptional<QString>(json, "checkout_url") };
}

template<>
CheckoutResponse fromJson<CheckoutResponse>(const QJsonObject &json)
{
    return { readString(json, "msg"), readRecord<CheckoutData>(json, "data") };
}

} // namespace API
