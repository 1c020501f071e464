#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

// Country clusters of a subscription's proxy tags. A cluster entry is a map with "name" (the
// label), "count" (its tags) and "hasVip" (one of them contains "VIP" in any letter case).
namespace Clusters {

// A cluster as the node picker lists it.
struct Row
{
    QString name;
    int count = 0;
    bool hasVip = false;
};

// The text before the first "-", trimmed; the whole tag, trimmed, when it has none.
QString clusterFromTag(const QString &tag);
// One entry per label, in order of first appearance.
QVariantList groupTagsByCluster(const QList<QString> &tags);
// The number of entries groupTagsByCluster gives.
qsizetype clusterCount(const QList<QString> &tags);
// VIP clusters first, then by region rank; otherwise in their given order.
QVariantList sortClustersForDisplay(QVariantList clusters);
// The clusters of the tags in display order (as sortClustersForDisplay orders them).
QList<Row> displayRows(const QList<QString> &tags);
// The same as sortClustersForDisplay(groupTagsByCluster(tags)), each entry made once.
QVariantList clustersForDisplay(const QList<QString> &tags);
// A random tag containing "VIP" (any case) when there is one, else a random tag; empty for none.
QString pickAutoTag(const QList<QString> &tags);
// A uniformly random element, or an empty string for an empty list.
QString pickRandom(const QList<QString> &candidates);
// The tags whose label equals cluster exactly, in their given order.
QList<QString> tagsInCluster(const QList<QString> &tags, const QString &cluster);

} // namespace Clusters
