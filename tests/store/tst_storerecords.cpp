#include "support/announcementRecords.h"
#include "store/storeRecords.h"
#include "support/ticketRecords.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class TestStoreRecords : public QObject
{
    Q_OBJECT

private slots:
    void readsEnvelope_data();
    void readsEnvelope();
    void readsPlan();
    void readsPlanListWithForeignElements();
    void readsPaymentMethods();
    void readsOptionalMembers_data();
    void readsOptionalMembers();
    void readsOrderDetail();
    void readsPreview();
    void readsTickets();
    void readsAnnouncements();
};

void TestStoreRecords::readsEnvelope_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("msg");
    QTest::addColumn<QString>("symbol");

    QTest::addRow("empty body") << QByteArray() << QString() << QString();
    QTest::addRow("array body") << QByteArray(R"([{"msg":"success"}])") << QString() << QString();
    QTest::addRow("capitalised msg")
            << QByteArray(R"({"msg":"Success","data":{"currency":{"currency_symbol":"€"}}})")
            << u"Success"_s << u"€"_s;
    QTest::addRow("success without data")
            << QByteArray(R"({"msg":"success"})") << u"success"_s << QString();
    QTest::addRow("msg not a string") << QByteArray(R"({"msg":1})") << QString() << QString();
    QTest::addRow("currency not an object")
            << QByteArray(R"({"msg":"success","data":{"currency":"USD"}})") << u"success"_s
            << QString();
}

void TestStoreRecords::readsEnvelope()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, msg);
    QFETCH(QString, symbol);

    const auto reply = API::fromJson<API::SiteConfigResponse>(parse(body));
    QCOMPARE(reply.msg, msg);
    QCOMPARE(reply.msg == API::SuccessMsg, msg == QLatin1String("success"));
    QCOMPARE(reply.data.currency.currency_symbol, symbol);
    QVERIFY(reply.data.site_name.isEmpty());
}

void TestStoreRecords::readsPlan()
{
    const auto plan = API::fromJson<API::Subscribe>(parse(R"({
        "id": 7, "name": "Pro", "language": "zh-CN", "description": "fast",
        "unit_price": 1990, "unit_time": "Month",
        "discount": [{"quantity": 3, "discount": 0.9}, {"quantity": "6", "discount": "x"}],
        "replacement": 2.5, "inventory": "12", "traffic": "8589934592",
        "speed_limit": 100, "device_limit": 3, "quota": 4294967296,
        "nodes": [5, "x", 1.5], "node_tags": ["hk", 3, null],
        "show": true, "sell": "true", "sort": -2, "deduction_ratio": 0.25,
        "allow_deduction": true, "reset_cycle": 1, "renewal_reset": false,
        "show_original_price": true, "created_at": 1700000000000, "updated_at": null
    })"));

    QCOMPARE(plan.id, 7);
    QCOMPARE(plan.name, u"Pro"_s);
    QCOMPARE(plan.language, u"zh-CN"_s);
    QCOMPARE(plan.description, u"fast"_s);
    QCOMPARE(plan.unit_price, 1990.0);
    QCOMPARE(plan.unit_time, u"Month"_s);
    QCOMPARE(plan.discount.size(), std::size_t(2));
    QCOMPARE(plan.discount[0].quantity, 3);
    QCOMPARE(plan.discount[0].discount, 0.9);
    QCOMPARE(plan.discount[1].quantity, 0); // a numeric string is not an int
    QCOMPARE(plan.discount[1].discount, 0.0);
    QCOMPARE(plan.replacement, 0); // a fraction is not an int
    QCOMPARE(plan.inventory, 0);
    QCOMPARE(plan.traffic, Q_INT64_C(8589934592)); // int64 from a string of digits
    QCOMPARE(plan.speed_limit, 100);
    QCOMPARE(plan.device_limit, 3);
    QCOMPARE(plan.quota, 0); // outside the 32-bit range
    QCOMPARE(plan.nodes, (std::vector<int>{ 5, 0, 0 }));
    QCOMPARE(plan.node_tags, (QStringList{ u"hk"_s, QString(), QString() }));
    QCOMPARE(plan.show, true);
    QCOMPARE(plan.sell, false); // a string is not a bool
    QCOMPARE(plan.sort, -2);
    QCOMPARE(plan.deduction_ratio, 0.25);
    QCOMPARE(plan.allow_deduction, true);
    QCOMPARE(plan.reset_cycle, 1);
    QCOMPARE(plan.renewal_reset, false);
    QCOMPARE(plan.show_original_price, true);
    QCOMPARE(plan.created_at, Q_INT64_C(1700000000000)); // beyond 32 bits, kept whole
    QCOMPARE(plan.updated_at, Q_INT64_C(0));
}

