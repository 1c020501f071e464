#include "support/announcementHandler.h"
#include "store/storeHandler.h"
#include "support/ticketHandler.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QTest>

#include <array>
#include <vector>

// What QML reaches of the three handlers: property names, their types and change signals, and
// the invokable operations by signature.
class TestStoreInterface : public QObject
{
    Q_OBJECT

private slots:
    void properties_data();
    void properties();
    void invokables_data();
    void invokables();
};

namespace {

const QMetaObject *metaObjectOf(const QString &handler)
{
    if (handler == QLatin1String("store"))
        return StoreHandler::getInstance()->metaObject();
    if (handler == QLatin1String("ticket"))
        return TicketHandler::getInstance()->metaObject();
    return AnnouncementHandler::getInstance()->metaObject();
}

} // namespace

void TestStoreInterface::properties_data()
{
    QTest::addColumn<QString>("handler");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("notify");

    const std::vector<std::array<const char *, 4>> rows{
        { "store", "isLoading", "bool", "isLoadingChanged" },
        { "store", "subscriptionNames", "QStringList", "subscriptionsChanged" },
        { "store", "paymentMethodNames", "QStringList", "paymentMethodsChanged" },
        { "store", "hasSiteConfig", "bool", "siteConfigChanged" },
        { "store", "hasStoreSubscriptions", "bool", "subscriptionsChanged" },
        { "store", "hasPaymentMethods", "bool", "paymentMethodsChanged" },
        { "store", "hasStoreData", "bool", "storeDataChanged" },
        { "store", "hasBalancePaymentMethod", "bool", "paymentMethodsChanged" },
        { "store", "calculatedAmount", "double", "preOrderChanged" },
        { "store", "calculatedPrice", "double", "preOrderChanged" },
        { "store", "couponDiscount", "double", "preOrderChanged" },
        { "store", "currencySymbol", "QString", "siteConfigChanged" },
        { "store", "orderPreviewRevision", "int", "orderPreviewChanged" },
        { "ticket", "isLoading", "bool", "isLoadingChanged" },
        { "ticket", "ticketCount", "int", "ticketsChanged" },
        { "ticket", "totalTickets", "int", "ticketsChanged" },
        { "ticket", "currentPage", "int", "ticketsChanged" },
        { "ticket", "pageSize", "int", "ticketsChanged" },
        { "announcement", "isLoading", "bool", "isLoadingChanged" },
        { "announcement", "popupAnnouncementCount", "int", "popupAnnouncementsChanged" },
        { "announcement", "pageAnnouncementCount", "int", "pageAnnouncementsChanged" },
        { "announcement", "hasFetchedPageAnnouncements", "bool", "pageAnnouncementsChanged" },
    };
    for (const auto &row : rows) {
        QTest::addRow("%s.%s", row[0], row[1])
                << QString::fromLatin1(row[0]) << QString::fromLatin1(row[1])
                << QString::fromLatin1(row[2]) << QString::fromLatin1(row[3]);
    }
}

void TestStoreInterface::properties()
{
    QFETCH(QString, handler);
    QFETCH(QString, property);
    QFETCH(QString, type);
    QFETCH(QString, notify);

    const QMetaObject *meta = metaObjectOf(handler);
    const int index = meta->indexOfProperty(property.toLatin1().constData());
    QVERIFY(index >= 0);
    const QMetaProperty metaProperty = meta->property(index);
    QCOMPARE(QString::fromLatin1(metaProperty.typeName()), type);
    QVERIFY(!metaProperty.isWritable());
    QVERIFY(metaProperty.hasNotifySignal());
    QCOMPARE(QString::fromLatin1(metaProperty.notifySignal().name()), notify);
}

void TestStoreInterface::invokables_data()
{
    QTest::addColumn<QString>("handler");
    QTest::addColumn<QString>("signature");

    const std::vector<std::array<const char *, 2>> rows{
        { "store", "fetchSiteConfig()" },
        { "store", "fetchSubscriptions()" },
        { "store", "fetchPaymentMethods()" },
        { "store", "ensureSiteConfig()" },
        { "store", "ensureStoreData()" },
        { "store", "refreshStoreData()" },
        { "store", "preCreateOrder(int,int,int,QString)" },
        { "store", "preCreateOrder(int,int,int)" },
        { "store", "createOrder(int,int,int,QString)" },
        { "store", "createOrder(int,int,int)" },
        { "store", "createBalanceOrder(int,int)" },
        { "store", "checkoutOrder(QString)" },
        { "store", "fetchOrderStatus(QString)" },
        { "store", "cancelOrderStatusPolling()" },
        { "store", "getSubscription(int)" },
        { "store", "getPaymentMethod(int)" },
        { "store", "fetchOrderPreview(int,int,int)" },
        { "store", "getOrderPreview(int,int,int)" },
        { "store", "orderCreated(QString)" },
        { "store", "checkoutReady(QString)" },
        { "store", "balanceCheckoutCompleted(QString)" },
        { "store", "orderStatusUpdated(QString,int)" },
        { "store", "orderStatusFailed(QString,QString,Failure::Kind)" },
        { "store", "operationFailed(QString,Failure::Kind)" },
        { "ticket", "fetchTickets()" },
        { "ticket", "fetchTickets(int,int,int)" },
        { "ticket", "ensureTickets(int)" },
        { "ticket", "ensureTickets(int,int,int)" },
        { "ticket", "fetchTicketDetail(int)" },
        { "ticket", "createTicket(QString,QString)" },
        { "ticket", "createFollow(int,QString)" },
        { "ticket", "closeTicket(int)" },
        { "ticket", "getTicket(int)" },
        { "ticket", "getDetailTicket()" },
        { "ticket", "getFollows()" },
        { "ticket", "hasFetchedTickets(int,int,int)" },
        { "ticket", "hasFetchedTickets()" },
        { "ticket", "invalidateCache()" },
        { "ticket", "ticketDetailFetched()" },
        { "ticket", "ticketCreated(int)" },
        { "ticket", "followCreated()" },
        { "ticket", "ticketClosed()" },
        { "ticket", "operationFailed(QString,Failure::Kind)" },
        { "announcement", "fetchPopupAnnouncements()" },
        { "announcement", "fetchPageAnnouncements()" },
        { "announcement", "fetchPageAnnouncements(int,int)" },
        { "announcement", "ensurePageAnnouncements()" },
        { "announcement", "getPopupAnnouncement(int)" },
        { "announcement", "getPageAnnouncement(int)" },
        { "announcement", "operationFailed(QString,Failure::Kind)" },
    };
    for (const auto &row : rows)
        QTest::addRow("%s.%s", row[0], row[1])
                << QString::fromLatin1(row[0]) << QString::fromLatin1(row[1]);
}

void TestStoreInterface::invokables()
{
    QFETCH(QString, handler);
    QFETCH(QString, signature);
    const QMetaObject *meta = metaObjectOf(handler);
    QVERIFY2(meta->indexOfMethod(signature.toLatin1().constData()) >= 0, qPrintable(signature));
}

QTEST_GUILESS_MAIN(TestStoreInterface)
#include "tst_storeinterface.moc"
