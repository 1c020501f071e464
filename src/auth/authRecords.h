#pragma once

#include "network/api.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Reply records of the account endpoints: sign-in, registration, user information and codes.
namespace API {

// Reply of a sign-in or a registration.
struct LoginResponse
{
    QString msg;
    QString token; // "token" of "data"
};

struct UserAuthMethod
{
    QString auth_type;
    QString auth_identifier;
    bool verified = false;
};

struct UserDevice
{
    int id = 0;
    QString ip;
    QString identifier;
    QString user_agent;
    bool online = false;
    bool enabled = false;
    qint64 created_at = 0;
    qint64 updated_at = 0;
};

// The account record of the user-information reply; amounts are in cents.
struct User
{
    int id = 0;
    QString avatar;
    double balance = 0;
    double commission = 0;
    double referral_percentage = 0;
    bool only_first_purchase = false;
    double gift_amount = 0;
    int telegram = 0;
    QString refer_code;
    int referer_id = 0;
    bool enable = false;
    std::optional<bool> is_admin;
    bool enable_balance_notify = false;
    bool enable_login_notify = false;
    bool enable_subscribe_notify = false;
    bool enable_trade_notify = false;
    std::vector<UserAuthMethod> auth_methods;
    std::vector<UserDevice> user_devices;
    QStringList rules;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    std::optional<qint64> deleted_at;
};

// Reply of a code request.
struct SendCodeResponse
{
    QString msg;
    bool status = false; // "status" of "data"
    std::optional<QString> code; // "code" of "data"; unused by the client
};

// Reply of a code check.
struct CheckCodeResponse
{
    QString msg;
    bool status = false; // "status" of "data"
};

template<>
LoginResponse fromJson<LoginResponse>(const QJsonObject &object);
template<>
UserAuthMethod fromJson<UserAuthMethod>(const QJsonObject &object);
template<>
UserDevice fromJson<UserDevice>(const QJsonObject &object);
template<>
User fromJson<User>(const QJsonObject &object);
template<>
SendCodeResponse fromJson<SendCodeResponse>(const QJsonObject &object);
template<>
CheckCodeResponse fromJson<CheckCodeResponse>(const QJsonObject &object);

} // namespace API
