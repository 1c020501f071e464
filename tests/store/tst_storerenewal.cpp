#include "storeTestSupport.h"
#include "testsupport.h"

#include "store/storeHandler.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kUserInfoPath = u"/v1/public/user/info"_s;
const QString kPreviewPath = u"/v1/public/order/pre"_s;
const QString kOrderDetailPath = u"/v1/public/order/detail"_s;

const QString kToken = u"tok-carol"_s;
const QString kRenewedToken = u"tok-carol-renewed"_s;

// Answers the renewed token with reply, any other with an expired login.
FakeBackend::Handler onlyRenewed(const FakeBackend::Reply &reply)
{
    return [reply](const FakeBackend::Request &request) {
        return request.header("Authorization") == kRenewedToken.toUtf8()
                ? reply
                : FakeBackend::envelope(u"Unauthorized"_s, {}, 401);
    };
}

} // namespace

// The store's calls that start no renewal of their own (the order status, the background price
// preview) against the real session: a running renewal of another call is waited for.
class TestStoreRenewal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestSupport::trustTestCertificate();
        backend = std::make_unique<FakeBackend>();
        QVERIFY(backend->isListening());
    }

    void init()
    {
        StoreTest::signOut();
        backend->clearRoutes();
        store()->cancelOrderStatusPolling();
        QVERIFY(StoreTest::signIn(*backend, u"carol@example.com"_s, kToken));
        backend->clearRequests();
    }

    void cleanupTestCase()
    {
        StoreTest::signOut();
        backend.reset();
    }

    void callsMeetingARenewalWaitForIt_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addRow("order status") << kOrderDetailPath;
        QTest::addRow("background price preview") << kPreviewPath;
    }

    // The user information meets an expired login and renews it; the call goes while the login
    // waits, meets the expired login too, and is sent again once the renewal is through.
    void callsMeetingARenewalWaitForIt()
    {
        QFETCH(QString, path);
        const bool status = path == kOrderDetailPath;

        backend->on("GET", kUserInfoPath,
                    onlyRenewed(FakeBackend::success(QJsonObject{ { u"email"_s, u"carol"_s } })));
        backend->on("GET", kOrderDetailPath,
                    onlyRenewed(FakeBackend::success(
                            QJsonObject{ { u"order_no"_s, u"N1"_s }, { u"status"_s, 2 } })));
        backend->on("POST", kPreviewPath,
                    onlyRenewed(FakeBackend::success(QJsonObject{ { u"price"_s, 1990 },
                                                                  { u"amount"_s, 1990 },
                                                                  { u"discount"_s, 0 },
                                                                  { u"coupon_discount"_s, 0 },
                                                                  { u"fee_amount"_s, 0 } })));
        backend->on("POST", StoreTest::kLoginPath, TestSupport::loginReply(kRenewedToken).held());
        QSignalSpy updated(store(), &StoreHandler::orderStatusUpdated);
        QSignalSpy failed(store(), &StoreHandler::orderStatusFailed);
        QSignalSpy previewChanged(store(), &StoreHandler::orderPreviewChanged);

        // The call goes once the renewal waits for its login; the login is answered once the
        // call has had its answer sent.
        QTimer probe;
        connect(&probe, &QTimer::timeout, this, [&] {
            if (backend->heldCount() != 1)
                return;
            probe.stop();
            QVERIFY(status ? store()->fetchOrderStatus(u"N1"_s)
                           : store()->fetchOrderPreview(7, 1, 4));
        });
        QTimer releaser;
        connect(&releaser, &QTimer::timeout, this, [&] {
            if (backend->requests(status ? "GET" : "POST", path).isEmpty())
                return;
            releaser.stop();
            backend->releaseHeld();
        });
        probe.start(5);
        releaser.start(5);
        AuthHandler::getInstance()->refreshUserInfo();

        if (status) {
            QTRY_COMPARE_WITH_TIMEOUT(updated.size() + failed.size(), 1, 10000);
            QCOMPARE(failed.size(), 0);
            QCOMPARE(updated.first().at(0).toString(), u"N1"_s);
            QCOMPARE(updated.first().at(1).toInt(), 2);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(previewChanged.size(), 1, 10000);
            QCOMPARE(store()->getOrderPreview(7, 1, 4).value(u"amount"_s).toDouble(), 19.9);
        }
        const auto sent = backend->requests(status ? "GET" : "POST", path);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.last().header("Authorization"), kRenewedToken.toUtf8());
        QCOMPARE(StoreTest::loginCount(*backend), 1);
        QVERIFY(AuthHandler::getInstance()->isLoggedIn());
    }

private:
    StoreHandler *store() const { return StoreHandler::getInstance(); }

    std::unique_ptr<FakeBackend> backend;
};

QTEST_MAIN(TestStoreRenewal)
#include "tst_storerenewal.moc"
