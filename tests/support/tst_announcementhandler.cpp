#include "storeTestSupport.h"
#include "testsupport.h"

#include "support/announcementHandler.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using StoreTest::signIn;
using StoreTest::signOut;

namespace {

const QString kListPath = QStringLiteral("/v1/public/announcement/list");
const QString kAlice = QStringLiteral("alice@example.com");
const QString kAliceToken = QStringLiteral("tok-alice");
const QString kBob = QStringLiteral("bob@example.com");
const QString kBobToken = QStringLiteral("tok-bob");

QJsonObject announcement(int id, bool show, bool pinned, bool popup)
{
    return { { QStringLiteral("id"), id },
             { QStringLiteral("title"), QStringLiteral("Title %1").arg(id) },
             { QStringLiteral("content"), QStringLiteral("<p>Body %1</p>").arg(id) },
             { QStringLiteral("show"), show },
             { QStringLiteral("pinned"), pinned },
             { QStringLiteral("popup"), popup },
             { QStringLiteral("created_at"), 1700000000 + id },
             { QStringLiteral("updated_at"), QStringLiteral("1700000900") } };
}

FakeBackend::Reply announcements(const QJsonArray &list)
{
    return FakeBackend::success(QJsonObject{ { QStringLiteral("total"), list.size() },
                                             { QStringLiteral("announcements"), list } });
}

// A (unpinned), B (pinned), C (unpinned), D (pinned, popup), E (hidden, pinned, popup),
// F (unpinned, popup).
FakeBackend::Reply mixedList()
{
    return announcements({ announcement(1, true, false, false), announcement(2, true, true, false),
                           announcement(3, true, false, false), announcement(4, true, true, true),
                           announcement(5, false, true, true),
                           announcement(6, true, false, true) });
}

QList<int> ids(const AnnouncementHandler *handler, bool popup)
{
    QList<int> result;
    const int count = popup ? handler->popupAnnouncementCount() : handler->pageAnnouncementCount();
    for (int i = 0; i < count; ++i) {
        const QVariantMap item
                = popup ? handler->getPopupAnnouncement(i) : handler->getPageAnnouncement(i);
        result.append(item.value(QStringLiteral("id")).toInt());
    }
    return result;
}

} // namespace

class TestAnnouncementHandler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void pageListIsFilteredAndPinnedFirst();
    void popupListIsFiltered();
    void ensureFetchesOncePerUser();
    void failures_data();
    void failures();
    void fetchWhileBusyIsRefused();
    void popupsFetchedAfterSignIn();
    void popupFetchFailureIsSilent();
    void popupReplyAfterSignOutIsDropped();
    void resetSignals();
    void pageReplyAfterAccountChangeIsDropped();
    void bodyNamesNoImageToFetch_data();
    void bodyNamesNoImageToFetch();

private:
    AnnouncementHandler *handler() const { return AnnouncementHandler::getInstance(); }
    // Signs in and waits until the popup fetch that the sign-in queues has been answered.
    void signInAndSettle(const QString &email, const QString &token);

    std::unique_ptr<FakeBackend> backend;
};

void TestAnnouncementHandler::initTestCase()
{
    TestSupport::trustTestCertificate();
    backend = std::make_unique<FakeBackend>();
    QVERIFY(backend->isListening());
    (void)handler(); // connected to the session before the first sign-in
}

void TestAnnouncementHandler::init()
{
    signOut();
    backend->clearRoutes();
    backend->on("GET", kListPath, announcements({}));
    signInAndSettle(kAlice, kAliceToken);
}

void TestAnnouncementHandler::cleanupTestCase()
{
    signOut();
    backend.reset();
}

void TestAnnouncementHandler::signInAndSettle(const QString &email, const QString &token)
{
    backend->clearRequests();
    QVERIFY(signIn(*backend, email, token));
    QVERIFY(backend->waitForRequests(2));
    QTest::qWait(30);
    backend->clearRequests();
}

