#pragma once

#include "models/keyedListModel.h"
#include "store/storeRecords.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

// One option of the catalogue: a plan bought for a number of its periods, with the prices shown.
struct StorePlanOption
{
    Q_GADGET
    QML_VALUE_TYPE(storePlanOption)
    Q_PROPERTY(bool valid READ valid FINAL)
    Q_PROPERTY(int planId MEMBER planId FINAL)
    Q_PROPERTY(int planIndex MEMBER planIndex FINAL)
    Q_PROPERTY(int quantity MEMBER quantity FINAL)
    Q_PROPERTY(QString unitTime MEMBER unitTime FINAL)
    Q_PROPERTY(QString titleKey MEMBER titleKey FINAL)
    Q_PROPERTY(double unitPrice MEMBER unitPrice FINAL)
    Q_PROPERTY(double listPrice MEMBER listPrice FINAL)
    Q_PROPERTY(double price MEMBER price FINAL)
    Q_PROPERTY(double originalPrice MEMBER originalPrice FINAL)
    Q_PROPERTY(bool discounted MEMBER discounted FINAL)

public:
    bool valid() const { return planId > 0; }

    int planId = 0;
    int planIndex = -1;
    int quantity = 0;
    QString unitTime;
    // The translation key of the option's own name, or empty: then its quantity label.
    QString titleKey;
    double unitPrice = 0;
    // The plan's price for the quantity, before any price preview.
    double listPrice = 0;
    // The amount to pay and the price before reductions: from the preview for the chosen payment
    // method where there is one, else the list price.
    double price = 0;
    double originalPrice = 0;
    bool discounted = false;
};

// The catalogue's rows: every offered option of every plan, plan by plan, each kept by its plan
// id and number of periods.
class StorePlanModel : public KeyedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the store handler")
    // The payment method whose price previews the rows show; 0 for none.
    Q_PROPERTY(int previewPaymentId READ previewPaymentId WRITE setPreviewPaymentId NOTIFY
                       previewPaymentIdChanged FINAL)
    // The first row as the list holds it now (invalid while the list is empty), for a page
    // to bind to whenever it was made.
    Q_PROPERTY(StorePlanOption firstOption READ firstOption NOTIFY optionsChanged FINAL)

public:
    enum Role {
        PlanIdRole = Qt::UserRole + 1,
        PlanIndexRole,
        QuantityRole,
        UnitTimeRole,
        TitleKeyRole,
        UnitPriceRole,
        ListPriceRole,
        PriceRole,
        OriginalPriceRole,
        DiscountedRole,
    };
    Q_ENUM(Role)

    using PreviewLookup = std::function<std::optional<API::PreOrderData>(int planId, int quantity,
                                                                         int paymentId)>;

    explicit StorePlanModel(PreviewLookup lookup, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int previewPaymentId() const { return paymentId; }
    void setPreviewPaymentId(int id);

    Q_INVOKABLE StorePlanOption option(int planId, int quantity) const;
    Q_INVOKABLE StorePlanOption optionAt(int row) const;
    StorePlanOption firstOption() const { return optionAt(0); }

    // The plans as stored; the rows follow by key.
    void setPlans(const std::vector<API::Subscribe> &plans);
    // The previews changed: every row's prices are read again.
    void previewsChanged();

signals:
    // The rows or their prices changed.
    void optionsChanged();
    void previewPaymentIdChanged();

private:
    StorePlanOption withPreview(StorePlanOption option) const;

    std::vector<StorePlanOption> rows;
    PreviewLookup lookup;
    int paymentId = 0;
};

// The payment methods of the checkout (the balance method is not among them), kept by id. Names
// are shown in the model's language.
class PaymentMethodModel : public KeyedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the store handler")
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged FINAL)

public:
    enum Role {
        MethodIdRole = Qt::UserRole + 1,
        NameRole,
        PlatformRole,
        KindRole,
        IconUrlRole,
        FeePercentRole,
        FeeAmountRole,
    };
    Q_ENUM(Role)

    struct Method
    {
        API::PaymentMethod record;
        QString iconUrl;
    };

    explicit PaymentMethodModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE int rowOf(int methodId) const;
    Q_INVOKABLE int idAt(int row) const;

    QString language() const { return displayLanguage; }
    // The language names are shown in ("en", "zh", "zh-Hant"); every row's name follows.
    void setLanguage(const QString &language);

    const std::vector<Method> &list() const { return methods; }
    void setMethods(std::vector<Method> list);
    // The name in the given language (a name may be JSON of names by language).
    static QString displayName(const QString &name, const QString &language);

signals:
    void methodsChanged();
    void languageChanged();

private:
    std::vector<Method> methods;
    QString displayLanguage = QStringLiteral("en");
};
