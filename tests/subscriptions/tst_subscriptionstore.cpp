/*
 * Tests the subscription store against a real SQLite file. Content goes in through the store's add
 * methods, and the result is looked at from two sides: what the store answers from memory, and
 * what a second connection reads from the table. That connection also alters rows behind the
 * store's back, and loadFromDatabase() then brings such changes into memory. The tests share one
 * store and one database and run in the order they are declared; some later ones count on the
 * servers that downloadIsParsedAndStored leaves. One test starts this same program again as a
 * child that stores without end and is then killed.
 */
#include "shareLinks.h"
#include "testsupport.h"
#include "fakeBackend.h"

#include "appinfo.h"
#include "core/databaseHandler.h"
#include "coreconfig/linkParser.h"
#include "core/platform.h"
#include "subscriptions/subscriptionHandler.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QProcess>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

QString keyFor(const QString &token)
{
    return u"https://127.0.0.1:%1/api/subscribe?token=%2"_s.arg(TestSupport::backendPort())
            .arg(token);
}

QJsonObject configWithOutbounds(const QJsonArray &outbounds)
{
    return { { u"outbounds"_s, outbounds } };
}

QJsonObject outbound(const QString &type, const QString &tag)
{
    return { { u"type"_s, type }, { u"tag"_s, tag } };
}

// The id a new key's row gets when no other key holds it.
QString expectedRowId(const QString &key)
{
    // The first 16 of the 32 digest bytes, written as 32 hex digits.
    return QString::fromLatin1(
            QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).left(16).toHex());
}

// Two keys whose 32-bit string hashes (seed 0) are equal.
std::pair<QString, QString> keysWithEqualShortHashes()
{
    // Maps each hash seen so far to its key. Among 2^32 values a repeat can be expected after
    // roughly 80,000 evenly spread keys, so the loop returns soon although it has no end
    // condition.
    QHash<uint, QString> seen;
    for (int token = 0;; ++token) {
        const QString key = keyFor(u"collide-%1"_s.arg(token));
        // The seed is given, so the hash does not change from run to run; the mask keeps 32 bits
        // where size_t is wider.
        const uint shortHash = uint(qHash(QStringView(key), size_t(0)) & 0xffffffffu);
        if (seen.contains(shortHash))
            return { seen.value(shortHash), key };
        seen.insert(shortHash, key);
    }
}

// A download of count servers whose names carry the round: every round changes every server.
QByteArray roundBody(int round, int count)
{
    // With round 2 and count 2000 the names run from R2-0 to R2-1999. The first and the last name
    // therefore tell which round a stored list is from and whether it is complete.
    QStringList tags;
    for (int i = 0; i < count; ++i)
        tags << u"R%1-%2"_s.arg(round).arg(i);
    return vlessBodyForTags(tags);
}

constexpr int kKilledServers = 4000;
// First argument of the child process; the key to store under follows it as the second.
constexpr char kStoreUntilKilled[] = "--store-until-killed";

// The child of killedDuringStoreLosesNothing: stores a new download under the key round after
// round and reports each stored round, until it is killed.
int storeUntilKilled(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The names lead to the data folder, so the child must set the same ones as the parent to open
    // the same database file.
    QCoreApplication::setOrganizationName(QString::fromLatin1(AppInfo::OrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(AppInfo::ApplicationName));
    if (!DatabaseHandler::getInstance()->initializeDatabase())
        return 1;
    const QUrl url(QString::fromLocal8Bit(argv[2]));
    for (int round = 0;; ++round) {
        if (!SubscriptionHandler::getInstance()->addSubContent(url,
                                                               roundBody(round, kKilledServers)))
            return 1;
        // Printed only after addSubContent has returned true, so a reported round is one the store
        // called finished.
        std::printf("stored %d\n", round);
        // Output to a pipe is buffered; without the flush the parent would get the reports late,
        // and the kill would take those still in the buffer with it.
        std::fflush(stdout);
    }
}

} // namespace

class TestSubscriptionStore : public QObject
{
    Q_OBJECT

private:
    SubscriptionHandler *store = nullptr;
    QSqlDatabase check; // a second connection that reads what reached the file

    // The rows of the table as a second connection sees them: name -> (id, content).
    QMap<QString, std::pair<QString, QString>> rows()
    {
        // Stays empty when the query fails, so a missing table looks like a table without rows.
        QMap<QString, std::pair<QString, QString>> result;
        QSqlQuery query(check);
        if (!query.exec(u"SELECT id, name, content FROM subscriptions"_s))
            return result;
        while (query.next())
            result.insert(query.value(1).toString(),
                          { query.value(0).toString(), query.value(2).toString() });
        return result;
    }

