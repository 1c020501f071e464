#include "subscribeHandler.h"

#include "core/programObjects.h"
#include "appsettings.h"
#include "auth/authHandler.h"
#include "clusters.h"
#include "core/platform.h"
#include "countries.h"
#include "network/apiEndpoints.h"
#include "network/networkHandler.h"
#include "network/backendCall.h"
#include "network/backendClock.h"
#include "network/session.h"
#include "subscriptionHandler.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>

using namespace BackendCall;
using namespace Qt::StringLiterals;

namespace {

const QString kAutoSelection = u"[[auto]]"_s;
const QString kClusterPrefix = u"[[cluster]]"_s;
const QString ConfigFailed = u"Failed to fetch subscription config"_s;
const QString StoreFailed = u"Failed to store subscription config"_s;
const QString StoreLocked = u"Failed to store subscription config: the database is in use"_s;
const QString StoreReadOnly
        = u"Failed to store subscription config: the data folder is read-only"_s;

// A list that arrived but could not be stored, said by the cause.
QString storeFailureText(const DatabaseHandler::Fault &fault)
{
    switch (fault.cause) {
    case DatabaseHandler::Fault::Locked:
        return StoreLocked;
    case DatabaseHandler::Fault::ReadOnly:
        return StoreReadOnly;
    default:
        return StoreFailed;
    }
}
const QString ClaimFailed = u"Failed to claim free plan"_s;

// The download URL of a subscription token; its text is the subscription key.
QUrl subscriptionUrlForToken(const QString &token)
{
    QUrl url(ApiEndpoints::Subscribe::Config);
    QUrlQuery query;
    query.addQueryItem(u"token"_s, token);
    url.setQuery(query);
    return url;
}

// A waiting time of "<digits> second(s)" in a refusal message; 0 when there is none.
qint64 cooldownSecondsFromMessage(const QString &message)
{
    static const QRegularExpression secondsPattern(u"\\b(\\d+)\\s+seconds?\\b"_s,
                                                   QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = secondsPattern.match(message);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const qint64 seconds = match.captured(1).toLongLong(&ok, 10);
    return ok ? seconds : 0;
}

QByteArray encodedSubscriptionKey(const QString &subscriptionUrl, bool padded)
{
    QByteArray::Base64Options options = QByteArray::Base64UrlEncoding;
    if (!padded)
        options |= QByteArray::OmitTrailingEquals;
    return subscriptionUrl.toUtf8().toBase64(options);
}

QString selectionSettingsKey(const QString &subscriptionUrl)
{
    if (subscriptionUrl.isEmpty())
        return {};
    return u"Service/LastSelection/"_s
            + QString::fromLatin1(encodedSubscriptionKey(subscriptionUrl, false));
}

QString legacySelectionSettingsKey(const QString &subscriptionUrl)
{
    return u"Service/LastSelection/"_s
            + QString::fromLatin1(encodedSubscriptionKey(subscriptionUrl, true));
}

} // namespace

// State shared by the callbacks of one fetch.
struct SubscribeHandler::Fetch
{
    int generation = 0;
    quint64 session = 0;
    std::vector<API::UserSubscribeItem> kept;
    int pending = 0;
    // The first failed download's text and kind; empty while none failed.
    QString failureText;
    Failure::Kind failureKind = Failure::Unknown;
};

SubscribeHandler *SubscribeHandler::getInstance()
{
    return ProgramObjects::one<SubscribeHandler>([] { return new SubscribeHandler; });
}

SubscribeHandler::SubscribeHandler()
{
    connect(AuthHandler::getInstance(), &AuthHandler::isLoggedInChanged, this,
            &SubscribeHandler::invalidateCache);
}

void SubscribeHandler::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

bool SubscribeHandler::isStale(const std::shared_ptr<Fetch> &fetch) const
{
    return fetch->generation != m_fetchGeneration;
}

bool SubscribeHandler::fetchNodes()
{
    AuthHandler *auth = AuthHandler::getInstance();
    if (!auth->isLoggedIn()) {
        emit fetchFailed(NotLoggedIn, Failure::Unknown);
        return false;
    }
    if (m_isLoading)
        return true;
    setLoading(true);
    m_subscriptionModel->setLoading();
    auto fetch = std::make_shared<Fetch>();
    fetch->generation = ++m_fetchGeneration;
    fetch->session = Session::generation();
    requestList(fetch);
    return true;
}

bool SubscribeHandler::ensureNodesLoaded()
{
    return m_hasFetchedNodes || fetchNodes();
}

// A refused token (HTTP 401 or 403, or a login-expired reply) renews the login once with the
// saved password and asks again; a refused re-login ends the session (and with it this fetch),
// a second refusal is reported as an expired login.
void SubscribeHandler::requestList(const std::shared_ptr<Fetch> &fetch)
{
    Session::sendAsync(
            this,
            { [](const QString &token) {
                 return authorizedRequest(QUrl(ApiEndpoints::User::Subscribe), token);
             },
              QByteArrayLiteral("GET"), Session::Renewal::OnAnyExpiry },
            [this, fetch](const QJsonObject &reply) { handleListReply(fetch, reply); },
            [this, fetch](const NetworkError &error) {
                failFetch(fetch, error.userText(), error.kind());
            });
}

void SubscribeHandler::handleListReply(const std::shared_ptr<Fetch> &fetch,
                                       const QJsonObject &reply)
{
    if (isStale(fetch))
        return;
    const QString msg = reply.value("msg"_L1).toString();
    const auto items = API::arrayFromJson<API::UserSubscribeItem>(
            reply.value("data"_L1).toObject().value("list"_L1).toArray());

    if (!isSuccess(msg)) {
        const Failure::Kind kind = Session::replyFailureKind(reply);
        failFetch(fetch,
                  kind == Failure::ExpiredLogin
                          ? AuthExpired
                          : failureText(msg, u"Failed to fetch subscriptions"_s),
                  kind);
        return;
    }
    // A success without its data is malformed, not an empty account: the list shown stays.
    const QJsonValue data = reply.value("data"_L1);
    if (!data.isObject() && !data.isArray()) {
        failFetch(fetch, u"Failed to fetch subscriptions"_s, Failure::Unknown);
        return;
    }

    for (const API::UserSubscribeItem &item : items) {
        if (!item.token.isEmpty() && !API::hasExpired(item.expire_time, BackendClock::nowMsecs()))
            fetch->kept.push_back(item);
    }

    if (fetch->kept.empty()) {
        m_hasFetchedNodes = true;
        storeSubscriptions({});
        m_subscriptionModel->setReady();
        setLoading(false);
        emit nodesFetched();
        fetchEnded();
        return;
    }
    startDownloads(fetch);
}

void SubscribeHandler::startDownloads(const std::shared_ptr<Fetch> &fetch)
{
    fetch->pending = int(fetch->kept.size());
    fetch->failureText.clear();
    const QByteArray userAgent = Platform::userAgent().toUtf8();
    for (const API::UserSubscribeItem &item : fetch->kept) {
        const QUrl url = subscriptionUrlForToken(item.token);
        NetworkHandler::getDirectInstance()
                ->request()
                .url(url)
                .header("User-Agent", userAgent)
                .getRawAsync(
                        this,
                        [this, fetch, url](const QByteArray &body) {
                            // A body that arrives after the account changed is not stored.
                            SubscriptionHandler *store = SubscriptionHandler::getInstance();
                            const bool stored = fetch->session == Session::generation()
                                    && store->addSubContent(url, body);
                            // A list that arrived but could not be stored is said as such.
                            const QString failure = stored ? QString()
                                    : store->storeError().isEmpty()
                                    ? ConfigFailed
                                    : storeFailureText(store->storeFault());
                            finishDownload(fetch, failure);
                        },
                        [this, fetch](const NetworkError &error) {
                            finishDownload(fetch, ConfigFailed, error.kind());
                        });
    }
}

void SubscribeHandler::finishDownload(const std::shared_ptr<Fetch> &fetch,
                                      const QString &failureText, Failure::Kind kind)
{
    if (!failureText.isEmpty() && fetch->failureText.isEmpty()) {
        fetch->failureText = failureText;
        fetch->failureKind = kind;
    }
    if (--fetch->pending > 0 || isStale(fetch))
        return;
    if (!fetch->failureText.isEmpty()) {
        // The earlier list stays (with what the downloads that succeeded stored for it): a
        // failed refresh takes no card away.
        m_subscriptionModel->setFailed(fetch->failureText, fetch->failureKind);
        storeSubscriptions(m_subscriptions);
        setLoading(false);
        emit fetchFailed(fetch->failureText, fetch->failureKind);
        fetchEnded();
        return;
    }
    m_hasFetchedNodes = true;
    storeSubscriptions(fetch->kept);
    m_subscriptionModel->setReady();
    setLoading(false);
    emit nodesFetched();
    fetchEnded();
}

void SubscribeHandler::failFetch(const std::shared_ptr<Fetch> &fetch, const QString &error,
                                 Failure::Kind kind)
{
    if (isStale(fetch))
        return;
    m_subscriptionModel->setFailed(error, kind);
    setLoading(false);
    emit fetchFailed(error, kind);
    fetchEnded();
}

void SubscribeHandler::fetchEnded()
{
    if (!m_refetchAfterFetch || m_isLoading)
        return;
    m_refetchAfterFetch = false;
    fetchNodes();
}

void SubscribeHandler::invalidateCache()
{
    ++m_fetchGeneration;
    m_refetchAfterFetch = false;
    m_clusterSubscription.clear();
    setLoading(false);
    m_subscriptionModel->resetLoadState();
    m_subscriptionModel->forgetSwitches();
    if (!m_subscriptions.empty() || m_hasFetchedNodes) {
        m_hasFetchedNodes = false;
        storeSubscriptions({});
    }
    fetchForNewSession();
}

// The account's first fetch runs at its sign-in or restore, whichever page shows.
void SubscribeHandler::fetchForNewSession()
{
    const AuthHandler *auth = AuthHandler::getInstance();
    if (auth->isLoggedIn() && !auth->isInitializing()
        && m_subscriptionModel->loadState() == KeyedListModel::Idle)
        fetchNodes();
}

void SubscribeHandler::storeSubscriptions(std::vector<API::UserSubscribeItem> subscriptions)
{
    m_subscriptions = std::move(subscriptions);
    std::vector<SubscriptionListModel::Row> rows;
    rows.reserve(m_subscriptions.size());
    const SubscriptionHandler *store = SubscriptionHandler::getInstance();
    for (const API::UserSubscribeItem &item : m_subscriptions) {
        const QString url
                = item.token.isEmpty() ? QString() : subscriptionUrlForToken(item.token).toString();
        const int nodeCount
                = url.isEmpty() ? 0 : int(Clusters::clusterCount(store->getSubscription(url).tags));
        rows.push_back({ url, item.subscribe.name, double(API::toEpochMsecs(item.expire_time)),
                         nodeCount });
    }
    m_subscriptionModel->setRows(std::move(rows));
    // The picker's clusters follow their subscription, and empty when it leaves.
    m_clusterModel->setRows(Clusters::displayRows(tagsFor(m_clusterSubscription)));
    emit subscriptionsChanged();
}

QString SubscribeHandler::getSubscriptionUrl(int index) const
{
    if (index < 0 || index >= subscriptionCount())
        return {};
    const QString &token = m_subscriptions.at(size_t(index)).token;
    if (token.isEmpty())
        return {};
    return subscriptionUrlForToken(token).toString();
}

QList<QString> SubscribeHandler::tagsFor(const QString &subscriptionUrl) const
{
    if (m_subscriptionModel->indexOfUrl(subscriptionUrl) < 0)
        return {};
    return SubscriptionHandler::getInstance()->getSubscription(subscriptionUrl).tags;
}

QVariantMap SubscribeHandler::getSubscription(int index) const
{
    if (index < 0 || index >= subscriptionCount())
        return {};
    const API::UserSubscribeItem &item = m_subscriptions.at(size_t(index));
    const QString url = getSubscriptionUrl(index);
    const QModelIndex row = m_subscriptionModel->index(index);
    const int nodeCount = row.data(SubscriptionListModel::NodeCountRole).toInt();
    return {
        { u"id"_s, item.id },
        { u"name"_s, item.subscribe.name },
        { u"token"_s, item.token },
        { u"traffic"_s, double(item.traffic) },
        { u"download"_s, double(item.download) },
        { u"upload"_s, double(item.upload) },
        { u"expire_time"_s, double(API::toEpochMsecs(item.expire_time)) },
        { u"reset_time"_s, double(API::toEpochMsecs(item.reset_time)) },
        { u"node_count"_s, nodeCount },
        { u"created_at"_s, double(API::toEpochMsecs(item.created_at)) },
        { u"subscribe_id"_s, item.subscribe_id },
        { u"url"_s, url },
    };
}

QVariantList SubscribeHandler::getNodes(const QString &subscriptionUrl) const
{
    return Clusters::clustersForDisplay(tagsFor(subscriptionUrl));
}

void SubscribeHandler::showClusters(const QString &subscriptionUrl)
{
    m_clusterSubscription = subscriptionUrl;
    m_clusterModel->setRows(Clusters::displayRows(tagsFor(subscriptionUrl)));
}

QString SubscribeHandler::clusterForTag(const QString &subscriptionUrl, const QString &tag) const
{
    if (tag.isEmpty() || !tagsFor(subscriptionUrl).contains(tag))
        return {};
    return Clusters::clusterFromTag(tag);
}

QString SubscribeHandler::randomTagForCluster(const QString &subscriptionUrl,
                                              const QString &cluster) const
{
    return Clusters::pickRandom(Clusters::tagsInCluster(tagsFor(subscriptionUrl), cluster));
}

QString SubscribeHandler::randomTagForSubscription(const QString &subscriptionUrl) const
{
    return Clusters::pickAutoTag(tagsFor(subscriptionUrl));
}

QString SubscribeHandler::clusterFlagIconPath(const QString &cluster) const
{
    return Countries::flagIconPath(cluster);
}

QString SubscribeHandler::clusterDisplayName(const QString &cluster, const QString &language) const
{
    return Countries::displayName(cluster, language);
}

void SubscribeHandler::rememberSelection(const QString &subscriptionUrl, const QString &value)
{
    const QString key = selectionSettingsKey(subscriptionUrl);
    if (key.isEmpty())
        return;
    auto settings = openAppSettings();
    settings->setValue(key, value);
    saveAppSettings(*settings);
    ++m_rememberedSelectionRevision;
    emit rememberedSelectionChanged();
}

void SubscribeHandler::rememberAutoSelection(const QString &subscriptionUrl)
{
    rememberSelection(subscriptionUrl, kAutoSelection);
}

void SubscribeHandler::rememberTagSelection(const QString &subscriptionUrl, const QString &tag)
{
    const QString label = Clusters::clusterFromTag(tag);
    if (label.isEmpty())
        return;
    rememberSelection(subscriptionUrl, kClusterPrefix + label);
}

QString SubscribeHandler::recallSelectionForSubscription(const QString &subscriptionUrl) const
{
    const QString key = selectionSettingsKey(subscriptionUrl);
    if (key.isEmpty())
        return {};
    auto settings = openAppSettings();
    const QString value = settings->value(key).toString();
    if (!value.isEmpty())
        return value;
    return settings->value(legacySelectionSettingsKey(subscriptionUrl)).toString();
}

void SubscribeHandler::forgetRememberedSelections()
{
    auto settings = openAppSettings();
    settings->beginGroup(u"Service/LastSelection"_s);
    const bool hadEntries = !settings->allKeys().isEmpty();
    settings->remove(QString());
    settings->endGroup();
    saveAppSettings(*settings);
    if (!hadEntries)
        return;
    ++m_rememberedSelectionRevision;
    emit rememberedSelectionChanged();
}

bool SubscribeHandler::rememberedAutoForSubscription(const QString &subscriptionUrl) const
{
    const QString value = recallSelectionForSubscription(subscriptionUrl);
    return value.isEmpty() || value == kAutoSelection;
}

QString SubscribeHandler::rememberedClusterForSubscription(const QString &subscriptionUrl) const
{
    const QString value = recallSelectionForSubscription(subscriptionUrl);
    if (value.isEmpty() || value == kAutoSelection)
        return {};
    if (value.startsWith(kClusterPrefix))
        return value.mid(kClusterPrefix.size());
    return Clusters::clusterFromTag(value);
}

QString SubscribeHandler::chooseDefaultTagForSubscription(const QString &subscriptionUrl,
                                                          const QList<QString> &tags,
                                                          bool *autoPicked) const
{
    if (autoPicked)
        *autoPicked = false;
    if (tags.isEmpty())
        return {};
    const QString value = recallSelectionForSubscription(subscriptionUrl);
    if (value.startsWith(kClusterPrefix)) {
        const QString pick = Clusters::pickRandom(
                Clusters::tagsInCluster(tags, value.mid(kClusterPrefix.size())));
        if (!pick.isEmpty())
            return pick;
    } else if (!value.isEmpty() && value != kAutoSelection && tags.contains(value)) {
        return value;
    }
    if (autoPicked)
        *autoPicked = true;
    return Clusters::pickAutoTag(tags);
}

bool SubscribeHandler::claimFreeSubscription()
{
    if (!AuthHandler::getInstance()->isLoggedIn() || Session::token().isEmpty()) {
        emit freeSubscriptionClaimFailed(NotLoggedIn, Failure::Unknown);
        return false;
    }

    const quint64 session = Session::generation();
    QJsonObject reply;
    try {
        reply = Session::send({ [](const QString &token) {
                                   return authorizedRequest(
                                           QUrl(ApiEndpoints::Subscribe::ClaimFree), token);
                               },
                                QByteArrayLiteral("POST") });
    } catch (const NetworkError &error) {
        if (session != Session::generation())
            return false;
        emit freeSubscriptionClaimFailed(error.userText(), error.kind());
        return false;
    }
    // The claim waited in a nested event loop: an answer for an account that has since signed
    // out or been replaced is dropped.
    if (session != Session::generation())
        return false;

    const QString msg = reply.value("msg"_L1).toString();
    const QJsonObject data = reply.value("data"_L1).toObject();
    const bool granted = data.value("success"_L1).toBool();
    const qint64 remaining = data.value("remaining_time"_L1).toVariant().toLongLong();

    if (isSuccess(msg)) {
        // A success without its answer is malformed, not a refusal.
        if (!hasResult(reply, { "success"_L1 })) {
            emit freeSubscriptionClaimFailed(ClaimFailed, Failure::Unknown);
            return false;
        }
        if (granted) {
            emit freeSubscriptionClaimed();
            m_refetchAfterFetch = m_isLoading;
            fetchNodes();
            return true;
        }
        emit freeSubscriptionClaimUnavailable(remaining);
        return false;
    }
    if (remaining > 0) {
        emit freeSubscriptionClaimUnavailable(remaining);
        return false;
    }
    if (const qint64 seconds = cooldownSecondsFromMessage(msg); seconds > 0) {
        emit freeSubscriptionClaimUnavailable(seconds);
        return false;
    }
    emit freeSubscriptionClaimFailed(failureText(msg, ClaimFailed),
                                     Session::replyFailureKind(reply));
    return false;
}
