/*
 * Drives the StoreHandler singleton against a scripted FakeBackend and checks the requests it
 * sends, the signals it emits and the state it shows. A test scripts replies with on(), calls the
 * handler, and compares spies, recorded requests and properties; held or delayed replies fix the
 * moment an answer arrives. The handler outlives each test, so init() signs out and in again,
 * clears routes and requests and moves the controlled clock on. Blocking calls run an event loop
 * while they wait, which lets timers and backend handlers act in the middle of a call.
 */
#include "storeTestSupport.h"
#include "testsupport.h"

#include "appinfo.h"
#include "appsettings.h"
#include "buildsettings.h"
#include "log.h"
#include "ownFiles.h"
#include "store/storeHandler.h"

#include "core/qmlNetwork.h"
#include "core/versionChecker.h"
#include "network/networkHandler.h"

#include <QFile>

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

using StoreTest::signIn;
using StoreTest::signOut;

namespace {

const QString kSitePath = u"/v1/common/site/config"_s;
const QString kPlansPath = u"/v1/public/subscribe/list"_s;
const QString kPaymentsPath = u"/v1/public/portal/payment-method"_s;
const QString kPreviewPath = u"/v1/public/order/pre"_s;
const QString kPurchasePath = u"/v1/public/order/purchase"_s;
const QString kRenewalPath = u"/v1/public/order/renewal"_s;
const QString kUserSubscribePath = u"/v1/public/user/subscribe"_s;
const QString kOrderDetailPath = u"/v1/public/order/detail"_s;
const QString kCheckoutPath = u"/v1/public/portal/order/checkout"_s;

const QString kAlice = u"alice@example.com"_s;
const QString kAliceToken = u"tok-alice"_s;
const QString kBob = u"bob@example.com"_s;
const QString kBobToken = u"tok-bob"_s;
const QString kAuthExpired = u"Authentication expired, please log in again"_s;
// The envelope's success message and nothing else.
const FakeBackend::Reply kSuccessOnly
        = FakeBackend::Reply::json(QJsonObject{ { u"msg"_s, u"success"_s } });

constexpr qint64 kMinute = 60 * 1000;
// A fixed "now" (mid-2025) for the controlled clock; every test starts ten hours later than
// the one before, so nothing stored earlier is fresh.
constexpr qint64 kClockStart = Q_INT64_C(1750000000000);

// One plan as the backend sends it. The price is in hundredths, so 1990 is expected back as 19.9,
// and traffic travels as text although it is read as a 64-bit number. The single discount entry is
// what gives each plan its second row, for three months, in the plan model.
QJsonObject plan(int id, const QString &name, double unitPriceCents)
{
    return { { u"id"_s, id },
             { u"name"_s, name },
             { u"description"_s, name + u" plan"_s },
             { u"unit_price"_s, unitPriceCents },
             { u"unit_time"_s, u"Month"_s },
             { u"discount"_s,
               QJsonArray{ QJsonObject{ { u"quantity"_s, 3 }, { u"discount"_s, 0.9 } } } },
             { u"traffic"_s, u"107374182400"_s },
             { u"speed_limit"_s, 100 },
             { u"device_limit"_s, 3 } };
}

// One payment method as the backend sends it. Unlike the fee of an order preview, fee_amount is
// not divided by 100 on the way through: 30 stays 30. The name may be a JSON object in text form
// that holds one name per language.
QJsonObject paymentMethod(int id, const QString &name, const QString &platform)
{
    return { { u"id"_s, id },
             { u"name"_s, name },
             { u"platform"_s, platform },
             { u"icon"_s, u"assets/"_s + platform + u".png"_s },
             { u"fee_percent"_s, 2.5 },
             { u"fee_amount"_s, 30 } };
}

QJsonObject listData(const QJsonArray &list)
{
    return { { u"list"_s, list } };
}

QJsonObject siteData(const QString &symbol)
{
    return { { u"site_name"_s, u"Shop"_s },
             { u"currency"_s,
               QJsonObject{ { u"currency_unit"_s, u"CNY"_s },
                            { u"currency_symbol"_s, symbol } } } };
}

// The plain discount is what remains between the other figures, so they always add up: 3000, 2500
// and a coupon of 300 leave 200. All are in hundredths, and the fee of 10 is expected back as 0.1.
QJsonObject previewData(double price, double amount, double couponDiscount)
{
    return { { u"price"_s, price },
             { u"amount"_s, amount },
             { u"discount"_s, price - amount - couponDiscount },
             { u"coupon_discount"_s, couponDiscount },
             { u"fee_amount"_s, 10 } };
}

FakeBackend::Reply orderCreatedReply(const QString &orderNo)
{
    return FakeBackend::success(QJsonObject{ { u"order_no"_s, orderNo } });
}

// expireTime may be 0 for no expiry, seconds or milliseconds since the epoch;
// renewalOrPurchase_data() uses all three. planId is the plan it belongs to, id the subscription
// itself.
QJsonObject userSubscription(int id, int planId, const QString &token, qint64 expireTime)
{
    return { { u"id"_s, id },
             { u"subscribe_id"_s, planId },
             { u"token"_s, token },
             { u"expire_time"_s, expireTime } };
}

// Sorted because the parts of a load are requested in parallel and may arrive in any order.
// Duplicates are kept, so a request sent twice shows up in the comparison.
QStringList paths(const QList<FakeBackend::Request> &requests)
{
    QStringList result;
    for (const auto &request : requests)
        result.append(request.path);
    result.sort();
    return result;
}

// Answers with `failure` for the first `failures` requests and with `success` afterwards.
FakeBackend::Handler failingThen(int failures, FakeBackend::Reply failure,
                                 FakeBackend::Reply success)
{
    // The counter sits behind a shared pointer so that copies of the handler count together, and
    // so that the lambda can raise it without being mutable. With failures 1, the first request
    // sees 0 < 1 and fails; the second sees 1 and succeeds.
    auto count = std::make_shared<int>(0);
    return [=](const FakeBackend::Request &) { return (*count)++ < failures ? failure : success; };
}

} // namespace

class TestStoreHandler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void currencySymbolBeforeSiteConfig();
    void loadsCatalogueInParallel();
    void loadWithOneFailingPart_data();
    void loadWithOneFailingPart();
    void loadGuards();
    void synchronousFetches();
    void freshness_data();
    void freshness();
    void catalogueStoredForAnotherUserIsStale();
    void resetOnLoginChange();
    void resetAnnouncesEmptyLists();
    void resetDropsRunningLoad();
    void renewsExpiredLoginOnce_data();
    void renewsExpiredLoginOnce();
    void partsThatFailTogetherShareOneRelogin_data();
    void partsThatFailTogetherShareOneRelogin();
    void catalogueViews();
    void previewDeduplicatesAndCaches();
    void previewRejectsInvalidArguments_data();
    void previewRejectsInvalidArguments();
    void failedPreviewIsSilentAndRetried_data();
    void failedPreviewIsSilentAndRetried();
    void previewAfterAccountChangeIsDropped();
    void currentPreviewWithAndWithoutCoupon();
    void currentPreviewFailures_data();
    void currentPreviewFailures();
    void currentPreviewAfterAccountChangeIsDropped();
    void supersededPreviewChangesNothing();
    void orderAfterAccountChangeIsDropped_data();
    void orderAfterAccountChangeIsDropped();
    void renewalOrPurchase_data();
    void renewalOrPurchase();
    void createdOrderMarksCatalogueStale();
    void createOrderFailures_data();
    void createOrderFailures();
    void failedRenewalLookupReportsBeforeTheFlagDrops();
    void balanceOrder();
    void orderStatusAnswers_data();
    void orderStatusAnswers();
    void orderStatusOneRequestAtATime();
    void cancelledOrderStatusIsIgnored();
    void orderStatusAfterAccountChangeIsDropped();
    void orderStatusGuards();
    void checkoutOutcomes_data();
    void checkoutOutcomes();
    void checkoutWithoutUpdateUrl();
    void iconUrls_data();
    void iconUrls();
    void paymentMethodNamesFollowTheLanguage_data();
    void paymentMethodNamesFollowTheLanguage();
    void planModelRows();
    void paymentMethodModelRows();
    void keyedRefill_data();
    void keyedRefill();
    void listLoadStates();
    void blockingCallLeavesTheNextAccountBusy_data();
    void blockingCallLeavesTheNextAccountBusy();

private:
    // The handler is a process-wide singleton. What a test leaves in it, such as the site
    // configuration or a model's settings, is still there for the next one.
    StoreHandler *store() const { return StoreHandler::getInstance(); }
    void scriptCatalogue(const QString &symbol = u"¥"_s);
    // Loads all parts and waits for the end. The result is true when storeDataChanged came and the
    // handler then reports its data as present.
    bool loadCatalogue();
    // Runs a real version check against a manifest naming updateUrl (a failed check when empty).
    bool publishUpdateUrl(const QString &updateUrl);
    void holdPaidOrderStatus();

    std::unique_ptr<FakeBackend> backend;
    // The time the handler sees, in milliseconds. Tests age stored data by raising this value
    // instead of waiting.
    qint64 clockMs = kClockStart;
};

void TestStoreHandler::initTestCase()
{
    // The fake backend is reached over TLS with a test certificate, so this precedes every
    // request.
    TestSupport::trustTestCertificate();
    backend = std::make_unique<FakeBackend>();
    QVERIFY(backend->isListening());
    // The lambda reads clockMs at each call, so an assignment in a test takes effect at once.
    store()->setClockForTesting([this]() { return clockMs; });
    // As start-up wires it: the public site comes from the version manifest.
    StoreHandler::setPublicSiteSource([] { return VersionChecker::getInstance()->updateUrl(); });
}

void TestStoreHandler::init()
{
    // Signing out first makes the later sign-in a change of login, which empties the plans,
    // payment methods and previews left by the test before.
    signOut();
    backend->clearRoutes();
    // Frees the handler from an order-status request that an earlier test may have left
    // unanswered; otherwise the next fetchOrderStatus() would send nothing.
    store()->cancelOrderStatusPolling();
    clockMs += 10 * 60 * kMinute;
    QVERIFY(signIn(*backend, kAlice, kAliceToken));
    // Last, so that whatever the sign-in sent is not counted by the test's own request checks.
    backend->clearRequests();
}

void TestStoreHandler::cleanupTestCase()
{
    // Signs out while the backend still listens, and only then destroys it.
    signOut();
    backend.reset();
}

// Scripts good replies for all three parts. The plans have the ids 7 and 8. Of the three payment
// methods, number 9 is the balance method, spelled in mixed case on purpose, so only 4 and 5 are
// expected in the visible list. Tests replace single routes afterwards with another on() for the
// same path.
void TestStoreHandler::scriptCatalogue(const QString &symbol)
{
    backend->on("GET", kSitePath, FakeBackend::success(siteData(symbol)));
    backend->on(
            "GET", kPlansPath,
            FakeBackend::success(listData({ plan(7, u"Basic"_s, 1990), plan(8, u"Pro"_s, 3990) })));
    backend->on("GET", kPaymentsPath,
                FakeBackend::success(listData(
                        { paymentMethod(4, u"Card"_s, u"stripe"_s),
                          paymentMethod(9, u"Balance"_s, u"BaLaNcE"_s),
                          paymentMethod(5, u"{\"zh-CN\":\"支付宝\",\"en-US\":\"Alipay\"}"_s,
                                        u"alipay"_s) })));
}

bool TestStoreHandler::loadCatalogue()
{
    // The spy exists before the load starts, so no signal can slip past it.
    QSignalSpy done(store(), &StoreHandler::storeDataChanged);
    if (!store()->refreshStoreData())
        return false;
    // wait() ends only on a signal that arrives after it was called. That fits here because a
    // refresh asks the backend and finishes from the event loop; where the answer comes during the
    // call itself, tests look at count() instead.
    return done.wait() && store()->hasStoreData();
}

bool TestStoreHandler::publishUpdateUrl(const QString &updateUrl)
{
    // Routes are matched by path, so the host of the manifest address is left out.
    const QString manifestPath = QUrl(AppInfo::versionManifestUrl()).path();
    // An empty address is produced by letting the check fail with HTTP 500; the last line then
    // expects updateUrl() to be empty.
    if (updateUrl.isEmpty()) {
        backend->on("GET", manifestPath, FakeBackend::Reply::text("", 500));
    } else {
        backend->on("GET", manifestPath,
                    FakeBackend::Reply::json(QJsonObject{ { u"min_version"_s, u"1.0.0"_s },
                                                          { u"update_url"_s, updateUrl } }));
    }
    VersionChecker *checker = VersionChecker::getInstance();
    checker->checkMinimumSupportedVersion();
    // checked() may still be true from an earlier test, so the wait also asks that no check is
    // running.
    const bool done
            = QTest::qWaitFor([checker]() { return checker->checked() && !checker->isChecking(); });
    // Removes the manifest request, so that callers can count their own requests from zero.
    backend->clearRequests();
    return done && checker->updateUrl() == updateUrl;
}

// Has to stay the first test function. Qt Test runs slots in the order they are declared, and the
// site configuration survives a change of login, so after any test that fetched it neither check
// here could hold.
void TestStoreHandler::currencySymbolBeforeSiteConfig()
{
    QCOMPARE(store()->currencySymbol(), u"$"_s);
    QVERIFY(!store()->hasSiteConfig());
}

