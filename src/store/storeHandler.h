#pragma once

#include "network/requestFrame.h"
#include "store/storeModels.h"
#include "store/storeRecords.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The storefront: site configuration, plan catalogue and payment methods behind per-user caches,
// order price previews, new, renewal and balance orders, checkout and order status.
class StoreHandler : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Published by start-up as a context property")
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged FINAL)
    Q_PROPERTY(
            QStringList subscriptionNames READ subscriptionNames NOTIFY subscriptionsChanged FINAL)
    Q_PROPERTY(QStringList paymentMethodNames READ paymentMethodNames NOTIFY paymentMethodsChanged
                       FINAL)
    Q_PROPERTY(bool hasSiteConfig READ hasSiteConfig NOTIFY siteConfigChanged FINAL)
    Q_PROPERTY(
            bool hasStoreSubscriptions READ hasStoreSubscriptions NOTIFY subscriptionsChanged FINAL)
    Q_PROPERTY(bool hasPaymentMethods READ hasPaymentMethods NOTIFY paymentMethodsChanged FINAL)
    Q_PROPERTY(bool hasStoreData READ hasStoreData NOTIFY storeDataChanged FINAL)
    Q_PROPERTY(bool hasBalancePaymentMethod READ hasBalancePaymentMethod NOTIFY
                       paymentMethodsChanged FINAL)
    Q_PROPERTY(double calculatedAmount READ calculatedAmount NOTIFY preOrderChanged FINAL)
    Q_PROPERTY(double calculatedPrice READ calculatedPrice NOTIFY preOrderChanged FINAL)
    Q_PROPERTY(double couponDiscount READ couponDiscount NOTIFY preOrderChanged FINAL)
    // The live preview's reduction for the number of periods, and the payment method's fee.
    Q_PROPERTY(double periodDiscount READ periodDiscount NOTIFY preOrderChanged FINAL)
    Q_PROPERTY(double feeAmount READ feeAmount NOTIFY preOrderChanged FINAL)
    Q_PROPERTY(QString currencySymbol READ currencySymbol NOTIFY siteConfigChanged FINAL)
    // The failure of the last site configuration load, empty once one succeeds.
    Q_PROPERTY(QString siteConfigFailure READ siteConfigFailure NOTIFY siteConfigChanged FINAL)
    Q_PROPERTY(int orderPreviewRevision READ orderPreviewRevision NOTIFY orderPreviewChanged FINAL)
    // The catalogue's options and the checkout's payment methods, as the pages show them.
    Q_PROPERTY(StorePlanModel *planModel READ planModel CONSTANT FINAL)
    Q_PROPERTY(PaymentMethodModel *paymentMethodModel READ paymentMethodModel CONSTANT FINAL)

public:
    static StoreHandler *getInstance();

    explicit StoreHandler(QObject *parent = nullptr);
    ~StoreHandler() override;

    // The public site's address, asked for whenever a public link is built.
    static void setPublicSiteSource(std::function<QString()> source);

    bool isLoading() const { return frame.isLoading(); }
    QStringList subscriptionNames() const;
    QStringList paymentMethodNames() const;
    bool hasSiteConfig() const { return siteConfigFetchedAt > 0; }
    bool hasStoreSubscriptions() const { return subscriptionsFetchedAt > 0; }
    bool hasPaymentMethods() const { return paymentMethodsFetchedAt > 0; }
    bool hasStoreData() const;
    bool hasBalancePaymentMethod() const { return balancePaymentMethodId != 0; }
    double calculatedAmount() const { return currentPreview.amount / 100.0; }
    double calculatedPrice() const { return currentPreview.price / 100.0; }
    double couponDiscount() const { return currentPreview.coupon_discount / 100.0; }
    double periodDiscount() const { return currentPreview.discount / 100.0; }
    double feeAmount() const { return currentPreview.fee_amount / 100.0; }
    QString siteConfigFailure() const { return siteConfigFailureText; }
    QString currencySymbol() const { return siteCurrencySymbol; }
    int orderPreviewRevision() const { return previewRevision; }
    StorePlanModel *planModel() { return &plans; }
    PaymentMethodModel *paymentMethodModel() { return &methods; }

    QString orderPreviewKey(int subscribeId, int quantity, int paymentId) const;
    QByteArray buildOrderRequestBody(int subscribeId, int quantity, int paymentId,
                                     const QString &coupon) const;
    QByteArray buildRenewalOrderRequestBody(int userSubscribeId, int quantity, int paymentId,
                                            const QString &coupon) const;
    bool resolveRenewalUserSubscribeId(int subscribeId, int &userSubscribeId);

    // Tests only: the clock (ms since the epoch) behind cache ages and subscription expiry.
    void setClockForTesting(std::function<qint64()> clock);

