/*
 * Funnels the four load-state transitions through setState(), which writes all four fields before
 * its one signal, so a slot never reads a half-changed state.
 */
#include "models/keyedListModel.h"

KeyedListModel::KeyedListModel(QObject *parent) : QAbstractListModel(parent)
{
    // Moves and dataChanged leave the row count alone, so they are not connected.
    connect(this, &QAbstractItemModel::rowsInserted, this, &KeyedListModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &KeyedListModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &KeyedListModel::countChanged);
}

void KeyedListModel::setLoading()
{
    setState(m_state == Failed ? Failed : Loading, true, m_failureText, m_failureKind);
}

void KeyedListModel::setReady()
{
    setState(Ready, false, QString(), Failure::Unknown);
}

void KeyedListModel::setFailed(const QString &text, Failure::Kind kind)
{
    setState(Failed, false, text, kind);
}

void KeyedListModel::resetLoadState()
{
    setState(Idle, false, QString(), Failure::Unknown);
}

void KeyedListModel::setState(LoadState state, bool loading, const QString &text,
                              Failure::Kind kind)
{
    // All four are compared because a retry after a failure changes only m_loading: Failed/false
    // becomes Failed/true.
    if (m_state == state && m_loading == loading && m_failureText == text && m_failureKind == kind)
        return;
    m_state = state;
    m_loading = loading;
    m_failureText = text;
    m_failureKind = kind;
    emit loadStateChanged();
}