void TestStoreHandler::loadsCatalogueInParallel()
{
    // All three replies are held back, which keeps the load running while the checks below look at
    // it.
    backend->on("GET", kSitePath, FakeBackend::success(siteData(u"¥"_s)).held());
    backend->on("GET", kPlansPath,
                FakeBackend::success(listData({ plan(7, u"Basic"_s, 1990) })).held());
    backend->on("GET", kPaymentsPath,
                FakeBackend::success(listData({ paymentMethod(4, u"Card"_s, u"stripe"_s),
                                                paymentMethod(9, u"Balance"_s, u"BALANCE"_s) }))
                        .held());
    QSignalSpy loadingChanged(store(), &StoreHandler::isLoadingChanged);
    QSignalSpy done(store(), &StoreHandler::storeDataChanged);
    QSignalSpy siteChanged(store(), &StoreHandler::siteConfigChanged);
    QSignalSpy plansChanged(store(), &StoreHandler::subscriptionsChanged);
    QSignalSpy methodsChanged(store(), &StoreHandler::paymentMethodsChanged);

    QVERIFY(store()->ensureStoreData());
    QVERIFY(store()->isLoading());
    // All three parts are on their way before any of them has been answered.
    QVERIFY(backend->waitForHeld(3));
    QVERIFY(store()->refreshStoreData()); // a running load is neither restarted nor joined
    // Three requests in total shows that the second refreshStoreData() sent none, although it
    // returned true.
    QCOMPARE(backend->requests().size(), 3);
    QCOMPARE(done.count(), 0);

    const auto site = backend->requests("GET", kSitePath).value(0);
    // The site configuration is public and is asked for without the token; the two lists carry it.
    QVERIFY(!site.hasHeader("Authorization"));
    const auto plans = backend->requests("GET", kPlansPath).value(0);
    QCOMPARE(plans.header("Authorization"), kAliceToken.toUtf8());
    QCOMPARE(plans.query.queryItemValue(u"language"_s), u"zh-CN"_s);
    QCOMPARE(backend->requests("GET", kPaymentsPath).value(0).header("Authorization"),
             kAliceToken.toUtf8());

    backend->releaseHeld();
    QVERIFY(done.wait());
    // One storeDataChanged for the whole load, while each part announces its own change once.
    QCOMPARE(done.count(), 1);
    QCOMPARE(siteChanged.count(), 1);
    QCOMPARE(plansChanged.count(), 1);
    QCOMPARE(methodsChanged.count(), 1);
    // Exactly two changes: the flag went up at the start and down at the end, without flickering
    // between the parts.
    QCOMPARE(loadingChanged.count(), 2);
    QVERIFY(!store()->isLoading());
    QVERIFY(store()->hasStoreData());
    QCOMPARE(store()->currencySymbol(), u"¥"_s);
    QCOMPARE(store()->subscriptionNames(), QStringList{ u"Basic"_s });
    // The balance method is missing from the names and shows only through
    // hasBalancePaymentMethod(), even when its platform is written in capitals.
    QCOMPARE(store()->paymentMethodNames(), QStringList{ u"Card"_s });
    QVERIFY(store()->hasBalancePaymentMethod());
}

void TestStoreHandler::loadWithOneFailingPart_data()
{
    // A row names the part that fails, how it fails, and the one error text the user must see. A
    // message from the backend is passed on as it is; an empty message or a malformed reply gives
    // the part's own fallback text.
    QTest::addColumn<QString>("failingPath");
    QTest::addColumn<FakeBackend::Reply>("failure");
    QTest::addColumn<QString>("error");

    QTest::addRow("payment methods: server error")
            << kPaymentsPath << FakeBackend::Reply::text("oops", 500)
            << u"Server error, please try again later"_s;
    QTest::addRow("plans: backend message")
            << kPlansPath << FakeBackend::envelope(u"catalogue closed"_s) << u"catalogue closed"_s;
    QTest::addRow("plans: empty message")
            << kPlansPath << FakeBackend::envelope(QString()) << u"Failed to fetch subscriptions"_s;
    QTest::addRow("payment methods: empty message")
            << kPaymentsPath << FakeBackend::envelope(QString())
            << u"Failed to fetch payment methods"_s;
    QTest::addRow("site configuration: not JSON")
            << kSitePath << FakeBackend::Reply::text("<html></html>")
            << u"Failed to fetch site config"_s;
    // "success" without its "data" member is malformed: it must not empty what is shown.
    QTest::addRow("plans: success without data")
            << kPlansPath << kSuccessOnly << u"Failed to fetch subscriptions"_s;
    QTest::addRow("plans: data null")
            << kPlansPath
            << FakeBackend::Reply::json(
                       QJsonObject{ { u"msg"_s, u"success"_s }, { u"data"_s, QJsonValue() } })
            << u"Failed to fetch subscriptions"_s;
    QTest::addRow("payment methods: success without data")
            << kPaymentsPath << kSuccessOnly << u"Failed to fetch payment methods"_s;
    QTest::addRow("site configuration: success without data")
            << kSitePath << kSuccessOnly << u"Failed to fetch site config"_s;
}

void TestStoreHandler::loadWithOneFailingPart()
{
    QFETCH(QString, failingPath);
    QFETCH(FakeBackend::Reply, failure);
    QFETCH(QString, error);

    scriptCatalogue();
    QVERIFY(loadCatalogue());
    // Remembers what the first load showed, to compare with after the failed refresh.
    const QStringList plansBefore = store()->subscriptionNames();
    const QStringList methodsBefore = store()->paymentMethodNames();

    // A refresh in which one part fails keeps that part's earlier data; the others are stored.
    clockMs += kMinute;
    backend->on("GET", kPlansPath, FakeBackend::success(listData({ plan(11, u"New"_s, 990) })));
    backend->on("GET", kPaymentsPath,
                FakeBackend::success(listData({ paymentMethod(6, u"Wire"_s, u"bank"_s) })));
    backend->on("GET", kSitePath, FakeBackend::success(siteData(u"€"_s)));
    // Must follow the three good routes, because it replaces the one for the failing path.
    backend->on("GET", failingPath, failure);

    QSignalSpy failed(store(), &StoreHandler::operationFailed);
    QSignalSpy done(store(), &StoreHandler::storeDataChanged);
    QVERIFY(store()->refreshStoreData());
    QVERIFY(done.wait());
    // The load still ends with a single storeDataChanged, and the failure is reported once, so a
    // page waiting for the end is not left hanging.
    QCOMPARE(done.count(), 1);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), error);
    QVERIFY(!store()->isLoading());
    QVERIFY(store()->hasStoreData());

    // The failing part shows its old value and the others their new one. If the plans fail, the
    // names are still Basic and Pro while the currency symbol is already the euro sign.
    QCOMPARE(store()->subscriptionNames(),
             failingPath == kPlansPath ? plansBefore : QStringList{ u"New"_s });
    QCOMPARE(store()->paymentMethodNames(),
             failingPath == kPaymentsPath ? methodsBefore : QStringList{ u"Wire"_s });
    QCOMPARE(store()->currencySymbol(), failingPath == kSitePath ? u"¥"_s : u"€"_s);

    // The failed part keeps its earlier fetch time, so it turns stale with the others.
    backend->clearRequests();
    // The first load was at minute 0 and the refresh at minute 1, so it is now 10:59. A list that
    // failed dates from minute 0 and is past its 10 minutes; a list that was refreshed is 9:59 old
    // and still fresh. The site configuration lasts 30 minutes, so even its failure leaves it
    // fresh.
    clockMs += 9 * kMinute + 59 * 1000;
    QSignalSpy doneAgain(store(), &StoreHandler::storeDataChanged);
    QVERIFY(store()->ensureStoreData());
    if (failingPath == kSitePath) {
        // The signal came during ensureStoreData() itself, so the count is checked without
        // waiting.
        QCOMPARE(doneAgain.count(), 1); // everything still fresh
        QCOMPARE(backend->requests().size(), 0);
    } else {
        QVERIFY(doneAgain.wait());
        QCOMPARE(paths(backend->requests()), QStringList{ failingPath });
    }
}

void TestStoreHandler::loadGuards()
{
    scriptCatalogue();
    QVERIFY(loadCatalogue());

    // Everything fresh: storeDataChanged at once, no request, isLoading untouched.
    QSignalSpy loadingChanged(store(), &StoreHandler::isLoadingChanged);
    QSignalSpy done(store(), &StoreHandler::storeDataChanged);
    QVERIFY(store()->ensureStoreData());
    QCOMPARE(done.count(), 1);
    QCOMPARE(loadingChanged.count(), 0);
    // These are the three requests of loadCatalogue(); the second call added none.
    QCOMPARE(backend->requests().size(), 3);

    signOut();
    QSignalSpy failed(store(), &StoreHandler::operationFailed);
    // Signed out, both ways of loading refuse at once, and each reports the reason once.
    QVERIFY(!store()->ensureStoreData());
    QVERIFY(!store()->refreshStoreData());
    QCOMPARE(failed.count(), 2);
    QCOMPARE(failed.at(0).at(0).toString(), u"Not logged in"_s);
}

void TestStoreHandler::synchronousFetches()
{
    // The site configuration is scripted with an empty currency symbol, which must replace the "$"
    // default instead of being taken for a missing value.
    scriptCatalogue(QString());
    signOut();

    // The site configuration needs no sign-in; an empty symbol empties currencySymbol.
    QSignalSpy siteChanged(store(), &StoreHandler::siteConfigChanged);
    QSignalSpy done(store(), &StoreHandler::storeDataChanged);
    QVERIFY(store()->fetchSiteConfig());
    // The blocking fetch emits its signals before it returns, so they are counted without an event
    // loop.
    QCOMPARE(siteChanged.count(), 1);
    QCOMPARE(done.count(), 1);
    QCOMPARE(store()->currencySymbol(), QString());
    QVERIFY(store()->hasSiteConfig());
    QVERIFY(store()->ensureSiteConfig()); // fresh: no request
    QCOMPARE(backend->requests().size(), 1);

    QSignalSpy failed(store(), &StoreHandler::operationFailed);
    // The lists belong to an account. Without a sign-in they fail before any request goes out, as
    // the unchanged request count below shows.
    QVERIFY(!store()->fetchSubscriptions());
    QVERIFY(!store()->fetchPaymentMethods());
    QCOMPARE(failed.count(), 2);
    QCOMPARE(failed.at(1).at(0).toString(), u"Not logged in"_s);
    QCOMPARE(backend->requests().size(), 1);

    QVERIFY(signIn(*backend, kAlice, kAliceToken));
    // A fetched list without entries differs from one never fetched: hasStoreSubscriptions() turns
    // true although there are no names.
    backend->on("GET", kPlansPath, FakeBackend::success(listData({})));
    QSignalSpy plansChanged(store(), &StoreHandler::subscriptionsChanged);
    QVERIFY(store()->fetchSubscriptions());
    // An empty list is a stored part.
    QCOMPARE(plansChanged.count(), 1);
    QVERIFY(store()->hasStoreSubscriptions());
    QVERIFY(store()->subscriptionNames().isEmpty());
    QVERIFY(!store()->isLoading());
    // The body is valid JSON, but the status 503 decides, and the list stays unfetched.
    backend->on("GET", kPaymentsPath, FakeBackend::Reply::text("{}", 503));
    QVERIFY(!store()->fetchPaymentMethods());
    QCOMPARE(failed.last().at(0).toString(), u"Server error, please try again later"_s);
    QVERIFY(!store()->hasPaymentMethods());
    QVERIFY(!store()->isLoading());

    // "data" as an empty array is a valid empty list.
    backend->on("GET", kPaymentsPath,
                FakeBackend::Reply::json(
                        QJsonObject{ { u"msg"_s, u"success"_s }, { u"data"_s, QJsonArray() } }));
    QSignalSpy methodsChanged(store(), &StoreHandler::paymentMethodsChanged);
    // After the failure above the same call succeeds, so a failed fetch does not block the next
    // one.
    QVERIFY(store()->fetchPaymentMethods());
    QCOMPARE(methodsChanged.count(), 1);
    QVERIFY(store()->hasPaymentMethods());
    QVERIFY(store()->paymentMethodNames().isEmpty());
}

void TestStoreHandler::freshness_data()
{
    // Ages are the time since each part was fetched, in milliseconds; requested lists the paths
    // that ensureStoreData() must ask for again.
    QTest::addColumn<qint64>("siteAge");
    QTest::addColumn<qint64>("plansAge");
    QTest::addColumn<qint64>("paymentsAge");
    QTest::addColumn<QStringList>("requested");

    QTest::addRow("29, 9 and 11 minutes")
            << 29 * kMinute << 9 * kMinute << 11 * kMinute << QStringList{ kPaymentsPath };
    // One millisecond below each limit is still fresh; the next two rows show that reaching the
    // limit exactly makes a part stale. The limits are 30 minutes for the site configuration and
    // 10 minutes for each list.
    QTest::addRow("all just fresh")
            << 30 * kMinute - 1 << 10 * kMinute - 1 << 10 * kMinute - 1 << QStringList();
    QTest::addRow("site exactly 30 minutes")
            << 30 * kMinute << 0LL << 0LL << QStringList{ kSitePath };
    QTest::addRow("plans exactly 10 minutes")
            << 0LL << 10 * kMinute << 10 * kMinute - 1 << QStringList{ kPlansPath };
    QTest::addRow("all stale") << 31 * kMinute << 11 * kMinute << 10 * kMinute
                               << QStringList{ kPaymentsPath, kSitePath, kPlansPath };
}

void TestStoreHandler::freshness()
{
    QFETCH(qint64, siteAge);
    QFETCH(qint64, plansAge);
    QFETCH(qint64, paymentsAge);
    QFETCH(QStringList, requested);

    scriptCatalogue();
    // The clock is set back before each fetch, so every part gets its own fetch time, and then
    // returns to now. For the first row the parts end up 29, 9 and 11 minutes old, and only the
    // payment methods have passed their limit.
    const qint64 now = clockMs;
    clockMs = now - siteAge;
    QVERIFY(store()->fetchSiteConfig());
    clockMs = now - plansAge;
    QVERIFY(store()->fetchSubscriptions());
    clockMs = now - paymentsAge;
    QVERIFY(store()->fetchPaymentMethods());
    QCOMPARE(backend->requests().size(), 3);
    clockMs = now;

    backend->clearRequests();
    QSignalSpy done(store(), &StoreHandler::storeDataChanged);
    QVERIFY(store()->ensureStoreData());
    // With nothing to request the signal has already come during the call, and wait() would run
    // into its timeout.
    if (!requested.isEmpty())
        QVERIFY(done.wait());
    QCOMPARE(done.count(), 1);
    // paths() returns a sorted list, so the expected one is sorted too.
    requested.sort();
    QCOMPARE(paths(backend->requests()), requested);
}

