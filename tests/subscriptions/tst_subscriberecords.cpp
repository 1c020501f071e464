#include "subscriptions/subscribeRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QJsonObject parseObject(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class TestSubscribeRecords : public QObject
{
    Q_OBJECT

private slots:
    void fullItem()
    {
        const auto item = API::fromJson<API::UserSubscribeItem>(parseObject(R"({
            "id": 11, "user_id": 12, "order_id": 13, "subscribe_id": 14,
            "subscribe": {"id": 14, "name": "Pro", "description": "Fast", "extra": 1},
            "start_time": 1700000000, "expire_time": 1800000000000, "finished_at": 5,
            "reset_time": 6, "traffic": 107374182400, "download": 8, "upload": 9,
            "token": "tok", "status": 1, "created_at": 10, "updated_at": 20,
            "is_try_out": true,
            "nodes": [{"id": 3, "name": "n", "uuid": "u", "protocol": "vless", "port": 443,
                       "address": "a.example", "tags": ["x", 2, null, "y"], "country": "JP",
                       "city": "Tokyo", "created_at": 30}]
        })"));
        QCOMPARE(item.id, 11);
        QCOMPARE(item.user_id, 12);
        QCOMPARE(item.order_id, 13);
        QCOMPARE(item.subscribe_id, 14);
        QCOMPARE(item.subscribe.id, 14);
        QCOMPARE(item.subscribe.name, u"Pro"_s);
        QCOMPARE(item.subscribe.description, u"Fast"_s);
        QCOMPARE(item.start_time, 1700000000);
        QCOMPARE(item.expire_time, 1800000000000);
        QCOMPARE(item.finished_at, 5);
        QCOMPARE(item.reset_time, 6);
        QCOMPARE(item.traffic, 107374182400);
        QCOMPARE(item.download, 8);
        QCOMPARE(item.upload, 9);
        QCOMPARE(item.token, u"tok"_s);
        QCOMPARE(item.status, 1);
        QCOMPARE(item.created_at, 10);
        QCOMPARE(item.updated_at, 20);
        QVERIFY(item.is_try_out);
        QCOMPARE(item.nodes.size(), size_t(1));
        const API::SubscribeNodeInfo &node = item.nodes.front();
        QCOMPARE(node.id, 3);
        QCOMPARE(node.name, u"n"_s);
        QCOMPARE(node.uuid, u"u"_s);
        QCOMPARE(node.protocol, u"vless"_s);
        QCOMPARE(node.port, 443);
        QCOMPARE(node.address, u"a.example"_s);
        QCOMPARE(node.tags, (QStringList{ u"x"_s, QString(), QString(), u"y"_s }));
        QCOMPARE(node.country, u"JP"_s);
        QCOMPARE(node.city, u"Tokyo"_s);
        QCOMPARE(node.created_at, 30);
    }

    void emptyObjectGivesDefaults()
    {
        const auto item = API::fromJson<API::UserSubscribeItem>({});
        QCOMPARE(item.id, 0);
        QCOMPARE(item.subscribe.name, QString());
        QCOMPARE(item.expire_time, 0);
        QCOMPARE(item.token, QString());
        QVERIFY(!item.is_try_out);
        QVERIFY(item.nodes.empty());
        QVERIFY(!API::hasExpired(item.expire_time, QDateTime::currentMSecsSinceEpoch()));
    }

    void mistypedValues()
    {
        const auto item = API::fromJson<API::UserSubscribeItem>(parseObject(R"({
            "id": 3.5, "status": "1", "expire_time": "1700000000", "traffic": null,
            "token": 5, "subscribe": [1], "nodes": {"id": 1}, "is_try_out": "true"
        })"));
        QCOMPARE(item.id, 0);
        QCOMPARE(item.status, 0);
        QCOMPARE(item.expire_time, 1700000000);
        QCOMPARE(item.traffic, 0);
        QCOMPARE(item.token, QString());
        QCOMPARE(item.subscribe.id, 0);
        QVERIFY(item.nodes.empty());
        QVERIFY(!item.is_try_out);
    }

    void listKeepsEveryElement()
    {
        const auto items = API::arrayFromJson<API::UserSubscribeItem>(
                QJsonDocument::fromJson(R"([1, {"id": 7}])").array());
        QCOMPARE(items.size(), size_t(2));
        QCOMPARE(items.at(0).id, 0);
        QCOMPARE(items.at(1).id, 7);
    }

    void expiry_data()
    {
        QTest::addColumn<qint64>("expireTime");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<bool>("expired");
        const qint64 now = 1'700'000'000'000LL;
        QTest::addRow("zero never expires") << qint64(0) << now << false;
        QTest::addRow("negative never expires") << qint64(-5) << now << false;
        QTest::addRow("seconds in the future") << qint64(1'700'000'001) << now << false;
        QTest::addRow("seconds equal to now") << qint64(1'700'000'000) << now << true;
        QTest::addRow("seconds in the past") << qint64(1'699'999'999) << now << true;
        QTest::addRow("milliseconds one after now") << now + 1 << now << false;
        QTest::addRow("milliseconds equal to now") << now << now << true;
        QTest::addRow("largest seconds value") << qint64(99'999'999'999) << now << false;
        QTest::addRow("smallest milliseconds value (1973)")
                << qint64(100'000'000'000) << now << true;
        QTest::addRow("one second after the epoch") << qint64(1) << now << true;
    }

    void expiry()
    {
        QFETCH(qint64, expireTime);
        QFETCH(qint64, now);
        QFETCH(bool, expired);
        QCOMPARE(API::hasExpired(expireTime, now), expired);
    }

    void epochMilliseconds_data()
    {
        QTest::addColumn<qint64>("time");
        QTest::addColumn<qint64>("msecs");
        QTest::addRow("zero") << qint64(0) << qint64(0);
        QTest::addRow("negative") << qint64(-1) << qint64(-1);
        QTest::addRow("one second") << qint64(1) << qint64(1000);
        QTest::addRow("seconds") << qint64(1'700'000'000) << qint64(1'700'000'000'000);
        QTest::addRow("largest seconds value")
                << qint64(99'999'999'999) << qint64(99'999'999'999'000);
        QTest::addRow("milliseconds pass") << qint64(100'000'000'000) << qint64(100'000'000'000);
        QTest::addRow("recent milliseconds")
                << qint64(1'700'000'000'000) << qint64(1'700'000'000'000);
    }

    void epochMilliseconds()
    {
        QFETCH(qint64, time);
        QFETCH(qint64, msecs);
        QCOMPARE(API::toEpochMsecs(time), msecs);
    }
};

QTEST_GUILESS_MAIN(TestSubscribeRecords)
#include "tst_subscriberecords.moc"
