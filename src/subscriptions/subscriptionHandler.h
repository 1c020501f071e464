#pragma once

#include "core/databaseHandler.h"
#include "coreconfig/subscription.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// The downloaded subscriptions: one row per subscription key in the database's "subscriptions"
// table, mirrored in memory as the outbounds and tags of each stored configuration.
class SubscriptionHandler : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Published by start-up as a context property")
    Q_PROPERTY(QStringList subscriptionNames READ subscriptionNames NOTIFY subscriptionNamesChanged
                       FINAL)

public:
    static SubscriptionHandler *getInstance();
    ~SubscriptionHandler() override = default;

    QStringList subscriptionNames() const { return m_subscriptionNames; }
    void setSubscriptionNames(const QStringList &names);

    // Reads the whole table again; a failed read changes nothing.
    void loadFromDatabase();
    // Stores a configuration under the key (insert or replace its content).
    bool addSubJson(const QString &key, const QJsonObject &config);
    // The same for a configuration already written as JSON text, whose outbounds and tags the
    // caller has in hand.
    bool storeConfig(const QString &key, const QByteArray &content,
                     const Subscription &subscription);
    // Parses a downloaded share-link list and stores its configuration under the URL's text; a
    // list that gives the outbounds and tags stored under it already leaves the row alone.
    // False, storing nothing, when no link gives an outbound.
    bool addSubContent(const QUrl &url, const QByteArray &content);
    // Downloads the list synchronously and stores it.
    bool addSubURL(const QUrl &url);
    // Why the last store failed (logged then), empty after a store that succeeded.
    QString storeError() const { return m_storeError; }
    // The same by its cause (another program's lock, a read-only folder, a full disk).
    DatabaseHandler::Fault storeFault() const { return m_storeFault; }
    // Forgets every stored subscription, in memory and in the database (their pages overwritten),
    // and the database copies moved aside beside it; false when the database refused, in which
    // case the memory is emptied all the same and removeFault() says why.
    bool removeAll();
    DatabaseHandler::Fault removeFault() const { return m_removeFault; }

    // A copy of the entry stored under exactly this key; empty lists when there is none.
    Subscription getSubscription(const QString &key) const;
    QMap<QString, Subscription> getSubscriptions() const { return m_subscriptionMap; }
    Subscription extractFromConfig(const QJsonObject &config) const;

signals:
    void subscriptionNamesChanged();

private:
    SubscriptionHandler() = default;

    bool storeFailed(const QSqlError &error);

    QStringList m_subscriptionNames;
    QString m_storeError;
    DatabaseHandler::Fault m_storeFault;
    DatabaseHandler::Fault m_removeFault;
    QMap<QString, Subscription> m_subscriptionMap;
};
