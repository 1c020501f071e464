#include "clusters.h"

#include "countries.h"

#include <QHash>
#include <QRandomGenerator64>
#include <QSet>
#include <QVariantMap>

#include <algorithm>
#include <map>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Whether the UTF-16 unit equals the lower-case ASCII letter when letter case is ignored (as
// QString compares without case: by simple case folding).
bool foldsTo(char16_t unit, char16_t letter)
{
    if (unit < 0x80)
        return (unit | 0x20) == letter;
    return !QChar::isSurrogate(unit) && QChar::toCaseFolded(unit) == letter;
}

// Whether the tag contains "VIP" in any letter case.
bool containsVip(QStringView tag)
{
    for (qsizetype i = 0; i + 3 <= tag.size(); ++i) {
        if (foldsTo(tag[i].unicode(), u'v') && foldsTo(tag[i + 1].unicode(), u'i')
            && foldsTo(tag[i + 2].unicode(), u'p'))
            return true;
    }
    return false;
}

// The label of a tag (see clusterFromTag), as a view into the tag.
QStringView labelOf(const QString &tag)
{
    const qsizetype dash = tag.indexOf(u'-');
    return (dash < 0 ? QStringView(tag) : QStringView(tag).left(dash)).trimmed();
}

struct Cluster
{
    QStringView label; // into tag
    const QString *tag; // the first tag of the cluster
    int count;
    bool hasVip;

    // The label as text, sharing the tag's when it is the whole tag.
    QString labelText() const { return label.size() == tag->size() ? *tag : label.toString(); }

    Clusters::Row row() const { return { labelText(), count, hasVip }; }
    QVariant entry() const { return entryOf(row()); }

    // The cluster entry; its keys are in order, each inserted at the end.
    static QVariant entryOf(const Clusters::Row &row)
    {
        std::map<QString, QVariant> members;
        members.emplace_hint(members.end(), u"count"_s, row.count);
        members.emplace_hint(members.end(), u"hasVip"_s, row.hasVip);
        members.emplace_hint(members.end(), u"name"_s, row.name);
        return QVariantMap(std::move(members));
    }
};

// The clusters of the tags in order of first appearance; they refer to the tags.
QList<Cluster> clustersOf(const QList<QString> &tags)
{
    QList<Cluster> clusters;
    QHash<QStringView, qsizetype> positions;
    positions.reserve(tags.size()); // buckets only: cheap even when there are few labels
    for (const QString &tag : tags) {
        const QStringView label = labelOf(tag);
        const bool vip = containsVip(tag);
        const auto found = positions.constFind(label);
        if (found == positions.cend()) {
            positions.insert(label, clusters.size());
            clusters.append({ label, &tag, 1, vip });
            continue;
        }
        Cluster &cluster = clusters[*found];
        ++cluster.count;
        cluster.hasVip = cluster.hasVip || vip;
    }
    return clusters;
}

// The display order of count clusters, given each one's VIP mark and label: VIP clusters first,
// then by region rank, otherwise in their given order.
template<typename VipAndLabel>
QList<qsizetype> displayOrder(qsizetype count, VipAndLabel vipAndLabel)
{
    // Each cluster's sort key once, not once per comparison.
    struct Key
    {
        bool vip;
        int rank;
        qsizetype index;
    };
    QList<Key> keys;
    keys.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const auto [vip, label] = vipAndLabel(i);
        keys.append({ vip, Countries::countryRegionRank(label), i });
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        if (a.vip != b.vip)
            return a.vip;
        return a.rank < b.rank;
    });
    QList<qsizetype> order;
    order.reserve(count);
    for (const Key &key : std::as_const(keys))
        order.append(key.index);
    return order;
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
    const QList<Cluster> clusters = clustersOf(tags);
    QVariantList entries;
    entries.reserve(clusters.size());
    for (const Cluster &cluster : clusters)
        entries.append(cluster.entry());
    return entries;
}

qsizetype clusterCount(const QList<QString> &tags)
{
    QSet<QStringView> labels;
    labels.reserve(tags.size());
    for (const QString &tag : tags)
        labels.insert(labelOf(tag));
    return labels.size();
}

QList<Row> displayRows(const QList<QString> &tags)
{
    const QList<Cluster> clusters = clustersOf(tags);
    const QList<qsizetype> order = displayOrder(clusters.size(), [&clusters](qsizetype i) {
        return std::pair{ clusters.at(i).hasVip, clusters.at(i).labelText() };
    });
    QList<Row> sorted;
    sorted.reserve(clusters.size());
    for (const qsizetype i : order)
        sorted.append(clusters.at(i).row());
    return sorted;
}

QVariantList clustersForDisplay(const QList<QString> &tags)
{
    const QList<Row> rows = displayRows(tags);
    QVariantList sorted;
    sorted.reserve(rows.size());
    for (const Row &row : rows)
        sorted.append(Cluster::entryOf(row));
    return sorted;
}

QVariantList sortClustersForDisplay(QVariantList clusters)
{
    const QList<qsizetype> order = displayOrder(clusters.size(), [&clusters](qsizetype i) {
        const QVariantMap entry = clusters.at(i).toMap();
        return std::pair{ entry.value(u"hasVip"_s).toBool(), entry.value(u"name"_s).toString() };
    });
    QVariantList sorted;
    sorted.reserve(clusters.size());
    for (const qsizetype i : order)
        sorted.append(clusters.at(i));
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