void TestAnnouncementHandler::pageListIsFilteredAndPinnedFirst()
{
    backend->on("GET", kListPath, mixedList());
    QSignalSpy changed(handler(), &AnnouncementHandler::pageAnnouncementsChanged);
    QVERIFY(!handler()->hasFetchedPageAnnouncements());
    QVERIFY(handler()->fetchPageAnnouncements());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(ids(handler(), false), (QList<int>{ 2, 4, 1, 3, 6 }));
    QVERIFY(handler()->hasFetchedPageAnnouncements());
    QVERIFY(!handler()->isLoading());

    const auto sent = backend->lastRequest();
    QCOMPARE(sent.header("Authorization"), kAliceToken.toUtf8());
    QCOMPARE(sent.query.queryItemValue(QStringLiteral("page")), QStringLiteral("1"));
    QCOMPARE(sent.query.queryItemValue(QStringLiteral("size")), QStringLiteral("50"));
    QVERIFY(!sent.query.hasQueryItem(QStringLiteral("popup")));

    const QVariantMap first = handler()->getPageAnnouncement(0);
    QCOMPARE(first.value(QStringLiteral("id")).toInt(), 2);
    QCOMPARE(first.value(QStringLiteral("title")).toString(), QStringLiteral("Title 2"));
    QCOMPARE(first.value(QStringLiteral("content")).toString(), QStringLiteral("<p>Body 2</p>"));
    QCOMPARE(first.value(QStringLiteral("show")).toBool(), true);
    QCOMPARE(first.value(QStringLiteral("pinned")).toBool(), true);
    QCOMPARE(first.value(QStringLiteral("popup")).toBool(), false);
    QCOMPARE(first.value(QStringLiteral("created_at")).toDouble(), 1700000002.0);
    QCOMPARE(first.value(QStringLiteral("updated_at")).toDouble(), 1700000900.0);
    QCOMPARE(first.size(), 8);
    QVERIFY(handler()->getPageAnnouncement(-1).isEmpty());
    QVERIFY(handler()->getPageAnnouncement(5).isEmpty());
    QCOMPARE(handler()->popupAnnouncementCount(), 0);

    // A longer list keeps the server's order on both sides of the pinned boundary.
    QJsonArray many;
    QList<int> pinnedIds;
    QList<int> otherIds;
    for (int id = 1; id <= 60; ++id) {
        const bool pinned = (id * 7) % 5 < 2;
        many.append(announcement(id, true, pinned, false));
        (pinned ? pinnedIds : otherIds).append(id);
    }
    backend->on("GET", kListPath, announcements(many));
    QVERIFY(handler()->fetchPageAnnouncements());
    QCOMPARE(ids(handler(), false), pinnedIds + otherIds);
}

void TestAnnouncementHandler::popupListIsFiltered()
{
    // Only shown popups enter, in the server's order, even if the server sends others.
    backend->on(
            "GET", kListPath,
            announcements({ announcement(6, true, false, true), announcement(2, true, true, false),
                            announcement(4, true, true, true),
                            announcement(5, false, false, true) }));
    QSignalSpy changed(handler(), &AnnouncementHandler::popupAnnouncementsChanged);
    QVERIFY(handler()->fetchPopupAnnouncements());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(ids(handler(), true), (QList<int>{ 6, 4 }));
    const auto sent = backend->lastRequest();
    QCOMPARE(sent.query.queryItemValue(QStringLiteral("popup")), QStringLiteral("true"));
    QCOMPARE(sent.query.queryItemValue(QStringLiteral("size")), QStringLiteral("10"));
    QCOMPARE(handler()->pageAnnouncementCount(), 0);
    QVERIFY(handler()->getPopupAnnouncement(2).isEmpty());
}

