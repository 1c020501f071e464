#include "clusters.h"

#include "countries.h"
#include "core/prefetch.h"

#include <QHash>
#include <QRandomGenerator64>
#include <QVariantMap>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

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
    int rank; // the label's region rank, when asked for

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

// The distinct labels of a list, each found through a table of the positions where it was
// first met: a slot is 8 bytes and the table one block, so that even 100,000 labels take one
// pass with few cache misses besides the tags' own.
class LabelTable
{
public:
    static constexpr qsizetype Absent = -1;

    explicit LabelTable(qsizetype count)
    {
        size_t size = 16;
        while (size * 3 < size_t(count) * 4)
            size *= 2;
        m_slots.assign(size, Slot{ 0, qint32(Absent) });
        m_mask = size - 1;
    }

    // The position given when the label was first met; Absent, remembering position, when it
    // is new. labelAt(p) gives the label met at position p.
    template<typename LabelAt>
    qsizetype find(QStringView label, qsizetype position, LabelAt labelAt)
    {
        const size_t hash = qHash(label, m_seed);
        for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            Slot &slot = m_slots[i];
            if (slot.position == Absent) {
                slot = { quint32(hash), qint32(position) };
                return Absent;
            }
            if (slot.hash == quint32(hash) && labelAt(slot.position) == label)
                return slot.position;
        }
    }

private:
    struct Slot
    {
        quint32 hash; // the low bits of the label's hash
        qint32 position;
    };

    const size_t m_seed = QHashSeed::globalSeed(); // labels come from outside
    std::vector<Slot> m_slots;
    size_t m_mask = 0;
};

// The clusters of the tags in order of first appearance; they refer to the tags. Each one's
// region rank is worked out while its tag is at hand when ranked is true.
QList<Cluster> clustersOf(const QList<QString> &tags, bool ranked = false)
{
    QList<Cluster> clusters;
    LabelTable positions(tags.size()); // sized for distinct labels: cheap when there are few
    for (qsizetype i = 0; i < tags.size(); ++i) {
        Prefetch::ahead(tags, i);
        const QString &tag = tags.at(i);
        const QStringView label = labelOf(tag);
        const bool vip = containsVip(tag);
        const qsizetype found = positions.find(label, clusters.size(), [&](qsizetype position) {
            return clusters.at(position).label;
        });
        if (found == LabelTable::Absent) {
            clusters.append({ label, &tag, 1, vip, 0 });
            if (ranked)
                clusters.last().rank = Countries::countryRegionRank(clusters.last().labelText());
            continue;
        }
        Cluster &cluster = clusters[found];
        ++cluster.count;
        cluster.hasVip = cluster.hasVip || vip;
    }
    return clusters;
}

// The display order of count clusters, given each one's VIP mark and region rank: VIP clusters
// first, then by region rank, otherwise in their given order.
template<typename VipAndRank>
QList<qsizetype> displayOrder(qsizetype count, VipAndRank vipAndRank)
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
        const auto [vip, rank] = vipAndRank(i);
        keys.append({ vip, rank, i });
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
    LabelTable labels(tags.size());
    qsizetype count = 0;
    for (qsizetype i = 0; i < tags.size(); ++i) {
        Prefetch::ahead(tags, i);
        const auto labelAt = [&tags](qsizetype position) { return labelOf(tags.at(position)); };
        if (labels.find(labelOf(tags.at(i)), i, labelAt) == LabelTable::Absent)
            ++count;
    }
    return count;
}

QList<Row> displayRows(const QList<QString> &tags)
{
    const QList<Cluster> clusters = clustersOf(tags, true);
    const QList<qsizetype> order = displayOrder(clusters.size(), [&clusters](qsizetype i) {
        return std::pair{ clusters.at(i).hasVip, clusters.at(i).rank };
    });
    QList<Row> sorted;
    sorted.reserve(clusters.size());
    for (qsizetype k = 0; k < order.size(); ++k) {
        if (k + Prefetch::Distance < order.size())
            Prefetch::touch(clusters.at(order.at(k + Prefetch::Distance)).tag->constData());
        sorted.append(clusters.at(order.at(k)).row());
    }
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
        return std::pair{ entry.value(u"hasVip"_s).toBool(),
                          Countries::countryRegionRank(entry.value(u"name"_s).toString()) };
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
