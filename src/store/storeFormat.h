#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The store's rules for QML: the labels and number formats of the catalogue, the checkout and
// the rewards. Texts that are translations stay in QML; these take the language they are for.
class StoreFormat : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QString quantityLabel(int quantity, const QString &unitTime,
                                      const QString &language) const;
    Q_INVOKABLE QString optionTitleKey(int quantity, const QString &unitTime) const;
    Q_INVOKABLE QString badge(int quantity, const QString &language) const;
    Q_INVOKABLE QString perDayLabel(int quantity, const QString &unitTime, const QString &symbol,
                                    double price, const QString &language) const;
    Q_INVOKABLE QString fixed(double value, int decimals) const;
    Q_INVOKABLE QString storeNumber(double value) const;
    Q_INVOKABLE QString price(const QString &symbol, double value) const;
    Q_INVOKABLE QString displaySymbol(const QString &siteSymbol) const;
    Q_INVOKABLE QString paymentTitle(int kind, const QString &displayName,
                                     const QString &language) const;
    Q_INVOKABLE QString paymentGlyph(int kind, const QString &language) const;
    Q_INVOKABLE QString couponCode(const QString &entered) const;
    Q_INVOKABLE bool isSecureCheckoutUrl(const QString &url) const;
};