void TestAnnouncementHandler::ensureFetchesOncePerUser()
{
    backend->on("GET", kListPath, mixedList());
    QVERIFY(handler()->ensurePageAnnouncements());
    QCOMPARE(backend->requests().size(), 1);

    QSignalSpy changed(handler(), &AnnouncementHandler::pageAnnouncementsChanged);
    QVERIFY(handler()->ensurePageAnnouncements(3, 5)); // other arguments count as fetched too
    QCOMPARE(backend->requests().size(), 1);
    QCOMPARE(changed.count(), 0);

    signOut();
    QVERIFY(!handler()->hasFetchedPageAnnouncements());
    signInAndSettle(kBob, kBobToken);
    QVERIFY(handler()->ensurePageAnnouncements());
    QCOMPARE(backend->requests().size(), 1);
    QCOMPARE(backend->lastRequest().header("Authorization"), kBobToken.toUtf8());
    QVERIFY(handler()->hasFetchedPageAnnouncements());
}

void TestAnnouncementHandler::failures_data()
{
    QTest::addColumn<FakeBackend::Reply>("reply");
    QTest::addColumn<QString>("error");

    QTest::addRow("empty message")
            << FakeBackend::envelope(QString()) << QStringLiteral("Failed to fetch announcements");
    QTest::addRow("not JSON") << FakeBackend::Reply::text("<html>")
                              << QStringLiteral("Failed to fetch announcements");
    QTest::addRow("backend message") << FakeBackend::envelope(QStringLiteral("maintenance"))
                                     << QStringLiteral("maintenance");
    QTest::addRow("HTTP 401") << FakeBackend::envelope(QStringLiteral("token invalid"), {}, 401)
                              << QStringLiteral("Authentication expired, please log in again");
    QTest::addRow("server error") << FakeBackend::Reply::text("", 503)
                                  << QStringLiteral("Server error, please try again later");
}

void TestAnnouncementHandler::failures()
{
    QFETCH(FakeBackend::Reply, reply);
    QFETCH(QString, error);

    backend->on("GET", kListPath, mixedList());
    QVERIFY(handler()->fetchPageAnnouncements());
    QVERIFY(handler()->fetchPopupAnnouncements());

    backend->on("GET", kListPath, reply);
    QSignalSpy failed(handler(), &AnnouncementHandler::operationFailed);
    QSignalSpy pageChanged(handler(), &AnnouncementHandler::pageAnnouncementsChanged);
    QSignalSpy popupChanged(handler(), &AnnouncementHandler::popupAnnouncementsChanged);
    QVERIFY(!handler()->fetchPageAnnouncements());
    QVERIFY(!handler()->fetchPopupAnnouncements());
    QCOMPARE(failed.count(), 2);
    QCOMPARE(failed.at(0).at(0).toString(), error);
    QCOMPARE(failed.at(1).at(0).toString(), error);
    QCOMPARE(pageChanged.count(), 0);
    QCOMPARE(popupChanged.count(), 0);
    QCOMPARE(handler()->pageAnnouncementCount(), 5);
    QCOMPARE(handler()->popupAnnouncementCount(), 2);
    QVERIFY(!handler()->isLoading());
    QCOMPARE(StoreTest::loginCount(*backend), 0);

    signOut();
    QVERIFY(!handler()->fetchPageAnnouncements());
    QVERIFY(!handler()->ensurePageAnnouncements());
    QCOMPARE(failed.last().at(0).toString(), QStringLiteral("Not logged in"));
}

void TestAnnouncementHandler::fetchWhileBusyIsRefused()
{
    bool nestedResult = true;
    QSignalSpy failed(handler(), &AnnouncementHandler::operationFailed);
    backend->on("GET", kListPath, [this, &nestedResult](const FakeBackend::Request &) {
        nestedResult = handler()->fetchPageAnnouncements();
        return mixedList();
    });
    QVERIFY(handler()->fetchPopupAnnouncements());
    QVERIFY(!nestedResult);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(backend->requests().size(), 1);
    QCOMPARE(handler()->pageAnnouncementCount(), 0);
}

