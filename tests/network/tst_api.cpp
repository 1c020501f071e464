#include "fakeBackend.h"
#include "network/api.h"
#include "network/apiEndpoints.h"
#include "network/networkHandler.h"
#include "testsupport.h"

#include <QJsonDocument>
#include <QTest>

#include <limits>

// Test-only records covering every kind of member.
namespace API {
struct ProbeItem
{
    qint64 id = 0;
    QString name;
};

struct ProbeRecord
{
    QString text;
    int count = 0;
    double ratio = 0;
    bool flag = false;
    qint64 big = 0;
    ProbeItem item;
    std::vector<ProbeItem> items;
    QStringList tags;
    std::optional<bool> maybeFlag;
    std::optional<int> maybeCount;
    std::optional<ProbeItem> maybeItem;
};

struct ProbeResponse
{
    QString msg;
    ProbeRecord data;
};

template<>
inline ProbeItem fromJson<ProbeItem>(const QJsonObject &o)
{
    ProbeItem item;
    item.id = readInt64(o, "id");
    item.name = readString(o, "name");
    return item;
}

template<>
inline ProbeRecord fromJson<ProbeRecord>(const QJsonObject &o)
{
    ProbeRecord r;
    r.text = readString(o, "text");
    r.count = readInt(o, "count");
    r.ratio = readDouble(o, "ratio");
    r.flag = readBool(o, "flag");
    r.big = readInt64(o, "big");
    r.item = readRecord<ProbeItem>(o, "item");
    r.items = readRecords<ProbeItem>(o, "items");
    r.tags = readStrings(o, "tags");
    r.maybeFlag = readOptional<bool>(o, "maybe_flag");
    r.maybeCount = readOptional<int>(o, "maybe_count");
    r.maybeItem = readOptional<ProbeItem>(o, "maybe_item");
    return r;
}

template<>
inline ProbeResponse fromJson<ProbeResponse>(const QJsonObject &o)
{
    return { readString(o, "msg"), readRecord<ProbeRecord>(o, "data") };
}
} // namespace API

using namespace Qt::StringLiterals;

namespace {
QJsonObject object(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

template<typename T>
QVariant optionalVariant(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// The member named by the test row, as a variant (an absent optional is an invalid variant).
QVariant member(const API::ProbeRecord &r, const QString &name)
{
    if (name == QLatin1String("text"))
        return r.text;
    if (name == QLatin1String("count"))
        return r.count;
    if (name == QLatin1String("ratio"))
        return r.ratio;
    if (name == QLatin1String("flag"))
        return r.flag;
    if (name == QLatin1String("big"))
        return r.big;
    if (name == QLatin1String("item"))
        return QStringList{ QString::number(r.item.id), r.item.name };
    if (name == QLatin1String("tags"))
        return r.tags;
    if (name == QLatin1String("maybe_flag"))
        return optionalVariant(r.maybeFlag);
    if (name == QLatin1String("maybe_count"))
        return optionalVariant(r.maybeCount);
    if (name == QLatin1String("maybe_item"))
        return r.maybeItem ? QVariant(r.maybeItem->id) : QVariant();
    if (name == QLatin1String("items")) {
        QStringList ids;
        for (const auto &item : r.items)
            ids.append(QString::number(item.id) + QLatin1Char(':') + item.name);
        return ids;
    }
    return u"unknown member"_s;
}
} // namespace

class TestApi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::trustTestCertificate(); }

    void memberConversion_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("expected");
        auto row = [](const char *tag, const char *json, const char *name, const QVariant &value) {
            QTest::newRow(tag) << QByteArray(json) << QString::fromLatin1(name) << value;
        };
        const qint64 beyondDouble = 9007199254740993;

        row("text", R"({"text":"hi"})", "text", u"hi"_s);
        row("text missing", "{}", "text", QString());
        row("text from number", R"({"text":5})", "text", QString());

        row("int", R"({"count":7})", "count", 7);
        row("int from 3.5", R"({"count":3.5})", "count", 0);
        row("int from string", R"({"count":"7"})", "count", 0);
        row("int from bool", R"({"count":true})", "count", 0);
        row("int missing", "{}", "count", 0);

        row("double", R"({"ratio":2.5})", "ratio", 2.5);
        row("double from integer", R"({"ratio":3})", "ratio", 3.0);
        row("double from string", R"({"ratio":"2.5"})", "ratio", 0.0);

