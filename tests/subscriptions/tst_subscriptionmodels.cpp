/*
 * Checks that the subscription and cluster models show what a finished fetch brought, and that a
 * second fetch updates their rows in place. Each test signs in first; fetch() then puts a
 * subscription list on the fake backend, starts the handler's fetch and waits for the signal that
 * ends it. The backend answers a download from tagsByToken at the moment of the request, so a test
 * changes a subscription's servers by editing that map between two fetches. Backend, handler and
 * map are shared by all tests.
 */
#include "fakeBackend.h"
#include "shareLinks.h"
#include "signInSupport.h"
#include "testsupport.h"

#include "appinfo.h"
#include "auth/authHandler.h"
#include "core/databaseHandler.h"
#include "subscriptions/subscribeHandler.h"
#include "subscriptions/subscriptionHandler.h"
#include "subscriptions/subscriptionModels.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kListPath = u"/v1/public/user/subscribe"_s;
const QString kDownloadPath = u"/api/subscribe"_s;

// One entry of the served list. Id and plan name come from the position that fetch() passes, not
// from the token: tok-c served third is "Plan 3", served first it is "Plan 1", so a reordered
// subscription also changes its name.
QJsonObject item(int id, const QString &token)
{
    return { { u"id"_s, id },
             { u"token"_s, token },
             { u"expire_time"_s, 1'900'000'000 },
             { u"subscribe_id"_s, 100 + id },
             { u"subscribe"_s,
               QJsonObject{ { u"id"_s, 100 + id }, { u"name"_s, u"Plan %1"_s.arg(id) } } } };
}

// A subscription is known by its whole download URL, so this text has to match the model's url
// role character for character, port included.
QString keyFor(const QString &token)
{
    return u"https://127.0.0.1:%1/api/subscribe?token=%2"_s.arg(TestSupport::backendPort())
            .arg(token);
}

QVariant roleValue(const QAbstractItemModel &model, int row, const QByteArray &role)
{
    // The fallback -1 matters: without it an unknown role name would give 0, which is
    // Qt::DisplayRole, and a misspelt name could pass for a real role.
    return model.data(model.index(row, 0), model.roleNames().key(role, -1));
}

} // namespace

// The handler's models, filled by real fetches against the fake backend, under the model tester.
class TestSubscriptionModels : public QObject
{
    Q_OBJECT

private:
    FakeBackend *backend = nullptr;
    SubscribeHandler *handler = nullptr;
    // Token to server names. A token missing here gets a 404 for its download.
    QHash<QString, QStringList> tagsByToken;

    // Serves the tokens (their tags from tagsByToken) and runs a fetch to its end.
    bool fetch(const QStringList &tokens)
    {
        QJsonArray items;
        for (qsizetype i = 0; i < tokens.size(); ++i)
            items.append(item(int(i) + 1, tokens.at(i)));
        // Set before the wait, while fetchNodes() is called after it, so the fetch under test
        // surely sees this list.
        backend->on("GET", kListPath, FakeBackend::success(QJsonObject{ { u"list"_s, items } }));
        // The fetch a sign-in starts ends first.
        if (!QTest::qWaitFor([this] { return !handler->isLoading(); }, 10000))
            return false;
        // The spies start only once the handler is idle, so the end of the sign-in's fetch cannot
        // be taken for the end of this one.
        QSignalSpy fetched(handler, &SubscribeHandler::nodesFetched);
        QSignalSpy failed(handler, &SubscribeHandler::fetchFailed);
        if (!handler->fetchNodes())
            return false;
        // Either signal ends the wait, so a failed fetch is reported at once and not after ten
        // seconds; only exactly one success counts.
        return QTest::qWaitFor([&] { return fetched.size() + failed.size() > 0; }, 10000)
                && fetched.size() == 1;
    }

private slots:
    void initTestCase()
    {
        // The subscription URLs are https, so the backend's certificate has to be trusted before
        // the first request, which init() sends.
        TestSupport::trustTestCertificate();
        QVERIFY(DatabaseHandler::getInstance()->initializeDatabase());
        SubscriptionHandler::getInstance()->loadFromDatabase();
        backend = new FakeBackend(-1, this);
        QVERIFY(backend->isListening());
        handler = SubscribeHandler::getInstance();
        backend->on("GET", kDownloadPath, [this](const FakeBackend::Request &request) {
            const QString token = request.query.queryItemValue(u"token"_s);
            if (!tagsByToken.contains(token))
                return FakeBackend::Reply::text("no such subscription", 404);
            return FakeBackend::Reply::text(vlessBodyForTags(tagsByToken.value(token)));
        });
        // tok-a has four servers but only three countries. The other tokens have one country each,
        // so their node count is 1.
        tagsByToken = { { u"tok-a"_s, { u"DE-1"_s, u"US-1"_s, u"DE-2"_s, u"HK-VIP-2"_s } },
                        { u"tok-b"_s, { u"JP-1"_s } },
                        { u"tok-c"_s, { u"FR-1"_s, u"FR-2"_s } },
                        { u"tok-d"_s, { u"GB-1"_s } } };
    }

