#pragma once

#include "network/api.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Reply records of the store: site configuration, plans, payment methods, previews, orders and
// checkout. Amounts are in cents as the backend sends them.
namespace API {

struct SiteConfig
{
    struct Currency
    {
        QString currency_unit;
        QString currency_symbol;
    };

    QString host;
    QString site_name;
    QString site_desc;
    QString site_logo;
    QString keywords;
    QString custom_html;
    QString custom_data;
    Currency currency;
};

struct SiteConfigResponse
{
    QString msg;
    SiteConfig data;
};

struct SubscribeDiscount
{
    int quantity = 0;
    double discount = 0;
};

struct Subscribe
{
    int id = 0;
    QString name;
    QString language;
    QString description;
    double unit_price = 0;
    QString unit_time;
    std::vector<SubscribeDiscount> discount;
    int replacement = 0;
    int inventory = 0;
    qint64 traffic = 0;
    int speed_limit = 0;
    int device_limit = 0;
    int quota = 0;
    std::vector<int> nodes;
    QStringList node_tags;
    bool show = false;
    bool sell = false;
    int sort = 0;
    double deduction_ratio = 0;
    bool allow_deduction = false;
    int reset_cycle = 0;
    bool renewal_reset = false;
    bool show_original_price = false;
    qint64 created_at = 0;
    qint64 updated_at = 0;
};

struct PortalSubscribeListResponse
{
    struct Data
    {
        std::vector<Subscribe> list;
    };

    QString msg;
    Data data;
};

struct PaymentMethod
{
    int id = 0;
    QString name;
    QString platform;
    QString description;
    QString icon;
    int fee_mode = 0;
    double fee_percent = 0;
    double fee_amount = 0;
};

struct PaymentMethodListResponse
{
    struct Data
    {
        std::vector<PaymentMethod> list;
    };

    QString msg;
    Data data;
};

struct PreOrderData
{
    double price = 0;
    double amount = 0;
    double discount = 0;
    QString coupon;
    double coupon_discount = 0;
    double fee_amount = 0;
};

struct PreOrderResponse
{
    QString msg;
    PreOrderData data;
};

struct OrderDetail
{
    int id = 0;
    int user_id = 0;
    QString order_no;
    int type = 0;
    int quantity = 0;
    double price = 0;
    double amount = 0;
    double gift_amount = 0;
    double discount = 0;
    QString coupon;
    double coupon_discount = 0;
    std::optional<double> commission;
    PaymentMethod payment;
    QString method;
    double fee_amount = 0;
    QString trade_no;
    int status = 0;
    int subscribe_id = 0;
    Subscribe subscribe;
    qint64 created_at = 0;
    qint64 updated_at = 0;
};

struct OrderDetailResponse
{
    QString msg;
    OrderDetail data;
};

struct CheckoutData
{
    QString type;
    std::optional<QString> checkout_url;
};

struct CheckoutResponse
{
    QString msg;
    CheckoutData data;
};

template<>
SiteConfig fromJson<SiteConfig>(const QJsonObject &json);
template<>
SiteConfigResponse fromJson<SiteConfigResponse>(const QJsonObject &json);
template<>
SubscribeDiscount fromJson<SubscribeDiscount>(const QJsonObject &json);
template<>
Subscribe fromJson<Subscribe>(const QJsonObject &json);
template<>
PortalSubscribeListResponse fromJson<PortalSubscribeListResponse>(const QJsonObject &json);
template<>
PaymentMethod fromJson<PaymentMethod>(const QJsonObject &json);
template<>
PaymentMethodListResponse fromJson<PaymentMethodListResponse>(const QJsonObject &json);
template<>
PreOrderData fromJson<PreOrderData>(const QJsonObject &json);
template<>
PreOrderResponse fromJson<PreOrderResponse>(const QJsonObject &json);
template<>
OrderDetail fromJson<OrderDetail>(const QJsonObject &json);
template<>
OrderDetailResponse fromJson<OrderDetailResponse>(const QJsonObject &json);
template<>
CheckoutData fromJson<CheckoutData>(const QJsonObject &json);
template<>
CheckoutResponse fromJson<CheckoutResponse>(const QJsonObject &json);

} // namespace API