void TestStoreRecords::readsPlanListWithForeignElements()
{
    const auto reply = API::fromJson<API::PortalSubscribeListResponse>(parse(R"({
        "msg": "success",
        "data": {"list": [{"id": 1, "discount": {"quantity": 3}}, 42, {"id": 3, "name": "C"}]}
    })"));
    QCOMPARE(reply.msg, u"success"_s);
    QCOMPARE(reply.data.list.size(), std::size_t(3));
    QCOMPARE(reply.data.list[0].id, 1);
    QVERIFY(reply.data.list[0].discount.empty()); // not an array
    QCOMPARE(reply.data.list[1].id, 0); // the number yields a record of defaults
    QVERIFY(reply.data.list[1].name.isEmpty());
    QCOMPARE(reply.data.list[2].id, 3);
    QCOMPARE(reply.data.list[2].name, u"C"_s);

    const auto notAList = API::fromJson<API::PortalSubscribeListResponse>(
            parse(R"({"msg":"success","data":{"list":{"id":1}}})"));
    QVERIFY(notAList.data.list.empty());

    const auto discounts = API::arrayFromJson<API::SubscribeDiscount>(
            QJsonDocument::fromJson(R"([{"quantity":12,"discount":0.8},"x"])").array());
    QCOMPARE(discounts.size(), std::size_t(2));
    QCOMPARE(discounts[0].quantity, 12);
    QCOMPARE(discounts[1].quantity, 0);
}

void TestStoreRecords::readsPaymentMethods()
{
    const auto reply = API::fromJson<API::PaymentMethodListResponse>(parse(R"({
        "msg": "success",
        "data": {"list": [
            {"id": 4, "name": "{\"en-US\":\"Card\"}", "platform": "stripe", "description": "d",
             "icon": "/assets/card.png", "fee_mode": 1, "fee_percent": 2.5, "fee_amount": 30},
            {"id": 5, "name": {"en-US": "Object"}, "platform": "balance"}
        ]}
    })"));
    QCOMPARE(reply.data.list.size(), std::size_t(2));
    const API::PaymentMethod &card = reply.data.list[0];
    QCOMPARE(card.id, 4);
    QCOMPARE(card.name, u"{\"en-US\":\"Card\"}"_s);
    QCOMPARE(card.platform, u"stripe"_s);
    QCOMPARE(card.description, u"d"_s);
    QCOMPARE(card.icon, u"/assets/card.png"_s);
    QCOMPARE(card.fee_mode, 1);
    QCOMPARE(card.fee_percent, 2.5);
    QCOMPARE(card.fee_amount, 30.0);
    QVERIFY(reply.data.list[1].name.isEmpty()); // a name sent as an object is not a string
}

void TestStoreRecords::readsOptionalMembers_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("hasCheckoutUrl");
    QTest::addColumn<QString>("checkoutUrl");

    QTest::addRow("missing") << QByteArray(R"({"type":"stripe"})") << false << QString();
    QTest::addRow("null") << QByteArray(R"({"checkout_url":null})") << false << QString();
    QTest::addRow("empty") << QByteArray(R"({"checkout_url":""})") << true << QString();
    QTest::addRow("number") << QByteArray(R"({"checkout_url":3})") << true << QString();
    QTest::addRow("url") << QByteArray(R"({"checkout_url":"https://pay.example/x"})") << true
                         << u"https://pay.example/x"_s;
}