void TestStoreHandler::catalogueStoredForAnotherUserIsStale()
{
    scriptCatalogue();
    QVERIFY(loadCatalogue());
    // The same session token, but the catalogue was stored for Alice: Bob's reload fetches.
    QVERIFY(signIn(*backend, kBob, kBobToken));
    // One minute is far below both limits, so age cannot be what makes the lists stale here.
    clockMs += kMinute;
    backend->clearRequests();
    QSignalSpy done(store(), &StoreHandler::storeDataChanged);
    QVERIFY(store()->ensureStoreData());
    QVERIFY(done.wait());
    // The site configuration is the same for all accounts and is not fetched again.
    QCOMPARE(paths(backend->requests()), (QStringList{ kPaymentsPath, kPlansPath }));
    QCOMPARE(backend->requests("GET", kPlansPath).value(0).header("Authorization"),
             kBobToken.toUtf8());
}

void TestStoreHandler::resetOnLoginChange()
{
    scriptCatalogue();
    QVERIFY(loadCatalogue());
    backend->on("POST", kPreviewPath, FakeBackend::success(previewData(1999, 1799, 0)));
    // Without a coupon the call fills both the current price and the preview cache, so the account
    // change below has both to clear.
    QVERIFY(store()->preCreateOrder(7, 1, 4));
    QVERIFY(store()->calculatedPrice() > 0);
    const int revision = store()->orderPreviewRevision();

    // All recorders append to one list, which shows the order between different signals. Separate
    // spies would show only their counts.
    QStringList emitted;
    const auto record = [&emitted](const char *name) {
        return [&emitted, name]() { emitted.append(QString::fromLatin1(name)); };
    };
    QList<QMetaObject::Connection> connections{
        connect(store(), &StoreHandler::subscriptionsChanged, this, record("subscriptions")),
        connect(store(), &StoreHandler::paymentMethodsChanged, this, record("paymentMethods")),
        connect(store(), &StoreHandler::preOrderChanged, this, record("preOrder")),
        connect(store(), &StoreHandler::orderPreviewChanged, this, record("orderPreview")),
        connect(store(), &StoreHandler::isLoadingChanged, this, record("isLoading")),
        connect(store(), &StoreHandler::storeDataChanged, this, record("storeData")),
        connect(store(), &StoreHandler::siteConfigChanged, this, record("siteConfig")),
    };
    // Bob signs in directly over Alice's session, with no sign-out between them.
    QVERIFY(signIn(*backend, kBob, kBobToken));
    // The recorders hold a reference to the local list while the store lives on, so they are cut
    // before the function ends.
    for (const auto &connection : connections)
        disconnect(connection);

    // storeDataChanged comes last, after the lists and previews are already cleared. isLoading and
    // siteConfig were recorded too and must be absent: no load was running, and the site
    // configuration is kept.
    QCOMPARE(emitted,
             (QStringList{ u"subscriptions"_s, u"paymentMethods"_s, u"preOrder"_s,
                           u"orderPreview"_s, u"storeData"_s }));
    QVERIFY(!store()->hasStoreData());
    QVERIFY(!store()->hasStoreSubscriptions());
    QVERIFY(!store()->hasPaymentMethods());
    QVERIFY(!store()->hasBalancePaymentMethod());
    QVERIFY(store()->hasSiteConfig());
    QCOMPARE(store()->currencySymbol(), u"¥"_s);
    QVERIFY(store()->subscriptionNames().isEmpty());
    QVERIFY(store()->paymentMethodNames().isEmpty());
    QCOMPARE(store()->calculatedPrice(), 0.0);
    QCOMPARE(store()->calculatedAmount(), 0.0);
    QVERIFY(store()->getOrderPreview(7, 1, 4).isEmpty());
    // The revision goes up once for the whole cleared cache, which tells its readers to look
    // again.
    QCOMPARE(store()->orderPreviewRevision(), revision + 1);

    // A login change with nothing held emits only storeDataChanged.
    emitted.clear();
    QSignalSpy plansChanged(store(), &StoreHandler::subscriptionsChanged);
    QSignalSpy methodsChanged(store(), &StoreHandler::paymentMethodsChanged);
    QSignalSpy done(store(), &StoreHandler::storeDataChanged);
    signOut();
    QCOMPARE(plansChanged.count(), 0);
    QCOMPARE(methodsChanged.count(), 0);
    QCOMPARE(done.count(), 1);
}

void TestStoreHandler::resetAnnouncesEmptyLists()
{
    // Empty lists that were fetched still read hasStoreSubscriptions / hasPaymentMethods true.
    backend->on("GET", kSitePath, FakeBackend::success(siteData(u"$"_s)));
    backend->on("GET", kPlansPath, FakeBackend::success(listData({})));
    backend->on("GET", kPaymentsPath, FakeBackend::success(listData({})));
    QVERIFY(loadCatalogue());
    QVERIFY(store()->hasStoreSubscriptions());
    QVERIFY(store()->hasPaymentMethods());

    QSignalSpy plansChanged(store(), &StoreHandler::subscriptionsChanged);
    QSignalSpy methodsChanged(store(), &StoreHandler::paymentMethodsChanged);
    signOut();
    // The lists were empty before and after, but the two "has" flags fell from true to false, and
    // that change needs its signal.
    QCOMPARE(plansChanged.count(), 1);
    QCOMPARE(methodsChanged.count(), 1);
    QVERIFY(!store()->hasStoreSubscriptions());
    QVERIFY(!store()->hasPaymentMethods());
}

void TestStoreHandler::resetDropsRunningLoad()
{
    // The pound sign marks Alice's reply; it must never show up after the change of account.
    backend->on("GET", kSitePath, FakeBackend::success(siteData(u"£"_s)).held());
    backend->on("GET", kPlansPath,
                FakeBackend::success(listData({ plan(7, u"Basic"_s, 1990) })).held());
    backend->on(
            "GET", kPaymentsPath,
            FakeBackend::success(listData({ paymentMethod(4, u"Card"_s, u"stripe"_s) })).held());
    QVERIFY(store()->refreshStoreData());
    QVERIFY(backend->waitForHeld(3));

    QSignalSpy loadingChanged(store(), &StoreHandler::isLoadingChanged);
    QSignalSpy done(store(), &StoreHandler::storeDataChanged);
    QSignalSpy plansChanged(store(), &StoreHandler::subscriptionsChanged);
    QSignalSpy siteChanged(store(), &StoreHandler::siteConfigChanged);
    // The change of account ends the running load by itself: the flag falls and storeDataChanged
    // comes while all three replies are still held.
    QVERIFY(signIn(*backend, kBob, kBobToken));
    QCOMPARE(loadingChanged.count(), 1);
    QVERIFY(!store()->isLoading());
    QCOMPARE(done.count(), 1);

    // Bob's load starts at once; Alice's late replies are dropped.
    scriptCatalogue();
    // Starts although Alice's requests are still unanswered, so the dropped load must not count as
    // a running one.
    QVERIFY(store()->ensureStoreData());
    QVERIFY(store()->isLoading());
    // Lets Alice's three replies go while Bob's load is under way, so that both sets of answers
    // can meet.
    backend->releaseHeld();
    QVERIFY(done.wait());
    QTRY_COMPARE(done.count(), 2);
    QVERIFY(store()->hasStoreData());
    QCOMPARE(store()->subscriptionNames(), (QStringList{ u"Basic"_s, u"Pro"_s }));
    // One change each, and that from Bob's load: Alice's held replies were not stored, and there
    // were no lists to clear at the change of account.
    QCOMPARE(siteChanged.count(), 1);
    QCOMPARE(plansChanged.count(), 1);
    QCOMPARE(store()->currencySymbol(), u"¥"_s);
    QTest::qWait(50); // nothing more follows from the event loop
    QCOMPARE(store()->currencySymbol(), u"¥"_s);
    QCOMPARE(done.count(), 2);
}

void TestStoreHandler::renewsExpiredLoginOnce_data()
{
    // call selects the parallel load or one of the blocking fetches. failures is how many requests
    // to path are refused before one succeeds, logins how many new sign-ins must follow, and error
    // the text reported at the end, empty when the renewal worked.
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("failures");
    QTest::addColumn<FakeBackend::Reply>("failure");
    QTest::addColumn<int>("logins");
    QTest::addColumn<QString>("error");

    const auto http401 = FakeBackend::envelope(u"token expired"_s, {}, 401);
    const auto expiredMsg = FakeBackend::envelope(u"Invalid Access Token"_s);

    QTest::addRow("load: payment methods HTTP 401")
            << "load" << kPaymentsPath << 1 << http401 << 1 << QString();
    // An expired login may come as a plain message under HTTP 200. The wording is recognised
    // whatever its case, and in Chinese as well, as a later row shows.
    QTest::addRow("load: plans expired-login msg")
            << "load" << kPlansPath << 1 << FakeBackend::envelope(u"Please LOGIN first"_s) << 1
            << QString();
    // After one renewal a second refusal is final: one sign-in, two requests, and then the error.
    QTest::addRow("load: payment methods HTTP 401 twice")
            << "load" << kPaymentsPath << 2 << http401 << 1 << kAuthExpired;
    QTest::addRow("load: plans expired-login msg twice")
            << "load" << kPlansPath << 2 << expiredMsg << 1 << u"Invalid Access Token"_s;
    QTest::addRow("fetch: plans expired-login msg")
            << "plans" << kPlansPath << 1 << FakeBackend::envelope(u"请先登录"_s) << 1 << QString();
    QTest::addRow("fetch: payment methods expired-login msg")
            << "payments" << kPaymentsPath << 1 << FakeBackend::envelope(u"unauthorized"_s) << 1
            << QString();
    // The blocking fetch renews on the message but not on the status 401; the parallel load renews
    // on both.
    QTest::addRow("fetch: payment methods HTTP 401 is not renewed")
            << "payments" << kPaymentsPath << 1 << http401 << 0 << kAuthExpired;
}

void TestStoreHandler::renewsExpiredLoginOnce()
{
    QFETCH(QString, call);
    QFETCH(QString, path);
    QFETCH(int, failures);
    QFETCH(FakeBackend::Reply, failure);
    QFETCH(int, logins);
    QFETCH(QString, error);

    scriptCatalogue();
    const QString renewedToken = u"tok-alice-renewed"_s;
    StoreTest::scriptRelogin(*backend, renewedToken);
    // The good reply has to fit the part under test, because it is served after the renewal.
    const FakeBackend::Reply success = path == kPlansPath
            ? FakeBackend::success(listData({ plan(7, u"Basic"_s, 1990) }))
            : FakeBackend::success(listData({ paymentMethod(4, u"Card"_s, u"stripe"_s) }));
    // Replaces the route set by scriptCatalogue() for this one path; the other parts keep
    // answering normally.
    backend->on("GET", path, failingThen(failures, failure, success));

    QSignalSpy failed(store(), &StoreHandler::operationFailed);
    bool result = false;
    if (call == QLatin1String("load")) {
        QSignalSpy done(store(), &StoreHandler::storeDataChanged);
        QVERIFY(store()->refreshStoreData());
        QVERIFY(done.wait());
        // The parallel load has no return value for its outcome, so the absence of operationFailed
        // stands in for it.
        result = failed.isEmpty();
    } else if (call == QLatin1String("plans")) {
        result = store()->fetchSubscriptions();
    } else {
        result = store()->fetchPaymentMethods();
    }

    QCOMPARE(StoreTest::loginCount(*backend), logins);
    const auto sent = backend->requests("GET", path);
    // One request, plus one repeat for each renewal. With two failures and one sign-in that makes
    // two, both refused.
    QCOMPARE(sent.size(), 1 + logins);
    QCOMPARE(sent.first().header("Authorization"), kAliceToken.toUtf8());
    // The repeat must carry the new token; sent again with the old one it would only be refused
    // again.
    if (logins > 0)
        QCOMPARE(sent.last().header("Authorization"), renewedToken.toUtf8());
    QCOMPARE(result, error.isEmpty());
    if (error.isEmpty()) {
        QCOMPARE(failed.count(), 0);
    } else {
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), error);
    }
    QVERIFY(!store()->isLoading());
}

void TestStoreHandler::partsThatFailTogetherShareOneRelogin_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::addRow("re-login accepted") << true;
    QTest::addRow("re-login refused") << false;
}

// Plans and payment methods fail on the same expired login; the second failure arrives while the
// first part's re-login still waits, and waits for its outcome instead of sending another.
void TestStoreHandler::partsThatFailTogetherShareOneRelogin()
{
    QFETCH(bool, accepted);

    scriptCatalogue();
    const QString renewedToken = u"tok-alice-renewed"_s;
    const auto expired = FakeBackend::envelope(u"token expired"_s, {}, 401);
    // Each path gets a failure counter of its own, so the first request of both parts is refused.
    for (const QString &path : { kPlansPath, kPaymentsPath }) {
        const FakeBackend::Reply success = path == kPlansPath
                ? FakeBackend::success(listData({ plan(7, u"Basic"_s, 1990) }))
                : FakeBackend::success(listData({ paymentMethod(4, u"Card"_s, u"stripe"_s) }));
        backend->on("GET", path, failingThen(1, expired, success));
    }
    FakeBackend::Reply login = accepted ? TestSupport::loginReply(renewedToken)
                                        : FakeBackend::envelope(u"password changed"_s, {}, 401);
    // The delay of 300 ms keeps the sign-in open long enough for the second refusal to arrive in
    // the meantime.
    backend->on("POST", StoreTest::kLoginPath, login.delayed(300));
    QSignalSpy sessionExpired(AuthHandler::getInstance(), &AuthHandler::sessionExpired);
    QSignalSpy failed(store(), &StoreHandler::operationFailed);

    QVERIFY(store()->refreshStoreData());
    // Polls the flag instead of waiting for one signal, since the load may end by finishing or by
    // the session being given up.
    QTRY_VERIFY_WITH_TIMEOUT(!store()->isLoading(), 10000);

    QCOMPARE(StoreTest::loginCount(*backend), 1);
    // A refused sign-in ends the session and is announced once through sessionExpired. It is not
    // reported a second time through operationFailed.
    QCOMPARE(sessionExpired.count(), accepted ? 0 : 1);
    QCOMPARE(store()->hasStoreData(), accepted);
    QCOMPARE(failed.count(), 0);
    for (const QString &path : { kPlansPath, kPaymentsPath }) {
        const auto sent = backend->requests("GET", path);
        // After an accepted sign-in both parts are asked for again with the new token. After a
        // refused one each keeps its single request with the old token.
        QCOMPARE(sent.size(), accepted ? 2 : 1);
        QCOMPARE(sent.last().header("Authorization"),
                 (accepted ? renewedToken : kAliceToken).toUtf8());
    }
}

