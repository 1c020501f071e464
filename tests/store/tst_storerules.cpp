#include "store/storeRules.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The store's price and label rules in the three languages the client shows.
class TestStoreRules : public QObject
{
    Q_OBJECT

private slots:
    void quantityLabels_data();
    void quantityLabels();
    void offeredQuantities_data();
    void offeredQuantities();
    void perDayLabels_data();
    void perDayLabels();
    void numbers_data();
    void numbers();
    void badges_data();
    void badges();
    void displaySymbol_data();
    void displaySymbol();
    void paymentMethods_data();
    void paymentMethods();
    void enteredText_data();
    void enteredText();
};

void TestStoreRules::quantityLabels_data()
{
    QTest::addColumn<int>("quantity");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("titleKey");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("days");

    QTest::newRow("monthly 1") << 1 << u"Month"_s << u"en"_s << u"plan_month_card"_s << u"1 mo"_s
                               << 30;
    QTest::newRow("monthly 3") << 3 << u"Month"_s << u"en"_s << u"plan_quarter_card"_s << u"3 mo"_s
                               << 90;
    QTest::newRow("monthly 6 lower case")
            << 6 << u"month"_s << u"zh"_s << u"plan_half_year_card"_s << u"6月"_s << 180;
    QTest::newRow("monthly 12") << 12 << u"Month"_s << u"en"_s << u"plan_year_card"_s << u"12 mo"_s
                                << 360;
    QTest::newRow("monthly 24 traditional")
            << 24 << u"月"_s << u"zh-Hant"_s << u"plan_two_year_card"_s << u"24月"_s << 720;
    QTest::newRow("monthly 2 has no name")
            << 2 << u"Month"_s << u"en"_s << QString() << u"2 mo"_s << 60;
    QTest::newRow("yearly en") << 3 << u"Year"_s << u"en"_s << QString() << u"3 yr"_s << 1095;
    QTest::newRow("yearly zh") << 12 << u"Year"_s << u"zh"_s << QString() << u"12年"_s << 4380;
    QTest::newRow("weekly") << 1 << u"Week"_s << u"en"_s << QString() << u"1 wk"_s << 7;
    QTest::newRow("weekly traditional")
            << 2 << u"周"_s << u"zh-Hant"_s << QString() << u"2周"_s << 14;
    QTest::newRow("daily zh") << 1 << u"Day"_s << u"zh"_s << QString() << u"1天"_s << 1;
    QTest::newRow("daily by 日") << 3 << u"日"_s << u"en"_s << QString() << u"3 day"_s << 3;
    QTest::newRow("unknown unit en")
            << 3 << u"Quarter"_s << u"en"_s << QString() << u"3 Quarter"_s << 0;
    QTest::newRow("unknown unit zh trimmed")
            << 3 << u" Quarter "_s << u"zh"_s << QString() << u"3Quarter"_s << 0;
    QTest::newRow("empty unit en") << 2 << QString() << u"en"_s << QString() << u"2 "_s << 0;
    QTest::newRow("empty unit zh") << 2 << QString() << u"zh"_s << QString() << u"2"_s << 0;
}

void TestStoreRules::quantityLabels()
{
    QFETCH(int, quantity);
    QFETCH(QString, unit);
    QFETCH(QString, language);
    QFETCH(QString, titleKey);
    QFETCH(QString, label);
    QFETCH(int, days);
    QCOMPARE(StoreRules::optionTitleKey(quantity, unit), titleKey);
    QCOMPARE(StoreRules::quantityLabel(quantity, unit, language), label);
    QCOMPARE(StoreRules::daysFor(unit, quantity), days);
}

void TestStoreRules::offeredQuantities_data()
{
    QTest::addColumn<QList<int>>("discounts");
    QTest::addColumn<QList<int>>("quantities");

    QTest::newRow("no discount list") << QList<int>{} << QList<int>{ 1 };
    QTest::newRow("out of order") << QList<int>{ 12, 3, 24 } << QList<int>{ 1, 3, 12, 24 };
    QTest::newRow("unoffered and invalid") << QList<int>{ 0, -4, 2, 36 } << QList<int>{ 1 };
    QTest::newRow("half year") << QList<int>{ 3, 6, 12 } << QList<int>{ 1, 3, 6, 12 };
    QTest::newRow("duplicates") << QList<int>{ 3, 3 } << QList<int>{ 1, 3 };
}

