/*
 * Turns a plan's unit text, quantities and prices, and the names of payment methods, into the
 * labels and choices of a store page. unitKind sorts free text into a period; the duration words,
 * title keys and day counts branch on that result, and perDayLabel joins several of them into one
 * line. Amounts with decimals go through fixed, so one rounding rule holds for prices, per-day
 * prices and store numbers. The functions keep no state between calls and can be called in any
 * order.
 */
#include "store/storeRules.h"

#include <QRegularExpression>

#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace StoreRules {

namespace {

// The order here is the order offeredQuantities returns. optionTitleKey has a case for each of
// these numbers, so one added here alone would get an empty key.
constexpr std::array<int, 5> kOfferedQuantities{ 1, 3, 6, 12, 24 };

} // namespace

bool isChinese(const QString &language)
{
    // A prefix test, so "zh", "zh-Hant" and "ZH-cn" all count as Chinese.
    return language.startsWith(QLatin1String("zh"), Qt::CaseInsensitive);
}

UnitKind unitKind(const QString &unitTime)
{
    const QString unit = unitTime.trimmed().toLower();
    // Words are found anywhere in the text, so "monthly" and "3 Months" both match. The first
    // match wins: "weekday" holds both "week" and "day" and comes out as Week because week is
    // tested earlier.
    const auto has = [&unit](QStringView word) { return unit.contains(word); };
    if (has(u"month") || has(u"月"))
        return UnitKind::Month;
    if (has(u"year") || has(u"年"))
        return UnitKind::Year;
    if (has(u"week") || has(u"周"))
        return UnitKind::Week;
    if (has(u"day") || has(u"日") || has(u"天"))
        return UnitKind::Day;
    return UnitKind::Unknown;
}

QString durationWord(const QString &unitTime, const QString &language)
{
    const QString unit = unitTime.trimmed();
    const bool chinese = isChinese(language);
    switch (unitKind(unit)) {
    case UnitKind::Month:
        return chinese ? u"月"_s : u"mo"_s;
    case UnitKind::Year:
        return chinese ? u"年"_s : u"yr"_s;
    case UnitKind::Week:
        return chinese ? u"周"_s : u"wk"_s;
    case UnitKind::Day:
        return chinese ? u"天"_s : u"day"_s;
    case UnitKind::Unknown:
        break;
    }
    // Reached only for an unknown unit; the other cases have returned.
    return unit;
}

QString quantityLabel(int quantity, const QString &unitTime, const QString &language)
{
    const QString count = QString::number(quantity);
    const QString word = durationWord(unitTime, language);
    return isChinese(language) ? count + word : count + u' ' + word;
}

QString optionTitleKey(int quantity, const QString &unitTime)
{
    // The titles describe counts of months. Without this test, 3 years would be called a quarter.
    if (unitKind(unitTime) != UnitKind::Month)
        return {};
    switch (quantity) {
    case 1:
        return u"plan_month_card"_s;
    case 3:
        return u"plan_quarter_card"_s;
    case 6:
        return u"plan_half_year_card"_s;
    case 12:
        return u"plan_year_card"_s;
    case 24:
        return u"plan_two_year_card"_s;
    default:
        return {};
    }
}

QList<int> offeredQuantities(const API::Subscribe &plan)
{
    QList<int> quantities;
    for (const int quantity : kOfferedQuantities) {
        const bool offered = quantity == 1
                || std::any_of(plan.discount.begin(), plan.discount.end(),
                               [quantity](const API::SubscribeDiscount &entry) {
                                   // A discount entry with quantity 0 or less counts as 1. An
                                   // entry outside the table, such as 2, is not offered, and
                                   // repeated entries still give one result because the loop runs
                                   // over the table.
                                   return std::max(1, entry.quantity) == quantity;
                               });
        if (offered)
            quantities.append(quantity);
    }
    return quantities;
}

// Months count as 30 days and years as 365, so 12 months give 360 days while 1 year gives 365. An
// unknown unit gives 0, which perDayLabel takes as "no daily price".
int daysFor(const QString &unitTime, int quantity)
{
    switch (unitKind(unitTime)) {
    case UnitKind::Month:
        return 30 * quantity;
    case UnitKind::Year:
        return 365 * quantity;
    case UnitKind::Week:
        return 7 * quantity;
    case UnitKind::Day:
        return quantity;
    case UnitKind::Unknown:
        break;
    }
    return 0;
}