void TestStoreHandler::catalogueViews()
{
    scriptCatalogue();
    QVERIFY(loadCatalogue());

    const QVariantMap basic = store()->getSubscription(0);
    QCOMPARE(basic.value(u"id"_s).toInt(), 7);
    QCOMPARE(basic.value(u"name"_s).toString(), u"Basic"_s);
    QCOMPARE(basic.value(u"description"_s).toString(), u"Basic plan"_s);
    // Hundredths become whole units: 1990 was sent.
    QCOMPARE(basic.value(u"unit_price"_s).toDouble(), 19.9);
    QCOMPARE(basic.value(u"unit_time"_s).toString(), u"Month"_s);
    const QVariantList discounts = basic.value(u"discount"_s).toList();
    QCOMPARE(discounts.size(), 1);
    QCOMPARE(discounts.at(0).toMap().value(u"quantity"_s).toInt(), 3);
    QCOMPARE(discounts.at(0).toMap().value(u"discount"_s).toDouble(), 0.9);
    QCOMPARE(basic.value(u"traffic"_s).toLongLong(), Q_INT64_C(107374182400));
    QCOMPARE(basic.value(u"speed_limit"_s).toInt(), 100);
    QCOMPARE(basic.value(u"device_limit"_s).toInt(), 3);
    // Nine keys and no more, all of them checked above; a new key in the map has to be added here
    // as well.
    QCOMPARE(basic.size(), 9);
    // An index outside the two plans, below or above, gives an empty map.
    QVERIFY(store()->getSubscription(-1).isEmpty());
    QVERIFY(store()->getSubscription(2).isEmpty());

    // The balance method is set apart, whatever the case of its platform.
    QVERIFY(store()->hasBalancePaymentMethod());
    // Three methods were sent and the balance method is not counted, so the indices of
    // getPaymentMethod() run over the remaining two.
    QCOMPARE(store()->paymentMethodNames().size(), 2);
    QCOMPARE(store()->paymentMethodNames().at(0), u"Card"_s);
    const QVariantMap card = store()->getPaymentMethod(0);
    QCOMPARE(card.value(u"id"_s).toInt(), 4);
    QCOMPARE(card.value(u"name"_s).toString(), u"Card"_s);
    QCOMPARE(card.value(u"platform"_s).toString(), u"stripe"_s);
    QCOMPARE(card.value(u"icon"_s).toString(), u"assets/stripe.png"_s);
    // Only the ends of the address are compared here; iconUrls() covers how the host is chosen.
    QVERIFY(card.value(u"icon_url"_s).toString().startsWith(u"https://"_s));
    QVERIFY(card.value(u"icon_url"_s).toString().endsWith(u"/assets/stripe.png"_s));
    QCOMPARE(card.value(u"fee_percent"_s).toDouble(), 2.5);
    QCOMPARE(card.value(u"fee_amount"_s).toDouble(), 30.0); // passed through
    QCOMPARE(card.size(), 7);
    // The map passes on the name exactly as sent, while the names list and the model pick one
    // language from it.
    QCOMPARE(store()->getPaymentMethod(1).value(u"name"_s).toString(),
             u"{\"zh-CN\":\"支付宝\",\"en-US\":\"Alipay\"}"_s);
    QVERIFY(store()->getPaymentMethod(2).isEmpty());
    QVERIFY(store()->getPaymentMethod(-1).isEmpty());
}

void TestStoreHandler::previewDeduplicatesAndCaches()
{
    backend->on("POST", kPreviewPath, FakeBackend::success(previewData(1999, 1899, 0)).held());
    QSignalSpy changed(store(), &StoreHandler::orderPreviewChanged);
    const int revision = store()->orderPreviewRevision();

    // Both calls return true, but the second finds the same plan, quantity and payment method
    // already on its way and sends nothing.
    QVERIFY(store()->fetchOrderPreview(12, 3, 4));
    QVERIFY(store()->fetchOrderPreview(12, 3, 4));
    QVERIFY(backend->waitForHeld(1));
    // Until the answer is in, the cache reads as empty, which a caller cannot tell from a preview
    // never asked for.
    QVERIFY(store()->getOrderPreview(12, 3, 4).isEmpty());
    const auto sent = backend->requests("POST", kPreviewPath);
    QCOMPARE(sent.size(), 1);
    // The body is compared byte for byte. That works because QJsonObject writes its keys in sorted
    // order.
    QCOMPARE(sent.at(0).body, QByteArray(R"({"payment":4,"quantity":3,"subscribe_id":12})"));
    QCOMPARE(sent.at(0).header("Authorization"), kAliceToken.toUtf8());

    backend->releaseHeld();
    QVERIFY(changed.wait());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(store()->orderPreviewRevision(), revision + 1);
    const QVariantMap preview = store()->getOrderPreview(12, 3, 4);
    // All five figures are converted from hundredths: 1999 - 1899 - 0 leaves a discount of 100,
    // read as 1.0, and the fee of 10 becomes 0.1.
    QCOMPARE(preview.size(), 5);
    QCOMPARE(preview.value(u"price"_s).toDouble(), 19.99);
    QCOMPARE(preview.value(u"amount"_s).toDouble(), 18.99);
    QCOMPARE(preview.value(u"discount"_s).toDouble(), 1.0);
    QCOMPARE(preview.value(u"coupon_discount"_s).toDouble(), 0.0);
    QCOMPARE(preview.value(u"fee_amount"_s).toDouble(), 0.1);

    // Answered from the cache: true again, and the request count stays at one.
    QVERIFY(store()->fetchOrderPreview(12, 3, 4));
    QCOMPARE(backend->requests("POST", kPreviewPath).size(), 1);
    // The payment method is part of the key, so method 5 finds nothing stored for method 4.
    QVERIFY(store()->getOrderPreview(12, 3, 5).isEmpty());
}

void TestStoreHandler::previewRejectsInvalidArguments_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("planId");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<int>("paymentId");

    // Each row spoils one argument and keeps the others valid, so a row can fail only for the
    // reason it names.
    QTest::addRow("payment method 0") << true << 12 << 3 << 0;
    QTest::addRow("negative plan") << true << -12 << 3 << 4;
    QTest::addRow("quantity 0") << true << 12 << 0 << 4;
    QTest::addRow("signed out") << false << 12 << 3 << 4;
}

void TestStoreHandler::previewRejectsInvalidArguments()
{
    QFETCH(bool, signedIn);
    QFETCH(int, planId);
    QFETCH(int, quantity);
    QFETCH(int, paymentId);

    if (!signedIn)
        signOut();
    // Drops whatever signing out may have sent, so the count below covers only the preview.
    backend->clearRequests();
    QSignalSpy failed(store(), &StoreHandler::operationFailed);
    QVERIFY(!store()->fetchOrderPreview(planId, quantity, paymentId));
    QTest::qWait(20); // a request would go out from the event loop
    QCOMPARE(backend->requests().size(), 0);
    // A preview is fetched in the background, so a refusal is told by the return value alone and
    // not as an error to the user.
    QCOMPARE(failed.count(), 0);
}

void TestStoreHandler::failedPreviewIsSilentAndRetried_data()
{
    QTest::addColumn<FakeBackend::Reply>("failure");
    QTest::addRow("server error") << FakeBackend::Reply::text("", 500);
    QTest::addRow("backend message") << FakeBackend::envelope(u"plan sold out"_s);
    QTest::addRow("not JSON") << FakeBackend::Reply::text("nope");
    QTest::addRow("success without data") << kSuccessOnly;
}

void TestStoreHandler::failedPreviewIsSilentAndRetried()
{
    QFETCH(FakeBackend::Reply, failure);

    backend->on("POST", kPreviewPath, failure);
    QSignalSpy changed(store(), &StoreHandler::orderPreviewChanged);
    QSignalSpy failed(store(), &StoreHandler::operationFailed);
    // A failed preview emits nothing from the store, so the end of the request is observed at the
    // network manager instead.
    QSignalSpy finished(NetworkHandler::getDirectInstance()->findChild<QNetworkAccessManager *>(),
                        &QNetworkAccessManager::finished);
    QVERIFY(store()->fetchOrderPreview(12, 1, 4));
    // The failed answer handled, however long a busy machine takes.
    QTRY_COMPARE(finished.count(), 1);
    // Lets work that was queued when the reply finished run before the checks that nothing was
    // emitted.
    QCoreApplication::processEvents();
    QCOMPARE(changed.count(), 0);
    QCOMPARE(failed.count(), 0);
    QVERIFY(store()->getOrderPreview(12, 1, 4).isEmpty());

    backend->on("POST", kPreviewPath, FakeBackend::success(previewData(500, 500, 0)));
    // The same key is sent again, so a failure must neither be cached nor leave the key marked as
    // running.
    QVERIFY(store()->fetchOrderPreview(12, 1, 4));
    QVERIFY(changed.wait());
    QCOMPARE(backend->requests("POST", kPreviewPath).size(), 2);
    QCOMPARE(store()->getOrderPreview(12, 1, 4).value(u"price"_s).toDouble(), 5.0);
}

void TestStoreHandler::previewAfterAccountChangeIsDropped()
{
    backend->on("POST", kPreviewPath, FakeBackend::success(previewData(1999, 1999, 0)).held());
    QVERIFY(store()->fetchOrderPreview(12, 3, 4));
    QVERIFY(backend->waitForHeld(1));

    QVERIFY(signIn(*backend, kBob, kBobToken));
    // Read after the sign-in, since the change of account may raise the revision itself; from here
    // on it must not move.
    const int revision = store()->orderPreviewRevision();
    QSignalSpy changed(store(), &StoreHandler::orderPreviewChanged);
    backend->releaseHeld();
    QTest::qWait(100); // the answer arrives meanwhile and is dropped
    QCOMPARE(changed.count(), 0);
    QCOMPARE(store()->orderPreviewRevision(), revision);
    QVERIFY(store()->getOrderPreview(12, 3, 4).isEmpty());

    // Bob's own request for the same key is sent and stored.
    backend->on("POST", kPreviewPath, FakeBackend::success(previewData(2999, 2999, 0)));
    QVERIFY(store()->fetchOrderPreview(12, 3, 4));
    QVERIFY(changed.wait());
    QCOMPARE(store()->getOrderPreview(12, 3, 4).value(u"price"_s).toDouble(), 29.99);
}

void TestStoreHandler::currentPreviewWithAndWithoutCoupon()
{
    backend->on("POST", kPreviewPath, FakeBackend::success(previewData(3000, 2500, 300)));
    QStringList emitted;
    connect(store(), &StoreHandler::orderPreviewChanged, this,
            [&emitted]() { emitted.append(u"orderPreview"_s); });
    connect(store(), &StoreHandler::preOrderChanged, this,
            [&emitted]() { emitted.append(u"preOrder"_s); });
    const int revision = store()->orderPreviewRevision();

    // A price with a coupon is the current offer only. It is not cached under the key of plan,
    // quantity and method, because a later preview without the coupon would then show the reduced
    // price.
    QVERIFY(store()->preCreateOrder(7, 3, 4, u"SAVE10"_s));
    QCOMPARE(emitted, QStringList{ u"preOrder"_s });
    QCOMPARE(store()->orderPreviewRevision(), revision);
    QVERIFY(store()->getOrderPreview(7, 3, 4).isEmpty());
    // The current price, amount and coupon share are read in whole units: 3000, 2500 and 300 were
    // sent.
    QCOMPARE(store()->calculatedPrice(), 30.0);
    QCOMPARE(store()->calculatedAmount(), 25.0);
    QCOMPARE(store()->couponDiscount(), 3.0);
    QCOMPARE(backend->lastRequest().body,
             QByteArray(R"({"coupon":"SAVE10","payment":4,"quantity":3,"subscribe_id":7})"));
    QVERIFY(!store()->isLoading());

    emitted.clear();
    backend->on("POST", kPreviewPath, FakeBackend::success(previewData(3000, 3000, 0)));
    // Without a coupon the result goes into the cache as well, and orderPreviewChanged comes
    // before preOrderChanged. The method id -1 is sent on and used as part of the key like any
    // other.
    QVERIFY(store()->preCreateOrder(7, 3, -1));
    QCOMPARE(emitted, (QStringList{ u"orderPreview"_s, u"preOrder"_s }));
    QCOMPARE(store()->orderPreviewRevision(), revision + 1);
    QCOMPARE(store()->getOrderPreview(7, 3, -1).value(u"amount"_s).toDouble(), 30.0);
    QCOMPARE(store()->couponDiscount(), 0.0);
    QCOMPARE(backend->lastRequest().body,
             QByteArray(R"({"payment":-1,"quantity":3,"subscribe_id":7})"));
    // Both lambdas refer to the local list, so the connections must end with this function.
    disconnect(store(), nullptr, this, nullptr);
}

void TestStoreHandler::currentPreviewFailures_data()
{
    // The reply to a blocking price calculation and the text it must report, in contrast to the
    // silent background preview.
    QTest::addColumn<FakeBackend::Reply>("reply");
    QTest::addColumn<QString>("error");

    QTest::addRow("empty message")
            << FakeBackend::envelope(QString()) << u"Failed to calculate order"_s;
    QTest::addRow("coupon rejected")
            << FakeBackend::envelope(u"Coupon is invalid"_s) << u"Coupon is invalid"_s;
    QTest::addRow("HTTP 401") << FakeBackend::envelope(u"expired"_s, {}, 401) << kAuthExpired;
    QTest::addRow("server error") << FakeBackend::Reply::text("", 502)
                                  << u"Server error, please try again later"_s;
    // A "success" without the amount is no price.
    QTest::addRow("success without data") << kSuccessOnly << u"Failed to calculate order"_s;
    QTest::addRow("success with empty data")
            << FakeBackend::success(QJsonObject()) << u"Failed to calculate order"_s;
}