void TestStoreRules::offeredQuantities()
{
    QFETCH(QList<int>, discounts);
    QFETCH(QList<int>, quantities);
    API::Subscribe plan;
    for (const int quantity : discounts)
        plan.discount.push_back({ quantity, 1 });
    QCOMPARE(StoreRules::offeredQuantities(plan), quantities);
}

void TestStoreRules::perDayLabels_data()
{
    QTest::addColumn<int>("quantity");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<double>("price");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("label");

    QTest::newRow("month en") << 1 << u"Month"_s << u"¥"_s << 19.9 << u"en"_s
                              << u"1 mo · ¥0.66 / day"_s;
    QTest::newRow("quarter zh") << 3 << u"Month"_s << u"¥"_s << 54.0 << u"zh"_s
                                << u"3月 · ¥0.60 / 天"_s;
    QTest::newRow("year traditional")
            << 1 << u"Year"_s << u"€"_s << 365.0 << u"zh-Hant"_s << u"1年 · €1.00 / 天"_s;
    QTest::newRow("week halves round up")
            << 1 << u"Week"_s << u"$"_s << 0.035 << u"en"_s << u"1 wk · $0.01 / day"_s;
    QTest::newRow("unknown unit has no per-day price")
            << 2 << u"Quarter"_s << u"¥"_s << 50.0 << u"en"_s << u"2 Quarter · ¥— / day"_s;
    QTest::newRow("free") << 1 << u"Day"_s << u"¥"_s << 0.0 << u"zh"_s << u"1天 · ¥0.00 / 天"_s;
}

void TestStoreRules::perDayLabels()
{
    QFETCH(int, quantity);
    QFETCH(QString, unit);
    QFETCH(QString, symbol);
    QFETCH(double, price);
    QFETCH(QString, language);
    QFETCH(QString, label);
    QCOMPARE(StoreRules::perDayLabel(quantity, unit, symbol, price, language), label);
}

void TestStoreRules::numbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("price");

    QTest::newRow("whole") << 350.0 << u"350"_s << u"¥350.00"_s;
    QTest::newRow("near whole") << 7.0004 << u"7"_s << u"¥7.00"_s;
    QTest::newRow("half") << 12.5 << u"12.50"_s << u"¥12.50"_s;
    QTest::newRow("quarter") << 0.25 << u"0.25"_s << u"¥0.25"_s;
    QTest::newRow("zero") << 0.0 << u"0"_s << u"¥0.00"_s;
    QTest::newRow("not a number") << qQNaN() << u"0"_s << u"¥0.00"_s;
    QTest::newRow("infinite") << qInf() << u"0"_s << u"¥0.00"_s;
    QTest::newRow("halfway rounds up") << 0.125 << u"0.13"_s << u"¥0.13"_s;
    QTest::newRow("cent sums") << 0.1 + 0.2 << u"0.30"_s << u"¥0.30"_s;
    QTest::newRow("negative") << -5.0 << u"-5"_s << u"¥-5.00"_s;
    QTest::newRow("negative halfway away from zero") << -0.125 << u"-0.13"_s << u"¥-0.13"_s;
    QTest::newRow("tiny negative is no minus zero") << -0.001 << u"0.00"_s << u"¥0.00"_s;
    QTest::newRow("a third") << 10.0 / 30 << u"0.33"_s << u"¥0.33"_s;
    QTest::newRow("large") << 1234567.891 << u"1234567.89"_s << u"¥1234567.89"_s;
}

void TestStoreRules::numbers()
{
    QFETCH(double, value);
    QFETCH(QString, store);
    QFETCH(QString, price);
    QCOMPARE(StoreRules::storeNumber(value), store);
    QCOMPARE(StoreRules::price(u"¥"_s, value), price);
}

void TestStoreRules::badges_data()
{
    QTest::addColumn<int>("quantity");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("badge");

    QTest::newRow("1") << 1 << u"en"_s << QString();
    QTest::newRow("3") << 3 << u"en"_s << u"Hot"_s;
    QTest::newRow("12 zh") << 12 << u"zh"_s << u"热门"_s;
    QTest::newRow("12 zh-Hant") << 12 << u"zh-Hant"_s << u"热门"_s;
    QTest::newRow("24") << 24 << u"zh"_s << QString();
}

void TestStoreRules::badges()
{
    QFETCH(int, quantity);
    QFETCH(QString, language);
    QFETCH(QString, badge);
    QCOMPARE(StoreRules::badge(quantity, language), badge);
}

