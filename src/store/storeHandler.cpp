#include "store/storeHandler.h"

#include "core/programObjects.h"
#include "auth/authHandler.h"
#include "core/qmlNetwork.h"
#include "network/apiEndpoints.h"
#include "network/networkError.h"
#include "network/networkHandler.h"
#include "network/backendCall.h"
#include "network/session.h"
#include "store/paymentIcons.h"
#include "subscriptions/subscribeRecords.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

using namespace Qt::StringLiterals;

using namespace BackendCall;

namespace {

const QString kSubscriptionCatalogLanguage = u"zh-CN"_s;

constexpr qint64 kSiteConfigMaxAgeMs = 30 * 60 * 1000;
constexpr qint64 kCatalogueMaxAgeMs = 10 * 60 * 1000;
constexpr int kOrderStatusTimeoutMs = 30000;
// A price preview without the amount to pay is no preview.
constexpr QLatin1StringView kAmountKey("amount");

// A "success" list reply carries its "data" member: an object holding the list, or an empty
// array. Without it the reply is malformed and must not empty what is shown.
bool hasListData(const QJsonObject &reply)
{
    const QJsonValue data = reply.value(QLatin1StringView("data"));
    return data.isObject() || data.isArray();
}

AuthHandler *auth()
{
    return AuthHandler::getInstance();
}

// An order request naming the plan or subscription by idKey; the coupon only when there is one.
QByteArray orderBody(const QString &idKey, int id, int quantity, int paymentId,
                     const QString &coupon)
{
    QJsonObject body{ { idKey, id }, { u"quantity"_s, quantity }, { u"payment"_s, paymentId } };
    if (!coupon.isEmpty())
        body.insert(u"coupon"_s, coupon);
    return compactJson(body);
}

QVariantMap previewToMap(const API::PreOrderData &preview)
{
    return {
        { u"price"_s, preview.price / 100.0 },
        { u"amount"_s, preview.amount / 100.0 },
        { u"discount"_s, preview.discount / 100.0 },
        { u"coupon_discount"_s, preview.coupon_discount / 100.0 },
        { u"fee_amount"_s, preview.fee_amount / 100.0 },
    };
}

// A POST of body with the session token, not renewed.
Session::Call postCall(const QUrl &url, const QByteArray &body)
{
    return { [url, body](const QString &token) {
                auto request = authorizedRequest(url, token);
                request.body(body);
                return request;
            },
             QByteArrayLiteral("POST") };
}

// ---- The operator's public site, derived from the update address of the version manifest ----

// Where the public site's address comes from (the version manifest's update URL); set at start-up.
std::function<QString()> &publicSiteSource()
{
    static std::function<QString()> source;
    return source;
}

QString manifestUpdateUrl()
{
    return publicSiteSource() ? publicSiteSource()() : QString();
}

QString normalizedPublicBaseUrl()
{
    QUrl url(manifestUpdateUrl().trimmed(), QUrl::TolerantMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host(QUrl::FullyDecoded).isEmpty())
        return {};
    url.setQuery(QString());
    url.setFragment(QString());
    QString base = url.toString();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

} // namespace

void StoreHandler::setPublicSiteSource(std::function<QString()> source)
{
    publicSiteSource() = std::move(source);
}

StoreHandler *StoreHandler::getInstance()
{
    return ProgramObjects::one<StoreHandler>([] { return new StoreHandler; });
}

StoreHandler::StoreHandler(QObject *parent)
    : QObject(parent),
      plans(
              [this](int planId, int quantity, int paymentId) -> std::optional<API::PreOrderData> {
                  const auto it = orderPreviewCache.constFind(
                          orderPreviewKey(planId, quantity, paymentId));
                  if (it == orderPreviewCache.constEnd())
                      return std::nullopt;
                  return *it;
              },
              this),
      methods(this)
{
    connect(AuthHandler::getInstance(), &AuthHandler::isLoggedInChanged, this,
            &StoreHandler::invalidateUserCache);
}

StoreHandler::~StoreHandler() = default;

void StoreHandler::setClockForTesting(std::function<qint64()> testClock)
{
    clock = std::move(testClock);
}

qint64 StoreHandler::now() const
{
    return clock ? clock() : QDateTime::currentMSecsSinceEpoch();
}

// ---- Catalogue views ----

QStringList StoreHandler::subscriptionNames() const
{
    QStringList names;
    names.reserve(qsizetype(storeSubscriptions.size()));
    for (const auto &plan : storeSubscriptions)
        names.append(plan.name);
    return names;
}

QStringList StoreHandler::paymentMethodNames() const
{
    QStringList names;
    names.reserve(qsizetype(paymentMethods.size()));
    for (const auto &method : paymentMethods)
        names.append(PaymentMethodModel::displayName(method.name, methods.language()));
    return names;
}

bool StoreHandler::hasStoreData() const
{
    return siteConfigFetchedAt > 0 && subscriptionsFetchedAt > 0 && paymentMethodsFetchedAt > 0;
}

QVariantMap StoreHandler::getSubscription(int index) const
{
    if (index < 0 || std::size_t(index) >= storeSubscriptions.size())
        return {};
    const API::Subscribe &plan = storeSubscriptions[std::size_t(index)];
    QVariantList discounts;
    for (const auto &entry : plan.discount) {
        discounts.append(QVariantMap{ { u"quantity"_s, entry.quantity },
                                      { u"discount"_s, entry.discount } });
    }
    return {
        { u"id"_s, plan.id },
        { u"name"_s, plan.name },
        { u"description"_s, plan.description },
        { u"unit_price"_s, plan.unit_price / 100.0 },
        { u"unit_time"_s, plan.unit_time },
        { u"discount"_s, discounts },
        { u"traffic"_s, plan.traffic },
        { u"speed_limit"_s, plan.speed_limit },
        { u"device_limit"_s, plan.device_limit },
    };
}

QVariantMap StoreHandler::getPaymentMethod(int index) const
{
    if (index < 0 || std::size_t(index) >= paymentMethods.size())
        return {};
    const API::PaymentMethod &method = paymentMethods[std::size_t(index)];
    const QString iconUrl = PaymentIcons::iconUrl(method.icon, normalizedPublicBaseUrl());
    return {
        { u"id"_s, method.id },
        { u"name"_s, method.name },
        { u"platform"_s, method.platform },
        { u"icon"_s, method.icon },
        { u"icon_url"_s, iconUrl },
        { u"fee_percent"_s, method.fee_percent },
        { u"fee_amount"_s, method.fee_amount },
    };
}

// ---- Catalogue loading ----

bool StoreHandler::isCacheFresh(qint64 fetchedAt, qint64 maxAgeMs) const
{
    return fetchedAt > 0 && now() - fetchedAt < maxAgeMs;
}

bool StoreHandler::isPartFresh(CataloguePart part) const
{
    switch (part) {
    case CataloguePart::SiteConfig:
        return isCacheFresh(siteConfigFetchedAt, kSiteConfigMaxAgeMs);
    case CataloguePart::Subscriptions:
        return isCacheFresh(subscriptionsFetchedAt, kCatalogueMaxAgeMs)
                && subscriptionsUserEmail == auth()->userEmail()
                && subscriptionsLanguage == kSubscriptionCatalogLanguage;
    case CataloguePart::PaymentMethods:
        return isCacheFresh(paymentMethodsFetchedAt, kCatalogueMaxAgeMs)
                && paymentMethodsUserEmail == auth()->userEmail();
    }
    return false;
}

// The request of a part; the site configuration carries no token and is never renewed.
Session::Call StoreHandler::cataloguePartCall(CataloguePart part, Session::Renewal renewal) const
{
    if (part == CataloguePart::SiteConfig) {
        return { [](const QString &) {
                    auto request = NetworkHandler::getDirectInstance()->request();
                    request.url(QUrl(ApiEndpoints::Common::SiteConfig));
                    return request;
                },
                 QByteArrayLiteral("GET"), Session::Renewal::Never };
    }
    QUrl url(ApiEndpoints::Portal::PaymentMethod);
    if (part == CataloguePart::Subscriptions) {
        url = QUrl(ApiEndpoints::Subscribe::List);
        url.setQuery(QUrlQuery{ { u"language"_s, kSubscriptionCatalogLanguage } });
    }
    return { [url](const QString &token) { return authorizedRequest(url, token); },
             QByteArrayLiteral("GET"), renewal };
}

bool StoreHandler::storeCataloguePart(CataloguePart part, const QJsonObject &reply,
                                      QString &failureMsg)
{
    switch (part) {
    case CataloguePart::SiteConfig: {
        const auto response = API::fromJson<API::SiteConfigResponse>(reply);
        if (!isSuccess(response.msg) || !hasResult(reply)) {
            failureMsg = failureText(isSuccess(response.msg) ? QString() : response.msg,
                                     u"Failed to fetch site config"_s);
            return false;
        }
        siteCurrencySymbol = response.data.currency.currency_symbol;
        siteConfigFailureText.clear();
        siteConfigFetchedAt = now();
        return true;
    }
    case CataloguePart::Subscriptions: {
        auto response = API::fromJson<API::PortalSubscribeListResponse>(reply);
        if (!isSuccess(response.msg) || !hasListData(reply)) {
            failureMsg = failureText(isSuccess(response.msg) ? QString() : response.msg,
                                     u"Failed to fetch subscriptions"_s);
            return false;
        }
        storeSubscriptions = std::move(response.data.list);
        plans.setPlans(storeSubscriptions);
        plans.setReady();
        subscriptionsFetchedAt = now();
        subscriptionsLanguage = kSubscriptionCatalogLanguage;
        subscriptionsUserEmail = auth()->userEmail();
        return true;
    }
    case CataloguePart::PaymentMethods: {
        const auto response = API::fromJson<API::PaymentMethodListResponse>(reply);
        if (!isSuccess(response.msg) || !hasListData(reply)) {
            failureMsg = failureText(isSuccess(response.msg) ? QString() : response.msg,
                                     u"Failed to fetch payment methods"_s);
            return false;
        }
        paymentMethods.clear();
        balancePaymentMethodId = 0;
        for (const auto &method : response.data.list) {
            if (method.platform.compare(QLatin1String("balance"), Qt::CaseInsensitive) == 0)
                balancePaymentMethodId = method.id;
            else
                paymentMethods.push_back(method);
        }
        fillPaymentMethodModel();
        methods.setReady();
        paymentMethodsFetchedAt = now();
        paymentMethodsUserEmail = auth()->userEmail();
        return true;
    }
    }
    return false;
}

void StoreHandler::fillPaymentMethodModel()
{
    std::vector<PaymentMethodModel::Method> list;
    list.reserve(paymentMethods.size());
    const QString publicBase = normalizedPublicBaseUrl();
    for (const auto &method : paymentMethods)
        list.push_back({ method, PaymentIcons::iconUrl(method.icon, publicBase) });
    for (const auto &old : methods.list()) {
        const bool kept = std::any_of(list.begin(), list.end(), [&old](const auto &method) {
            return method.iconUrl == old.iconUrl;
        });
        if (!old.iconUrl.isEmpty() && !kept)
            QmlNetwork::forgetRemoteImage(QUrl(old.iconUrl));
    }
    for (const auto &method : list) {
        if (!method.iconUrl.isEmpty())
            QmlNetwork::allowRemoteImage(QUrl(method.iconUrl)); // the checkout shows it
    }
    methods.setMethods(std::move(list));
}

void StoreHandler::markPartLoading(CataloguePart part)
{
    if (part == CataloguePart::Subscriptions)
        plans.setLoading();
    else if (part == CataloguePart::PaymentMethods)
        methods.setLoading();
}

void StoreHandler::markPartFailed(CataloguePart part, const QString &error, Failure::Kind kind)
{
    switch (part) {
    case CataloguePart::SiteConfig:
        if (siteConfigFailureText != error) {
            siteConfigFailureText = error;
            emit siteConfigChanged();
        }
        break;
    case CataloguePart::Subscriptions:
        plans.setFailed(error, kind);
        break;
    case CataloguePart::PaymentMethods:
        methods.setFailed(error, kind);
        break;
    }
}

void StoreHandler::previewsChanged()
{
    ++previewRevision;
    plans.previewsChanged();
    emit orderPreviewChanged();
}

void StoreHandler::emitPartChanged(CataloguePart part)
{
    switch (part) {
    case CataloguePart::SiteConfig:
        emit siteConfigChanged();
        break;
    case CataloguePart::Subscriptions:
        emit subscriptionsChanged();
        break;
    case CataloguePart::PaymentMethods:
        emit paymentMethodsChanged();
        break;
    }
}

bool StoreHandler::fetchSiteConfig()
{
    return fetchSiteConfig(false);
}

bool StoreHandler::ensureSiteConfig()
{
    return fetchSiteConfig(false);
}

bool StoreHandler::fetchSubscriptions()
{
    return fetchSubscriptions(false);
}

bool StoreHandler::fetchPaymentMethods()
{
    return fetchPaymentMethods(false);
}

bool StoreHandler::fetchSiteConfig(bool force)
{
    return fetchCataloguePart(CataloguePart::SiteConfig, force);
}

bool StoreHandler::fetchSubscriptions(bool force)
{
    return fetchCataloguePart(CataloguePart::Subscriptions, force);
}

bool StoreHandler::fetchPaymentMethods(bool force)
{
    return fetchCataloguePart(CataloguePart::PaymentMethods, force);
}

bool StoreHandler::fetchCataloguePart(CataloguePart part, bool force)
{
    const bool needsLogin = part != CataloguePart::SiteConfig;
    if (needsLogin && !auth()->isLoggedIn()) {
        emit operationFailed(NotLoggedIn, Failure::Unknown);
        return false;
    }
    if (!force && isPartFresh(part))
        return true;

    frame.setLoading(true);
    markPartLoading(part);
    // Renewed only on a login-expired reply: an HTTP 401 or 403 is reported as it came.
    const Session::Call call = cataloguePartCall(part, Session::Renewal::OnExpiredReply);
    const quint64 session = frame.session();
    const auto reply = frame.replyInSession([&]() {
        try {
            return Session::send(call);
        } catch (const NetworkError &error) {
            if (session == frame.session())
                markPartFailed(part, error.userText(), error.kind());
            throw;
        }
    });
    if (!reply)
        return false;
    QString failureMsg;
    if (!storeCataloguePart(part, *reply, failureMsg)) {
        frame.setLoading(false);
        markPartFailed(part, failureMsg, Session::replyFailureKind(*reply));
        emit operationFailed(failureMsg, Session::replyFailureKind(*reply));
        return false;
    }
    frame.setLoading(false);
    emitPartChanged(part);
    emit storeDataChanged();
    return true;
}

bool StoreHandler::ensureStoreData()
{
    return loadStoreData(false);
}

bool StoreHandler::refreshStoreData()
{
    return loadStoreData(true);
}

bool StoreHandler::loadStoreData(bool force)
{
    if (!auth()->isLoggedIn()) {
        emit operationFailed(NotLoggedIn, Failure::Unknown);
        return false;
    }
    if (loadInFlight)
        return true;

    std::vector<CataloguePart> parts;
    for (const auto part : { CataloguePart::SiteConfig, CataloguePart::Subscriptions,
                             CataloguePart::PaymentMethods }) {
        if (force || !isPartFresh(part))
            parts.push_back(part);
    }
    if (parts.empty()) {
        emit storeDataChanged();
        return true;
    }

    const int generation = ++loadGeneration;
    loadInFlight = true;
    frame.setLoading(true);
    auto pending = std::make_shared<int>(int(parts.size()));
    for (const auto part : parts)
        markPartLoading(part);
    for (const auto part : parts)
        sendCataloguePart(part, generation, pending);
    return true;
}

void StoreHandler::sendCataloguePart(CataloguePart part, int generation,
                                     std::shared_ptr<int> pending)
{
    Session::sendAsync(
            this, cataloguePartCall(part, Session::Renewal::OnAnyExpiry),
            [this, part, generation, pending](const QJsonObject &reply) {
                if (loadGeneration != generation)
                    return;
                QString failureMsg;
                if (!storeCataloguePart(part, reply, failureMsg)) {
                    failCataloguePart(part, generation, pending, failureMsg,
                                      Session::replyFailureKind(reply));
                    return;
                }
                emitPartChanged(part);
                completeCataloguePart(generation, pending);
            },
            [this, part, generation, pending](const NetworkError &error) {
                failCataloguePart(part, generation, pending, error.userText(), error.kind());
            });
}

void StoreHandler::failCataloguePart(CataloguePart part, int generation,
                                     const std::shared_ptr<int> &pending, const QString &error,
                                     Failure::Kind kind)
{
    if (loadGeneration != generation)
        return;
    markPartFailed(part, error, kind);
    emit operationFailed(error, kind);
    completeCataloguePart(generation, pending);
}

void StoreHandler::completeCataloguePart(int generation, const std::shared_ptr<int> &pending)
{
    if (--*pending > 0 || loadGeneration != generation)
        return;
    loadInFlight = false;
    frame.setLoading(false);
    emit storeDataChanged();
}

void StoreHandler::invalidateUserCache()
{
    // A flag that reads differently after the reset announces it, also for empty lists.
    const bool subscriptionsShown = !storeSubscriptions.empty() || subscriptionsFetchedAt > 0;
    const bool paymentMethodsShown
            = !paymentMethods.empty() || paymentMethodsFetchedAt > 0 || balancePaymentMethodId != 0;
    const bool previewsCached = !orderPreviewCache.isEmpty();
    const bool wasLoading = frame.takeLoading();

    loadInFlight = false;
    ++loadGeneration;
    subscriptionsFetchedAt = 0;
    paymentMethodsFetchedAt = 0;
    subscriptionsLanguage.clear();
    subscriptionsUserEmail.clear();
    paymentMethodsUserEmail.clear();
    storeSubscriptions.clear();
    paymentMethods.clear();
    balancePaymentMethodId = 0;
    orderPreviewCache.clear();
    if (plans.count() > 0)
        plans.setPlans(storeSubscriptions);
    if (methods.count() > 0)
        fillPaymentMethodModel();
    plans.resetLoadState();
    methods.resetLoadState();
    const bool siteConfigFailed = !siteConfigFailureText.isEmpty();
    siteConfigFailureText.clear();
    pendingPreviewKeys.clear();
    cancelOrderStatusPolling();

    if (subscriptionsShown)
        emit subscriptionsChanged();
    if (paymentMethodsShown)
        emit paymentMethodsChanged();
    clearCurrentPreview();
    if (siteConfigFailed)
        emit siteConfigChanged();
    if (previewsCached)
        previewsChanged();
    if (wasLoading)
        emit isLoadingChanged();
    emit storeDataChanged();
}

// ---- Price previews ----

void StoreHandler::clearCurrentPreview()
{
    ++previewCall; // a preview still waiting belongs to what is forgotten
    const bool shown = currentPreview.price != 0 || currentPreview.amount != 0
            || currentPreview.discount != 0 || currentPreview.coupon_discount != 0
            || currentPreview.fee_amount != 0;
    currentPreview = API::PreOrderData();
    if (shown)
        emit preOrderChanged();
}

QString StoreHandler::orderPreviewKey(int subscribeId, int quantity, int paymentId) const
{
    return u"%1:%2:%3"_s.arg(subscribeId).arg(quantity).arg(paymentId);
}

QByteArray StoreHandler::buildOrderRequestBody(int subscribeId, int quantity, int paymentId,
                                               const QString &coupon) const
{
    return orderBody(u"subscribe_id"_s, subscribeId, quantity, paymentId, coupon);
}

bool StoreHandler::fetchOrderPreview(int subscribeId, int quantity, int paymentId)
{
    if (!auth()->isLoggedIn())
        return false;
    if (subscribeId <= 0 || quantity <= 0 || paymentId <= 0)
        return false;
    const QString key = orderPreviewKey(subscribeId, quantity, paymentId);
    if (orderPreviewCache.contains(key) || pendingPreviewKeys.contains(key))
        return true;
    pendingPreviewKeys.insert(key);

    const quint64 session = frame.session();
    const QByteArray body = buildOrderRequestBody(subscribeId, quantity, paymentId, QString());
    Session::sendAsync(
            this, postCall(QUrl(ApiEndpoints::Order::Pre), body),
            [this, key, session](const QJsonObject &reply) {
                if (session != frame.session())
                    return;
                pendingPreviewKeys.remove(key);
                const auto response = API::fromJson<API::PreOrderResponse>(reply);
                if (!isSuccess(response.msg) || !hasResult(reply, { kAmountKey }))
                    return;
                orderPreviewCache.insert(key, response.data);
                previewsChanged();
            },
            [this, key, session](const NetworkError &) {
                if (session == frame.session())
                    pendingPreviewKeys.remove(key);
            });
    return true;
}

QVariantMap StoreHandler::getOrderPreview(int subscribeId, int quantity, int paymentId) const
{
    const auto it = orderPreviewCache.constFind(orderPreviewKey(subscribeId, quantity, paymentId));
    if (it == orderPreviewCache.constEnd())
        return {};
    return previewToMap(*it);
}

bool StoreHandler::preCreateOrder(int subscribeId, int quantity, int paymentId,
                                  const QString &coupon)
{
    if (!auth()->isLoggedIn()) {
        emit operationFailed(NotLoggedIn, Failure::Unknown);
        return false;
    }
    frame.setLoading(true);
    // A later preview asked for during this one's wait replaces it: this answer comes last
    // and changes nothing.
    const int call = ++previewCall;
    const auto reply = frame.replyInSession([&]() {
        try {
            return Session::send(
                    postCall(QUrl(ApiEndpoints::Order::Pre),
                             buildOrderRequestBody(subscribeId, quantity, paymentId, coupon)));
        } catch (const NetworkError &) {
            // A replaced call's failure is not reported either.
            if (call != previewCall)
                return QJsonObject();
            throw;
        }
    });
    if (!reply || call != previewCall)
        return false;
    QString failureMsg;
    if (!takePreview(*reply, orderPreviewKey(subscribeId, quantity, paymentId), coupon,
                     failureMsg)) {
        frame.setLoading(false);
        emit operationFailed(failureMsg, Session::replyFailureKind(*reply));
        return false;
    }
    frame.setLoading(false);
    emit preOrderChanged();
    return true;
}

bool StoreHandler::takePreview(const QJsonObject &reply, const QString &key, const QString &coupon,
                               QString &failureMsg)
{
    const auto response = API::fromJson<API::PreOrderResponse>(reply);
    if (!isSuccess(response.msg) || !hasResult(reply, { kAmountKey })) {
        failureMsg = failureText(isSuccess(response.msg) ? QString() : response.msg,
                                 u"Failed to calculate order"_s);
        return false;
    }
    currentPreview = response.data;
    if (coupon.isEmpty()) {
        orderPreviewCache.insert(key, response.data);
        previewsChanged();
    }
    return true;
}

int StoreHandler::requestOrderPreview(int subscribeId, int quantity, int paymentId,
                                      const QString &coupon)
{
    if (!auth()->isLoggedIn())
        return 0;
    const int call = ++previewCall;
    const quint64 session = frame.session();
    const QString key = orderPreviewKey(subscribeId, quantity, paymentId);
    // Only the latest request of the same session is answered.
    auto current
            = [this, call, session]() { return call == previewCall && session == frame.session(); };
    Session::sendAsync(
            this,
            postCall(QUrl(ApiEndpoints::Order::Pre),
                     buildOrderRequestBody(subscribeId, quantity, paymentId, coupon)),
            [this, call, key, coupon, current](const QJsonObject &reply) {
                if (!current())
                    return;
                QString failureMsg;
                if (!takePreview(reply, key, coupon, failureMsg)) {
                    emit orderPreviewAnswered(call, false, failureMsg,
                                              Session::replyFailureKind(reply));
                    return;
                }
                emit preOrderChanged();
                emit orderPreviewAnswered(call, true, QString(), Failure::Unknown);
            },
            [this, call, current](const NetworkError &error) {
                if (current())
                    emit orderPreviewAnswered(call, false, error.userText(), error.kind());
            });
    return call;
}

void StoreHandler::cancelOrderPreview()
{
    ++previewCall;
}

// ---- Orders, checkout and order status ----

QByteArray StoreHandler::buildRenewalOrderRequestBody(int userSubscribeId, int quantity,
                                                      int paymentId, const QString &coupon) const
{
    return orderBody(u"user_subscribe_id"_s, userSubscribeId, quantity, paymentId, coupon);
}

bool StoreHandler::resolveRenewalUserSubscribeId(int subscribeId, int &userSubscribeId)
{
    userSubscribeId = 0;
    // Here the failure is reported before the busy flag is lowered.
    const auto reply = frame.replyInSession(
            []() {
                return Session::send({ [](const QString &token) {
                    return authorizedRequest(QUrl(ApiEndpoints::User::Subscribe), token);
                } });
            },
            RequestFrame<StoreHandler>::Report::BeforeLowering);
    if (!reply)
        return false;
    const QString msg = reply->value(QLatin1String("msg")).toString();
    if (!isSuccess(msg)) {
        emit operationFailed(failureText(msg, u"Failed to fetch current subscriptions"_s),
                             Session::replyFailureKind(*reply));
        return false;
    }

    const qint64 nowMs = now();
    int fallback = 0;
    const auto items = API::arrayFromJson<API::UserSubscribeItem>(
            reply->value(QLatin1String("data")).toObject().value(QLatin1String("list")).toArray());
    for (const auto &item : items) {
        if (item.subscribe_id != subscribeId || item.token.isEmpty())
            continue;
        if (fallback < 1)
            fallback = item.id;
        if (!API::hasExpired(item.expire_time, nowMs)) {
            userSubscribeId = item.id;
            return true;
        }
    }
    userSubscribeId = fallback;
    return true;
}

bool StoreHandler::createOrder(int subscribeId, int quantity, int paymentId, const QString &coupon)
{
    if (!auth()->isLoggedIn()) {
        emit operationFailed(NotLoggedIn, Failure::Unknown);
        return false;
    }
    frame.setLoading(true);
    const quint64 session = frame.session();
    int userSubscribeId = 0;
    if (!resolveRenewalUserSubscribeId(subscribeId, userSubscribeId)) {
        // After a change of account the flag is the next account's.
        if (session == frame.session())
            frame.setLoading(false);
        return false;
    }

    const bool renewal = userSubscribeId > 0;
    const QUrl url(renewal ? ApiEndpoints::Order::Renewal : ApiEndpoints::Order::Purchase);
    const QByteArray body = renewal
            ? buildRenewalOrderRequestBody(userSubscribeId, quantity, paymentId, coupon)
            : buildOrderRequestBody(subscribeId, quantity, paymentId, coupon);
    const auto reply = frame.replyInSession([&]() { return Session::send(postCall(url, body)); });
    if (!reply)
        return false;
    frame.setLoading(false);

    const QString msg = reply->value(QLatin1String("msg")).toString();
    const QString orderNo = reply->value(QLatin1String("data"))
                                    .toObject()
                                    .value(QLatin1String("order_no"))
                                    .toString();
    if (!isSuccess(msg) || orderNo.isEmpty()) {
        emit operationFailed(
                failureText(isSuccess(msg) ? QString() : msg, u"Failed to create order"_s),
                Session::replyFailureKind(*reply));
        return false;
    }

    // The order carries the live preview's price; the next checkout starts without it.
    clearCurrentPreview();
    // The lists stay visible but count as stale, so the next load fetches both again.
    const bool subscriptionsWereFetched = subscriptionsFetchedAt > 0;
    const bool paymentMethodsWereFetched = paymentMethodsFetchedAt > 0;
    subscriptionsFetchedAt = 0;
    paymentMethodsFetchedAt = 0;
    if (subscriptionsWereFetched)
        emit subscriptionsChanged();
    if (paymentMethodsWereFetched)
        emit paymentMethodsChanged();
    emit storeDataChanged();
    emit orderCreated(orderNo);
    return true;
}

bool StoreHandler::createBalanceOrder(int subscribeId, int quantity)
{
    if (balancePaymentMethodId == 0) {
        if (!fetchPaymentMethods(false))
            return false;
        if (balancePaymentMethodId == 0) {
            emit operationFailed(u"Balance payment method is unavailable"_s, Failure::Unknown);
            return false;
        }
    }
    return createOrder(subscribeId, quantity, balancePaymentMethodId);
}

bool StoreHandler::checkoutOrder(const QString &orderNo)
{
    if (!auth()->isLoggedIn()) {
        emit operationFailed(NotLoggedIn, Failure::Unknown);
        return false;
    }
    frame.setLoading(true);
    const QString returnUrl = normalizedPublicBaseUrl();
    if (returnUrl.isEmpty()) {
        frame.setLoading(false);
        emit operationFailed(u"App update URL is unavailable"_s, Failure::Unknown);
        return false;
    }
    const QJsonObject body{ { u"orderNo"_s, orderNo }, { u"returnUrl"_s, returnUrl } };

    const auto reply = frame.replyInSession([&]() {
        return Session::send(
                postCall(QUrl(ApiEndpoints::Portal::OrderCheckout), compactJson(body)));
    });
    if (!reply)
        return false;
    frame.setLoading(false);

    const auto response = API::fromJson<API::CheckoutResponse>(*reply);
    if (!isSuccess(response.msg) || !hasResult(*reply)) {
        emit operationFailed(failureText(isSuccess(response.msg) ? QString() : response.msg,
                                         u"Failed to checkout"_s),
                             Session::replyFailureKind(*reply));
        return false;
    }
    const QString checkoutUrl = response.data.checkout_url.value_or(QString());
    if (!checkoutUrl.isEmpty()) {
        if (!isHttpsUrl(checkoutUrl)) {
            emit operationFailed(u"No checkout URL in response"_s, Failure::Unknown);
            return false;
        }
        emit checkoutReady(checkoutUrl);
        return true;
    }
    if (response.data.type == QLatin1String("balance")) {
        emit balanceCheckoutCompleted(orderNo);
        return true;
    }
    emit operationFailed(u"No checkout URL in response"_s, Failure::Unknown);
    return false;
}

bool StoreHandler::fetchOrderStatus(const QString &orderNo)
{
    if (!auth()->isLoggedIn()) {
        emit orderStatusFailed(orderNo, NotLoggedIn, Failure::Unknown);
        return false;
    }
    if (orderNo.isEmpty()) {
        emit orderStatusFailed(orderNo, u"Missing order number"_s, Failure::Unknown);
        return false;
    }
    if (orderStatusInFlight)
        return true;
    orderStatusInFlight = true;
    awaitedOrderNo = orderNo;

    QUrl url(ApiEndpoints::Order::Detail);
    QUrlQuery query;
    query.addQueryItem(u"order_no"_s, orderNo);
    url.setQuery(query);

    // A reply counts only while its order is still the awaited one.
    auto accept = [this, orderNo]() {
        if (!orderStatusInFlight || awaitedOrderNo != orderNo)
            return false;
        orderStatusInFlight = false;
        awaitedOrderNo.clear();
        return true;
    };
    Session::sendAsync(
            this, { [url](const QString &token) {
                auto request = authorizedRequest(url, token);
                request.timeout(kOrderStatusTimeoutMs);
                return request;
            } },
            [this, orderNo, accept](const QJsonObject &reply) {
                if (!accept())
                    return;
                const auto response = API::fromJson<API::OrderDetailResponse>(reply);
                if (isSuccess(response.msg) && hasResult(reply, { QLatin1StringView("status") })) {
                    emit orderStatusUpdated(
                            response.data.order_no.isEmpty() ? orderNo : response.data.order_no,
                            response.data.status);
                } else {
                    emit orderStatusFailed(
                            orderNo,
                            failureText(isSuccess(response.msg) ? QString() : response.msg,
                                        u"Failed to fetch order status"_s),
                            Session::replyFailureKind(reply));
                }
            },
            [this, orderNo, accept](const NetworkError &error) {
                if (accept())
                    emit orderStatusFailed(orderNo, error.userText(), error.kind());
            });
    return true;
}

void StoreHandler::cancelOrderStatusPolling()
{
    orderStatusInFlight = false;
    awaitedOrderNo.clear();
}