void TestStoreHandler::currentPreviewFailures()
{
    QFETCH(FakeBackend::Reply, reply);
    QFETCH(QString, error);

    // A successful calculation first, so there is an amount that the failure could wrongly
    // overwrite.
    backend->on("POST", kPreviewPath, FakeBackend::success(previewData(1000, 900, 0)));
    QVERIFY(store()->preCreateOrder(7, 1, 4));
    backend->on("POST", kPreviewPath, reply);
    QSignalSpy failed(store(), &StoreHandler::operationFailed);
    QSignalSpy changed(store(), &StoreHandler::preOrderChanged);
    QVERIFY(!store()->preCreateOrder(7, 1, 4, u"BAD"_s));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), error);
    QCOMPARE(changed.count(), 0);
    // The amount of the last good calculation, 900 in hundredths, is still shown after the
    // rejected coupon.
    QCOMPARE(store()->calculatedAmount(), 9.0);
    QVERIFY(!store()->isLoading());
    // Even the HTTP 401 row starts no new sign-in here; the expired login is only reported.
    QCOMPARE(StoreTest::loginCount(*backend), 0);

    signOut();
    QVERIFY(!store()->preCreateOrder(7, 1, 4));
    QCOMPARE(failed.last().at(0).toString(), u"Not logged in"_s);
}

void TestStoreHandler::currentPreviewAfterAccountChangeIsDropped()
{
    // The sign-out happens while the preview request waits for its reply.
    backend->on("POST", kPreviewPath, [](const FakeBackend::Request &) {
        signOut();
        return FakeBackend::success(previewData(1000, 1000, 0));
    });
    QSignalSpy changed(store(), &StoreHandler::preOrderChanged);
    QSignalSpy failed(store(), &StoreHandler::operationFailed);
    // Returns false without an error text: the user who asked is gone, so there is nobody to tell.
    QVERIFY(!store()->preCreateOrder(7, 1, 4));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(store()->calculatedPrice(), 0.0);
    QVERIFY(store()->getOrderPreview(7, 1, 4).isEmpty());
    QVERIFY(!store()->isLoading());
}

void TestStoreHandler::supersededPreviewChangesNothing()
{
    // The preview of payment method 4 waits; meanwhile the user picks method 5, answered at once.
    auto slow = FakeBackend::success(previewData(950, 950, 0));
    // Holds only this one reply. The route set inside the timer callback answers at once.
    slow.hold = true;
    backend->on("POST", kPreviewPath, slow);
    bool laterShown = false;
    // The timer fires inside the event loop that preCreateOrder() runs while it waits, so the
    // later choice is made in the middle of the earlier call.
    QTimer::singleShot(0, this, [&]() {
        QVERIFY(backend->waitForHeld());
        backend->on("POST", kPreviewPath, FakeBackend::success(previewData(1700, 1700, 0)));
        // A second blocking call nested in the first. It is complete before the held reply of the
        // first one is let go.
        laterShown = store()->preCreateOrder(7, 1, 5);
        backend->releaseHeld();
    });
    QSignalSpy changed(store(), &StoreHandler::preOrderChanged);
    QSignalSpy failed(store(), &StoreHandler::operationFailed);
    // The outer call returns last but was overtaken, so it reports false and leaves the newer
    // price of 17.0 alone.
    QVERIFY(!store()->preCreateOrder(7, 1, 4));
    QVERIFY(laterShown);
    // One change only, for method 5; a second would mean the late answer of method 4 was shown.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(store()->calculatedAmount(), 17.0);
    QVERIFY(!store()->isLoading());
}

void TestStoreHandler::orderAfterAccountChangeIsDropped_data()
{
    QTest::addColumn<bool>("signOutOnLookup"); // otherwise on the order request
    QTest::addColumn<FakeBackend::Reply>("reply");

    // An order takes two requests, first the lookup of the user's subscriptions and then the
    // order. The account may change during either one, whether its reply is good or bad.
    QTest::addRow("lookup answers") << true << FakeBackend::success(listData({}));
    QTest::addRow("lookup refused") << true << FakeBackend::envelope(u"Server busy"_s);
    QTest::addRow("lookup HTTP 500") << true << FakeBackend::Reply::text("", 500);
    QTest::addRow("order answers") << false << orderCreatedReply(u"P1"_s);
    QTest::addRow("order refused") << false << FakeBackend::envelope(u"Out of stock"_s);
}

void TestStoreHandler::orderAfterAccountChangeIsDropped()
{
    QFETCH(bool, signOutOnLookup);
    QFETCH(FakeBackend::Reply, reply);

    // The sign-out happens while the request waits for its reply.
    const auto signOutThenReply = [reply](const FakeBackend::Request &) {
        signOut();
        return reply;
    };
    if (signOutOnLookup) {
        backend->on("GET", kUserSubscribePath, signOutThenReply);
    } else {
        backend->on("GET", kUserSubscribePath, FakeBackend::success(listData({})));
        backend->on("POST", kPurchasePath, signOutThenReply);
    }
    QSignalSpy failed(store(), &StoreHandler::operationFailed);
    QSignalSpy created(store(), &StoreHandler::orderCreated);
    QVERIFY(!store()->createOrder(7, 1, 4));
    QCOMPARE(failed.count(), 0);
    QCOMPARE(created.count(), 0);
    // When the account is gone after the lookup, no order may be sent in its name. When it goes
    // during the order, that one request is already out.
    QCOMPARE(backend->requests("POST", kPurchasePath).size(), signOutOnLookup ? 0 : 1);
    QVERIFY(!store()->isLoading());
}

void TestStoreHandler::renewalOrPurchase_data()
{
    QTest::addColumn<QJsonArray>("subscriptions");
    QTest::addColumn<int>("userSubscribeId"); // 0: a purchase

    // The controlled time in seconds, 1750000000, which the test sets the clock back to. Expiry
    // times around it are written as offsets.
    const qint64 nowSeconds = kClockStart / 1000;
    const QString token = u"sub-token"_s;
    QTest::addRow("unexpired subscription is renewed")
            << QJsonArray{ userSubscription(31, 7, token, nowSeconds + 30 * 24 * 3600) } << 31;
    QTest::addRow("only an expired one: it is renewed")
            << QJsonArray{ userSubscription(32, 7, token, nowSeconds - 3600) } << 32;
    // The expiry of 0 would make this subscription current, so only the missing token can rule it
    // out; the result is a purchase.
    QTest::addRow("without a token it is never chosen")
            << QJsonArray{ userSubscription(33, 7, QString(), 0) } << 0;
    QTest::addRow("another plan") << QJsonArray{ userSubscription(34, 8, token, 0) } << 0;
    // The expired one is listed first and still loses to the one without an expiry: a current
    // subscription is preferred over the order of the list.
    QTest::addRow("no expiry counts as current")
            << QJsonArray{ userSubscription(36, 7, token, nowSeconds - 3600),
                           userSubscription(35, 7, token, 0) }
            << 35;
    QTest::addRow("milliseconds in the future")
            << QJsonArray{ userSubscription(37, 7, token, nowSeconds - 60),
                           userSubscription(38, 7, token, kClockStart + 60000) }
            << 38;
    // 1700000000000 in milliseconds lies before the clock's 1750000000000, so number 41 has
    // expired. Read as seconds it would lie far in the future and 41, being first, would be
    // renewed instead of 42.
    QTest::addRow("milliseconds in the past are not seconds")
            << QJsonArray{ userSubscription(41, 7, token, Q_INT64_C(1700000000000)),
                           userSubscription(42, 7, token, nowSeconds + 60) }
            << 42;
    QTest::addRow("two unexpired: the first")
            << QJsonArray{ userSubscription(43, 7, token, 0), userSubscription(44, 7, token, 0) }
            << 43;
    // Both have expired, so the fallback applies. It passes over the id 0, which names no
    // subscription that could be renewed, and takes 45.
    QTest::addRow("fallback skips ids below 1")
            << QJsonArray{ userSubscription(0, 7, token, nowSeconds - 60),
                           userSubscription(45, 7, token, nowSeconds - 30) }
            << 45;
    QTest::addRow("no subscriptions") << QJsonArray() << 0;
}

void TestStoreHandler::renewalOrPurchase()
{
    QFETCH(QJsonArray, subscriptions);
    QFETCH(int, userSubscribeId);

    // Undoes the advance made by init(), so that the offsets in the data rows are relative to the
    // time the handler sees.
    clockMs = kClockStart;
    backend->on("GET", kUserSubscribePath, FakeBackend::success(listData(subscriptions)));
    // Both kinds of order are answered, with different numbers, so that orderCreated also tells
    // which one was sent.
    backend->on("POST", kRenewalPath, orderCreatedReply(u"R1"_s));
    backend->on("POST", kPurchasePath, orderCreatedReply(u"P1"_s));
    QSignalSpy created(store(), &StoreHandler::orderCreated);

    QVERIFY(store()->createOrder(7, 2, 4, u"C5"_s));
    QCOMPARE(backend->requests("GET", kUserSubscribePath).value(0).header("Authorization"),
             kAliceToken.toUtf8());
    QCOMPARE(created.count(), 1);
    // The order is the last request, after the lookup of the subscriptions.
    const auto order = backend->lastRequest();
    QCOMPARE(order.header("Authorization"), kAliceToken.toUtf8());
    // A renewal names the subscription in user_subscribe_id, a purchase names the plan in
    // subscribe_id. Both carry the coupon, the method and the quantity.
    if (userSubscribeId > 0) {
        QCOMPARE(order.path, kRenewalPath);
        QCOMPARE(order.body,
                 uR"({"coupon":"C5","payment":4,"quantity":2,"user_subscribe_id":%1})"_s
                         .arg(userSubscribeId)
                         .toUtf8());
        QCOMPARE(created.at(0).at(0).toString(), u"R1"_s);
    } else {
        QCOMPARE(order.path, kPurchasePath);
        QCOMPARE(order.body,
                 QByteArray(R"({"coupon":"C5","payment":4,"quantity":2,"subscribe_id":7})"));
        QCOMPARE(created.at(0).at(0).toString(), u"P1"_s);
    }
}

void TestStoreHandler::createdOrderMarksCatalogueStale()
{
    scriptCatalogue();
    QVERIFY(loadCatalogue());
    backend->on("GET", kUserSubscribePath, FakeBackend::success(listData({})));
    backend->on("POST", kPurchasePath, orderCreatedReply(u"A1"_s));

    QStringList emitted;
    const auto record = [&emitted](const char *name) {
        return [&emitted, name]() { emitted.append(QString::fromLatin1(name)); };
    };
    connect(store(), &StoreHandler::subscriptionsChanged, this, record("subscriptions"));
    connect(store(), &StoreHandler::paymentMethodsChanged, this, record("paymentMethods"));
    connect(store(), &StoreHandler::storeDataChanged, this, record("storeData"));
    connect(store(), &StoreHandler::orderCreated, this, record("orderCreated"));
    QSignalSpy loadingChanged(store(), &StoreHandler::isLoadingChanged);

    QVERIFY(store()->createOrder(7, 1, 4));
    disconnect(store(), nullptr, this, nullptr);
    // The lists are marked stale before orderCreated goes out, so whoever reacts to the order
    // already sees that they need a reload.
    QCOMPARE(emitted,
             (QStringList{ u"subscriptions"_s, u"paymentMethods"_s, u"storeData"_s,
                           u"orderCreated"_s }));
    // The lookup and the order count as one busy period: up once, down once.
    QCOMPARE(loadingChanged.count(), 2);
    // Stale means the "has" flags are false while the rows stay visible. The site configuration
    // does not depend on orders and stays valid.
    QVERIFY(!store()->hasStoreData());
    QVERIFY(!store()->hasStoreSubscriptions());
    QVERIFY(!store()->hasPaymentMethods());
    QVERIFY(store()->hasSiteConfig());
    QCOMPARE(store()->subscriptionNames().size(), 2); // still shown
    QVERIFY(store()->hasBalancePaymentMethod());

    backend->clearRequests();
    QSignalSpy done(store(), &StoreHandler::storeDataChanged);
    QVERIFY(store()->ensureStoreData());
    QVERIFY(done.wait());
    // Only the two lists are fetched again, although hardly any controlled time has passed.
    QCOMPARE(paths(backend->requests()), (QStringList{ kPaymentsPath, kPlansPath }));
}

void TestStoreHandler::createOrderFailures_data()
{
    QTest::addColumn<FakeBackend::Reply>("subscriptionsReply");
    QTest::addColumn<FakeBackend::Reply>("orderReply");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("orderSent");

    // An empty list of subscriptions leads to a purchase, so the rows about the order itself get
    // past the lookup.
    const auto none = FakeBackend::success(listData({}));
    const auto created = orderCreatedReply(u"A1"_s);
    // When the lookup fails nothing is ordered: without knowing the subscriptions the handler
    // cannot choose between renewal and purchase.
    QTest::addRow("subscription lookup: server error")
            << FakeBackend::Reply::text("", 500) << created
            << u"Server error, please try again later"_s << false;
    QTest::addRow("subscription lookup: empty message")
            << FakeBackend::envelope(QString()) << created
            << u"Failed to fetch current subscriptions"_s << false;
    QTest::addRow("subscription lookup: backend message")
            << FakeBackend::envelope(u"busy"_s) << created << u"busy"_s << false;
    QTest::addRow("order: empty message")
            << none << FakeBackend::envelope(QString()) << u"Failed to create order"_s << true;
    // A success without an order number is a failure, since there would be nothing to check out.
    QTest::addRow("order: success without order number")
            << none << FakeBackend::success(QJsonObject()) << u"Failed to create order"_s << true;
    QTest::addRow("order: success without data")
            << none << kSuccessOnly << u"Failed to create order"_s << true;
    QTest::addRow("order: backend message")
            << none << FakeBackend::envelope(u"Out of stock"_s) << u"Out of stock"_s << true;
    QTest::addRow("order: HTTP 403")
            << none << FakeBackend::Reply::text("", 403) << kAuthExpired << true;
}

void TestStoreHandler::createOrderFailures()
{
    QFETCH(FakeBackend::Reply, subscriptionsReply);
    QFETCH(FakeBackend::Reply, orderReply);
    QFETCH(QString, error);
    QFETCH(bool, orderSent);

    backend->on("GET", kUserSubscribePath, subscriptionsReply);
    backend->on("POST", kPurchasePath, orderReply);
    QSignalSpy failed(store(), &StoreHandler::operationFailed);
    QSignalSpy created(store(), &StoreHandler::orderCreated);
    QVERIFY(!store()->createOrder(7, 1, 4));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), error);
    QCOMPARE(created.count(), 0);
    QCOMPARE(backend->requests("POST", kPurchasePath).size(), orderSent ? 1 : 0);
    QVERIFY(!store()->isLoading());
    // Neither step signs in again by itself, not even on HTTP 403.
    QCOMPARE(StoreTest::loginCount(*backend), 0);

    signOut();
    QVERIFY(!store()->createOrder(7, 1, 4));
    QCOMPARE(failed.last().at(0).toString(), u"Not logged in"_s);
}