void TestStoreRules::displaySymbol_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("shown");

    QTest::newRow("none") << QString() << u"¥"_s;
    QTest::newRow("dollar") << u"$"_s << u"¥"_s;
    QTest::newRow("yuan") << u"¥"_s << u"¥"_s;
    QTest::newRow("euro") << u"€"_s << u"€"_s;
    QTest::newRow("us dollar") << u"US$"_s << u"US$"_s;
}

void TestStoreRules::displaySymbol()
{
    QFETCH(QString, site);
    QFETCH(QString, shown);
    QCOMPARE(StoreRules::displaySymbol(site), shown);
}

void TestStoreRules::paymentMethods_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("glyph");

    using K = StoreRules::PaymentKind;
    QTest::newRow("wechat platform")
            << u"wechat"_s << u"x"_s << u"en"_s << int(K::WeChat) << u"WeChat Pay"_s << u"W"_s;
    QTest::newRow("alipay platform but wechat name")
            << u"alipay"_s << u"微信"_s << u"en"_s << int(K::WeChat) << u"WeChat Pay"_s << u"W"_s;
    QTest::newRow("localized json name")
            << u"epay"_s << u"{\"zh-CN\":\"支付宝\",\"en-US\":\"Pay\"}"_s << u"zh"_s
            << int(K::Alipay) << u"支付宝"_s << u"支"_s;
    QTest::newRow("capital platform")
            << u"ALIPAY"_s << QString() << u"en"_s << int(K::Alipay) << u"Alipay"_s << u"A"_s;
    QTest::newRow("traditional chinese wechat") << u"WeChat"_s << QString() << u"zh-Hant"_s
                                                << int(K::WeChat) << u"微信支付"_s << u"微"_s;
    QTest::newRow("name in capitals") << QString() << u"{\"en\":\"WECHAT\"}"_s << u"en"_s
                                      << int(K::WeChat) << u"WeChat Pay"_s << u"W"_s;
    QTest::newRow("other keeps its name")
            << u"stripe"_s << u"Card"_s << u"zh"_s << int(K::Other) << u"Card"_s << u"¥"_s;
    QTest::newRow("other without name")
            << u"stripe"_s << QString() << u"en"_s << int(K::Other) << QString() << u"¥"_s;
}

void TestStoreRules::paymentMethods()
{
    QFETCH(QString, platform);
    QFETCH(QString, name);
    QFETCH(QString, language);
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(QString, glyph);
    const auto found = StoreRules::paymentKind(platform, name);
    QCOMPARE(int(found), kind);
    // The display name of an unknown method is what the handler derived from its name.
    const QString displayName = name.startsWith(u'{') ? QString() : name;
    QCOMPARE(StoreRules::paymentTitle(found, displayName, language), title);
    QCOMPARE(StoreRules::paymentGlyph(found, language), glyph);
}

void TestStoreRules::enteredText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("coupon");
    QTest::addColumn<bool>("secureCheckout");

    QTest::newRow("https page") << u" https://pay.example/checkout?id=1 "_s
                                << u"https://pay.example/checkout?id=1"_s << true;
    QTest::newRow("https in capitals")
            << u"HTTPS://PAY.EXAMPLE"_s << u"HTTPS://PAY.EXAMPLE"_s << true;
    QTest::newRow("plain http") << u"http://pay.example/"_s << u"http://pay.example/"_s << false;
    QTest::newRow("no host") << u"https:///path"_s << u"https:///path"_s << false;
    QTest::newRow("space for a host")
            << u"https:// pay.example"_s << u"https:// pay.example"_s << false;
    QTest::newRow("other scheme") << u"javascript:https://x"_s << u"javascript:https://x"_s
                                  << false;
    QTest::newRow("ideographic and tab spaces") << u" \u3000 SAVE10\t "_s << u"SAVE10"_s << false;
    QTest::newRow("blank") << u"   "_s << QString() << false;
}

void TestStoreRules::enteredText()
{
    QFETCH(QString, text);
    QFETCH(QString, coupon);
    QFETCH(bool, secureCheckout);
    QCOMPARE(StoreRules::couponCode(text), coupon);
    QCOMPARE(StoreRules::isSecureCheckoutUrl(text), secureCheckout);
}

QTEST_GUILESS_MAIN(TestStoreRules)
#include "tst_storerules.moc"
