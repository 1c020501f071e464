#pragma once

#include "network/failure.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <algorithm>
#include <utility>
#include <vector>

// A list model whose rows each have a key (a URL, an id) and that says its own load state.
//
// refill() brings the rows to a new list by key: a row whose key stays is changed in place
// (dataChanged for the roles that differ), moved where the new list has it, and the others are
// removed or inserted. A QPersistentModelIndex follows its key, and a view keeps its position and
// its delegates' state through a refresh.
//
// The load state (idle, loading, ready, failed with the failure's kind and text) belongs to the
// list: pages draw the loading layer, the failure line and Retry from it. A failed list stays
// failed while a new load runs, until a load succeeds.
class KeyedListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The base of the handlers' list models")
    Q_PROPERTY(LoadState loadState READ loadState NOTIFY loadStateChanged FINAL)
    Q_PROPERTY(bool loading READ loading NOTIFY loadStateChanged FINAL)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadStateChanged FINAL)
    Q_PROPERTY(bool failed READ failed NOTIFY loadStateChanged FINAL)
    Q_PROPERTY(Failure::Kind failureKind READ failureKind NOTIFY loadStateChanged FINAL)
    Q_PROPERTY(QString failureText READ failureText NOTIFY loadStateChanged FINAL)
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)

public:
    enum LoadState {
        Idle, // nothing asked yet (or forgotten at a change of account)
        Loading, // a load runs and no load has succeeded or failed before it
        Ready, // the last finished load succeeded
        Failed, // the last finished load failed; Retry until one succeeds
    };
    Q_ENUM(LoadState)

    explicit KeyedListModel(QObject *parent = nullptr);

    LoadState loadState() const { return m_state; }
    // A load runs (also when it retries after a failure).
    bool loading() const { return m_loading; }
    // The rows are those of a successful load.
    bool loaded() const { return m_state == Ready; }
    bool failed() const { return m_state == Failed; }
    Failure::Kind failureKind() const { return m_failureKind; }
    QString failureText() const { return m_failureText; }
    int count() const { return rowCount(); }

    // A load starts. A failed list stays failed (its Retry stays) until a load succeeds.
    void setLoading();
    // A load ended with the rows given to refill(); clears any failure.
    void setReady();
    // A load failed; the rows stay as they were.
    void setFailed(const QString &text, Failure::Kind kind);
    // Back to idle with no failure (the rows are not touched): a change of account.
    void resetLoadState();

signals:
    void loadStateChanged();
    void countChanged();

protected:
    // Brings rows to next by key. keyOf(row) gives a row's key (equality and qHash); changedRoles
    // (old, now) gives the roles whose data differ, empty when none. Keys repeated in next are
    // matched to the old rows in order.
    template<typename Row, typename KeyOf, typename ChangedRoles>
    void refill(std::vector<Row> &rows, std::vector<Row> next, KeyOf keyOf,
                ChangedRoles changedRoles);

private:
    void setState(LoadState state, bool loading, const QString &text, Failure::Kind kind);

    LoadState m_state = Idle;
    bool m_loading = false;
    Failure::Kind m_failureKind = Failure::Unknown;
    QString m_failureText;
};

template<typename Row, typename KeyOf, typename ChangedRoles>
void KeyedListModel::refill(std::vector<Row> &rows, std::vector<Row> next, KeyOf keyOf,
                            ChangedRoles changedRoles)
{
    using Key = std::decay_t<decltype(keyOf(std::declval<const Row &>()))>;
    // How many rows of each key the new list has; old rows beyond that count leave.
    QHash<Key, int> wanted;
    for (const Row &row : next)
        ++wanted[keyOf(row)];
    {
        QHash<Key, int> kept;
        std::vector<bool> keep(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const Key key = keyOf(rows[i]);
            int &taken = kept[key];
            keep[i] = taken < wanted.value(key);
            if (keep[i])
                ++taken;
        }
        // Remove from the end in runs, so the rows before a run keep their numbers.
        for (int last = int(rows.size()) - 1; last >= 0;) {
            if (keep[std::size_t(last)]) {
                --last;
                continue;
            }
            int first = last;
            while (first > 0 && !keep[std::size_t(first - 1)])
                --first;
            beginRemoveRows(QModelIndex(), first, last);
            rows.erase(rows.begin() + first, rows.begin() + last + 1);
            endRemoveRows();
            last = first - 1;
        }
    }

    // Every old row left has its key in next: walk next, moving or inserting rows into place.
    for (std::size_t i = 0; i < next.size(); ++i) {
        const Key key = keyOf(next[i]);
        if (i < rows.size() && keyOf(rows[i]) == key) {
            // In place.
        } else {
            std::size_t found = i + 1;
            while (found < rows.size() && !(keyOf(rows[found]) == key))
                ++found;
            if (found < rows.size()) {
                beginMoveRows(QModelIndex(), int(found), int(found), QModelIndex(), int(i));
                Row moved = std::move(rows[found]);
                rows.erase(rows.begin() + std::ptrdiff_t(found));
                rows.insert(rows.begin() + std::ptrdiff_t(i), std::move(moved));
                endMoveRows();
            } else {
                beginInsertRows(QModelIndex(), int(i), int(i));
                rows.insert(rows.begin() + std::ptrdiff_t(i), std::move(next[i]));
                endInsertRows();
                continue;
            }
        }
        const QList<int> roles = changedRoles(std::as_const(rows[i]), std::as_const(next[i]));
        if (roles.isEmpty())
            continue;
        rows[i] = std::move(next[i]);
        const QModelIndex changed = index(int(i));
        emit dataChanged(changed, changed, roles);
    }
}
