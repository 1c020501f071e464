// Reading the account replies into records: defaults, optional members, lists and conversions.

#include "auth/authRecords.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
QJsonObject parse(const char *json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad test JSON: %s", json);
    return document.object();
}
} // namespace

class TestAuthRecords : public QObject
{
    Q_OBJECT

private slots:
    void fullUserRecord()
    {
        const auto user = API::fromJson<API::User>(parse(R"({
            "id": 7, "avatar": "a.png", "balance": 250, "commission": 1.5,
            "referral_percentage": 10, "only_first_purchase": true, "gift_amount": 1234,
            "telegram": 99, "refer_code": "INV", "referer_id": 3, "enable": true,
            "is_admin": false, "enable_balance_notify": true, "enable_login_notify": true,
            "enable_subscribe_notify": true, "enable_trade_notify": true,
            "auth_methods": [1, {"auth_type": "email", "auth_identifier": "a@b.c",
                                 "verified": true}],
            "user_devices": [{"id": 2, "ip": "10.0.0.1", "identifier": "dev", "user_agent": "ua",
                              "online": true, "enabled": true, "created_at": "1700000000",
                              "updated_at": 1700000001}],
            "rules": ["a", 2, null, "b"],
            "created_at": 1700000002, "updated_at": "1700000003", "deleted_at": 1700000004
        })"));

        QCOMPARE(user.id, 7);
        QCOMPARE(user.avatar, u"a.png"_s);
        QCOMPARE(user.balance, 250.0);
        QCOMPARE(user.commission, 1.5);
        QCOMPARE(user.referral_percentage, 10.0);
        QVERIFY(user.only_first_purchase);
        QCOMPARE(user.gift_amount, 1234.0);
        QCOMPARE(user.telegram, 99);
        QCOMPARE(user.refer_code, u"INV"_s);
        QCOMPARE(user.referer_id, 3);
        QVERIFY(user.enable);
        QCOMPARE(user.is_admin, std::optional<bool>(false));
        QVERIFY(user.enable_balance_notify && user.enable_login_notify
                && user.enable_subscribe_notify && user.enable_trade_notify);
        QCOMPARE(user.auth_methods.size(), size_t(2));
        QCOMPARE(user.auth_methods[0].auth_type, QString());
        QVERIFY(!user.auth_methods[0].verified);
        QCOMPARE(user.auth_methods[1].auth_type, u"email"_s);
        QCOMPARE(user.auth_methods[1].auth_identifier, u"a@b.c"_s);
        QVERIFY(user.auth_methods[1].verified);
        QCOMPARE(user.user_devices.size(), size_t(1));
        const API::UserDevice &device = user.user_devices[0];
        QCOMPARE(device.id, 2);
        QCOMPARE(device.ip, u"10.0.0.1"_s);
        QCOMPARE(device.identifier, u"dev"_s);
        QCOMPARE(device.user_agent, u"ua"_s);
        QVERIFY(device.online && device.enabled);
        QCOMPARE(device.created_at, qint64(1700000000));
        QCOMPARE(device.updated_at, qint64(1700000001));
        QCOMPARE(user.rules, (QStringList{ u"a"_s, QString(), QString(), u"b"_s }));
        QCOMPARE(user.created_at, qint64(1700000002));
        QCOMPARE(user.updated_at, qint64(1700000003));
        QCOMPARE(user.deleted_at, std::optional<qint64>(1700000004));
    }

    void userOptionalsAndDefaults_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<std::optional<bool>>("isAdmin");
        QTest::addColumn<std::optional<qint64>>("deletedAt");
        QTest::addColumn<double>("balance");
        QTest::addColumn<int>("id");

        QTest::addRow("missing") << QByteArray("{}") << std::optional<bool>()
                                 << std::optional<qint64>() << 0.0 << 0;
        QTest::addRow("null") << QByteArray(R"({"is_admin": null, "deleted_at": null})")
                              << std::optional<bool>() << std::optional<qint64>() << 0.0 << 0;
        QTest::addRow("false and zero")
                << QByteArray(R"({"is_admin": false, "deleted_at": 0})")
                << std::optional<bool>(false) << std::optional<qint64>(0) << 0.0 << 0;
        QTest::addRow("other types")
                << QByteArray(R"({"is_admin": "yes", "deleted_at": "12", "balance": "250",
                                  "id": 3.5})")
                << std::optional<bool>(false) << std::optional<qint64>(12) << 0.0 << 0;
    }

    void userOptionalsAndDefaults()
    {
        QFETCH(QByteArray, json);
        QFETCH(std::optional<bool>, isAdmin);
        QFETCH(std::optional<qint64>, deletedAt);
        QFETCH(double, balance);
        QFETCH(int, id);

        const auto user = API::fromJson<API::User>(parse(json.constData()));
        QCOMPARE(user.is_admin, isAdmin);
        QCOMPARE(user.deleted_at, deletedAt);
        QCOMPARE(user.balance, balance);
        QCOMPARE(user.id, id);
        QVERIFY(user.auth_methods.empty() && user.user_devices.empty() && user.rules.isEmpty());
    }

    void loginResponse_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("msg");
        QTest::addColumn<QString>("token");

        QTest::addRow("token") << QByteArray(R"({"msg":"success","data":{"token":"t.k.n"}})")
                               << u"success"_s << u"t.k.n"_s;
        QTest::addRow("no data") << QByteArray(R"({"msg":"success"})") << u"success"_s << QString();
        QTest::addRow("data not an object")
                << QByteArray(R"({"msg":"x","data":"t.k.n"})") << u"x"_s << QString();
        QTest::addRow("msg not a string")
                << QByteArray(R"({"msg":1,"data":{"token":5}})") << QString() << QString();
    }

    void loginResponse()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, msg);
        QFETCH(QString, token);
        const auto response = API::fromJson<API::LoginResponse>(parse(json.constData()));
        QCOMPARE(response.msg, msg);
        QCOMPARE(response.token, token);
    }

    void codeResponses_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("status");
        QTest::addColumn<std::optional<QString>>("code");

        QTest::addRow("status and code")
                << QByteArray(R"({"msg":"success","data":{"status":true,"code":"123456"}})") << true
                << std::optional<QString>(u"123456"_s);
        QTest::addRow("code null")
                << QByteArray(R"({"msg":"success","data":{"status":true,"code":null}})") << true
                << std::optional<QString>();
        QTest::addRow("status missing") << QByteArray(R"({"msg":"success","data":{}})") << false
                                        << std::optional<QString>();
        QTest::addRow("status not a bool") << QByteArray(R"({"msg":"success","data":{"status":1}})")
                                           << false << std::optional<QString>();
    }

    void codeResponses()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, status);
        QFETCH(std::optional<QString>, code);

        const auto sent = API::fromJson<API::SendCodeResponse>(parse(json.constData()));
        QCOMPARE(sent.msg, u"success"_s);
        QCOMPARE(sent.status, status);
        QCOMPARE(sent.code, code);
        const auto checked = API::fromJson<API::CheckCodeResponse>(parse(json.constData()));
        QCOMPARE(checked.msg, u"success"_s);
        QCOMPARE(checked.status, status);
    }
};

QTEST_GUILESS_MAIN(TestAuthRecords)
#include "tst_authrecords.moc"
