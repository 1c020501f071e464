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
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kListPath = u"/v1/public/user/subscribe"_s;
const QString kDownloadPath = u"/api/subscribe"_s;

QJsonObject item(int id, const QString &token)
{
    return { { u"id"_s, id },
             { u"token"_s, token },
             { u"expire_time"_s, 1'900'000'000 },
             { u"subscribe_id"_s, 100 + id },
             { u"subscribe"_s,
               QJsonObject{ { u"id"_s, 100 + id }, { u"name"_s, u"Plan %1"_s.arg(id) } } } };
}

QString keyFor(const QString &token)
{
    return u"https://127.0.0.1:%1/api/subscribe?token=%2"_s.arg(TestSupport::backendPort())
            .arg(token);
}

QVariant roleValue(const QAbstractItemModel &model, int row, const QByteArray &role)
{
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
    QHash<QString, QStringList> tagsByToken;

    // Serves the tokens (their tags from tagsByToken) and runs a fetch to its end.
    bool fetch(const QStringList &tokens)
    {
        QJsonArray items;
        for (qsizetype i = 0; i < tokens.size(); ++i)
            items.append(item(int(i) + 1, tokens.at(i)));
        backend->on("GET", kListPath, FakeBackend::success(QJsonObject{ { u"list"_s, items } }));
        QSignalSpy fetched(handler, &SubscribeHandler::nodesFetched);
        QSignalSpy failed(handler, &SubscribeHandler::fetchFailed);
        if (!handler->fetchNodes())
            return false;
        return QTest::qWaitFor([&] { return fetched.size() + failed.size() > 0; }, 10000)
                && fetched.size() == 1;
    }

private slots:
    void initTestCase()
    {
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
        tagsByToken = { { u"tok-a"_s, { u"DE-1"_s, u"US-1"_s, u"DE-2"_s, u"HK-VIP-2"_s } },
                        { u"tok-b"_s, { u"JP-1"_s } },
                        { u"tok-c"_s, { u"FR-1"_s, u"FR-2"_s } } };
    }

    void init()
    {
        QVERIFY(TestSupport::signIn(*backend, u"user@example.com"_s, u"secret"_s, u"session-1"_s));
    }

    void cleanup() { AuthHandler::getInstance()->logout(); }

    // The rows follow every stored list: same length in place, another length replaced, sign-out
    // empties them; the cards' rows keep their objects when only their content changes.
    void subscriptionRowsFollowTheList()
    {
        SubscriptionListModel *model = handler->subscriptionModel();
        QAbstractItemModelTester tester(model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(model, &QAbstractItemModel::dataChanged);

        QVERIFY(fetch({ u"tok-a"_s, u"tok-b"_s }));
        QCOMPARE(model->count(), 2);
        QCOMPARE(model->count(), handler->subscriptionCount());
        QCOMPARE(resets.size(), 1);
        for (int row = 0; row < 2; ++row) {
            const QVariantMap map = handler->getSubscription(row);
            QCOMPARE(roleValue(*model, row, "url"), map.value(u"url"_s));
            QCOMPARE(roleValue(*model, row, "name"), map.value(u"name"_s));
            QCOMPARE(roleValue(*model, row, "expireTime"), map.value(u"expire_time"_s));
            QCOMPARE(roleValue(*model, row, "nodeCount"), map.value(u"node_count"_s));
        }
        QCOMPARE(roleValue(*model, 0, "url").toString(), keyFor(u"tok-a"_s));
        QCOMPARE(roleValue(*model, 0, "nodeCount").toInt(), 3);

        QVERIFY(fetch({ u"tok-c"_s, u"tok-a"_s }));
        QCOMPARE(resets.size(), 1);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first().at(0).toModelIndex().row(), 0);
        QCOMPARE(changes.first().at(1).toModelIndex().row(), 1);
        QCOMPARE(roleValue(*model, 0, "url").toString(), keyFor(u"tok-c"_s));
        QCOMPARE(roleValue(*model, 1, "name").toString(), u"Plan 2"_s);

        QVERIFY(fetch({ u"tok-b"_s }));
        QCOMPARE(resets.size(), 2);
        QCOMPARE(model->count(), 1);

        AuthHandler::getInstance()->logout();
        QCOMPARE(model->count(), 0);
        QCOMPARE(resets.size(), 3);
    }

    // The picker's rows are the display order of getNodes, with each row's flag.
    void clusterRowsOfASubscription()
    {
        ClusterListModel *model = handler->clusterModel();
        QAbstractItemModelTester tester(model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(fetch({ u"tok-a"_s, u"tok-b"_s }));

        for (const int index : { 0, 1, 0 }) {
            handler->showClusters(index);
            const QVariantList nodes = handler->getNodes(index);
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

        handler->showClusters(5);
        QCOMPARE(model->count(), 0);
        handler->showClusters(1);
        QCOMPARE(model->count(), 1);
        handler->showClusters(-1);
        QCOMPARE(model->count(), 0);
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QString::fromLatin1(AppInfo::OrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(AppInfo::ApplicationName));
    TestSubscriptionModels test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_subscriptionmodels.moc"
