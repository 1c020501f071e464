#include "subscriptionHandler.h"

#include "core/programObjects.h"
#include "coreconfig/configBuilder.h"
#include "coreconfig/linkParser.h"
#include "core/databaseHandler.h"
#include "core/platform.h"
#include "log.h"
#include "network/networkHandler.h"
#include "storedConfig.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringView>
#include <QVariant>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The control API's secret belongs in config.json only, never in a stored configuration.
QJsonObject withoutControlSecret(QJsonObject config)
{
    QJsonObject experimental = config.value("experimental"_L1).toObject();
    QJsonObject clashApi = experimental.value("clash_api"_L1).toObject();
    if (!clashApi.contains("secret"_L1))
        return config;
    clashApi.remove("secret"_L1);
    experimental.insert("clash_api"_L1, clashApi);
    config.insert("experimental"_L1, experimental);
    return config;
}

// The row id for a key: the id its row already has, else the first 128 bits of the key's
// SHA-256 in hex, followed by "-2", "-3"... while another key holds the candidate.
std::optional<QString> rowIdFor(QSqlQuery &query, const QString &key)
{
    query.prepare(u"SELECT id FROM subscriptions WHERE name = :name"_s);
    query.bindValue(u":name"_s, key);
    if (!query.exec())
        return std::nullopt;
    if (query.next())
        return query.value(0).toString();

    const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).left(16).toHex());
    query.prepare(u"SELECT 1 FROM subscriptions WHERE id = :id"_s);
    for (int attempt = 1;; ++attempt) {
        const QString candidate = attempt == 1 ? digest : digest + u'-' + QString::number(attempt);
        query.bindValue(u":id"_s, candidate);
        if (!query.exec())
            return std::nullopt;
        if (!query.next())
            return candidate;
    }
}

} // namespace

SubscriptionHandler *SubscriptionHandler::getInstance()
{
    return ProgramObjects::one<SubscriptionHandler>([] { return new SubscriptionHandler; });
}

void SubscriptionHandler::setSubscriptionNames(const QStringList &names)
{
    m_subscriptionNames = names;
    emit subscriptionNamesChanged();
}

void SubscriptionHandler::loadFromDatabase()
{
    DatabaseHandler *database = DatabaseHandler::getInstance();
    // The content as its stored UTF-8 bytes: no round trip through UTF-16.
    if (!database->executeSql(u"SELECT name, CAST(content AS BLOB) FROM subscriptions"_s, false))
        return;
    QSqlQuery *query = database->getQuery();
    m_subscriptionMap.clear();
    while (query->next()) {
        const QString name = query->value(0).toString();
        QByteArray content = query->value(1).toByteArray();
        if (!content.isValidUtf8())
            content = QString::fromUtf8(content).toUtf8();
        std::optional<Subscription> subscription = readStoredConfig(content);
        if (subscription)
            m_subscriptionMap.insert(name, std::move(*subscription));
    }
    m_subscriptionNames = m_subscriptionMap.keys();
    emit subscriptionNamesChanged();
    query->clear();
}

bool SubscriptionHandler::addSubJson(const QString &key, const QJsonObject &config)
{
    const QByteArray content
            = QJsonDocument(withoutControlSecret(config)).toJson(QJsonDocument::Compact);
    return storeConfig(key, content, readStoredConfig(content).value_or(Subscription()));
}

bool SubscriptionHandler::storeConfig(const QString &key, const QByteArray &content,
                                      const Subscription &subscription)
{
    DatabaseHandler *database = DatabaseHandler::getInstance();
    QSqlQuery *query = database->getQuery();
    database->transaction();
    const std::optional<QString> id = rowIdFor(*query, key);
    if (!id) {
        database->rollback();
        return storeFailed(query->lastError());
    }
    // Valid UTF-8 is bound as bytes and stored as text as it is, without a UTF-16 copy.
    const bool utf8 = content.isValidUtf8();
    query->prepare(u"INSERT INTO subscriptions (id, name, content) VALUES (:id, :name, %1) "
                   "ON CONFLICT(name) DO UPDATE SET content = excluded.content"_s.arg(
                           utf8 ? "CAST(:content AS TEXT)"_L1 : ":content"_L1));
    query->bindValue(u":id"_s, *id);
    query->bindValue(u":name"_s, key);
    query->bindValue(u":content"_s,
                     utf8 ? QVariant(content) : QVariant(QString::fromUtf8(content)));
    const bool stored = query->exec();
    const QSqlError error = query->lastError();
    query->clear(); // lets go of the bound content
    if (!stored) {
        database->rollback();
        return storeFailed(error);
    }
    // A full disk often shows only here, when the journal and the pages are written.
    if (!database->commit()) {
        const QSqlError commitError = database->lastError();
        database->rollback();
        return storeFailed(commitError);
    }
    m_storeError.clear();
    m_storeFault = {};
    // The map takes the document in hand; the table holds the same.
    m_subscriptionMap.insert(key, subscription);
    m_subscriptionNames = m_subscriptionMap.keys();
    emit subscriptionNamesChanged();
    return true;
}

bool SubscriptionHandler::storeFailed(const QSqlError &error)
{
    m_storeError = error.text().isEmpty() ? u"unknown error"_s : error.text();
    m_storeFault = DatabaseHandler::getInstance()->describe(error);
    Logger() << "a subscription list could not be stored in the database: "
             << m_storeFault.text.toStdString();
    return false;
}

bool SubscriptionHandler::addSubContent(const QUrl &url, const QByteArray &content)
{
    m_storeError.clear();
    m_storeFault = {};
    Subscription subscription;
    parseShareLinkList(content, subscription);
    if (subscription.outbounds.isEmpty())
        return false;
    const QString key = url.toString();
    // A download that gives the servers stored already leaves the row as it is.
    const auto stored = m_subscriptionMap.constFind(key);
    if (stored != m_subscriptionMap.cend() && stored->tags == subscription.tags
        && stored->outbounds == subscription.outbounds) {
        emit subscriptionNamesChanged();
        return true;
    }
    const QByteArray config = buildConfigJson(subscription.outbounds, subscription.tags, QString(),
                                              QString(), QString(), false);
    return storeConfig(key, config, subscription);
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
    if (!removed) {
        const QSqlError error = database->getQuery()->lastError();
        m_removeFault = database->describe(error.isValid() ? error : database->lastError());
    } else {
        m_removeFault = {};
    }
    // The log still holds the deleted rows' pages: written back (overwritten there) and emptied.
    // A delete that another program's lock refused leaves nothing to write back.
    if (removed)
        database->truncateLog();
    database->getQuery()->clear();
    database->removeMovedAside();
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
    return readStoredConfig(QJsonDocument(config).toJson(QJsonDocument::Compact))
            .value_or(Subscription());
}
