#include "clusters.h"

#include "countries.h"

#include <QHash>
#include <QRandomGenerator64>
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
    QVariantList clusters;
    QHash<QString, qsizetype> positions;
    for (const QString &tag : tags) {
        const QString label = clusterFromTag(tag);
        const bool vip = containsVip(tag);
        const auto found = positions.constFind(label);
        if (found == positions.cend()) {
            positions.insert(label, clusters.size());
            clusters.append(QVariantMap{ { u"name"_s, label }, { u"count"_s, 1 },
                                         { u"hasVip"_s, vip } });
            continue;
        }
        QVariantMap entry = clusters.at(*found).toMap();
        entry[u"count"_s] = entry.value(u"count"_s).toInt() + 1;
        if (vip)
            entry[u"hasVip"_s] = true;
        clusters[*found] = entry;
    }
    return clusters;
}

QVariantList sortClustersForDisplay(QVariantList clusters)
{
    std::stable_sort(clusters.begin(), clusters.end(), [](const QVariant &a, const QVariant &b) {
        const QVariantMap left = a.toMap();
        const QVariantMap right = b.toMap();
        const bool leftVip = left.value(u"hasVip"_s).toBool();
        const bool rightVip = right.value(u"hasVip"_s).toBool();
        if (leftVip != rightVip)
            return leftVip;
        return Countries::countryRegionRank(left.value(u"name"_s).toString())
                < Countries::countryRegionRank(right.value(u"name"_s).toString());
    });
    return clusters;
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