QString badge(int quantity, const QString &language)
{
    if (quantity != 3 && quantity != 12)
        return {};
    return isChinese(language) ? u"热门"_s : u"Hot"_s;
}

QString perDayLabel(int quantity, const QString &unitTime, const QString &symbol, double price,
                    const QString &language)
{
    const int days = daysFor(unitTime, quantity);
    // The price covers the whole quantity: 36 for 3 months is 36 / 90, shown as 0.40. The test on
    // days also prevents a division by zero.
    const QString perDay = days > 0 ? fixed(price / days, 2) : u"—"_s;
    return quantityLabel(quantity, unitTime, language) + u" · "_s + symbol + perDay
            + (isChinese(language) ? u" / 天"_s : u" / day"_s);
}

QString fixed(double value, int decimals)
{
    // NaN and infinities are shown as zero, and negative zero loses its sign here.
    if (!std::isfinite(value) || value == 0)
        return QString::number(0.0, 'f', decimals);
    const double factor = std::pow(10.0, decimals);
    // Rounds the magnitude and puts the sign back, so that halves move away from zero on both
    // sides. The small addend makes up for binary fractions: 1.005 * 100 is stored just below
    // 100.5 and would round down to 1.00, but with it the result is 1.01.
    double rounded
            = std::copysign(std::floor(std::abs(value) * factor + 1e-9 + 0.5), value) / factor;
    if (rounded == 0)
        rounded = 0; // no "-0.00"
    return QString::number(rounded, 'f', decimals);
}

QString storeNumber(double value)
{
    if (!std::isfinite(value) || value == 0)
        return u"0"_s;
    const double whole = std::copysign(std::floor(std::abs(value) + 0.5), value);
    // Compares with the nearest whole number: 9.9996 is 0.0004 away from 10 and shows as "10",
    // while 9.99 is 0.01 away and stays "9.99".
    return std::abs(value - whole) < 0.001 ? fixed(whole, 0) : fixed(value, 2);
}

QString price(const QString &symbol, double value)
{
    return symbol + fixed(value, 2);
}

QString displaySymbol(const QString &siteSymbol)
{
    // Only a bare "$" is replaced; a longer symbol such as "US$" is kept.
    return siteSymbol.isEmpty() || siteSymbol == QLatin1String("$") ? u"¥"_s : siteSymbol;
}

PaymentKind paymentKind(const QString &platform, const QString &rawName)
{
    const QString lowerPlatform = platform.toLower();
    const QString name = rawName.toLower();
    // Either field is enough to decide. WeChat is tested first, so a method that mentions both
    // wallets is WeChat.
    if (lowerPlatform.contains(u"wechat") || name.contains(u"wechat") || name.contains(u"微信"))
        return PaymentKind::WeChat;
    if (lowerPlatform.contains(u"alipay") || name.contains(u"alipay") || name.contains(u"支付宝"))
        return PaymentKind::Alipay;
    return PaymentKind::Other;
}

QString paymentTitle(PaymentKind kind, const QString &displayName, const QString &language)
{
    const bool chinese = isChinese(language);
    switch (kind) {
    case PaymentKind::WeChat:
        return chinese ? u"微信支付"_s : u"WeChat Pay"_s;
    case PaymentKind::Alipay:
        return chinese ? u"支付宝"_s : u"Alipay"_s;
    case PaymentKind::Other:
        break;
    }
    return displayName;
}

QString paymentGlyph(PaymentKind kind, const QString &language)
{
    const bool chinese = isChinese(language);
    switch (kind) {
    case PaymentKind::WeChat:
        return chinese ? u"微"_s : u"W"_s;
    case PaymentKind::Alipay:
        return chinese ? u"支"_s : u"A"_s;
    case PaymentKind::Other:
        break;
    }
    return u"¥"_s;
}

QString couponCode(const QString &entered)
{
    return entered.trimmed();
}

bool isSecureCheckoutUrl(const QString &url)
{
    // Needs the scheme at the very start, in any letter case, and at least one host character
    // right after the two slashes; a third slash there fails the match.
    static const QRegularExpression secure(u"^https://[^\\s/?#]+"_s,
                                           QRegularExpression::CaseInsensitiveOption);
    // The test runs on a trimmed copy; the caller's text keeps its surrounding white space.
    return secure.match(url.trimmed()).hasMatch();
}

} // namespace StoreRules