    void init()
    {
        // Each test and each data row gets a signed-in session of its own; cleanup() ends it,
        // which empties the subscription rows for the next.
        QVERIFY(TestSupport::signIn(*backend, u"user@example.com"_s, u"secret"_s, u"session-1"_s));
    }

    void cleanup() { AuthHandler::getInstance()->logout(); }

    // The rows are the handler's list with the node count counted at the fill; a sign-out
    // empties them and forgets the load state.
    void subscriptionRowsFollowTheList()
    {
        SubscriptionListModel *model = handler->subscriptionModel();
        // The tester listens to the model until the method ends and fails the test at the step
        // where a signal or an index breaks the model rules.
        QAbstractItemModelTester tester(model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(fetch({ u"tok-a"_s, u"tok-b"_s }));
        QCOMPARE(model->count(), 2);
        QCOMPARE(model->count(), handler->subscriptionCount());
        QCOMPARE(model->loadState(), KeyedListModel::Ready);
        for (int row = 0; row < 2; ++row) {
            const QVariantMap map = handler->getSubscription(row);
            QCOMPARE(roleValue(*model, row, "url"), map.value(u"url"_s));
            QCOMPARE(roleValue(*model, row, "name"), map.value(u"name"_s));
            QCOMPARE(roleValue(*model, row, "expireTime"), map.value(u"expire_time"_s));
            QCOMPARE(roleValue(*model, row, "nodeCount"), map.value(u"node_count"_s));
        }
        QCOMPARE(roleValue(*model, 0, "url").toString(), keyFor(u"tok-a"_s));
        // DE, US and HK: DE-1 and DE-2 fall into one group.
        QCOMPARE(roleValue(*model, 0, "nodeCount").toInt(), 3);

        // The count is the one of the fill: servers stored later do not change a row.
        QVERIFY(SubscriptionHandler::getInstance()->addSubContent(QUrl(keyFor(u"tok-a"_s)),
                                                                  vlessBodyForTags({ u"NL-1"_s })));
        QCOMPARE(roleValue(*model, 0, "nodeCount").toInt(), 3);

        AuthHandler::getInstance()->logout();
        QCOMPARE(model->count(), 0);
        QCOMPARE(model->loadState(), KeyedListModel::Idle);
    }

    // A switch waits per subscription: one's end leaves another's wait; a sign-out ends every
    // wait, and the end of a wait it ended leaves a later wait of the same subscription.
    void switchWaitsAreKeyedBySubscription()
    {
        SubscriptionListModel *model = handler->subscriptionModel();
        QVERIFY(fetch({ u"tok-a"_s, u"tok-b"_s }));
        const QString a = keyFor(u"tok-a"_s);
        const QString b = keyFor(u"tok-b"_s);
        // Created after the first fetch and kept across the new sign-in and the second fetch, so a
        // stray signal from those would upset the total at the end.
        QSignalSpy changes(model, &SubscriptionListModel::switchesChanged);

        // beginSwitch hands out a number for this one wait, and endSwitch needs both key and
        // number to match, which is what tells a late end from a current one.
        const quint64 first = model->beginSwitch(a);
        QVERIFY(model->switchPending(a));
        QVERIFY(!model->switchPending(b));
        const quint64 second = model->beginSwitch(b);
        QStringList waiting = model->pendingSwitches();
        waiting.sort();
        QCOMPARE(waiting, QStringList({ a, b }));
        model->endSwitch(a, first);
        QVERIFY(!model->switchPending(a));
        QVERIFY(model->switchPending(b));
        QVERIFY(!model->switchPending(QString()));

        // A second wait for a, which the sign-out ends. Its number is kept to be sent in late.
        const quint64 beforeSignOut = model->beginSwitch(a);
        AuthHandler::getInstance()->logout();
        QVERIFY(!model->switchPending(a));
        QVERIFY(!model->switchPending(b));
        QVERIFY(TestSupport::signIn(*backend, u"user@example.com"_s, u"secret"_s, u"session-2"_s));
        QVERIFY(fetch({ u"tok-a"_s, u"tok-b"_s }));
        const quint64 after = model->beginSwitch(a);
        // Both numbers belong to waits the sign-out already ended: the first meets a newer wait
        // for the same key, the second meets none at all. Neither may touch the wait numbered
        // after.
        model->endSwitch(a, beforeSignOut);
        model->endSwitch(b, second);
        QVERIFY(model->switchPending(a));
        model->endSwitch(a, after);
        QVERIFY(!model->switchPending(a));

        // Each change told once (four beginnings, two ends, the sign-out); stale ends tell nothing.
        QCOMPARE(changes.size(), 7);
        QCOMPARE(model->pendingSwitches(), QStringList());
    }

    // A refill by key: rows whose subscription stays keep their index (and change in place only
    // for the roles that differ), the others leave or arrive; never a reset.
    void subscriptionRefillByKey_data()
    {
        // retagged names the token whose servers change between the two fetches; an empty string
        // means that none does.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("retagged");
        QTest::addRow("same list")
                << QStringList{ u"tok-a"_s, u"tok-b"_s, u"tok-c"_s }
                << QStringList{ u"tok-a"_s, u"tok-b"_s, u"tok-c"_s } << QString();
        QTest::addRow("same list, servers of one changed")
                << QStringList{ u"tok-a"_s, u"tok-b"_s } << QStringList{ u"tok-a"_s, u"tok-b"_s }
                << u"tok-b"_s;
        QTest::addRow("reordered")
                << QStringList{ u"tok-a"_s, u"tok-b"_s, u"tok-c"_s }
                << QStringList{ u"tok-c"_s, u"tok-a"_s, u"tok-b"_s } << QString();
        QTest::addRow("inserted in the middle")
                << QStringList{ u"tok-a"_s, u"tok-c"_s }
                << QStringList{ u"tok-a"_s, u"tok-b"_s, u"tok-c"_s } << QString();
        QTest::addRow("removed from the middle")
                << QStringList{ u"tok-a"_s, u"tok-b"_s, u"tok-c"_s }
                << QStringList{ u"tok-a"_s, u"tok-c"_s } << QString();
        QTest::addRow("all replaced") << QStringList{ u"tok-a"_s, u"tok-b"_s }
                                      << QStringList{ u"tok-c"_s, u"tok-d"_s } << QString();
        QTest::addRow("emptied") << QStringList{ u"tok-a"_s, u"tok-b"_s } << QStringList{}
                                 << QString();
    }

    void subscriptionRefillByKey()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QString, retagged);
        SubscriptionListModel *model = handler->subscriptionModel();
        QVERIFY(fetch(before));
        QAbstractItemModelTester tester(model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Persistent indexes are carried along by the model's insert, remove and move steps, so
        // where they end up shows whether the refill kept the rows or rebuilt them.
        QList<QPersistentModelIndex> kept;
        for (int row = 0; row < model->count(); ++row)
            kept.append(QPersistentModelIndex(model->index(row)));
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removes(model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moves(model, &QAbstractItemModel::rowsMoved);
        const QStringList tagsBefore = tagsByToken.value(retagged);
        // Four countries, against the single one of tok-b, so its node count goes from 1 to 4.
        if (!retagged.isEmpty())
            tagsByToken[retagged] = { u"SG-1"_s, u"TW-1"_s, u"KR-1"_s, u"IN-1"_s };

        QVERIFY(fetch(after));
        // Put back before the checks, because a failing QCOMPARE leaves the method at once and
        // later tests read the same map.
        if (!retagged.isEmpty())
            tagsByToken[retagged] = tagsBefore;

        QCOMPARE(resets.size(), 0);
        QCOMPARE(model->count(), after.size());
        for (int row = 0; row < after.size(); ++row)
            QCOMPARE(roleValue(*model, row, "url").toString(), keyFor(after.at(row)));
        // kept[i] was made from row i, which held before[i]. In "reordered" the index of tok-c
        // moves from row 2 to 0 and that of tok-a from 0 to 1; in "all replaced" both indexes
        // become invalid.
        for (qsizetype i = 0; i < kept.size(); ++i) {
            const qsizetype now = after.indexOf(before.at(i));
            QCOMPARE(kept.at(i).isValid(), now >= 0);
            if (now >= 0)
                QCOMPARE(kept.at(i).row(), int(now));
        }
        // Signal counts are compared only for equal lists. In the other cases plan names can shift
        // with the position, see item(), so further dataChanged signals are legitimate.
        if (before == after) {
            QCOMPARE(inserts.size() + removes.size() + moves.size(), 0);
            QCOMPARE(changes.size(), retagged.isEmpty() ? 0 : 1);
            if (!retagged.isEmpty()) {
                const int row = int(after.indexOf(retagged));
                QCOMPARE(changes.first().at(0).toModelIndex().row(), row);
                // Argument 2 of dataChanged is the list of changed roles. Naming just the node
                // count spares views a refresh of the other roles.
                QCOMPARE(changes.first().at(2).value<QList<int>>(),
                         QList<int>{ SubscriptionListModel::NodeCountRole });
                QCOMPARE(roleValue(*model, row, "nodeCount").toInt(), 4);
            }
        }
    }

    // The picker's rows are the display order of getNodes, with each row's flag, for the
    // subscription given by its key; a key the list lacks shows none.
    void clusterRowsOfASubscription()
    {
        ClusterListModel *model = handler->clusterModel();
        QAbstractItemModelTester tester(model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(fetch({ u"tok-a"_s, u"tok-b"_s }));

        // tok-a comes twice so that the model is also switched back to a subscription it showed
        // before; the row count goes 3, 1, 3.
        for (const QString &token : { u"tok-a"_s, u"tok-b"_s, u"tok-a"_s }) {
            handler->showClusters(keyFor(token));
            const QVariantList nodes = handler->getNodes(keyFor(token));
            QCOMPARE(model->count(), nodes.size());
            for (int row = 0; row < model->count(); ++row) {
                const QVariantMap node = nodes.at(row).toMap();
                for (const char *role : { "name", "count", "hasVip" })
                    QCOMPARE(roleValue(*model, row, role), node.value(QString::fromLatin1(role)));
                QCOMPARE(roleValue(*model, row, "flagIcon").toString(),
                         handler->clusterFlagIconPath(node.value(u"name"_s).toString()));
            }
        }
        QCOMPARE(roleValue(*model, 0, "name").toString(), u"HK"_s);
        QCOMPARE(roleValue(*model, 0, "flagIcon").toString(), u"qrc:/flags/hk.png"_s);

        // tok-c could be downloaded, yet it is not in the fetched list, so its key finds nothing.
        handler->showClusters(keyFor(u"tok-c"_s));
        QCOMPARE(model->count(), 0);
        handler->showClusters(keyFor(u"tok-b"_s));
        QCOMPARE(model->count(), 1);
        handler->showClusters(QString());
        QCOMPARE(model->count(), 0);
    }

    // The shown clusters follow their subscription through a refresh, by country: a refresh
    // that changes its servers refills them by key, one that drops it empties them.
    // Labels without a region keep their order unless a VIP server moves one ahead.
    void clusterRefillByKey_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        // order holds the cluster names expected from top to bottom after the second fetch.
        QTest::addColumn<QStringList>("order");
        QTest::addRow("same servers") << QStringList{ u"Alpha-1"_s, u"Beta-1"_s, u"Gamma-1"_s }
                                      << QStringList{ u"Alpha-1"_s, u"Beta-1"_s, u"Gamma-1"_s }
                                      << QStringList{ u"Alpha"_s, u"Beta"_s, u"Gamma"_s };
        // Only Gamma's server changes, to a VIP one, so its row has to move from 2 to 0 while
        // Alpha and Beta keep their relative order.
        QTest::addRow("reordered") << QStringList{ u"Alpha-1"_s, u"Beta-1"_s, u"Gamma-1"_s }
                                   << QStringList{ u"Alpha-1"_s, u"Beta-1"_s, u"Gamma-VIP-1"_s }
                                   << QStringList{ u"Gamma"_s, u"Alpha"_s, u"Beta"_s };
        QTest::addRow("inserted in the middle")
                << QStringList{ u"Alpha-1"_s, u"Gamma-1"_s }
                << QStringList{ u"Alpha-1"_s, u"Beta-1"_s, u"Gamma-1"_s }
                << QStringList{ u"Alpha"_s, u"Beta"_s, u"Gamma"_s };
        QTest::addRow("removed from the middle")
                << QStringList{ u"Alpha-1"_s, u"Beta-1"_s, u"Gamma-1"_s }
                << QStringList{ u"Alpha-1"_s, u"Gamma-1"_s }
                << QStringList{ u"Alpha"_s, u"Gamma"_s };
        QTest::addRow("all replaced") << QStringList{ u"Alpha-1"_s, u"Beta-1"_s }
                                      << QStringList{ u"Delta-1"_s, u"Omega-1"_s }
                                      << QStringList{ u"Delta"_s, u"Omega"_s };
        // An empty after stands for a list without the subscription, not for a subscription
        // without servers.
        QTest::addRow("subscription left")
                << QStringList{ u"Alpha-1"_s, u"Beta-1"_s } << QStringList{} << QStringList{};
    }

    void clusterRefillByKey()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QStringList, order);
        const QStringList tagsBefore = tagsByToken.value(u"tok-c"_s);
        tagsByToken[u"tok-c"_s] = before;
        // tok-c is second in this list and first in the next one, so the shown subscription must
        // be found again by its key; a remembered row number would lead to tok-b.
        QVERIFY(fetch({ u"tok-b"_s, u"tok-c"_s }));
        ClusterListModel *model = handler->clusterModel();
        handler->showClusters(keyFor(u"tok-c"_s));
        QAbstractItemModelTester tester(model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QHash<QString, QPersistentModelIndex> kept;
        for (int row = 0; row < model->count(); ++row)
            kept.insert(roleValue(*model, row, "name").toString(),
                        QPersistentModelIndex(model->index(row)));
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);

        tagsByToken[u"tok-c"_s] = after;
        QVERIFY(fetch(after.isEmpty() ? QStringList{ u"tok-b"_s }
                                      : QStringList{ u"tok-c"_s, u"tok-b"_s }));
        tagsByToken[u"tok-c"_s] = tagsBefore;

        QCOMPARE(resets.size(), 0);
        QStringList names;
        for (int row = 0; row < model->count(); ++row)
            names << roleValue(*model, row, "name").toString();
        QCOMPARE(names, order);
        // In "removed from the middle" the index of Beta becomes invalid and that of Gamma moves
        // from row 2 to 1.
        for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
            QCOMPARE(it.value().isValid(), order.contains(it.key()));
            if (it.value().isValid())
                QCOMPARE(it.value().row(), int(order.indexOf(it.key())));
        }
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Both names are part of QStandardPaths::AppDataLocation, so they are set before initTestCase
    // opens the database.
    QCoreApplication::setOrganizationName(QString::fromLatin1(AppInfo::OrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(AppInfo::ApplicationName));
    TestSubscriptionModels test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_subscriptionmodels.moc"