void TestAnnouncementHandler::popupsFetchedAfterSignIn()
{
    signOut();
    backend->on("GET", kListPath, mixedList());
    backend->clearRequests();
    QSignalSpy changed(handler(), &AnnouncementHandler::popupAnnouncementsChanged);
    QSignalSpy loadingChanged(handler(), &AnnouncementHandler::isLoadingChanged);
    QVERIFY(signIn(*backend, kBob, kBobToken));
    // Queued: nothing has been sent while the sign-in was still emitting.
    QCOMPARE(backend->requests("GET", kListPath).size(), 0);
    QVERIFY(changed.wait());
    QCOMPARE(ids(handler(), true), (QList<int>{ 4, 6 }));
    QCOMPARE(loadingChanged.count(), 0);

    const auto sent = backend->requests("GET", kListPath);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).header("Authorization"), kBobToken.toUtf8());
    QCOMPARE(sent.at(0).query.queryItemValue(QStringLiteral("page")), QStringLiteral("1"));
    QCOMPARE(sent.at(0).query.queryItemValue(QStringLiteral("size")), QStringLiteral("10"));
    QCOMPARE(sent.at(0).query.queryItemValue(QStringLiteral("popup")), QStringLiteral("true"));

    // A restored session fetches the popups again.
    QSignalSpy restored(AuthHandler::getInstance(), &AuthHandler::sessionRestored);
    AuthHandler::getInstance()->initializeSession();
    QCOMPARE(restored.count(), 1);
    QTRY_COMPARE(backend->requests("GET", kListPath).size(), 2);
    QTRY_COMPARE(ids(handler(), true), (QList<int>{ 4, 6 }));
}

void TestAnnouncementHandler::popupFetchFailureIsSilent()
{
    signOut();
    backend->on("GET", kListPath, FakeBackend::Reply::text("", 500));
    backend->clearRequests();
    QSignalSpy changed(handler(), &AnnouncementHandler::popupAnnouncementsChanged);
    QSignalSpy failed(handler(), &AnnouncementHandler::operationFailed);
    QVERIFY(signIn(*backend, kBob, kBobToken));
    QVERIFY(backend->waitForRequests(2));
    QTest::qWait(50);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(failed.count(), 0);

    backend->on("GET", kListPath, mixedList());
    AuthHandler::getInstance()->initializeSession();
    QTRY_COMPARE(handler()->popupAnnouncementCount(), 2);
}

void TestAnnouncementHandler::popupReplyAfterSignOutIsDropped()
{
    signOut();
    backend->on("GET", kListPath, mixedList().held());
    QVERIFY(signIn(*backend, kBob, kBobToken));
    QVERIFY(backend->waitForHeld(1));

    QSignalSpy changed(handler(), &AnnouncementHandler::popupAnnouncementsChanged);
    signOut();
    backend->releaseHeld();
    QTest::qWait(100);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(handler()->popupAnnouncementCount(), 0);

    // The same for a reply that arrives after another account signed in.
    backend->on("GET", kListPath, mixedList().held());
    QVERIFY(signIn(*backend, kBob, kBobToken));
    QVERIFY(backend->waitForHeld(1));
    backend->on("GET", kListPath, announcements({ announcement(9, true, false, true) }));
    QVERIFY(signIn(*backend, kAlice, kAliceToken));
    QVERIFY(changed.wait());
    backend->releaseHeld();
    QTest::qWait(100);
    QCOMPARE(ids(handler(), true), QList<int>{ 9 });
}