void TestStoreRecords::readsOptionalMembers()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, hasCheckoutUrl);
    QFETCH(QString, checkoutUrl);

    const QJsonObject reply{ { u"msg"_s, u"success"_s }, { u"data"_s, parse(data) } };
    const auto checkout = API::fromJson<API::CheckoutResponse>(reply);
    QCOMPARE(checkout.data.checkout_url.has_value(), hasCheckoutUrl);
    QCOMPARE(checkout.data.checkout_url.value_or(QString()), checkoutUrl);
}

void TestStoreRecords::readsOrderDetail()
{
    const auto withCommission = API::fromJson<API::OrderDetail>(parse(R"({
        "id": 9, "user_id": 2, "order_no": "A1", "type": 1, "quantity": 3, "price": 5970,
        "amount": 5000, "gift_amount": 10, "discount": 970, "coupon": "C", "coupon_discount": 5,
        "commission": 0, "payment": {"id": 4, "platform": "stripe"}, "method": "card",
        "fee_amount": 12, "trade_no": "T", "status": 2, "subscribe_id": 7,
        "subscribe": {"id": 7, "name": "Pro"}, "created_at": "1700000000", "updated_at": 5
    })"));
    QCOMPARE(withCommission.id, 9);
    QCOMPARE(withCommission.user_id, 2);
    QCOMPARE(withCommission.order_no, u"A1"_s);
    QCOMPARE(withCommission.type, 1);
    QCOMPARE(withCommission.quantity, 3);
    QCOMPARE(withCommission.price, 5970.0);
    QCOMPARE(withCommission.amount, 5000.0);
    QCOMPARE(withCommission.gift_amount, 10.0);
    QCOMPARE(withCommission.discount, 970.0);
    QCOMPARE(withCommission.coupon, u"C"_s);
    QCOMPARE(withCommission.coupon_discount, 5.0);
    QVERIFY(withCommission.commission.has_value());
    QCOMPARE(*withCommission.commission, 0.0);
    QCOMPARE(withCommission.payment.id, 4);
    QCOMPARE(withCommission.payment.platform, u"stripe"_s);
    QCOMPARE(withCommission.method, u"card"_s);
    QCOMPARE(withCommission.fee_amount, 12.0);
    QCOMPARE(withCommission.trade_no, u"T"_s);
    QCOMPARE(withCommission.status, 2);
    QCOMPARE(withCommission.subscribe_id, 7);
    QCOMPARE(withCommission.subscribe.name, u"Pro"_s);
    QCOMPARE(withCommission.created_at, Q_INT64_C(1700000000));
    QCOMPARE(withCommission.updated_at, Q_INT64_C(5));

    QVERIFY(!API::fromJson<API::OrderDetail>(parse(R"({"commission":null})")).commission);
    const auto bare = API::fromJson<API::OrderDetail>(parse(R"({"payment":1,"subscribe":[]})"));
    QVERIFY(!bare.commission);
    QCOMPARE(bare.payment.id, 0);
    QCOMPARE(bare.subscribe.id, 0);

    const auto reply = API::fromJson<API::OrderDetailResponse>(
            parse(R"({"msg":"success","data":{"order_no":"B2","status":5}})"));
    QCOMPARE(reply.data.order_no, u"B2"_s);
    QCOMPARE(reply.data.status, 5);
}

void TestStoreRecords::readsPreview()
{
    const auto reply = API::fromJson<API::PreOrderResponse>(parse(R"({
        "msg": "success",
        "data": {"price": 1999, "amount": 1799, "discount": 200, "coupon": "SAVE",
                 "coupon_discount": 100, "fee_amount": 50.5}
    })"));
    QCOMPARE(reply.data.price, 1999.0);
    QCOMPARE(reply.data.amount, 1799.0);
    QCOMPARE(reply.data.discount, 200.0);
    QCOMPARE(reply.data.coupon, u"SAVE"_s);
    QCOMPARE(reply.data.coupon_discount, 100.0);
    QCOMPARE(reply.data.fee_amount, 50.5);
}

