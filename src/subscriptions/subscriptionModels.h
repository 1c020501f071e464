#pragma once

#include "models/keyedListModel.h"
#include "subscriptions/clusters.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <vector>

// The account's subscriptions as the connection page lists them, one row per subscription in the
// handler's order, keyed by the subscription URL. The list says its own load state, and which
// subscriptions wait for the running core to switch to a route chosen on them.
class SubscriptionListModel : public KeyedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by SubscribeHandler")
    // The subscriptions, by URL, whose chosen route waits for the running core's answer.
    Q_PROPERTY(QStringList pendingSwitches READ pendingSwitches NOTIFY switchesChanged FINAL)

public:
    enum Role {
        UrlRole = Qt::UserRole + 1,
        NameRole,
        ExpireTimeRole,
        NodeCountRole,
    };
    Q_ENUM(Role)

    struct Row
    {
        // The subscription key; empty for an item without a token.
        QString url;
        QString name;
        // Milliseconds since the epoch; 0 for none.
        double expireTime = 0;
        // Country clusters of its stored servers, counted when the list is filled.
        int nodeCount = 0;
    };

    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // The row of the subscription key; -1 for none (and for an empty key).
    Q_INVOKABLE int indexOfUrl(const QString &url) const;
    // The row of the subscription key, if listed.
    const Row *rowOf(const QString &url) const;

    // Brings the rows to the list by subscription URL.
    void setRows(std::vector<Row> rows);

    QStringList pendingSwitches() const { return m_switches.keys(); }
    // A route chosen on the subscription waits for the running core's answer.
    bool switchPending(const QString &url) const;
    // The subscription waits from now on; the mark that ends this wait.
    quint64 beginSwitch(const QString &url);
    // Ends the wait the mark began, unless a change of account ended it already.
    void endSwitch(const QString &url, quint64 mark);
    // A change of account: no subscription waits any more.
    void forgetSwitches();

signals:
    void switchesChanged();

private:
    std::vector<Row> m_rows;
    // The waiting subscriptions by URL, each with the mark of its wait.
    QHash<QString, quint64> m_switches;
    quint64 m_lastSwitch = 0;
};

// The country clusters of one subscription in display order, keyed by the cluster's label:
// what the node picker lists.
class ClusterListModel : public KeyedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by SubscribeHandler")

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        CountRole,
        HasVipRole,
        FlagIconRole,
    };
    Q_ENUM(Role)

    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row of the cluster labelled name, or -1.
    Q_INVOKABLE int indexOfName(const QString &name) const;

    // Brings the rows to the clusters by label.
    void setRows(const QList<Clusters::Row> &rows);

private:
    struct Row
    {
        Clusters::Row cluster;
        // Looked up once per fill.
        QString flag;
    };

    std::vector<Row> m_rows;
};