        row("bool", R"({"flag":true})", "flag", true);
        row("bool from 1", R"({"flag":1})", "flag", false);
        row("bool from string", R"({"flag":"true"})", "flag", false);

        row("int64 beyond double precision", R"({"big":9007199254740993})", "big", beyondDouble);
        row("int64 from digit string", R"({"big":"9007199254740993"})", "big", beyondDouble);
        row("int64 from negative string", R"({"big":"-5"})", "big", qint64(-5));
        row("int64 from other string", R"({"big":"abc"})", "big", qint64(0));
        row("int64 from object", R"({"big":{}})", "big", qint64(0));
        row("int64 missing", "{}", "big", qint64(0));
        // Beyond the 64-bit range: the nearest end, never a wrapped value.
        const qint64 largest = std::numeric_limits<qint64>::max();
        const qint64 smallest = std::numeric_limits<qint64>::min();
        row("int64 largest", R"({"big":9223372036854775807})", "big", largest);
        row("int64 smallest", R"({"big":-9223372036854775808})", "big", smallest);
        row("int64 just beyond", R"({"big":9223372036854775808})", "big", largest);
        row("int64 from 9.3e18", R"({"big":9.3e18})", "big", largest);
        row("int64 from 1e300", R"({"big":1e300})", "big", largest);
        row("int64 from -1e300", R"({"big":-1e300})", "big", smallest);

        row("nested record", R"({"item":{"id":"7","name":"n"}})", "item",
            QStringList{ u"7"_s, u"n"_s });
        row("nested record from number", R"({"item":5})", "item", QStringList{ u"0"_s, QString() });

        row("records with a non-object", R"({"items":[1,{"id":7}]})", "items",
            QStringList{ u"0:"_s, u"7:"_s });
        row("records from string", R"({"items":"x"})", "items", QStringList());

        row("texts with a non-string", R"({"tags":["a",2,"b"]})", "tags",
            QStringList{ u"a"_s, QString(), u"b"_s });
        row("texts from object", R"({"tags":{}})", "tags", QStringList());

