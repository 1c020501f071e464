#pragma once

#include "store/storeRecords.h"

#include <QList>
#include <QString>

// The storefront's price and label rules: plan periods and their titles, per-day prices, badges,
// number formats and the payment methods' kinds. Language codes are "en", "zh" and "zh-Hant".
namespace StoreRules {

enum class UnitKind { Unknown, Month, Year, Week, Day };
enum class PaymentKind { Other, WeChat, Alipay };

bool isChinese(const QString &language);

// The period a plan's unit_time names, in English or Chinese words.
UnitKind unitKind(const QString &unitTime);
// "mo", "yr", "wk", "day" (月, 年, 周, 天 in Chinese); an unknown unit as given, trimmed.
QString durationWord(const QString &unitTime, const QString &language);
// "3 mo" in English, "3月" in Chinese.
QString quantityLabel(int quantity, const QString &unitTime, const QString &language);
// The translation key of a monthly option with a name of its own ("plan_month_card" …), else "".
QString optionTitleKey(int quantity, const QString &unitTime);
// Always 1, and 3, 6, 12 and 24 when the plan's discount list offers them, ascending.
QList<int> offeredQuantities(const API::Subscribe &plan);
int daysFor(const QString &unitTime, int quantity);
// "Hot" (热门) for 3 and 12 periods, else "".
QString badge(int quantity, const QString &language);
// "1 mo · ¥9.90 / day": the period and the price per day of the whole price.
QString perDayLabel(int quantity, const QString &unitTime, const QString &symbol, double price,
                    const QString &language);

// Fixed point with the given decimals, halves away from zero, no grouping.
QString fixed(double value, int decimals);
// A whole number without decimals, else two.
QString storeNumber(double value);
QString price(const QString &symbol, double value);
// The site's currency symbol as shown: yuan where the site names none or the dollar.
QString displaySymbol(const QString &siteSymbol);

PaymentKind paymentKind(const QString &platform, const QString &rawName);
// The name shown for a method: the wallets' own names, else its display name (may be empty).
QString paymentTitle(PaymentKind kind, const QString &displayName, const QString &language);
QString paymentGlyph(PaymentKind kind, const QString &language);

// A coupon code as entered, without the white space around it.
QString couponCode(const QString &entered);
// Only an https address with a host is handed to the browser as a payment page.
bool isSecureCheckoutUrl(const QString &url);

} // namespace StoreRules