void TestStoreHandler::failedRenewalLookupReportsBeforeTheFlagDrops()
{
    // The connection is closed without any answer, which gives the text for an unreachable server.
    backend->on("GET", kUserSubscribePath, FakeBackend::Reply::dropped());
    QStringList order;
    connect(store(), &StoreHandler::operationFailed, this,
            [&order](const QString &error) { order << u"failed: "_s + error; });
    // Reads the flag at the moment of the signal, so the list shows its value next to the failure.
    // A bool goes into the text as 1 or 0.
    connect(store(), &StoreHandler::isLoadingChanged, this,
            [this, &order]() { order << u"loading: %1"_s.arg(store()->isLoading()); });

    QVERIFY(!store()->createOrder(7, 1, 4));

    disconnect(store(), nullptr, this, nullptr);
    // The failure is reported while the flag is still up. A page that reacts to the flag falling
    // can therefore rely on the error being known already.
    QCOMPARE(order,
             (QStringList{ u"loading: 1"_s, u"failed: Unable to connect to server"_s,
                           u"loading: 0"_s }));
    QCOMPARE(backend->requests("POST", kPurchasePath).size(), 0);
}

void TestStoreHandler::balanceOrder()
{
    backend->on("GET", kUserSubscribePath, FakeBackend::success(listData({})));
    backend->on("POST", kPurchasePath, orderCreatedReply(u"B1"_s));
    // A list without a balance method, to show that the call fetches the methods and then refuses
    // before any order is sent.
    backend->on("GET", kPaymentsPath,
                FakeBackend::success(listData({ paymentMethod(4, u"Card"_s, u"stripe"_s) })));
    QSignalSpy failed(store(), &StoreHandler::operationFailed);

    // The payment methods were never loaded: they are fetched first; none is "balance".
    QVERIFY(!store()->createBalanceOrder(7, 1));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), u"Balance payment method is unavailable"_s);
    QCOMPARE(backend->requests("GET", kPaymentsPath).size(), 1);
    QCOMPARE(backend->requests("POST", kPurchasePath).size(), 0);

    scriptCatalogue();
    // The list without a balance method is still fresh. Signing out and in again drops it, so the
    // next call fetches the new one.
    signOut();
    QVERIFY(signIn(*backend, kAlice, kAliceToken));
    QSignalSpy created(store(), &StoreHandler::orderCreated);
    QVERIFY(store()->createBalanceOrder(7, 1));
    QCOMPARE(created.count(), 1);
    QCOMPARE(created.at(0).at(0).toString(), u"B1"_s);
    // The method id 9 comes from the fetched list; the caller gave only the plan and the quantity.
    QCOMPARE(backend->lastRequest().body,
             QByteArray(R"({"payment":9,"quantity":1,"subscribe_id":7})"));
}

void TestStoreHandler::orderStatusAnswers_data()
{
    // updated chooses between orderStatusUpdated and orderStatusFailed. reportedOrderNo is the
    // number the signal must carry, status is used only for an update and error only for a
    // failure.
    QTest::addColumn<FakeBackend::Reply>("reply");
    QTest::addColumn<bool>("updated");
    QTest::addColumn<QString>("reportedOrderNo");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    const auto order = [](const QString &orderNo, int status) {
        return FakeBackend::success(
                QJsonObject{ { u"order_no"_s, orderNo }, { u"status"_s, status } });
    };
    QTest::addRow("the current order") << order(u"A1"_s, 2) << true << u"A1"_s << 2 << QString();
    // Without a number in the reply the signal carries the one that was asked for, A1.
    QTest::addRow("no order number in the reply")
            << order(QString(), 3) << true << u"A1"_s << 3 << QString();
    // A number in the reply wins over the one asked for, so a listener has to compare it with its
    // own order.
    QTest::addRow("another order") << order(u"B2"_s, 5) << true << u"B2"_s << 5 << QString();
    QTest::addRow("empty message") << FakeBackend::envelope(QString()) << false << u"A1"_s << 0
                                   << u"Failed to fetch order status"_s;
    QTest::addRow("backend message") << FakeBackend::envelope(u"order not found"_s) << false
                                     << u"A1"_s << 0 << u"order not found"_s;
    QTest::addRow("HTTP 401") << FakeBackend::Reply::text("", 401) << false << u"A1"_s << 0
                              << kAuthExpired;
    // A "success" without the status tells nothing about the payment.
    QTest::addRow("success without data")
            << kSuccessOnly << false << u"A1"_s << 0 << u"Failed to fetch order status"_s;
    QTest::addRow("success without status")
            << FakeBackend::success(QJsonObject{ { u"order_no"_s, u"A1"_s } }) << false << u"A1"_s
            << 0 << u"Failed to fetch order status"_s;
}

void TestStoreHandler::orderStatusAnswers()
{
    QFETCH(FakeBackend::Reply, reply);
    QFETCH(bool, updated);
    QFETCH(QString, reportedOrderNo);
    QFETCH(int, status);
    QFETCH(QString, error);

    backend->on("GET", kOrderDetailPath, reply);
    QSignalSpy statusUpdated(store(), &StoreHandler::orderStatusUpdated);
    QSignalSpy statusFailed(store(), &StoreHandler::orderStatusFailed);
    QVERIFY(store()->fetchOrderStatus(u"A1"_s));
    // Waits for either signal, so a wrong one shows up as a failed check below and not as a
    // timeout.
    QTRY_COMPARE(statusUpdated.count() + statusFailed.count(), 1);

    const auto sent = backend->lastRequest();
    QCOMPARE(sent.query.queryItemValue(u"order_no"_s), u"A1"_s);
    QCOMPARE(sent.header("Authorization"), kAliceToken.toUtf8());
    if (updated) {
        QCOMPARE(statusUpdated.count(), 1);
        QCOMPARE(statusUpdated.at(0).at(0).toString(), reportedOrderNo);
        QCOMPARE(statusUpdated.at(0).at(1).toInt(), status);
    } else {
        QCOMPARE(statusFailed.count(), 1);
        QCOMPARE(statusFailed.at(0).at(0).toString(), reportedOrderNo);
        QCOMPARE(statusFailed.at(0).at(1).toString(), error);
    }
    // HTTP 401 is passed on as a failure; polling an order does not start a sign-in.
    QCOMPARE(StoreTest::loginCount(*backend), 0);

    // The request is answered: the next call sends again.
    QVERIFY(store()->fetchOrderStatus(u"A1"_s));
    QVERIFY(backend->waitForRequests(2));
}

void TestStoreHandler::orderStatusOneRequestAtATime()
{
    backend->on("GET", kOrderDetailPath,
                FakeBackend::success(QJsonObject{ { u"order_no"_s, u"A1"_s }, { u"status"_s, 1 } })
                        .held());
    QSignalSpy statusUpdated(store(), &StoreHandler::orderStatusUpdated);
    QVERIFY(store()->fetchOrderStatus(u"A1"_s));
    // While one status request is open, further calls return true without sending. That holds for
    // another order number too, so the call for Z9 is swallowed and has to be repeated later.
    QVERIFY(store()->fetchOrderStatus(u"A1"_s));
    QVERIFY(store()->fetchOrderStatus(u"Z9"_s));
    QVERIFY(backend->waitForHeld(1));
    QTest::qWait(50); // no second request goes out meanwhile
    QCOMPARE(backend->requests().size(), 1);
    backend->releaseHeld();
    QVERIFY(statusUpdated.wait());
    QCOMPARE(statusUpdated.count(), 1);
    QCOMPARE(statusUpdated.at(0).at(0).toString(), u"A1"_s);
}

// Order-status replies that echo the asked order as paid, held until released.
void TestStoreHandler::holdPaidOrderStatus()
{
    backend->on("GET", kOrderDetailPath, [](const FakeBackend::Request &request) {
        // The reply repeats the number from the request, so each answer can be traced to the call
        // that caused it.
        const QString orderNo = request.query.queryItemValue(u"order_no"_s);
        return FakeBackend::success(QJsonObject{ { u"order_no"_s, orderNo }, { u"status"_s, 2 } })
                .held();
    });
}

void TestStoreHandler::cancelledOrderStatusIsIgnored()
{
    holdPaidOrderStatus();
    QSignalSpy statusUpdated(store(), &StoreHandler::orderStatusUpdated);
    QSignalSpy statusFailed(store(), &StoreHandler::orderStatusFailed);
    QVERIFY(store()->fetchOrderStatus(u"A1"_s));
    QVERIFY(backend->waitForHeld(1));
    // Cancelling gives up the open request at once, so the one for B2 goes out while the answer
    // for A1 is still held.
    store()->cancelOrderStatusPolling();
    QVERIFY(store()->fetchOrderStatus(u"B2"_s));
    QVERIFY(backend->waitForHeld(2));

    // Both answers are released together; only the one for B2 may be told.
    backend->releaseHeld();
    QVERIFY(statusUpdated.wait());
    QTest::qWait(50); // the dropped answer would be told from the event loop
    QCOMPARE(statusUpdated.count(), 1);
    QCOMPARE(statusUpdated.at(0).at(0).toString(), u"B2"_s);
    QCOMPARE(statusFailed.count(), 0);
}

void TestStoreHandler::orderStatusAfterAccountChangeIsDropped()
{
    holdPaidOrderStatus();
    QSignalSpy statusUpdated(store(), &StoreHandler::orderStatusUpdated);
    QSignalSpy statusFailed(store(), &StoreHandler::orderStatusFailed);
    QVERIFY(store()->fetchOrderStatus(u"A1"_s));
    QVERIFY(backend->waitForHeld(1));

    // The next account's order is asked for at once; the first account's answer is dropped.
    signOut();
    // The same account with the same token. Even so the answer from before the sign-out is
    // dropped, so a comparison of names or tokens would not be enough.
    QVERIFY(signIn(*backend, kAlice, kAliceToken));
    QVERIFY(store()->fetchOrderStatus(u"B2"_s));
    QVERIFY(backend->waitForHeld(2));

    backend->releaseHeld();
    QVERIFY(statusUpdated.wait());
    QTest::qWait(50); // the dropped answer would be told from the event loop
    QCOMPARE(statusUpdated.count(), 1);
    QCOMPARE(statusUpdated.at(0).at(0).toString(), u"B2"_s);
    QCOMPARE(statusFailed.count(), 0);
}

void TestStoreHandler::orderStatusGuards()
{
    QSignalSpy statusFailed(store(), &StoreHandler::orderStatusFailed);
    QVERIFY(!store()->fetchOrderStatus(QString()));
    // Guard failures go to orderStatusFailed, with the order number first and the text second,
    // like failures from the backend.
    QCOMPARE(statusFailed.at(0).at(1).toString(), u"Missing order number"_s);

    signOut();
    QVERIFY(!store()->fetchOrderStatus(u"A1"_s));
    QCOMPARE(statusFailed.at(1).at(0).toString(), u"A1"_s);
    QCOMPARE(statusFailed.at(1).at(1).toString(), u"Not logged in"_s);
    QCOMPARE(backend->requests().size(), 0);
}

void TestStoreHandler::checkoutOutcomes_data()
{
    // result is the return value. checkoutUrl and paidFromBalance are the two ways to succeed, and
    // a row has at most one of them; otherwise error holds the text.
    QTest::addColumn<FakeBackend::Reply>("reply");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("checkoutUrl");
    QTest::addColumn<bool>("paidFromBalance");
    QTest::addColumn<QString>("error");

    const auto checkout = [](const QJsonValue &url, const QString &type) {
        QJsonObject data{ { u"type"_s, type } };
        // An undefined address leaves the key out of the reply, while null is sent as null.
        if (!url.isUndefined())
            data.insert(u"checkout_url"_s, url);
        return FakeBackend::success(data);
    };
    const QString noUrl = u"No checkout URL in response"_s;
    QTest::addRow("payment page") << checkout(u"https://pay.example/c/1?s=x"_s, u"stripe"_s) << true
                                  << u"https://pay.example/c/1?s=x"_s << false << QString();
    // Paid without a page: the type is exactly "balance" and there is no address. The next row
    // shows that "Balance" is not accepted.
    QTest::addRow("paid from the balance")
            << checkout(QJsonValue::Null, u"balance"_s) << true << QString() << true << QString();
    QTest::addRow("balance in another case") << checkout(QJsonValue::Undefined, u"Balance"_s)
                                             << false << QString() << false << noUrl;
    QTest::addRow("empty checkout URL")
            << checkout(QString(), u"stripe"_s) << false << QString() << false << noUrl;
    QTest::addRow("plain http page is refused")
            << checkout(u"http://pay.example/c/1"_s, u"stripe"_s) << false << QString() << false
            << noUrl;
    // The type says "balance", but an address is present and is not https. The order must not pass
    // for paid, so the row ends in an error.
    QTest::addRow("script address is refused") << checkout(u"javascript:alert(1)"_s, u"balance"_s)
                                               << false << QString() << false << noUrl;
    QTest::addRow("empty message") << FakeBackend::envelope(QString()) << false << QString()
                                   << false << u"Failed to checkout"_s;
    QTest::addRow("backend message") << FakeBackend::envelope(u"order expired"_s) << false
                                     << QString() << false << u"order expired"_s;
    QTest::addRow("server error") << FakeBackend::Reply::text("", 500) << false << QString()
                                  << false << u"Server error, please try again later"_s;
    QTest::addRow("success without data")
            << kSuccessOnly << false << QString() << false << u"Failed to checkout"_s;
}

namespace {
// Kept outside the class because a Qt message handler is a plain function and gets no pointer to
// an object.
QStringList capturedMessages;
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedMessages.append(message);
}
} // namespace