public slots:
    bool fetchSiteConfig();
    bool fetchSubscriptions();
    bool fetchPaymentMethods();
    bool ensureSiteConfig();
    bool ensureStoreData();
    bool refreshStoreData();
    bool preCreateOrder(int subscribeId, int quantity, int paymentId,
                        const QString &coupon = QString());
    // The live preview without waiting: its answer comes as orderPreviewAnswered with the number
    // returned here (0: nothing was sent, signed out). A later request, cancelOrderPreview() or a
    // change of account replaces it: its answer then changes nothing and says nothing.
    int requestOrderPreview(int subscribeId, int quantity, int paymentId,
                            const QString &coupon = QString());
    void cancelOrderPreview();
    bool createOrder(int subscribeId, int quantity, int paymentId,
                     const QString &coupon = QString());
    bool createBalanceOrder(int subscribeId, int quantity);
    bool checkoutOrder(const QString &orderNo);
    bool fetchOrderStatus(const QString &orderNo);
    void cancelOrderStatusPolling();
    QVariantMap getSubscription(int index) const;
    QVariantMap getPaymentMethod(int index) const;
    bool fetchOrderPreview(int subscribeId, int quantity, int paymentId);
    QVariantMap getOrderPreview(int subscribeId, int quantity, int paymentId) const;

signals:
    void isLoadingChanged();
    void siteConfigChanged();
    void subscriptionsChanged();
    void paymentMethodsChanged();
    void storeDataChanged();
    void preOrderChanged();
    void orderPreviewChanged();
    // The answer to requestOrderPreview; on success the live preview holds it already.
    void orderPreviewAnswered(int request, bool ok, const QString &error, Failure::Kind kind);
    void orderCreated(const QString &orderNo);
    void checkoutReady(const QString &checkoutUrl);
    void balanceCheckoutCompleted(const QString &orderNo);
    void orderStatusUpdated(const QString &orderNo, int status);
    void orderStatusFailed(const QString &orderNo, const QString &error, Failure::Kind kind);
    void operationFailed(const QString &error, Failure::Kind kind);

private:
    enum class CataloguePart { SiteConfig, Subscriptions, PaymentMethods };

    bool loadStoreData(bool force);
    bool fetchSiteConfig(bool force);
    bool fetchSubscriptions(bool force);
    bool fetchPaymentMethods(bool force);
    bool fetchCataloguePart(CataloguePart part, bool force);
    void sendCataloguePart(CataloguePart part, int generation, std::shared_ptr<int> pending);
    void failCataloguePart(CataloguePart part, int generation, const std::shared_ptr<int> &pending,
                           const QString &error, Failure::Kind kind);
    // The part's list (or the site configuration) says that a load runs or failed.
    void markPartLoading(CataloguePart part);
    void markPartFailed(CataloguePart part, const QString &error, Failure::Kind kind);
    void completeCataloguePart(int generation, const std::shared_ptr<int> &pending);
    Session::Call cataloguePartCall(CataloguePart part, Session::Renewal renewal) const;
    bool isPartFresh(CataloguePart part) const;
    // Stores a part from its reply object; false with the failure text when it is no success.
    bool storeCataloguePart(CataloguePart part, const QJsonObject &reply, QString &failureMsg);
    void emitPartChanged(CataloguePart part);
    // The payment methods into the model, their icons allowed to QML and the old ones forgotten.
    void fillPaymentMethodModel();
    void previewsChanged();
    // Forgets the live preview of the drawer (after an order, at a change of account).
    void clearCurrentPreview();
    // Makes a preview reply the live one (and caches it when it has no coupon); false with the
    // failure text when it is no success.
    bool takePreview(const QJsonObject &reply, const QString &key, const QString &coupon,
                     QString &failureMsg);

    bool isCacheFresh(qint64 fetchedAt, qint64 maxAgeMs) const;
    qint64 now() const;
    void invalidateUserCache();

    QString siteCurrencySymbol = QStringLiteral("$");
    QString siteConfigFailureText;
    std::vector<API::Subscribe> storeSubscriptions;
    std::vector<API::PaymentMethod> paymentMethods;
    int balancePaymentMethodId = 0;
    API::PreOrderData currentPreview;
    QHash<QString, API::PreOrderData> orderPreviewCache;
    bool orderStatusInFlight = false;
    QString awaitedOrderNo;
    int loadGeneration = 0;
    bool loadInFlight = false;
    QSet<QString> pendingPreviewKeys;
    // Counts the live previews asked for; only the latest one's answer is shown.
    int previewCall = 0;
    int previewRevision = 0;
    qint64 siteConfigFetchedAt = 0;
    qint64 subscriptionsFetchedAt = 0;
    qint64 paymentMethodsFetchedAt = 0;
    QString subscriptionsLanguage;
    QString subscriptionsUserEmail;
    QString paymentMethodsUserEmail;

    StorePlanModel plans;
    PaymentMethodModel methods;

    RequestFrame<StoreHandler> frame{ this };
    std::function<qint64()> clock;
};
