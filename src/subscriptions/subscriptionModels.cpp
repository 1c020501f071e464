#include "subscriptionModels.h"

#include "countries.h"

using namespace Qt::StringLiterals;

int SubscriptionListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SubscriptionListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(std::size_t(index.row()));
    switch (role) {
    case UrlRole:
        return row.url;
    case NameRole:
    case Qt::DisplayRole:
        return row.name;
    case ExpireTimeRole:
        return row.expireTime;
    case NodeCountRole:
        return row.nodeCount;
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
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].url == url)
            return int(i);
    }
    return -1;
}

const SubscriptionListModel::Row *SubscriptionListModel::rowOf(const QString &url) const
{
    const int row = indexOfUrl(url);
    return row < 0 ? nullptr : &m_rows[std::size_t(row)];
}

void SubscriptionListModel::setRows(std::vector<Row> rows)
{
    refill(
            m_rows, std::move(rows), [](const Row &row) { return row.url; },
            [](const Row &was, const Row &now) {
                QList<int> roles;
                if (was.name != now.name)
                    roles << NameRole << Qt::DisplayRole;
                if (was.expireTime != now.expireTime)
                    roles << ExpireTimeRole;
                if (was.nodeCount != now.nodeCount)
                    roles << NodeCountRole;
                return roles;
            });
}

bool SubscriptionListModel::switchPending(const QString &url) const
{
    return !url.isEmpty() && m_switches.contains(url);
}

quint64 SubscriptionListModel::beginSwitch(const QString &url)
{
    m_switches.insert(url, ++m_lastSwitch);
    emit switchesChanged();
    return m_lastSwitch;
}

void SubscriptionListModel::endSwitch(const QString &url, quint64 mark)
{
    const auto found = m_switches.constFind(url);
    if (found == m_switches.cend() || found.value() != mark)
        return;
    m_switches.erase(found);
    emit switchesChanged();
}

void SubscriptionListModel::forgetSwitches()
{
    if (m_switches.isEmpty())
        return;
    m_switches.clear();
    emit switchesChanged();
}

int ClusterListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ClusterListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(std::size_t(index.row()));
    switch (role) {
    case NameRole:
    case Qt::DisplayRole:
        return row.cluster.name;
    case CountRole:
        return row.cluster.count;
    case HasVipRole:
        return row.cluster.hasVip;
    case FlagIconRole:
        return row.flag;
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

int ClusterListModel::indexOfName(const QString &name) const
{
    if (name.isEmpty())
        return -1;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].cluster.name == name)
            return int(i);
    }
    return -1;
}

void ClusterListModel::setRows(const QList<Clusters::Row> &rows)
{
    std::vector<Row> next;
    next.reserve(std::size_t(rows.size()));
    for (const Clusters::Row &cluster : rows)
        next.push_back({ cluster, Countries::flagIconPath(cluster.name) });
    refill(
            m_rows, std::move(next), [](const Row &row) { return row.cluster.name; },
            [](const Row &was, const Row &now) {
                QList<int> roles;
                if (was.cluster.count != now.cluster.count)
                    roles << CountRole;
                if (was.cluster.hasVip != now.cluster.hasVip)
                    roles << HasVipRole;
                return roles;
            });
}