void TestStoreHandler::checkoutOutcomes()
{
    QFETCH(FakeBackend::Reply, reply);
    QFETCH(bool, result);
    QFETCH(QString, checkoutUrl);
    QFETCH(bool, paidFromBalance);
    QFETCH(QString, error);

    QVERIFY(publishUpdateUrl(u"https://www.shop.example/pay//?ref=app#top"_s));
    backend->on("POST", kCheckoutPath, reply);
    QSignalSpy ready(store(), &StoreHandler::checkoutReady);
    QSignalSpy paid(store(), &StoreHandler::balanceCheckoutCompleted);
    QSignalSpy failed(store(), &StoreHandler::operationFailed);
    QSignalSpy loadingChanged(store(), &StoreHandler::isLoadingChanged);

    capturedMessages.clear();
    // The handler is swapped for this one call only, and the previous one is put back before any
    // check can leave the function.
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    const bool answer = store()->checkoutOrder(u"A1"_s);
    qInstallMessageHandler(previous);

    QCOMPARE(answer, result);
    const auto sent = backend->requests("POST", kCheckoutPath);
    QCOMPARE(sent.size(), 1);
    // Here the keys are orderNo and returnUrl, in contrast to the underscored names of the other
    // requests.
    QCOMPARE(sent.at(0).body,
             QByteArray("{\"orderNo\":\"A1\",\"returnUrl\":\"https://www.shop.example/pay\"}"));
    QCOMPARE(sent.at(0).header("Authorization"), kAliceToken.toUtf8());
    QCOMPARE(ready.count(), checkoutUrl.isEmpty() ? 0 : 1);
    if (!checkoutUrl.isEmpty())
        QCOMPARE(ready.at(0).at(0).toString(), checkoutUrl);
    QCOMPARE(paid.count(), paidFromBalance ? 1 : 0);
    if (paidFromBalance)
        QCOMPARE(paid.at(0).at(0).toString(), u"A1"_s);
    QCOMPARE(failed.count(), error.isEmpty() ? 0 : 1);
    if (!error.isEmpty())
        QCOMPARE(failed.at(0).at(0).toString(), error);
    // The busy flag goes up and down once, on success and on failure alike.
    QCOMPARE(loadingChanged.count(), 2);
    QVERIFY(!store()->isLoading());

    // The payment page's address reaches neither the debug output nor the request log.
    QFile log(ensureAppDataDir() + u"/log.txt"_s);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    // Shows first that the request was logged at all; without it the next check would pass on an
    // empty log.
    QVERIFY(logged.contains("order/checkout"));
    QVERIFY(!logged.contains("pay.example"));
    for (const QString &message : std::as_const(capturedMessages))
        QVERIFY2(!message.contains(u"pay.example"_s), qPrintable(message));
}

void TestStoreHandler::checkoutWithoutUpdateUrl()
{
    // The failed version check leaves no address to return to after payment, so checkout has to
    // stop before sending a request.
    QVERIFY(publishUpdateUrl(QString()));
    QSignalSpy failed(store(), &StoreHandler::operationFailed);
    QVERIFY(!store()->checkoutOrder(u"A1"_s));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), u"App update URL is unavailable"_s);
    QCOMPARE(backend->requests().size(), 0);
    QVERIFY(!store()->isLoading());

    // The update address is still missing here, so this also shows that the sign-in is checked
    // before the address.
    signOut();
    QVERIFY(!store()->checkoutOrder(u"A1"_s));
    QCOMPARE(failed.last().at(0).toString(), u"Not logged in"_s);
}

void TestStoreHandler::iconUrls_data()
{
    QTest::addColumn<QString>("updateUrl");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("iconUrl"); // {admin}: the admin asset base, {api}: the backend host

    // The site is published with a trailing slash and expected without it, so joined addresses
    // have a single slash.
    const QString site = u"https://www.shop.example/base/"_s;
    const QString base = u"https://www.shop.example/base"_s;
    QTest::addRow("blank") << site << u"  "_s << QString();
    QTest::addRow("protocol-relative")
            << site << u"//cdn.example/a.png"_s << u"https://cdn.example/a.png"_s;
    // Blanks around the address are trimmed. Complete addresses are taken over only when they are
    // https; http and data addresses give an empty result.
    QTest::addRow("absolute https")
            << site << u" https://cdn.example/b.png "_s << u"https://cdn.example/b.png"_s;
    QTest::addRow("absolute http is refused") << site << u"http://cdn.example/b.png"_s << QString();
    QTest::addRow("data address is refused")
            << site << u"data:image/png;base64,AAAA"_s << QString();
    QTest::addRow("assets folder") << site << u"assets/c.png"_s << u"{admin}/assets/c.png"_s;
    QTest::addRow("site label") << site << u"shop/d.png"_s << u"{admin}/d.png"_s;
    QTest::addRow("site label in capitals") << site << u"SHOP/d.png"_s << u"{admin}/d.png"_s;
    QTest::addRow("rooted assets folder")
            << site << u"/assets/f.png"_s << u"{admin}/assets/f.png"_s;
    // A rooted path is added after the site's own path, so /img/g.png ends up under /base and not
    // at the root of the host.
    QTest::addRow("rooted path") << site << u"/img/g.png"_s << base + u"/img/g.png"_s;
    // Text that starts with a known host, the public one or the backend's, only lacks the scheme
    // and gets https in front.
    QTest::addRow("public host") << site << u"www.shop.example/h.png"_s
                                 << u"https://www.shop.example/h.png"_s;
    QTest::addRow("backend host") << site << u"{api}/i.png"_s << u"https://{api}/i.png"_s;
    QTest::addRow("relative path") << site << u"j.png"_s << base + u"/j.png"_s;
    QTest::addRow("no site: assets folder")
            << QString() << u"assets/c.png"_s << u"{admin}/assets/c.png"_s;
    // Without a site there is no base for a relative or rooted path, so the address stays empty.
    // The assets folder above still works, since it uses the admin host.
    QTest::addRow("no site: relative path") << QString() << u"j.png"_s << QString();
    QTest::addRow("no site: rooted path") << QString() << u"/img/g.png"_s << QString();
}

void TestStoreHandler::iconUrls()
{
    QFETCH(QString, updateUrl);
    QFETCH(QString, icon);
    QFETCH(QString, iconUrl);

    const QString apiHost = BuildSettings::backendHost();
    const QString adminBase = u"https://"_s + BuildSettings::adminAssetHost();
    // The hosts come from the build settings, so the rows carry placeholders that are filled in
    // here, in the input as well as in the expected address.
    icon.replace(u"{api}"_s, apiHost);
    iconUrl.replace(u"{api}"_s, apiHost).replace(u"{admin}"_s, adminBase);

    // Published before the fetch, so the site is known whenever the icon address is worked out.
    QVERIFY(publishUpdateUrl(updateUrl));
    QJsonObject method = paymentMethod(4, u"Card"_s, u"stripe"_s);
    method.insert(u"icon"_s, icon);
    backend->on("GET", kPaymentsPath, FakeBackend::success(listData({ method })));
    QVERIFY(store()->fetchPaymentMethods());
    QCOMPARE(store()->getPaymentMethod(0).value(u"icon_url"_s).toString(), iconUrl);
}

void TestStoreHandler::paymentMethodNamesFollowTheLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("names");

    const QString alipay = u"支付宝"_s;
    const QString wechat = u"微信"_s;
    // Names that do not depend on the language. Plain text, an empty object and broken JSON are
    // shown as sent; an object without an English or Chinese name still yields one of its names;
    // and one whose values are numbers yields an empty name.
    const QStringList common{ u"Plain"_s, u"{}"_s, u"Carte"_s, QString(), u"{not json"_s };
    // The second method has only a zh-CN name, so that name is used for English too. Traditional
    // Chinese uses the zh-CN names as well.
    QTest::addRow("en") << u"en"_s << QStringList{ u"Alipay"_s, wechat } + common;
    QTest::addRow("zh") << u"zh"_s << QStringList{ alipay, wechat } + common;
    QTest::addRow("zh-Hant") << u"zh-Hant"_s << QStringList{ alipay, wechat } + common;
}

void TestStoreHandler::paymentMethodNamesFollowTheLanguage()
{
    QFETCH(QString, language);
    QFETCH(QStringList, names);

    const QStringList sent{ u"{\"zh-CN\":\"支付宝\",\"en-US\":\"Alipay\"}"_s,
                            u"{\"zh-CN\":\"微信\"}"_s,
                            u"Plain"_s,
                            u"{}"_s,
                            u"{\"ja\":\"カード\",\"fr\":\"Carte\"}"_s,
                            u"{\"en-US\":5,\"zh-CN\":6}"_s,
                            u"{not json"_s };
    // The ids run from 1 and follow the order of the list, so row i is the text at position i.
    QJsonArray methods;
    for (int i = 0; i < sent.size(); ++i)
        methods.append(paymentMethod(i + 1, sent.at(i), u"p"_s));
    backend->on("GET", kPaymentsPath, FakeBackend::success(listData(methods)));
    QVERIFY(store()->fetchPaymentMethods());

    // The model's language names the rows; a change signals every row's name.
    PaymentMethodModel *model = store()->paymentMethodModel();
    // Sets a different language first. The model outlives the tests and might already have the
    // wanted one, in which case the next call would signal nothing.
    model->setLanguage(language == u"en"_s ? u"zh"_s : u"en"_s);
    QSignalSpy rowsChanged(model, &QAbstractItemModel::dataChanged);
    model->setLanguage(language);
    // One signal that spans the first to the last row and names only NameRole, so that views do
    // not refresh everything else.
    QCOMPARE(rowsChanged.count(), 1);
    QCOMPARE(rowsChanged.at(0).at(0).toModelIndex().row(), 0);
    QCOMPARE(rowsChanged.at(0).at(1).toModelIndex().row(), int(sent.size()) - 1);
    QCOMPARE(rowsChanged.at(0).at(2).value<QList<int>>(),
             QList<int>{ PaymentMethodModel::NameRole });
    QStringList shown;
    for (int row = 0; row < model->rowCount(); ++row)
        shown << model->data(model->index(row), PaymentMethodModel::NameRole).toString();
    QCOMPARE(shown, names);
    QCOMPARE(store()->paymentMethodNames(), names);
    // Setting the language already in force must stay silent.
    model->setLanguage(language);
    QCOMPARE(rowsChanged.count(), 1);
    // Index i of the names is the method of getPaymentMethod(i), whose name is passed on as sent.
    QCOMPARE(store()->getPaymentMethod(0).value(u"name"_s).toString(), sent.at(0));
}

void TestStoreHandler::planModelRows()
{
    StorePlanModel *model = store()->planModel();
    // Watches the model for as long as the test runs and reports broken row signals or indices as
    // test failures.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    scriptCatalogue();
    QVERIFY(loadCatalogue());

    // Two monthly plans, each for one and for three months (its discount list offers 3).
    QCOMPARE(model->rowCount(), 4);
    // Roles are looked up by the names QML uses, so a renamed role fails here.
    const auto roleOf = [model](const QByteArray &name) { return model->roleNames().key(name); };
    const auto value = [&](int row, const QByteArray &role) {
        return model->data(model->index(row), roleOf(role));
    };
    const QList<int> ids{ 7, 7, 8, 8 };
    const QList<int> quantities{ 1, 3, 1, 3 };
    // The price for three months is three times the monthly one: 3 x 19.9 is 59.7 and 3 x 39.9 is
    // 119.7. The 0.9 from the discount list is not applied; a lower price appears only with a
    // preview.
    const QList<double> prices{ 19.9, 59.7, 39.9, 119.7 };
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(value(row, "planId").toInt(), ids.at(row));
        // planIndex is the position of the plan, not of the row: rows 0 and 1 give 0, rows 2 and 3
        // give 1.
        QCOMPARE(value(row, "planIndex").toInt(), row / 2);
        QCOMPARE(value(row, "quantity").toInt(), quantities.at(row));
        QCOMPARE(value(row, "unitTime").toString(), u"Month"_s);
        // Three times a decimal fraction is not exact in floating point, so the prices are
        // compared with a tolerance.
        QVERIFY(qFuzzyCompare(value(row, "listPrice").toDouble(), prices.at(row)));
        QVERIFY(qFuzzyCompare(value(row, "price").toDouble(), prices.at(row)));
        QVERIFY(qFuzzyCompare(value(row, "originalPrice").toDouble(), prices.at(row)));
        QVERIFY(!value(row, "discounted").toBool());
    }
    QCOMPARE(value(0, "titleKey").toString(), u"plan_month_card"_s);
    QCOMPARE(value(1, "titleKey").toString(), u"plan_quarter_card"_s);
    // Two months are not offered for plan 8, and the model answers with an invalid option instead
    // of a neighbouring one.
    QVERIFY(!model->option(8, 2).valid());
    QCOMPARE(model->option(8, 3).planIndex, 1);

    // A preview for the chosen payment method reprices its row, and only for that method.
    backend->on("POST", kPreviewPath, FakeBackend::success(previewData(5970, 5373, 0)));
    QSignalSpy dataChanged(model, &QAbstractItemModel::dataChanged);
    // Tells the model whose previews to show. The fetch below uses the same method 4 and the
    // quantity 3, which is row 1.
    model->setPreviewPaymentId(4);
    QVERIFY(store()->fetchOrderPreview(7, 3, 4));
    QTRY_VERIFY(value(1, "discounted").toBool());
    QVERIFY(!dataChanged.isEmpty());
    // 5373 in hundredths is the new price, and 5970 stays visible as the original one. Row 0, for
    // one month, has no preview and is unchanged.
    QCOMPARE(value(1, "price").toDouble(), 53.73);
    QCOMPARE(value(1, "originalPrice").toDouble(), 59.7);
    QCOMPARE(model->option(7, 3).price, 53.73);
    QVERIFY(!value(0, "discounted").toBool());
    // No preview is stored for method 5, so the row returns to its list price.
    model->setPreviewPaymentId(5);
    QVERIFY(!value(1, "discounted").toBool());
    QCOMPARE(value(1, "price").toDouble(), 59.7);

    // Another account sees none of it.
    signOut();
    QCOMPARE(model->rowCount(), 0);
    QVERIFY(!model->optionAt(0).valid());
    // The model is shared with later tests, so the chosen method is taken back.
    model->setPreviewPaymentId(0);
}

