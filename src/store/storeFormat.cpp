#include "store/storeFormat.h"

#include "store/storeRules.h"

QString StoreFormat::quantityLabel(int quantity, const QString &unitTime,
                                   const QString &language) const
{
    return StoreRules::quantityLabel(quantity, unitTime, language);
}

QString StoreFormat::optionTitleKey(int quantity, const QString &unitTime) const
{
    return StoreRules::optionTitleKey(quantity, unitTime);
}

QString StoreFormat::badge(int quantity, const QString &language) const
{
    return StoreRules::badge(quantity, language);
}

QString StoreFormat::perDayLabel(int quantity, const QString &unitTime, const QString &symbol,
                                 double price, const QString &language) const
{
    return StoreRules::perDayLabel(quantity, unitTime, symbol, price, language);
}

QString StoreFormat::fixed(double value, int decimals) const
{
    return StoreRules::fixed(value, decimals);
}

QString StoreFormat::storeNumber(double value) const
{
    return StoreRules::storeNumber(value);
}

QString StoreFormat::price(const QString &symbol, double value) const
{
    return StoreRules::price(symbol, value);
}

QString StoreFormat::displaySymbol(const QString &siteSymbol) const
{
    return StoreRules::displaySymbol(siteSymbol);
}

QString StoreFormat::paymentTitle(int kind, const QString &displayName,
                                  const QString &language) const
{
    return StoreRules::paymentTitle(StoreRules::PaymentKind(kind), displayName, language);
}

QString StoreFormat::paymentGlyph(int kind, const QString &language) const
{
    return StoreRules::paymentGlyph(StoreRules::PaymentKind(kind), language);
}

QString StoreFormat::couponCode(const QString &entered) const
{
    return StoreRules::couponCode(entered);
}

bool StoreFormat::isSecureCheckoutUrl(const QString &url) const
{
    return StoreRules::isSecureCheckoutUrl(url);
}