void TestAnnouncementHandler::resetSignals()
{
    // A page fetch that found nothing visible still counts as fetched.
    backend->on("GET", kListPath, announcements({ announcement(5, false, true, true) }));
    QVERIFY(handler()->fetchPageAnnouncements());
    QCOMPARE(handler()->pageAnnouncementCount(), 0);
    QSignalSpy pageChanged(handler(), &AnnouncementHandler::pageAnnouncementsChanged);
    QSignalSpy popupChanged(handler(), &AnnouncementHandler::popupAnnouncementsChanged);
    signOut();
    QCOMPARE(pageChanged.count(), 1);
    QCOMPARE(popupChanged.count(), 0);

    // Popups held: both signals; nothing held: none.
    backend->on("GET", kListPath, mixedList());
    signInAndSettle(kAlice, kAliceToken);
    QCOMPARE(handler()->popupAnnouncementCount(), 2);
    QVERIFY(handler()->fetchPageAnnouncements());
    pageChanged.clear();
    popupChanged.clear();
    signOut();
    QCOMPARE(popupChanged.count(), 1);
    QCOMPARE(pageChanged.count(), 1);
    QCOMPARE(handler()->popupAnnouncementCount(), 0);
    QCOMPARE(handler()->pageAnnouncementCount(), 0);

    QVERIFY(signIn(*backend, kBob, kBobToken)); // nothing held before this sign-in
    QCOMPARE(popupChanged.count(), 1);
    QCOMPARE(pageChanged.count(), 1);
}

void TestAnnouncementHandler::pageReplyAfterAccountChangeIsDropped()
{
    backend->on("GET", kListPath, [](const FakeBackend::Request &) {
        signOut();
        return mixedList();
    });
    QSignalSpy changed(handler(), &AnnouncementHandler::pageAnnouncementsChanged);
    QSignalSpy failed(handler(), &AnnouncementHandler::operationFailed);
    QVERIFY(!handler()->fetchPageAnnouncements());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(handler()->pageAnnouncementCount(), 0);
    QVERIFY(!handler()->hasFetchedPageAnnouncements());
    QVERIFY(!handler()->isLoading());
}

void TestAnnouncementHandler::bodyNamesNoImageToFetch_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("shown");
    QTest::addRow("remote image") << QStringLiteral(
            "<p>Hi</p><img src=\"http://192.168.1.1/t.png\" alt=\"Map\">")
                                  << QStringLiteral("<p>Hi</p>Map");
    QTest::addRow("upper case, single quotes")
            << QStringLiteral("a<IMG ALT='x &amp; y' SRC='https://t.example/p.gif'/>b")
            << QStringLiteral("ax &amp; yb");
    QTest::addRow("unquoted, no alt")
            << QStringLiteral("<img/src=//t.example/p.gif>text") << QStringLiteral("text");
    QTest::addRow("file on another host")
            << QStringLiteral("<img src=\"file://host/share/p.png\" alt=\"p\">")
            << QStringLiteral("p");
    QTest::addRow("markup in alt") << QStringLiteral("<img alt=\"<b>\" src=\"http://t.example/\">")
                                   << QStringLiteral("&lt;b>");
    QTest::addRow("source named inside the alt text")
            << QStringLiteral("<img alt=\" src=data:x\" src=\"file://host/p.png\">")
            << QStringLiteral(" src=data:x");
    QTest::addRow("inline data kept")
            << QStringLiteral("<img src=\"data:image/png;base64,iVBORw0K\" alt=\"d\">")
            << QStringLiteral("<img src=\"data:image/png;base64,iVBORw0K\" alt=\"d\">");
    QTest::addRow("links untouched") << QStringLiteral("<a href=\"https://example.org/\">more</a>")
                                     << QStringLiteral("<a href=\"https://example.org/\">more</a>");
}

void TestAnnouncementHandler::bodyNamesNoImageToFetch()
{
    QFETCH(QString, content);
    QFETCH(QString, shown);
    QJsonObject item = announcement(1, true, false, false);
    item.insert(QStringLiteral("content"), content);
    backend->on("GET", kListPath, announcements({ item }));
    QVERIFY(handler()->fetchPageAnnouncements());
    QCOMPARE(handler()->getPageAnnouncement(0).value(QStringLiteral("content")).toString(), shown);
}

QTEST_GUILESS_MAIN(TestAnnouncementHandler)
#include "tst_announcementhandler.moc"