void TestStoreHandler::paymentMethodModelRows()
{
    QVERIFY(publishUpdateUrl(u"https://www.shop.example/"_s));
    PaymentMethodModel *model = store()->paymentMethodModel();
    // Stays in force through the reload and the sign-out below, which remove rows from the model.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    scriptCatalogue();
    QVERIFY(loadCatalogue());

    // The balance method is not among them; names as the names list shows them.
    QCOMPARE(model->rowCount(), 2);
    const auto roleOf = [model](const QByteArray &name) { return model->roleNames().key(name); };
    const auto value = [&](int row, const QByteArray &role) {
        return model->data(model->index(row), roleOf(role));
    };
    QCOMPARE(value(0, "methodId").toInt(), 4);
    QCOMPARE(value(1, "methodId").toInt(), 5);
    QCOMPARE(value(0, "name").toString(), store()->paymentMethodNames().at(0));
    QCOMPARE(value(1, "name").toString(), store()->paymentMethodNames().at(1));
    QCOMPARE(value(0, "platform").toString(), u"stripe"_s);
    QCOMPARE(value(0, "kind").toInt(), 0);
    QCOMPARE(value(1, "kind").toInt(), 2);
    QCOMPARE(value(0, "feePercent").toDouble(), 2.5);
    QCOMPARE(model->rowOf(5), 1);
    // The balance method has the id 9 but no row, hence -1. idAt() gives 0 for a row past the end,
    // which is no valid method id.
    QCOMPARE(model->rowOf(9), -1);
    QCOMPARE(model->idAt(0), 4);
    QCOMPARE(model->idAt(2), 0);

    // The icons are allowed to QML where the list is stored; reading a method changes nothing.
    const QUrl icon(value(0, "iconUrl").toString());
    QVERIFY(icon.scheme() == u"https"_s);
    QCOMPARE(store()->getPaymentMethod(0).value(u"icon_url"_s).toUrl(), icon);
    // The address may be loaded by QML only while the stored list contains it.
    QVERIFY(QmlNetwork::isAllowed(icon));

    // A list without the method forgets its icon, and so does the next account.
    backend->on("GET", kPaymentsPath,
                FakeBackend::success(listData({ paymentMethod(5, u"Alipay"_s, u"alipay"_s) })));
    // Only the payment methods have a new reply. The refresh takes it although the stored list is
    // still fresh.
    QVERIFY(store()->refreshStoreData());
    QTRY_COMPARE(model->rowCount(), 1);
    QVERIFY(!QmlNetwork::isAllowed(icon));
    // Read before the sign-out, because afterwards the model has no row to ask.
    const QUrl alipayIcon(value(0, "iconUrl").toString());
    QVERIFY(QmlNetwork::isAllowed(alipayIcon));
    (void)store()->getPaymentMethod(0);
    signOut();
    QCOMPARE(model->rowCount(), 0);
    QVERIFY(!QmlNetwork::isAllowed(alipayIcon));
    (void)store()->getPaymentMethod(0);
    // Asking for a method after the sign-out must not allow the address again; reading has no such
    // side effect.
    QVERIFY(!QmlNetwork::isAllowed(alipayIcon));
}

// Each list keeps its rows by key through a reload from the backend: a persistent index follows
// its key, and a row whose data stays gets no change signal.
void TestStoreHandler::keyedRefill_data()
{
    // before and after are the ids sent by the two loads, in order. A negative id in after stands
    // for the same entry with different data.
    QTest::addColumn<bool>("plans");
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<QList<int>>("after");
    QTest::addColumn<QList<int>>("changed"); // ids whose rows see dataChanged

    // Each entry is a pair of the list before and the list after; names below runs parallel to it
    // and must keep the same length and order.
    const QList<QList<int>> lists[]
            = { { { 1, 2, 3 }, { 1, 2, 3 } }, { { 1, 2, 3 }, { 3, 1, 2 } },
                { { 1, 2, 3 }, { 1, 4, 3 } }, { { 1, 2, 3 }, { 1, 2, 5, 3 } },
                { { 1, 2, 3 }, { 1, 3 } },    { { 1, 2, 3 }, { 6, 7 } },
                { { 1, 2, 3 }, {} } };
    const char *names[] = { "same list",
                            "reordered",
                            "replaced in the middle",
                            "inserted in the middle",
                            "removed in the middle",
                            "all replaced",
                            "emptied" };
    for (const bool plans : { true, false }) {
        for (std::size_t i = 0; i < std::size(lists); ++i) {
            // changed is empty for all of these: rows that are moved, inserted or removed are not
            // rows whose data changed.
            QTest::addRow("%s: %s", plans ? "plans" : "payment methods", names[i])
                    << plans << lists[i][0] << lists[i][1] << QList<int>();
        }
    }
    // Plan 2 comes back at another price, so only its rows may signal a change.
    QTest::addRow("plans: a price changed")
            << true << QList<int>{ 1, 2 } << QList<int>{ 1, -2 } << QList<int>{ 2 };
    QTest::addRow("payment methods: a name changed")
            << false << QList<int>{ 1, 2 } << QList<int>{ -1, 2 } << QList<int>{ 1 };
}

void TestStoreHandler::keyedRefill()
{
    QFETCH(bool, plans);
    QFETCH(QList<int>, before);
    QFETCH(QList<int>, after);
    QFETCH(QList<int>, changed);

    // A negative id is that id with another price or name.
    const auto reply = [plans](const QList<int> &ids) {
        QJsonArray list;
        for (const int id : ids) {
            const int key = std::abs(id);
            if (plans)
                list.append(plan(key, u"Plan"_s, id < 0 ? 2000 : 1000));
            else
                list.append(paymentMethod(key, id < 0 ? u"Renamed"_s : u"Card"_s, u"stripe"_s));
        }
        return FakeBackend::success(listData(list));
    };
    // The two models have different types, so one is cast to the common base to give the
    // conditional expression a single type.
    KeyedListModel *model = plans ? static_cast<KeyedListModel *>(store()->planModel())
                                  : store()->paymentMethodModel();
    const int idRole
            = plans ? int(StorePlanModel::PlanIdRole) : int(PaymentMethodModel::MethodIdRole);
    // Plans have two rows each (one and three periods).
    const int rowsPerKey = plans ? 2 : 1;
    const auto ids = [&]() {
        QList<int> result;
        for (int row = 0; row < model->rowCount(); row += rowsPerKey)
            result << model->data(model->index(row), idRole).toInt();
        return result;
    };
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    scriptCatalogue();
    // After scriptCatalogue(), so that it replaces the list of that route.
    backend->on("GET", plans ? kPlansPath : kPaymentsPath, reply(before));
    QVERIFY(loadCatalogue());
    QCOMPARE(ids(), before);

    // A persistent index for every row. Views keep their current item and scroll position in the
    // same way, so these show whether an item is still the same after the reload.
    QList<QPersistentModelIndex> held;
    for (int row = 0; row < model->rowCount(); ++row)
        held << QPersistentModelIndex(model->index(row));
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy dataChanged(model, &QAbstractItemModel::dataChanged);
    backend->on("GET", plans ? kPlansPath : kPaymentsPath, reply(after));
    // The second load asks the backend again although no time has passed, because a refresh does
    // not look at freshness.
    QVERIFY(loadCatalogue());

    QList<int> expected;
    for (const int id : after)
        expected << std::abs(id);
    QCOMPARE(ids(), expected);
    // A reset would end in the same rows but invalidate every index held by a view.
    QCOMPARE(resets.count(), 0);
    for (int i = 0; i < held.size(); ++i) {
        // For plans two held indices belong to one id: positions 2 and 3 both lead to
        // before.at(1).
        const int id = before.at(i / rowsPerKey);
        const bool stays = expected.contains(id);
        // An index stays valid exactly when its id is in the new list, wherever the row has moved
        // to. The check below makes sure it did not slide to a neighbour.
        QCOMPARE(held.at(i).isValid(), stays);
        if (stays)
            QCOMPARE(held.at(i).data(idRole).toInt(), id);
    }
    // A plan that moved has another position among the plans; only that role may change.
    QList<int> changedIds;
    for (const auto &signal : dataChanged) {
        if (signal.at(2).value<QList<int>>() == QList<int>{ StorePlanModel::PlanIndexRole })
            continue;
        // The id is taken from the first row of the changed range, and both rows of a plan count
        // once.
        const int id = signal.at(0).toModelIndex().data(idRole).toInt();
        if (!changedIds.contains(id))
            changedIds << id;
    }
    QCOMPARE(changedIds, changed);
}

// Each list says its own load state: loading, ready, or failed with the failure's text and kind
// until a load succeeds; a change of account makes it idle.
void TestStoreHandler::listLoadStates()
{
    scriptCatalogue();
    backend->on("GET", kPaymentsPath, FakeBackend::Reply::text("{}", 503));
    StorePlanModel *plans = store()->planModel();
    PaymentMethodModel *methods = store()->paymentMethodModel();
    // The change of login in init() has already put the lists back to idle, whatever the test
    // before left.
    QCOMPARE(plans->loadState(), KeyedListModel::Idle);

    QSignalSpy done(store(), &StoreHandler::storeDataChanged);
    QVERIFY(store()->refreshStoreData());
    // Both lists report loading as soon as the refresh is called, before any answer.
    QVERIFY(plans->loading() && methods->loading());
    QVERIFY(done.wait());
    // The lists part ways within one load: the plans are ready while the payment methods failed.
    QCOMPARE(plans->loadState(), KeyedListModel::Ready);
    QCOMPARE(methods->loadState(), KeyedListModel::Failed);
    QCOMPARE(methods->failureText(), u"Server error, please try again later"_s);
    QVERIFY(!methods->loading());

    // A retry that fails again keeps the list failed; one that succeeds clears it.
    QVERIFY(store()->refreshStoreData());
    // Failed and loading can hold together, so a page can keep showing the error while the retry
    // runs.
    QVERIFY(methods->failed() && methods->loading());
    QVERIFY(done.wait());
    QVERIFY(methods->failed());
    scriptCatalogue();
    QVERIFY(loadCatalogue());
    // Success also empties the text; a stale message would otherwise stay next to a ready list.
    QCOMPARE(methods->loadState(), KeyedListModel::Ready);
    QCOMPARE(methods->failureText(), QString());

    // A failed synchronous fetch says so as well.
    backend->on("GET", kPlansPath, FakeBackend::envelope(u"Plan list closed"_s));
    clockMs += 11 * kMinute; // the plans turn stale
    QVERIFY(!store()->fetchSubscriptions());
    QVERIFY(plans->failed());
    QCOMPARE(plans->failureText(), u"Plan list closed"_s);
    // A message from the backend is of the kind Refused.
    QCOMPARE(plans->failureKind(), Failure::Refused);

    signOut();
    QCOMPARE(plans->loadState(), KeyedListModel::Idle);
    QCOMPARE(methods->loadState(), KeyedListModel::Idle);
}

// A blocking call of the previous account returns while the next account's catalogue loads: it
// neither lowers nor raises that account's busy flag, and changes nothing of its lists.
void TestStoreHandler::blockingCallLeavesTheNextAccountBusy_data()
{
    // call is the number the switch in the test uses; method and path name the request of that
    // call which is kept waiting.
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path"); // the call's request that waits
    QTest::addColumn<int>("call");

    QTest::addRow("price preview") << QByteArray("POST") << kPreviewPath << 0;
    QTest::addRow("order, subscription lookup") << QByteArray("GET") << kUserSubscribePath << 1;
    QTest::addRow("checkout") << QByteArray("POST") << kCheckoutPath << 2;
    QTest::addRow("balance order, its payment methods") << QByteArray("GET") << kPaymentsPath << 3;
}

void TestStoreHandler::blockingCallLeavesTheNextAccountBusy()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(int, call);

    // Checkout needs a published address to get as far as sending its request.
    QVERIFY(publishUpdateUrl(u"https://site.example/app"_s));
    scriptCatalogue();
    // Alice's request answers after a while; the callback below runs within its wait, so her
    // call returns only after Bob's catalogue load has started, whatever the delay.
    backend->on(method, path, FakeBackend::success(listData({})).delayed(150));
    // Runs inside the event loop of the blocking call below, so Bob's sign-in and load happen
    // while Alice's call is still on the stack.
    QTimer::singleShot(0, this, [&]() {
        QVERIFY(signIn(*backend, kBob, kBobToken));
        // Held, so that Bob's load cannot finish before the checks that follow the return of
        // Alice's call.
        backend->on("GET", kPlansPath,
                    FakeBackend::success(listData({ plan(21, u"Bob's"_s, 990) })).held());
        QVERIFY(store()->refreshStoreData());
        QVERIFY(store()->isLoading());
        QVERIFY(store()->planModel()->loading());
    });
    QSignalSpy busy(store(), &StoreHandler::isLoadingChanged);
    QSignalSpy failed(store(), &StoreHandler::operationFailed);
    // Every one of these calls belongs to Alice and must return false without an error text,
    // because the account changed while it waited.
    switch (call) {
    case 0:
        QVERIFY(!store()->preCreateOrder(7, 1, 4));
        break;
    case 1:
        QVERIFY(!store()->createOrder(7, 1, 4));
        break;
    case 2:
        QVERIFY(!store()->checkoutOrder(u"A-1"_s));
        break;
    case 3:
        // No payment methods are stored for Alice, so this call begins with fetching them, and
        // that is the request that waits.
        QVERIFY(!store()->createBalanceOrder(7, 1));
        break;
    }
    // Confirms that the callback really ran during the call; otherwise the checks below would say
    // nothing about the overlap.
    QCOMPARE(AuthHandler::getInstance()->userEmail(), kBob);
    QVERIFY2(store()->isLoading(), "Bob's load still runs");
    QVERIFY(store()->planModel()->loading());
    QCOMPARE(failed.count(), 0);
    // The count so far includes the changes of Alice's call and the start of Bob's load. Only what
    // follows is of interest.
    const int changesBefore = int(busy.count());

    backend->releaseHeld();
    QTRY_VERIFY(!store()->isLoading());
    // Exactly one more change, the end of Bob's own load. A flag lowered too early by Alice's call
    // would have shown in the check of isLoading() above.
    QCOMPARE(busy.count(), changesBefore + 1);
    QVERIFY(store()->planModel()->loaded());
    // The rows come from Bob's reply, plan 21, and not from anything sent for Alice.
    QCOMPARE(store()->planModel()->optionAt(0).planId, 21);
}

// Runs with a QCoreApplication: the network code and the waits need an event loop, but no display
// is required.
QTEST_GUILESS_MAIN(TestStoreHandler)
#include "tst_storehandler.moc"