        row("optional null", R"({"maybe_flag":null})", "maybe_flag", QVariant());
        row("optional missing", "{}", "maybe_flag", QVariant());
        row("optional false", R"({"maybe_flag":false})", "maybe_flag", false);
        row("optional zero", R"({"maybe_count":0})", "maybe_count", 0);
        row("optional of other type", R"({"maybe_count":"x"})", "maybe_count", 0);
        row("optional record", R"({"maybe_item":{"id":3}})", "maybe_item", qint64(3));
        row("optional record null", R"({"maybe_item":null})", "maybe_item", QVariant());
    }

    void memberConversion()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, name);
        QFETCH(QVariant, expected);
        QCOMPARE(member(API::fromJson<API::ProbeRecord>(object(json)), name), expected);
    }

    void envelope_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<int>("count");

        QTest::addRow("success") << QByteArray(R"({"msg":"success","data":{"count":2}})") << true
                                 << 2;
        QTest::addRow("success without data") << QByteArray(R"({"msg":"success"})") << true << 0;
        QTest::addRow("capitalised")
                << QByteArray(R"({"msg":"Success","data":{"count":2}})") << false << 2;
        QTest::addRow("trailing blank") << QByteArray(R"({"msg":"success "})") << false << 0;
        QTest::addRow("msg not a string") << QByteArray(R"({"msg":1})") << false << 0;
        QTest::addRow("no msg") << QByteArray(R"({"data":{}})") << false << 0;
        QTest::addRow("array body") << QByteArray(R"([{"msg":"success"}])") << false << 0;
        QTest::addRow("not JSON") << QByteArray("success") << false << 0;
        QTest::addRow("empty") << QByteArray() << false << 0;
    }

    void envelope()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(int, count);
        const QJsonObject reply = QJsonDocument::fromJson(body).object();
        const auto response = API::fromJson<API::ProbeResponse>(reply);
        QCOMPARE(response.msg == API::SuccessMsg, success);
        QCOMPARE(response.data.count, count);
        QCOMPARE(API::SuccessMsg.size(), 7);
    }

    void arrays()
    {
        const QJsonArray mixed
                = QJsonDocument::fromJson(R"([1,{"id":7,"name":"x"},"s",null])").array();
        const auto records = API::arrayFromJson<API::ProbeItem>(mixed);
        QCOMPARE(records.size(), size_t(4));
        QCOMPARE(records[0].id, 0);
        QCOMPARE(records[1].id, 7);
        QCOMPARE(records[1].name, u"x"_s);
        QCOMPARE(records[2].id, 0);

        const QJsonArray texts = QJsonDocument::fromJson(R"(["a",2,"b",null])").array();
        QCOMPARE(API::strArrayFromJson(texts),
                 (QStringList{ u"a"_s, QString(), u"b"_s, QString() }));
        QVERIFY(API::arrayFromJson<API::ProbeItem>(QJsonArray()).empty());
    }

    void endpointsReachTheBackend_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("path");
        const QList<std::tuple<const char *, QString, const char *>> table = {
#define ROW(constant, path) { #constant, ApiEndpoints::constant, path }
            ROW(Auth::Login, "/v1/auth/login"),
            ROW(Auth::Register, "/v1/auth/register"),
            ROW(Auth::ResetPassword, "/v1/auth/reset"),
            ROW(Auth::Check, "/v1/auth/check"),
            ROW(Auth::Config, "/v1/auth/config"),
            ROW(User::Info, "/v1/public/user/info"),
            ROW(User::Subscribe, "/v1/public/user/subscribe"),
            ROW(Portal::Subscribe, "/v1/public/portal/subscribe"),
            ROW(Portal::PaymentMethod, "/v1/public/portal/payment-method"),
            ROW(Portal::Purchase, "/v1/public/portal/purchase"),
            ROW(Portal::PrePurchase, "/v1/public/portal/pre"),
            ROW(Portal::OrderCheckout, "/v1/public/portal/order/checkout"),
            ROW(Portal::OrderStatus, "/v1/public/portal/order/status"),
            ROW(Order::Pre, "/v1/public/order/pre"),
            ROW(Order::Purchase, "/v1/public/order/purchase"),
            ROW(Order::Renewal, "/v1/public/order/renewal"),
            ROW(Order::List, "/v1/public/order/list"),
            ROW(Order::Detail, "/v1/public/order/detail"),
            ROW(Order::Close, "/v1/public/order/close"),
            ROW(Subscribe::List, "/v1/public/subscribe/list"),
            ROW(Subscribe::NodeList, "/v1/public/subscribe/node/list"),
            ROW(Subscribe::ClaimFree, "/v1/public/subscribe/claim_free"),
            ROW(Subscribe::Config, "/api/subscribe"),
            ROW(Common::SiteConfig, "/v1/common/site/config"),
            ROW(Common::SendCode, "/v1/common/send_code"),
            ROW(Common::CheckCode, "/v1/common/check_verification_code"),
            ROW(Common::Heartbeat, "/v1/common/heartbeat"),
            ROW(Announcement::List, "/v1/public/announcement/list"),
            ROW(Ticket::Create, "/v1/public/ticket/"),
            ROW(Ticket::List, "/v1/public/ticket/list"),
            ROW(Ticket::Detail, "/v1/public/ticket/detail"),
            ROW(Ticket::Follow, "/v1/public/ticket/follow"),
            ROW(Ticket::Update, "/v1/public/ticket/"),
#undef ROW
        };
        for (const auto &[name, endpoint, path] : table)
            QTest::addRow("%s", name) << endpoint << QString::fromLatin1(path);
    }

    // Every constant is the HTTPS base of this build plus its path, and a request to it arrives.
    void endpointsReachTheBackend()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, path);
        QCOMPARE(ApiEndpoints::BaseURL, u"https://127.0.0.1:%1"_s.arg(TestSupport::backendPort()));
        QCOMPARE(endpoint, ApiEndpoints::BaseURL + path);
        FakeBackend backend;
        backend.on("GET", path, FakeBackend::success());
        QUrl url(endpoint);
        url.setQuery(u"token=t"_s);
        const QJsonObject reply
                = NetworkHandler::getDirectInstance()->request().url(url).get().object();
        QCOMPARE(reply.value(QLatin1String("msg")).toString(), u"success"_s);
        QCOMPARE(backend.lastRequest().path, path);
    }
};

QTEST_GUILESS_MAIN(TestApi)
#include "tst_api.moc"
