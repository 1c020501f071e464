#include "subscriptionModels.h"

#include "clusters.h"
#include "countries.h"
#include "subscriptionHandler.h"

using namespace Qt::StringLiterals;

int SubscriptionListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant SubscriptionListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case UrlRole:
        return row.url;
    case NameRole:
    case Qt::DisplayRole:
        return row.name;
    case ExpireTimeRole:
        return row.expireTime;
    case NodeCountRole:
        if (row.url.isEmpty())
            return 0;
        return int(Clusters::clusterCount(
                SubscriptionHandler::getInstance()->getSubscription(row.url).tags));
    default:
        return {};
    }
}

QHash<int, QByteArray> SubscriptionListModel::roleNames() const
{
    return { { UrlRole, "url" },
             { NameRole, "name" },
             { ExpireTimeRole, "expireTime" },
             { NodeCountRole, "nodeCount" } };
}

int SubscriptionListModel::indexOfUrl(const QString &url) const
{
    if (url.isEmpty())
        return -1;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).url == url)
            return int(i);
    }
    return -1;
}

void SubscriptionListModel::setRows(QList<Row> rows)
{
    if (rows.size() == m_rows.size()) {
        m_rows = std::move(rows);
        if (!m_rows.isEmpty())
            emit dataChanged(index(0), index(count() - 1));
        return;
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    emit countChanged();
}

int ClusterListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant ClusterListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Clusters::Row &row = m_rows.at(index.row());
    switch (role) {
    case NameRole:
    case Qt::DisplayRole:
        return row.name;
    case CountRole:
        return row.count;
    case HasVipRole:
        return row.hasVip;
    case FlagIconRole:
        return m_flags.at(index.row());
    default:
        return {};
    }
}

QHash<int, QByteArray> ClusterListModel::roleNames() const
{
    return { { NameRole, "name" },
             { CountRole, "count" },
             { HasVipRole, "hasVip" },
             { FlagIconRole, "flagIcon" } };
}

void ClusterListModel::setRows(QList<Clusters::Row> rows)
{
    const bool countChanges = rows.size() != m_rows.size();
    beginResetModel();
    m_rows = std::move(rows);
    m_flags.clear();
    m_flags.reserve(m_rows.size());
    for (const Clusters::Row &row : std::as_const(m_rows))
        m_flags.append(Countries::flagIconPath(row.name));
    endResetModel();
    if (countChanges)
        emit countChanged();
}
