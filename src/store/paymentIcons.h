#pragma once

#include <QString>

// Where payment-method icons come from: the operator's administration site (a build setting),
// the backend host and the public site named by the update address.
namespace PaymentIcons {
// The absolute https address of an icon as the backend names it, placed against the public
// site's base URL (scheme, host and path; empty when unknown). Empty when the icon is blank,
// cannot be placed, or its address is not https.
QString iconUrl(const QString &icon, const QString &publicBaseUrl);
} // namespace PaymentIcons
