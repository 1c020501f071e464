#pragma once

#include "network/failure.h"
#include "subscriptions/subscribeRecords.h"
#include "subscriptions/subscriptionModels.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

// The account's subscriptions: the list from the backend, the download and storage of each
// subscription's share links, country clusters of their servers, the remembered server choice
// per subscription, and the free-plan claim.
class SubscribeHandler : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Published by start-up as a context property")
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged FINAL)
    Q_PROPERTY(int subscriptionCount READ subscriptionCount NOTIFY subscriptionsChanged FINAL)
    Q_PROPERTY(bool hasFetchedNodes READ hasFetchedNodes NOTIFY subscriptionsChanged FINAL)
    Q_PROPERTY(int rememberedSelectionRevision READ rememberedSelectionRevision NOTIFY
                       rememberedSelectionChanged FINAL)
    Q_PROPERTY(SubscriptionListModel *subscriptionModel READ subscriptionModel CONSTANT FINAL)
    Q_PROPERTY(ClusterListModel *clusterModel READ clusterModel CONSTANT FINAL)

public:
    static SubscribeHandler *getInstance();
    ~SubscribeHandler() override = default;

    bool isLoading() const { return m_isLoading; }
    int subscriptionCount() const { return int(m_subscriptions.size()); }
    bool hasFetchedNodes() const { return m_hasFetchedNodes; }
    int rememberedSelectionRevision() const { return m_rememberedSelectionRevision; }
    // The subscriptions, refilled whenever the list changes (subscriptionsChanged).
    SubscriptionListModel *subscriptionModel() const { return m_subscriptionModel; }
    // The clusters of the subscription last given to showClusters, refilled with the list.
    ClusterListModel *clusterModel() const { return m_clusterModel; }

    // The subscription key of subscription index: the download URL with the item's token;
    // empty for an index out of range or an item without a token.
    QString getSubscriptionUrl(int index) const;
    std::vector<API::UserSubscribeItem> subscriptions() const { return m_subscriptions; }
    // Makes every running fetch stale and forgets the list (on every sign-in or sign-out); a
    // sign-in then starts the first fetch of its account.
    void invalidateCache();

    // Remembered server choice per subscription key, kept in the settings file.
    void rememberSelection(const QString &subscriptionUrl, const QString &value);
    void rememberAutoSelection(const QString &subscriptionUrl);
    void rememberTagSelection(const QString &subscriptionUrl, const QString &tag);
    QString recallSelectionForSubscription(const QString &subscriptionUrl) const;
    // Removes every remembered choice (their keys carry subscription tokens).
    void forgetRememberedSelections();
    // The tag to select after connecting; *autoPicked tells whether it is an automatic pick.
    QString chooseDefaultTagForSubscription(const QString &subscriptionUrl,
                                            const QList<QString> &tags,
                                            bool *autoPicked = nullptr) const;

    Q_INVOKABLE QVariantMap getSubscription(int index) const;
    // The servers of a subscription are found by its key, and only while it is listed.
    Q_INVOKABLE QVariantList getNodes(const QString &subscriptionUrl) const;
    // Fills clusterModel with the clusters of the subscription (none for one not listed) and
    // keeps them following it through every refresh.
    Q_INVOKABLE void showClusters(const QString &subscriptionUrl);
    Q_INVOKABLE QString clusterForTag(const QString &subscriptionUrl, const QString &tag) const;
    Q_INVOKABLE QString randomTagForCluster(const QString &subscriptionUrl,
                                            const QString &cluster) const;
    Q_INVOKABLE QString randomTagForSubscription(const QString &subscriptionUrl) const;
    Q_INVOKABLE QString clusterFlagIconPath(const QString &cluster) const;
    Q_INVOKABLE QString clusterDisplayName(const QString &cluster, const QString &language) const;
    Q_INVOKABLE bool rememberedAutoForSubscription(const QString &subscriptionUrl) const;
    Q_INVOKABLE QString rememberedClusterForSubscription(const QString &subscriptionUrl) const;

public slots:
    bool fetchNodes();
    bool ensureNodesLoaded();
    bool claimFreeSubscription();

signals:
    void isLoadingChanged();
    void subscriptionsChanged();
    void nodesFetched();
    void fetchFailed(const QString &error, Failure::Kind kind);
    void freeSubscriptionClaimed();
    void freeSubscriptionClaimUnavailable(qlonglong remainingSeconds);
    void freeSubscriptionClaimFailed(const QString &error, Failure::Kind kind);
    void rememberedSelectionChanged();

private:
    struct Fetch;

    SubscribeHandler();

    void requestList(const std::shared_ptr<Fetch> &fetch);
    void handleListReply(const std::shared_ptr<Fetch> &fetch, const QJsonObject &reply);
    void startDownloads(const std::shared_ptr<Fetch> &fetch);
    // An empty failureText: the download was stored.
    void finishDownload(const std::shared_ptr<Fetch> &fetch, const QString &failureText = {},
                        Failure::Kind kind = Failure::Unknown);
    void failFetch(const std::shared_ptr<Fetch> &fetch, const QString &error, Failure::Kind kind);
    bool isStale(const std::shared_ptr<Fetch> &fetch) const;
    QList<QString> tagsFor(const QString &subscriptionUrl) const;
    // The fetch ended (nodesFetched or fetchFailed emitted): one asked for meanwhile runs now.
    void fetchEnded();
    void fetchForNewSession();
    void setLoading(bool loading);
    // Keeps the list, refills the model and tells.
    void storeSubscriptions(std::vector<API::UserSubscribeItem> subscriptions);

    bool m_isLoading = false;
    bool m_hasFetchedNodes = false;
    std::vector<API::UserSubscribeItem> m_subscriptions;
    SubscriptionListModel *m_subscriptionModel = new SubscriptionListModel(this);
    ClusterListModel *m_clusterModel = new ClusterListModel(this);
    int m_rememberedSelectionRevision = 0;
    int m_fetchGeneration = 0;
    // The subscription whose clusters clusterModel shows.
    QString m_clusterSubscription;
    // A granted claim met a running fetch, which may predate the grant: fetch once more.
    bool m_refetchAfterFetch = false;
};
