#include "clusters.h"

#include "countries.h"

#include <QHash>
#include <QRandomGenerator64>
#include <QSet>
#include <QVariantMap>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

bool containsVip(const QString &tag)
{
    return tag.contains("VIP"_L1, Qt::CaseInsensitive);
}

// Unbiased draw below n (n > 0) from the shared generator: values below 2^64 mod n are redrawn.
quint64 boundedDraw(quint64 n)
{
    const quint64 threshold = (0 - n) % n;
    for (;;) {
        const quint64 value = QRandomGenerator64::global()->generate64();
        if (value >= threshold)
            return value % n;
    }
}

} // namespace

namespace Clusters {

QString clusterFromTag(const QString &tag)
{
    const qsizetype dash = tag.indexOf(u'-');
    return (dash < 0 ? tag : tag.left(dash)).trimmed();
}

QVariantList groupTagsByCluster(const QList<QString> &tags)
{
    struct Cluster
    {
        QString label;
        int count;
        bool hasVip;
    };
    QList<Cluster> clusters;
    QHash<QString, qsizetype> positions;
    for (const QString &tag : tags) {
        QString label = clusterFromTag(tag);
        const bool vip = containsVip(tag);
        const auto found = positions.constFind(label);
        if (found == positions.cend()) {
            positions.insert(label, clusters.size());
            clusters.append({ std::move(label), 1, vip });
            continue;
        }
        Cluster &cluster = clusters[*found];
        ++cluster.count;
        cluster.hasVip = cluster.hasVip || vip;
    }
    QVariantList entries;
    entries.reserve(clusters.size());
    for (const Cluster &cluster : std::as_const(clusters)) {
        entries.append(QVariantMap{ { u"name"_s, cluster.label },
                                    { u"count"_s, cluster.count },
                                    { u"hasVip"_s, cluster.hasVip } });
    }
    return entries;
}

qsizetype clusterCount(const QList<QString> &tags)
{
    QSet<QString> labels;
    labels.reserve(tags.size());
    for (const QString &tag : tags)
        labels.insert(clusterFromTag(tag));
    return labels.size();
}

QVariantList sortClustersForDisplay(QVariantList clusters)
{
    // Each entry's sort key once, not once per comparison.
    struct Key
    {
        bool vip;
        int rank;
        qsizetype index;
    };
    QList<Key> keys;
    keys.reserve(clusters.size());
    for (qsizetype i = 0; i < clusters.size(); ++i) {
        const QVariantMap entry = clusters.at(i).toMap();
        keys.append({ entry.value(u"hasVip"_s).toBool(),
                      Countries::countryRegionRank(entry.value(u"name"_s).toString()), i });
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        if (a.vip != b.vip)
            return a.vip;
        return a.rank < b.rank;
    });
    QVariantList sorted;
    sorted.reserve(clusters.size());
    for (const Key &key : std::as_const(keys))
        sorted.append(clusters.at(key.index));
    return sorted;
}

QString pickAutoTag(const QList<QString> &tags)
{
    QList<QString> vipTags;
    for (const QString &tag : tags) {
        if (containsVip(tag))
            vipTags.append(tag);
    }
    return pickRandom(vipTags.isEmpty() ? tags : vipTags);
}

QString pickRandom(const QList<QString> &candidates)
{
    if (candidates.isEmpty())
        return {};
    return candidates.at(qsizetype(boundedDraw(quint64(candidates.size()))));
}

QList<QString> tagsInCluster(const QList<QString> &tags, const QString &cluster)
{
    QList<QString> members;
    for (const QString &tag : tags) {
        if (clusterFromTag(tag) == cluster)
            members.append(tag);
    }
    return members;
}

} // namespace Clusters