    bool runSql(const QString &statement)
    {
        QSqlQuery query(check);
        return query.exec(statement);
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QString::fromLatin1(AppInfo::OrganizationName));
        QCoreApplication::setApplicationName(QString::fromLatin1(AppInfo::ApplicationName));
        TestSupport::trustTestCertificate();
        QVERIFY(DatabaseHandler::getInstance()->initializeDatabase());
        store = SubscriptionHandler::getInstance();
        // The connection has a name because addDatabase without one would set up the application's
        // default connection. It is opened after initializeDatabase(), since SQLite by itself
        // would create an empty file without the table.
        check = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"check"_s);
        check.setDatabaseName(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                              + u"/db/app.db"_s);
        QVERIFY(check.open());
    }

    void downloadIsParsedAndStored()
    {
        const QString key = keyFor(u"parsed"_s);
        QSignalSpy names(store, &SubscriptionHandler::subscriptionNamesChanged);
        // Five lines, three servers kept: the VMess link and the plain text are passed over
        // without failing the rest, and the JP-02 line is read despite its leading spaces and
        // trailing carriage return. The order of the download is kept.
        const QByteArray body = shareLinkBody({
                u"ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388#HK-01"_s,
                u"vmess://eyJhZGQiOiIxLjIuMy40In0="_s,
                u"  vless://id@5.6.7.8:443#JP-02\r"_s,
                u"not a link"_s,
                u"hysteria2://pw@9.9.9.9:443#US-VIP-1"_s,
        });
        QVERIFY(store->addSubContent(QUrl(key), body));
        QCOMPARE(names.size(), 1);
        QVERIFY(store->subscriptionNames().contains(key));

        const Subscription stored = store->getSubscription(key);
        QCOMPARE(stored.tags, (QStringList{ u"HK-01"_s, u"JP-02"_s, u"US-VIP-1"_s }));
        QStringList types;
        for (const QJsonValue &value : stored.outboundArray())
            types << value.toObject().value(u"type"_s).toString();
        QCOMPARE(types, (QStringList{ u"shadowsocks"_s, u"vless"_s, u"hysteria2"_s }));

        // The row holds the whole core configuration, without a control API and with the local
        // mixed inbound, under the key's SHA-256 prefix.
        const auto row = rows().value(key);
        QCOMPARE(row.first, expectedRowId(key));
        const QJsonObject config = QJsonDocument::fromJson(row.second.toUtf8()).object();
        QVERIFY(config.contains(u"route"_s));
        QVERIFY(!config.value(u"experimental"_s).toObject().contains(u"clash_api"_s));
        QCOMPARE(config.value(u"inbounds"_s).toArray().first().toObject().value(u"type"_s),
                 u"mixed"_s);
        QVERIFY(!row.second.contains(u'\n'));
    }

    // A download is written only when its servers differ from the stored ones, and every
    // difference counts: a changed server under the same name, a new order.
    void downloadAgain_data()
    {
        // second is the repeated download, written says whether it must reach the table. Names
        // alone cannot decide this: in two of the rows they are the same while the address or the
        // port differs.
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<bool>("written");
        const QString first = u"vless://id@10.0.0.1:1001#A-1"_s;
        const QString other = u"vless://id@10.0.0.2:1002#A-2"_s;
        QTest::addRow("same servers") << QStringList{ first, other } << false;
        QTest::addRow("same names, another address")
                << QStringList{ first, u"vless://id@10.0.0.9:1002#A-2"_s } << true;
        QTest::addRow("same names, another port")
                << QStringList{ u"vless://id@10.0.0.1:1009#A-1"_s, other } << true;
        QTest::addRow("another order") << QStringList{ other, first } << true;
        QTest::addRow("one more server")
                << QStringList{ first, other, u"vless://id@10.0.0.3:1003#A-3"_s } << true;
    }

    void downloadAgain()
    {
        QFETCH(QStringList, second);
        QFETCH(bool, written);
        const QString key = keyFor(u"again"_s);
        // Runs for each data row and brings the key back to the same two servers, whatever the
        // previous row left.
        QVERIFY(store->addSubContent(QUrl(key),
                                     shareLinkBody({ u"vless://id@10.0.0.1:1001#A-1"_s,
                                                     u"vless://id@10.0.0.2:1002#A-2"_s })));
        // The mark is a trace in the row that the store knows nothing of. Writing the row replaces
        // its whole content and removes the mark, so a mark that survives proves that nothing was
        // written.
        QVERIFY(runSql(u"UPDATE subscriptions SET content = json_set(content, '$.mark', 1) "
                       "WHERE name = '%1'"_s.arg(key)));

        QSignalSpy names(store, &SubscriptionHandler::subscriptionNamesChanged);
        QVERIFY(store->addSubContent(QUrl(key), shareLinkBody(second)));
        // The signal comes even when the servers were the same and the row was left alone.
        QCOMPARE(names.size(), 1);
        QCOMPARE(rows().value(key).second.contains(u"\"mark\":1"_s), !written);
        Subscription expected;
        parseShareLinkList(shareLinkBody(second), expected);
        QCOMPARE(store->getSubscription(key).outbounds, expected.outbounds);
        QCOMPARE(store->getSubscription(key).tags, expected.tags);
        // What is stored is what a restart reads.
        store->loadFromDatabase();
        QCOMPARE(store->getSubscription(key).outbounds, expected.outbounds);
        QCOMPARE(store->getSubscription(key).tags, expected.tags);
    }

    void secondStoreReplacesContentOnly()
    {
        const QString key = keyFor(u"twice"_s);
        QVERIFY(store->addSubContent(QUrl(key), vlessBodyForTags({ u"A-1"_s })));
        // The id of the first insert stays, even when it is no longer the key's hash.
        QVERIFY(runSql(u"UPDATE subscriptions SET id = '42' WHERE name = '%1'"_s.arg(key)));
        // Only the content may change in this second store: a row written anew as a whole would
        // get its hash id back in place of 42.
        QVERIFY(store->addSubContent(QUrl(key), vlessBodyForTags({ u"B-1"_s, u"B-2"_s })));

        const auto all = rows();
        QCOMPARE(all.keys().count(key), 1);
        QCOMPARE(all.value(key).first, u"42"_s);
        QVERIFY(all.value(key).second.contains(u"B-2"_s));
        QCOMPARE(store->getSubscription(key).tags, (QStringList{ u"B-1"_s, u"B-2"_s }));
    }

    // A stored configuration is text in the table and reads back as stored, names beyond ASCII
    // included.
    void storedTextReadsBack()
    {
        const QString key = keyFor(u"text"_s);
        // Percent-encoded UTF-8: the first name decodes to U+65E5, U+672C and "-03", the second to
        // a pair of regional indicators, a space from %20 and HK. Regional indicators lie beyond
        // 16 bits and take two QChars each.
        QVERIFY(store->addSubContent(
                QUrl(key),
                shareLinkBody({
                        u"vless://id@5.6.7.9:443#%E6%97%A5%E6%9C%AC-03"_s,
                        u"hy2://pw@9.9.9.9:443#%F0%9F%87%AD%F0%9F%87%B0%20HK"_s,
                })));
        const Subscription stored = store->getSubscription(key);
        QCOMPARE(stored.tags, (QStringList{ u"\u65e5\u672c-03"_s, u"\U0001F1ED\U0001F1F0 HK"_s }));
        store->loadFromDatabase();
        QCOMPARE(store->getSubscription(key).tags, stored.tags);
        QCOMPARE(store->getSubscription(key).outbounds, stored.outbounds);

        // typeof asks SQLite how the value is really stored; a bound byte array would have given
        // blob.
        QSqlQuery type(check);
        type.prepare(u"SELECT typeof(content), content FROM subscriptions WHERE name = ?"_s);
        type.addBindValue(key);
        QVERIFY(type.exec() && type.next());
        QCOMPARE(type.value(0).toString(), u"text"_s);
        QVERIFY(type.value(1).toString().contains(u"\u65e5\u672c-03"_s));
    }

    void unusableDownloadKeepsPreviousContent_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addRow("only VMess and Trojan") << shareLinkBody(
                { u"vmess://eyJhZGQiOiIxLjIuMy40In0="_s, u"trojan://pw@1.2.3.4:443#t"_s });
        QTest::addRow("empty") << QByteArray();
        QTest::addRow("not base64 of links") << QByteArray("<html>error</html>");
        QTest::addRow("unknown schemes") << shareLinkBody({ u"socks://1.2.3.4:1080#x"_s });
    }

    void unusableDownloadKeepsPreviousContent()
    {
        QFETCH(QByteArray, body);
        const QString key = keyFor(u"keep"_s);
        QVERIFY(store->addSubContent(QUrl(key), vlessBodyForTags({ u"Keep-1"_s })));
        const QString before = rows().value(key).second;

        QSignalSpy names(store, &SubscriptionHandler::subscriptionNamesChanged);
        QVERIFY(!store->addSubContent(QUrl(key), body));
        QCOMPARE(names.size(), 0);
        QCOMPARE(rows().value(key).second, before);
        QCOMPARE(store->getSubscription(key).tags, QStringList{ u"Keep-1"_s });

        // The same body under a key without earlier content: no empty row may be left behind.
        const QString unknownKey = keyFor(u"never-stored"_s);
        QVERIFY(!store->addSubContent(QUrl(unknownKey), body));
        QVERIFY(!rows().contains(unknownKey));
    }

    void storedOutboundsAreReadBack()
    {
        const QString key = keyFor(u"extract"_s);
        // Five of the eleven entries are kept. The selector, urltest, direct, block and dns
        // entries go whatever their letter case, and the plain string goes because it is no
        // object. An entry with a missing or numeric type stays.
        const QJsonArray outbounds{
            outbound(u"vless"_s, u"A"_s),
            outbound(u"Selector"_s, u"proxy"_s),
            outbound(u"URLTEST"_s, u"urltest"_s),
            outbound(u"direct"_s, u"direct"_s),
            outbound(u"Block"_s, u"block"_s),
            outbound(u"DNS"_s, u"dns-out"_s),
            QJsonObject{ { u"tag"_s, u"untyped"_s } },
            outbound(u"vless"_s, QString()),
            outbound(u"shadowsocks"_s, u"A"_s),
            QJsonValue(u"not an object"_s),
            QJsonObject{ { u"type"_s, 5 }, { u"tag"_s, u"numeric type"_s } },
        };
        QVERIFY(store->addSubJson(key, configWithOutbounds(outbounds)));
        const Subscription stored = store->getSubscription(key);
        // Fewer tags than outbounds: the entry with an empty tag adds none, and the second A is
        // not listed again, though both outbounds stay. So tags and outbounds must not be matched
        // by position.
        QCOMPARE(stored.tags, (QStringList{ u"A"_s, u"untyped"_s, u"numeric type"_s }));
        QCOMPARE(stored.outboundArray(),
                 (QJsonArray{ outbounds.at(0), outbounds.at(6), outbounds.at(7), outbounds.at(8),
                              outbounds.at(10) }));
        QCOMPARE(store->extractFromConfig(configWithOutbounds(outbounds)).tags, stored.tags);
    }

    void configWithoutOutboundsIsListedEmpty()
    {
        const QString key = keyFor(u"no-outbounds"_s);
        QSignalSpy names(store, &SubscriptionHandler::subscriptionNamesChanged);
        // outbounds is a string here. The configuration is still taken and announced with no
        // servers, unlike a download without usable servers, which is refused.
        QVERIFY(store->addSubJson(key, { { u"outbounds"_s, u"none"_s } }));
        QCOMPARE(names.size(), 1);
        QVERIFY(store->subscriptionNames().contains(key));
        const Subscription stored = store->getSubscription(key);
        QVERIFY(stored.outbounds.isEmpty());
        QVERIFY(stored.tags.isEmpty());
    }

    void lookupIsExact()
    {
        const QString key = keyFor(u"CaseToken"_s);
        QVERIFY(store->addSubContent(QUrl(key), vlessBodyForTags({ u"C-1"_s })));
        QCOMPARE(store->getSubscription(key).tags, QStringList{ u"C-1"_s });
        // Differs from the stored key in letter case only. An unknown or empty key gives an empty
        // Subscription, not an error.
        QVERIFY(store->getSubscription(keyFor(u"casetoken"_s)).tags.isEmpty());
        QVERIFY(store->getSubscription(QString()).outbounds.isEmpty());
        QVERIFY(store->getSubscriptions().contains(key));
    }

    void namesFollowKeyOrder()
    {
        const QStringList names = store->subscriptionNames();
        QStringList sorted = names;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(names, sorted);
        QCOMPARE(names, store->getSubscriptions().keys());
    }

    void rowThatIsNotAnObjectIsSkipped()
    {
        // One row is valid JSON but an array, the other is no JSON at all. They are not deleted
        // here, so the loads of the next tests have to pass over them too.
        QVERIFY(runSql(
                u"INSERT INTO subscriptions (id, name, content) "
                "VALUES ('1', 'broken-array', '[1,2]'), ('2', 'broken-text', 'nonsense')"_s));
        store->loadFromDatabase();
        QVERIFY(!store->subscriptionNames().contains(u"broken-array"_s));
        QVERIFY(!store->subscriptionNames().contains(u"broken-text"_s));
        QVERIFY(store->subscriptionNames().contains(keyFor(u"parsed"_s)));
    }

    // Keys whose short hashes are equal still get rows of their own.
    void collidingKeysBothStore()
    {
        // The keys differ although their short hashes agree, so ids made from such a hash would
        // clash and the second store could not get a row of its own.
        const auto [first, second] = keysWithEqualShortHashes();
        QVERIFY(store->addSubContent(QUrl(first), vlessBodyForTags({ u"F-1"_s })));
        QVERIFY(store->addSubContent(QUrl(second), vlessBodyForTags({ u"S-1"_s })));
        QCOMPARE(store->getSubscription(first).tags, QStringList{ u"F-1"_s });
        QCOMPARE(store->getSubscription(second).tags, QStringList{ u"S-1"_s });
        const auto all = rows();
        QVERIFY(all.value(first).second.contains(u"F-1"_s));
        QVERIFY(all.value(second).second.contains(u"S-1"_s));
        QVERIFY(all.value(first).first != all.value(second).first);
    }

    // Another key already holds the id: the next candidate is taken, and a later store of that
    // key keeps it.
    void heldIdIsProbedPast()
    {
        const QString key = keyFor(u"clash"_s);
        // The ids are taken in advance by two foreign rows: the plain hash and the hash with -2.
        // The store has to pass both and end at -3.
        QVERIFY(runSql(
                u"INSERT INTO subscriptions (id, name, content) VALUES ('%1', 'squatter', '{}')"_s
                        .arg(expectedRowId(key))));
        QVERIFY(runSql(
                u"INSERT INTO subscriptions (id, name, content) VALUES ('%1-2', 'squatter-2', '{}')"_s
                        .arg(expectedRowId(key))));
        QVERIFY(store->addSubContent(QUrl(key), vlessBodyForTags({ u"X-1"_s })));
        QCOMPARE(rows().value(key).first, expectedRowId(key) + u"-3"_s);
        QVERIFY(store->addSubContent(QUrl(key), vlessBodyForTags({ u"X-2"_s })));
        QCOMPARE(rows().value(key).first, expectedRowId(key) + u"-3"_s);
        QCOMPARE(store->getSubscription(key).tags, QStringList{ u"X-2"_s });
        QCOMPARE(rows().value(u"squatter"_s).second, u"{}"_s);
        // Cleared away and reloaded so that the store and the table agree for the tests that
        // follow.
        QVERIFY(runSql(u"DELETE FROM subscriptions WHERE name LIKE 'squatter%'"_s));
        store->loadFromDatabase();
    }

    // The database refuses the insert: it is rolled back, and nothing changes.
    void failedUpsertChangesNothing()
    {
        const QString key = keyFor(u"refused"_s);
        // The WHEN clause limits the refusal to this one key. RAISE(ABORT) makes the INSERT fail
        // with an error, as a violated constraint would.
        QVERIFY(runSql(u"CREATE TRIGGER refuse BEFORE INSERT ON subscriptions WHEN NEW.name = '%1' "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"_s.arg(key)));
        const QStringList before = store->subscriptionNames();

        QSignalSpy names(store, &SubscriptionHandler::subscriptionNamesChanged);
        QVERIFY(!store->addSubContent(QUrl(key), vlessBodyForTags({ u"X-1"_s })));
        // Neither the signal nor the list in memory may run ahead of the table.
        QCOMPARE(names.size(), 0);
        QCOMPARE(store->subscriptionNames(), before);
        QVERIFY(!rows().contains(key));
        QVERIFY(runSql(u"DROP TRIGGER refuse"_s));

        // The shared connection is usable again afterwards.
        QVERIFY(store->addSubContent(QUrl(keyFor(u"after-refusal"_s)),
                                     vlessBodyForTags({ u"Y-1"_s })));
    }

    // A configuration handed in with the control API's secret is stored without it.
    void storedConfigurationHoldsNoSecret()
    {
        const QString key = keyFor(u"with-secret"_s);
        const QJsonObject clashApi{ { u"external_controller"_s, u"127.0.0.1:9090"_s },
                                    { u"secret"_s, u"do-not-store"_s } };
        QJsonObject config = configWithOutbounds({ outbound(u"vless"_s, u"V-1"_s) });
        config.insert(u"experimental"_s, QJsonObject{ { u"clash_api"_s, clashApi } });
        QVERIFY(store->addSubJson(key, config));

        const QString content = rows().value(key).second;
        QVERIFY(!content.contains(u"do-not-store"_s));
        const QJsonObject stored = QJsonDocument::fromJson(content.toUtf8()).object();
        // Only the secret is taken out; the rest of the clash_api object stays as handed in.
        QCOMPARE(stored.value(u"experimental"_s).toObject().value(u"clash_api"_s).toObject(),
                 (QJsonObject{ { u"external_controller"_s, u"127.0.0.1:9090"_s } }));
        QCOMPARE(store->getSubscription(key).tags, QStringList{ u"V-1"_s });
    }

    void failedLoadChangesNothing()
    {
        const QStringList before = store->subscriptionNames();
        QVERIFY(!before.isEmpty());
        // Without its table the load's query fails, while the connection itself stays good.
        QVERIFY(runSql(u"ALTER TABLE subscriptions RENAME TO moved_away"_s));
        QSignalSpy names(store, &SubscriptionHandler::subscriptionNamesChanged);
        store->loadFromDatabase();
        QCOMPARE(names.size(), 0);
        QCOMPARE(store->subscriptionNames(), before);
        // The three servers from downloadIsParsedAndStored, still answered from memory while the
        // table is away.
        QCOMPARE(store->getSubscription(keyFor(u"parsed"_s)).tags.size(), 3);
        QVERIFY(runSql(u"ALTER TABLE moved_away RENAME TO subscriptions"_s));
    }

    void downloadByUrl()
    {
        // Listens on the port that keyFor writes into the key, and goes away when the method ends.
        FakeBackend backend;
        QVERIFY(backend.isListening());
        backend.on("GET", u"/api/subscribe"_s,
                   FakeBackend::Reply::text(vlessBodyForTags({ u"D-1"_s })));
        const QString key = keyFor(u"direct"_s);
        QVERIFY(store->addSubURL(QUrl(key)));
        QCOMPARE(backend.lastRequest().header("User-Agent"), Platform::userAgent().toUtf8());
        QCOMPARE(backend.lastRequest().query.queryItemValue(u"token"_s), u"direct"_s);
        QCOMPARE(store->getSubscription(key).tags, QStringList{ u"D-1"_s });

        // An answer with an error status is not taken as content, even though it has a body.
        backend.on("GET", u"/api/subscribe"_s, FakeBackend::Reply::text("gone", 404));
        QVERIFY(!store->addSubURL(QUrl(keyFor(u"missing"_s))));
        QVERIFY(store->getSubscription(keyFor(u"missing"_s)).tags.isEmpty());
    }

    // The start-up reader gives what Qt's JSON parser gives for the same row, and skips the
    // rows that parser refuses.
    void storedConfigReading_data()
    {
        QTest::addColumn<QByteArray>("content");
        const QByteArray stored
                = QJsonDocument(
                          configWithOutbounds({ outbound(u"vless"_s, u"A"_s),
                                                outbound(u"Selector"_s, u"proxy"_s),
                                                outbound(u"hysteria2"_s,
                                                         u"B \"quoted\" \\ \u00e9 \U0001F1ED"_s),
                                                outbound(u"vless"_s, u"A"_s) }))
                          .toJson(QJsonDocument::Compact);
        QTest::addRow("compact") << stored;
        QTest::addRow("indented") << QJsonDocument::fromJson(stored).toJson(
                QJsonDocument::Indented);
        QTest::addRow("escapes in tag and type")
                << "{\"outbounds\":[{\"type\":\"v\\u006cess\",\"tag\":\"\\u0041\\/\\\"\\\\\\b\\f\\n\\r\\t\\ud83c\\udded\"},{\"type\":\"DIRE\\u0043T\",\"tag\":\"d\"}]}"_ba;
        QTest::addRow("escapes in keys")
                << "{\"outbound\\u0073\":[{\"t\\u0079pe\":\"Direct\",\"tag\":\"d\"},{\"\\u0074ag\":\"k\",\"type\":\"vless\"}]}"_ba;
        QTest::addRow("upper-case and non-ASCII types")
                << "{\"outbounds\":[{\"type\":\"URLTest\",\"tag\":\"u\"},{\"type\":\"Bl\u00f6ck\",\"tag\":\"b\"},{\"type\":\"DNS\",\"tag\":\"n\"}]}"_ba;
        // Members of no interest still have to be stepped over at the right depth. Of the six
        // outbounds three stay: the one tagged t, the one with numbers for type and tag, which
        // gives no tag, and the empty object.
        QTest::addRow("values of every kind")
                << "{\"log\":{\"a\":[1,-2.5e+3,0.1E-2,true,false,null,\"x\",{}],\"b\":[]},\"outbounds\":[{\"tag\":\"t\",\"n\":{\"deep\":[[[{\"x\":[]}]]]},\"m\":-0},{\"type\":5,\"tag\":7},[1],\"text\",null,{}],\"z\":1}"_ba;
        // The literal is split after \xBF because a hex escape takes every hex digit that follows,
        // and b is one.
        QTest::addRow("U+FEFF after an escape")
                << "{\"outbounds\":[{\"type\":\"vless\",\"tag\":\"a\\\\\xEF\xBB\xBF"
                   "b\"}]}"_ba;
        // U+FEFF at the start of a text is also the byte order mark, which some decoders drop.
        // Whether the first two tags count as equal has to come out as in Qt's parser.
        QTest::addRow("U+FEFF first in a tag and a key")
                << "{\"outbounds\":[{\"type\":\"vless\",\"tag\":\"\xEF\xBB\xBFJP\"},"
                   "{\"type\":\"vless\",\"tag\":\"JP\"},{\"\\u0074ag\":\"\xEF\xBB\xBF\\n\"}]}"_ba;
        QTest::addRow("outbounds not an array") << "{\"outbounds\":{\"tag\":\"x\"}}"_ba;
        QTest::addRow("no outbounds") << "{\"route\":{}}"_ba;
        QTest::addRow("empty object") << "{}"_ba;
        QTest::addRow("spaces around everything")
                << " \t\r\n{ \"outbounds\" : [ { \"tag\" : \"s\" , \"type\" : \"vless\" } ] } \n"_ba;
        // Which of the two wins is not written down here; the loader has to choose as Qt's parser
        // does.
        QTest::addRow("repeated outbounds key")
                << "{\"outbounds\":[{\"tag\":\"first\"}],\"outbounds\":[{\"tag\":\"second\"}]}"_ba;
        QTest::addRow("repeated tag key") << "{\"outbounds\":[{\"tag\":\"a\",\"tag\":\"b\"}]}"_ba;
        // Valid JSON, but no object. For the malformed documents after it the test does not state
        // that they are refused: if Qt's parser tolerates one, the store has to load it too.
        QTest::addRow("array document") << "[1,2]"_ba;
        QTest::addRow("text") << "nonsense"_ba;
        QTest::addRow("empty") << QByteArray();
        QTest::addRow("trailing text") << "{\"outbounds\":[]} x"_ba;
        QTest::addRow("unterminated") << "{\"outbounds\":[{\"tag\":\"a\"}"_ba;
        QTest::addRow("missing comma") << "{\"outbounds\":[{\"tag\":\"a\"} {\"tag\":\"b\"}]}"_ba;
        QTest::addRow("trailing comma") << "{\"outbounds\":[{\"tag\":\"a\"},]}"_ba;
        QTest::addRow("bad escape") << "{\"outbounds\":[{\"tag\":\"\\q\"}]}"_ba;
        QTest::addRow("short unicode escape") << "{\"outbounds\":[{\"tag\":\"\\u12\"}]}"_ba;
        QTest::addRow("raw control character") << "{\"outbounds\":[{\"tag\":\"a\tb\"}]}"_ba;
        QTest::addRow("leading zero") << "{\"outbounds\":[{\"n\":01}]}"_ba;
        QTest::addRow("bare minus") << "{\"outbounds\":[{\"n\":-}]}"_ba;
        QTest::addRow("misspelt literal") << "{\"outbounds\":[{\"n\":tru}]}"_ba;
        QTest::addRow("single quotes") << "{'outbounds':[]}"_ba;
    }

    void storedConfigReading()
    {
        QFETCH(QByteArray, content);
        const QString key = keyFor(u"reading"_s);
        // Id and key are the same for every data row, so the table row of the previous one has to
        // go first.
        QVERIFY(runSql(u"DELETE FROM subscriptions WHERE name = '%1'"_s.arg(key)));
        QSqlQuery insert(check);
        insert.prepare(u"INSERT INTO subscriptions (id, name, content) VALUES ('reading', ?, ?)"_s);
        insert.addBindValue(key);
        insert.addBindValue(QString::fromUtf8(content));
        QVERIFY(insert.exec());
        store->loadFromDatabase();

        const QJsonDocument document = QJsonDocument::fromJson(content);
        QCOMPARE(store->subscriptionNames().contains(key), document.isObject());
        if (!document.isObject())
            return;
        // What reading the document with Qt's parser gives.
        QJsonArray outbounds;
        QStringList tags;
        // toArray() gives an empty array when outbounds is missing or of another type, so such a
        // configuration is expected to be listed but empty.
        for (const QJsonValue &value : document.object().value(u"outbounds"_s).toArray()) {
            const QJsonObject object = value.toObject();
            const QString type = object.value(u"type"_s).toString().toLower();
            // toObject() turns a number or a string into an empty object, whose empty type would
            // pass the filter, hence the separate isObject() test.
            if (!value.isObject()
                || QStringList{ u"selector"_s, u"urltest"_s, u"direct"_s, u"block"_s, u"dns"_s }
                           .contains(type))
                continue;
            // A tag that is not a string comes out empty: the entry is kept without a tag.
            const QString tag = object.value(u"tag"_s).toString();
            if (!tag.isEmpty() && !tags.contains(tag))
                tags.append(tag);
            outbounds.append(object);
        }
        const Subscription loaded = store->getSubscription(key);
        QCOMPARE(loaded.tags, tags);
        QCOMPARE(loaded.outboundArray(), outbounds);
    }

    // A process killed at any moment of a store leaves the last stored download or the one it
    // was storing, whole, in a file that reads back.
    void killedDuringStoreLosesNothing_data()
    {
        QTest::addColumn<int>("delayMs");
        for (const int delay : { 0, 5, 15, 30, 60 })
            QTest::addRow("%d ms after a reported store", delay) << delay;
    }

    void killedDuringStoreLosesNothing()
    {
        QFETCH(int, delayMs);
        const QString key = keyFor(u"killed"_s);
        QProcess child;
        // The same executable, started with the flag that leads main() to storeUntilKilled.
        child.start(QCoreApplication::applicationFilePath(),
                    { QString::fromLatin1(kStoreUntilKilled), key });
        QVERIFY(child.waitForStarted());
        int reported = -1;
        QByteArray output;
        // Rounds 0 to 2 have to be reported first, so the kill hits a store that replaces earlier
        // content. A child that ended by itself also stops the wait, and the check below then
        // fails with its error output.
        QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    output += child.readAllStandardOutput();
                    // Only a line that has its newline is read. If the output ends with a complete
                    // "stored 2" line and then "sto", end is the newline after the 2, start is the
                    // "stored " before it, and reported becomes 2.
                    const qsizetype end = output.lastIndexOf("\n");
                    const qsizetype start = output.lastIndexOf("stored ", end);
                    if (end >= 0 && start >= 0)
                        reported = output.mid(start + 7, end - start - 7).toInt();
                    return reported >= 2 || child.state() == QProcess::NotRunning;
                }(),
                60000);
        QVERIFY2(child.state() == QProcess::Running, child.readAllStandardError().constData());
        QTest::qWait(delayMs); // a moment somewhere in a later store
        child.kill();
        QVERIFY(child.waitForFinished());
        // Reports that came in during the delay count as well; without them reported would be too
        // low for the comparison below.
        output += child.readAllStandardOutput();
        const qsizetype last = output.lastIndexOf("stored ");
        reported = output.mid(last + 7).trimmed().toInt();

        QSqlQuery integrity(check);
        QVERIFY(integrity.exec(u"PRAGMA integrity_check"_s) && integrity.next());
        QCOMPARE(integrity.value(0).toString(), u"ok"_s);
        // This process has not stored the key itself, so the servers come from the file the child
        // left.
        store->loadFromDatabase();
        const QStringList tags = store->getSubscription(key).tags;
        QCOMPARE(tags.size(), kKilledServers);
        // For R12-0 the dash is at 3, so mid(1, 2) gives 12.
        const int round = tags.first().mid(1, tags.first().indexOf(u'-') - 1).toInt();
        // One ahead is possible when the kill falls between the commit and the report. A lower
        // round would mean a lost store.
        QVERIFY2(round == reported || round == reported + 1,
                 qPrintable(u"stored round %1, last reported %2"_s.arg(round).arg(reported)));
        // First and last name from the same round, and the full number of servers: the content is
        // not cut short or begun in one round and ended in another.
        QCOMPARE(tags.last(), u"R%1-%2"_s.arg(round).arg(kKilledServers - 1));
        QVERIFY(store->removeAll());
    }

    // Commits leave the copy from the write-ahead log into the file to a worker: what was stored
    // still reaches the database file itself, not only its log.
    void storesReachTheDatabaseFile()
    {
        const QString key = keyFor(u"checkpointed"_s);
        for (int round = 0; round < 3; ++round)
            QVERIFY(store->addSubContent(QUrl(key), roundBody(round, 2000)));
        const QString file = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                + u"/db/app.db"_s;
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString alone = folder.filePath(u"alone.db"_s);
        // A copy of the file without its log: only what a checkpoint wrote into the file.
        const auto fileHoldsLastRound = [&] {
            // QFile::copy does not overwrite, so the copy of the previous try has to go first.
            QFile::remove(alone);
            if (!QFile::copy(file, alone))
                return false;
            bool held = false;
            {
                // The inner block ends the life of query and connection before removeDatabase(),
                // which Qt wants called only when no query and no QSqlDatabase object still uses
                // the connection.
                QSqlDatabase copy = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"alone"_s);
                copy.setDatabaseName(alone);
                // A copy taken in the middle of a checkpoint may be unreadable. That counts as not
                // there yet, and the next try takes a new copy.
                if (copy.open()) {
                    QSqlQuery query(copy);
                    query.prepare(u"SELECT content FROM subscriptions WHERE name = :name"_s);
                    query.bindValue(u":name"_s, key);
                    held = query.exec() && query.next()
                            && query.value(0).toString().contains(u"\"R2-1999\""_s);
                }
            }
            QSqlDatabase::removeDatabase(u"alone"_s);
            return held;
        };
        // Polled, because the worker copies in its own time: each try makes a new copy, for up to
        // 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(fileHoldsLastRound(), 20000);
        QVERIFY(store->removeAll());
    }

    void setNamesAlwaysEmits()
    {
        QSignalSpy names(store, &SubscriptionHandler::subscriptionNamesChanged);
        const QStringList current = store->subscriptionNames();
        // The list is the one already set; the setter still emits, so listeners cannot take the
        // signal as proof of a difference.
        store->setSubscriptionNames(current);
        QCOMPARE(names.size(), 1);
    }
};

int main(int argc, char **argv)
{
    // No QCoreApplication may exist when storeUntilKilled runs, as it makes its own. It reads the
    // key from argv[2], behind the flag.
    return TestSupport::mainWithChild<TestSubscriptionStore>(argc, argv, kStoreUntilKilled,
                                                             storeUntilKilled);
}
#include "tst_subscriptionstore.moc"
