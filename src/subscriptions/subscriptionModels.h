#pragma once

#include "subscriptions/clusters.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

// The account's subscriptions as the connection page lists them, one row per subscription in the
// handler's order. The node count is read from the stored configuration when asked for.
class SubscriptionListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)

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
    };

    using QAbstractListModel::QAbstractListModel;

    int count() const { return int(m_rows.size()); }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // The row of the subscription key; -1 for none (and for an empty key).
    Q_INVOKABLE int indexOfUrl(const QString &url) const;

    // The same number of rows changes them in place (the page's cards stay); another number
    // replaces the list.
    void setRows(QList<Row> rows);

signals:
    void countChanged();

private:
    QList<Row> m_rows;
};

// The country clusters of one subscription in display order: what the node picker lists.
class ClusterListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        CountRole,
        HasVipRole,
        FlagIconRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int count() const { return int(m_rows.size()); }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRows(QList<Clusters::Row> rows);
    const QList<Clusters::Row> &rows() const { return m_rows; }

signals:
    void countChanged();

private:
    QList<Clusters::Row> m_rows;
    // The flag of each row, looked up once per fill.
    QList<QString> m_flags;
};
