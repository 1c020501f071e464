#include "subscriptionHandler.h"

#include "coreconfig/configBuilder.h"
#include "coreconfig/linkParser.h"
#include "core/databaseHandler.h"
#include "core/platform.h"
#include "network/networkHandler.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QStringView>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

Subscription extractOutboundsAndTags(const QJsonObject &config)
{
    static const QStringList skippedTypes = { u"selector"_s, u"urltest"_s, u"direct"_s,
                                              u"block"_s, u"dns"_s };
    Subscription subscription;
    const QJsonValue outbounds = config.value("outbounds"_L1);
    if (!outbounds.isArray())
        return subscription;
    for (const QJsonValue &value : outbounds.toArray()) {
        if (!value.isObject())
            continue;
        const QJsonObject outbound = value.toObject();
        if (skippedTypes.contains(outbound.value("type"_L1).toString().toLower()))
            continue;
        const QString tag = outbound.value("tag"_L1).toString();
        if (!tag.isEmpty() && !subscription.tags.contains(tag))
            subscription.tags.append(tag);
        subscription.outbounds.append(outbound);
    }
    return subscription;
}

// The row id of a key: its string hash with seed 0, cut to 32 bits.
uint rowId(const QString &key)
{
    return uint(qHash(QStringView(key), size_t(0)) & 0xffffffffu);
}

} // namespace

SubscriptionHandler *SubscriptionHandler::getInstance()
{
    static SubscriptionHandler instance;
    return &instance;
}

void SubscriptionHandler::setSubscriptionNames(const QStringList &names)
{
    m_subscriptionNames = names;
    emit subscriptionNamesChanged();
}

void SubscriptionHandler::loadFromDatabase()
{
    DatabaseHandler *database = DatabaseHandler::getInstance();
    if (!database->executeSql(u"SELECT name, content FROM subscriptions"_s, false))
        return;
    QSqlQuery *query = database->getQuery();
    m_subscriptionMap.clear();
    while (query->next()) {
        const QString name = query->value(0).toString();
        const QJsonDocument document =
                QJsonDocument::fromJson(query->value(1).toString().toUtf8());
        if (!document.isObject())
            continue;
        m_subscriptionMap.insert(name, extractOutboundsAndTags(document.object()));
    }
    m_subscriptionNames = m_subscriptionMap.keys();
    emit subscriptionNamesChanged();
    query->clear();
}

bool SubscriptionHandler::addSubJson(const QString &key, const QJsonObject &config)
{
    const QString content = QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact));
    DatabaseHandler *database = DatabaseHandler::getInstance();
    QSqlQuery *query = database->getQuery();
    database->transaction();
    query->prepare(u"INSERT INTO subscriptions (id, name, content) VALUES (:id, :name, :content) "
                   "ON CONFLICT(name) DO UPDATE SET content = excluded.content"_s);
    query->bindValue(u":id"_s, rowId(key));
    query->bindValue(u":name"_s, key);
    query->bindValue(u":content"_s, content);
    if (!query->exec()) {
        database->rollback();
        return false;
    }
    database->commit();
    loadFromDatabase();
    return true;
}

bool SubscriptionHandler::addSubContent(const QUrl &url, const QByteArray &content)
{
    QJsonArray outbounds;
    QList<QString> tags;
    parseShareLinkList(content, outbounds, tags);
    if (outbounds.isEmpty())
        return false;
    const QJsonObject config = buildConfig(outbounds, tags, QString(), QString(), QString(), false);
    return addSubJson(url.toString(), config);
}

bool SubscriptionHandler::addSubURL(const QUrl &url)
{
    try {
        const QByteArray body = NetworkHandler::getDirectInstance()
                                        ->request()
                                        .url(url)
                                        .header("User-Agent", Platform::userAgent().toUtf8())
                                        .getRaw();
        return addSubContent(url, body);
    } catch (const NetworkError &) {
        return false;
    }
}

bool SubscriptionHandler::removeAll()
{
    DatabaseHandler *database = DatabaseHandler::getInstance();
    // The rows hold server passwords: SQLite overwrites what it deletes.
    database->executeSql(u"PRAGMA secure_delete = ON"_s, false);
    const bool removed = database->executeSql(u"DELETE FROM subscriptions"_s, true);
    database->getQuery()->clear();
    const bool hadNames = !m_subscriptionNames.isEmpty();
    m_subscriptionMap.clear();
    m_subscriptionNames.clear();
    if (hadNames)
        emit subscriptionNamesChanged();
    return removed;
}

Subscription SubscriptionHandler::getSubscription(const QString &key) const
{
    return m_subscriptionMap.value(key);
}

Subscription SubscriptionHandler::extractFromConfig(const QJsonObject &config) const
{
    return extractOutboundsAndTags(config);
}
