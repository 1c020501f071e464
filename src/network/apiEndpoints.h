/*
 * Joins the https scheme and the configured host into one base, then appends a fixed path for each
 * endpoint, grouped by area in nested namespaces. The base must stay defined above the groups,
 * because inline variables are initialized in order of definition and each URL copies its text.
 * Names such as List and Subscribe recur across groups, so callers should qualify them with the
 * group.
 */
#pragma once

#include "buildsettings.h"

#include <QString>

// The backend's endpoint URLs, built once before main() runs. Query items are added to a QUrl
// made from a constant; the constants themselves never change.
namespace ApiEndpoints {
inline const QString BaseURL = QStringLiteral("https://") + BuildSettings::backendHost();

namespace Auth {
inline const QString Login = BaseURL + QStringLiteral("/v1/auth/login");
inline const QString Register = BaseURL + QStringLiteral("/v1/auth/register");
inline const QString ResetPassword = BaseURL + QStringLiteral("/v1/auth/reset");
inline const QString Check = BaseURL + QStringLiteral("/v1/auth/check");
inline const QString Config = BaseURL + QStringLiteral("/v1/auth/config");
} // namespace Auth

namespace User {
inline const QString Info = BaseURL + QStringLiteral("/v1/public/user/info");
inline const QString Subscribe = BaseURL + QStringLiteral("/v1/public/user/subscribe");
} // namespace User

namespace Portal {
inline const QString Subscribe = BaseURL + QStringLiteral("/v1/public/portal/subscribe");
// Hyphen here, underscores in claim_free and send_code: the spelling belongs to the path and can't
// be unified on this side alone.
inline const QString PaymentMethod = BaseURL + QStringLiteral("/v1/public/portal/payment-method");
inline const QString Purchase = BaseURL + QStringLiteral("/v1/public/portal/purchase");
inline const QString PrePurchase = BaseURL + QStringLiteral("/v1/public/portal/pre");
inline const QString OrderCheckout = BaseURL + QStringLiteral("/v1/public/portal/order/checkout");
inline const QString OrderStatus = BaseURL + QStringLiteral("/v1/public/portal/order/status");
} // namespace Portal

namespace Order {
inline const QString Pre = BaseURL + QStringLiteral("/v1/public/order/pre");
inline const QString Purchase = BaseURL + QStringLiteral("/v1/public/order/purchase");
inline const QString Renewal = BaseURL + QStringLiteral("/v1/public/order/renewal");
inline const QString List = BaseURL + QStringLiteral("/v1/public/order/list");
inline const QString Detail = BaseURL + QStringLiteral("/v1/public/order/detail");
inline const QString Close = BaseURL + QStringLiteral("/v1/public/order/close");
} // namespace Order

namespace Subscribe {
inline const QString List = BaseURL + QStringLiteral("/v1/public/subscribe/list");
inline const QString NodeList = BaseURL + QStringLiteral("/v1/public/subscribe/node/list");
inline const QString ClaimFree = BaseURL + QStringLiteral("/v1/public/subscribe/claim_free");
// The one path outside /v1, so a change of that prefix across the others does not apply here.
inline const QString Config = BaseURL + QStringLiteral("/api/subscribe");
} // namespace Subscribe

namespace Common {
inline const QString SiteConfig = BaseURL + QStringLiteral("/v1/common/site/config");
inline const QString SendCode = BaseURL + QStringLiteral("/v1/common/send_code");
inline const QString CheckCode = BaseURL + QStringLiteral("/v1/common/check_verification_code");
inline const QString Heartbeat = BaseURL + QStringLiteral("/v1/common/heartbeat");
} // namespace Common

namespace Announcement {
inline const QString List = BaseURL + QStringLiteral("/v1/public/announcement/list");
} // namespace Announcement

namespace Ticket {
// Create (POST) and Update (PUT) share one path.
inline const QString Create = BaseURL + QStringLiteral("/v1/public/ticket/");
inline const QString List = BaseURL + QStringLiteral("/v1/public/ticket/list");
inline const QString Detail = BaseURL + QStringLiteral("/v1/public/ticket/detail");
inline const QString Follow = BaseURL + QStringLiteral("/v1/public/ticket/follow");
// The final slash is part of the path. Keep this text equal to Create; only the HTTP method tells
// the two calls apart.
inline const QString Update = BaseURL + QStringLiteral("/v1/public/ticket/");
} // namespace Ticket
} // namespace ApiEndpoints