void TestStoreRecords::readsTickets()
{
    const auto reply = API::fromJson<API::TicketListResponse>(parse(R"({
        "msg": "success",
        "data": {"page": 2, "size": 50, "total": "9000000000", "list": [
            {"id": 11, "user_id": 3, "title": "T", "description": "D", "status": 4,
             "follow": [{"id": 1, "ticket_id": 11, "from": "User", "type": 1, "content": "hi",
                         "created_at": "1700000000"}, 7],
             "created_at": 1700000000000, "updated_at": "12"},
            "x"
        ]}
    })"));
    QCOMPARE(reply.data.page, 2);
    QCOMPARE(reply.data.size, 50);
    QCOMPARE(reply.data.total, Q_INT64_C(9000000000));
    QCOMPARE(reply.data.list.size(), std::size_t(2));
    const API::Ticket &ticket = reply.data.list[0];
    QCOMPARE(ticket.id, 11);
    QCOMPARE(ticket.user_id, 3);
    QCOMPARE(ticket.title, u"T"_s);
    QCOMPARE(ticket.description, u"D"_s);
    QCOMPARE(ticket.status, 4);
    QCOMPARE(ticket.created_at, Q_INT64_C(1700000000000));
    QCOMPARE(ticket.updated_at, Q_INT64_C(12));
    QCOMPARE(ticket.follow.size(), std::size_t(2));
    QCOMPARE(ticket.follow[0].id, 1);
    QCOMPARE(ticket.follow[0].ticket_id, 11);
    QCOMPARE(ticket.follow[0].from, u"User"_s);
    QCOMPARE(ticket.follow[0].type, 1);
    QCOMPARE(ticket.follow[0].content, u"hi"_s);
    QCOMPARE(ticket.follow[0].created_at, Q_INT64_C(1700000000));
    QCOMPARE(ticket.follow[1].id, 0);
    QCOMPARE(reply.data.list[1].id, 0);

    const auto follow = API::fromJson<API::CreateFollowResponse>(
            parse(R"({"msg":"success","data":{"id":5,"content":"ok"}})"));
    QCOMPARE(follow.data.id, 5);
    QCOMPARE(follow.data.content, u"ok"_s);
}

void TestStoreRecords::readsAnnouncements()
{
    const auto reply = API::fromJson<API::AnnouncementListResponse>(parse(R"({
        "msg": "success",
        "data": {"total": 3, "announcements": [
            {"id": 1, "title": "A", "content": "<b>x</b>", "show": true, "pinned": true,
             "popup": false, "created_at": "1700000000", "updated_at": 1700000001},
            null,
            {"id": 3, "show": "true", "popup": 1}
        ]}
    })"));
    QCOMPARE(reply.data.total, 3);
    QCOMPARE(reply.data.announcements.size(), std::size_t(3));
    const API::Announcement &first = reply.data.announcements[0];
    QCOMPARE(first.id, 1);
    QCOMPARE(first.title, u"A"_s);
    QCOMPARE(first.content, u"<b>x</b>"_s);
    QCOMPARE(first.show, true);
    QCOMPARE(first.pinned, true);
    QCOMPARE(first.popup, false);
    QCOMPARE(first.created_at, Q_INT64_C(1700000000));
    QCOMPARE(first.updated_at, Q_INT64_C(1700000001));
    QCOMPARE(reply.data.announcements[1].id, 0);
    QCOMPARE(reply.data.announcements[2].show, false); // not JSON booleans
    QCOMPARE(reply.data.announcements[2].popup, false);
}

QTEST_GUILESS_MAIN(TestStoreRecords)
#include "tst_storerecords.moc"
