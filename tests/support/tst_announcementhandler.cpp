#include "storeTestSupport.h"
#include "testPictureFiles.h"
#include "testsupport.h"

#include "support/announcementBody.h"
#include "support/announcementContent.h"
#include "support/announcementHandler.h"
#include "support/announcementLimits.h"
#include "support/announcementPictureStore.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QTest>
#include <QTimer>

#include <ctime>
#include <limits>
#include <malloc.h>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

using StoreTest::signIn;
using StoreTest::signOut;

namespace {

const QString kListPath = u"/v1/public/announcement/list"_s;
const QString kAlice = u"alice@example.com"_s;
const QString kAliceToken = u"tok-alice"_s;
const QString kBob = u"bob@example.com"_s;
const QString kBobToken = u"tok-bob"_s;
// A picture of inline data: one pixel.
const QString kOnePixel = u"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAAD"
                          "ElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC"_s;

// The content with each picture the filter wrote anew named "{picture}": each must be a plain PNG
// of what kOnePixel holds, as inline data or as the picture the dialog is handed (else it is left
// as it is, and the comparison after fails).
QString withPicturesNamed(const QString &content)
{
    static const QRegularExpression written(
            u"data:image/png;base64,([A-Za-z0-9+/=]+)|image://announcement/(\\d+)"_s);
    const QImage onePixel = QImage::fromData(
            QByteArray::fromBase64(kOnePixel.sliced(kOnePixel.indexOf(u',') + 1).toLatin1()));
    QString named = content;
    QRegularExpressionMatch match;
    qsizetype from = 0;
    while ((match = written.match(named, from)).hasMatch()) {
        const QImage image = match.hasCaptured(2)
                ? AnnouncementPictureStore::shared()->find(match.captured(2))
                : QImage::fromData(QByteArray::fromBase64(match.captured(1).toLatin1()), "PNG");
        from = match.capturedEnd();
        if (image.convertToFormat(QImage::Format_ARGB32)
            != onePixel.convertToFormat(QImage::Format_ARGB32))
            continue;
        named.replace(match.capturedStart(), match.capturedLength(), u"{picture}"_s);
        from = match.capturedStart() + 9;
    }
    return named;
}

AnnouncementBody *bodyOf(const QVariantMap &item)
{
    return item.value(u"body"_s).value<AnnouncementBody *>();
}

// The body as the dialog shows it once every picture is shown or left out.
QString settledContent(const QVariantMap &item)
{
    AnnouncementBody *body = bodyOf(item);
    if (!body || !QTest::qWaitFor([body] { return body->isSettled(); }, 60000))
        return u"(not settled)"_s;
    return body->content();
}

QJsonObject announcement(int id, bool show, bool pinned, bool popup)
{
    return { { u"id"_s, id },
             { u"title"_s, u"Title %1"_s.arg(id) },
             { u"content"_s, u"<p>Body %1</p>"_s.arg(id) },
             { u"show"_s, show },
             { u"pinned"_s, pinned },
             { u"popup"_s, popup },
             { u"created_at"_s, 1700000000 + id },
             { u"updated_at"_s, u"1700000900"_s } };
}

FakeBackend::Reply announcements(const QJsonArray &list)
{
    return FakeBackend::success(
            QJsonObject{ { u"total"_s, list.size() }, { u"announcements"_s, list } });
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
        result.append(item.value(u"id"_s).toInt());
    }
    return result;
}

// The processor time this thread has used, in milliseconds: the work itself, whatever else the
// machine runs.
qint64 threadCpuMilliseconds()
{
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

// The bytes the process has taken from the allocator and not given back.
qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// The longest the thread ran between two turns of its event loop while work ran, by its
// processor time: how long the window would have gone without drawing.
qint64 longestBusyStretch(const std::function<void()> &work)
{
    QTimer tick;
    tick.setInterval(2);
    qint64 last = threadCpuMilliseconds();
    qint64 longest = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = threadCpuMilliseconds();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start();
    work();
    longest = std::max(longest, threadCpuMilliseconds() - last);
    return longest;
}

// An announcement of count pictures shown as large as the dialog shows any (of one colour, so
// that the body stays small).
QJsonObject pictureHeavy(int id, int count)
{
    QImage image(AnnouncementLimits::kMaxWidth, AnnouncementLimits::kMaxImageHeight,
                 QImage::Format_RGB32);
    image.fill(QColor::fromHsv((id * 37) % 360, 160, 200));
    const QString picture = u"<img src=\""_s
            + TestPictures::dataUrl("image/png", TestPictures::encoded(image, "png")) + u"\">"_s;
    QJsonObject item = announcement(id, true, false, false);
    item.insert(u"content"_s, u"<p>Pictures</p>"_s + picture.repeated(count));
    return item;
}

// The nice values of the process's threads named name (as far as the system shows names).
QList<int> niceOfThreads(const QByteArray &name)
{
    QList<int> nice;
    const QDir tasks(u"/proc/self/task"_s);
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + u"/comm"_s));
        if (!comm.open(QIODevice::ReadOnly) || !name.startsWith(comm.readAll().trimmed()))
            continue;
        errno = 0;
        const int value = getpriority(PRIO_PROCESS, id_t(task.toInt()));
        if (errno == 0)
            nice.append(value);
    }
    return nice;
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
    void emptyArrayIsAnEmptyList();
    void fetchWhileBusyIsRefused();
    void popupsFetchedAfterSignIn();
    void popupFetchFailureIsSilent();
    void popupReplyAfterSignOutIsDropped();
    void resetSignals();
    void pageReplyAfterAccountChangeIsDropped();
    void bodyNamesNoImageToFetch_data();
    void bodyNamesNoImageToFetch();
    void keptMarkupReadsTheSame();
    void eachBodyIsFilteredOnce();
    void popupPictureIsLeftOutAtOnce_data();
    void popupPictureIsLeftOutAtOnce();
    void pictureResultAfterChangeIsDropped_data();
    void pictureResultAfterChangeIsDropped();
    void bodyOverItsBoundIsTold_data();
    void bodyOverItsBoundIsTold();
    void listOverItsBoundIsTold();
    void largeAnnouncementLosesOnlyItself_data();
    void largeAnnouncementLosesOnlyItself();
    void listIsReadBesideTheWindow();
    void picturesKeptStayWithinTheirBound();
    void pictureThreadsRunBelowTheWindow();
    void shownPicturesAreTheSameHoweverOftenDecodingStops();
    void pictureNoLongerKeptIsDecodedAgainWhenShown();
    void stoppedWorkersLeaveNothingRunning();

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
    // The popup fetch of the sign-in is answered before the test goes on, however slow the machine.
    QTRY_VERIFY(!handler()->isFetchingPopups());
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
    QCOMPARE(sent.query.queryItemValue(u"page"_s), u"1"_s);
    QCOMPARE(sent.query.queryItemValue(u"size"_s), u"50"_s);
    QVERIFY(!sent.query.hasQueryItem(u"popup"_s));

    const QVariantMap first = handler()->getPageAnnouncement(0);
    QCOMPARE(first.value(u"id"_s).toInt(), 2);
    QCOMPARE(first.value(u"title"_s).toString(), u"Title 2"_s);
    QCOMPARE(first.value(u"content"_s).toString(), u"<p>Body 2</p>"_s);
    QCOMPARE(bodyOf(first)->content(), u"<p>Body 2</p>"_s);
    QVERIFY(bodyOf(first)->isSettled());
    QCOMPARE(first.value(u"show"_s).toBool(), true);
    QCOMPARE(first.value(u"pinned"_s).toBool(), true);
    QCOMPARE(first.value(u"popup"_s).toBool(), false);
    QCOMPARE(first.value(u"created_at"_s).toDouble(), 1700000002.0);
    QCOMPARE(first.value(u"updated_at"_s).toDouble(), 1700000900.0);
    QCOMPARE(first.size(), 9);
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
    QCOMPARE(sent.query.queryItemValue(u"popup"_s), u"true"_s);
    QCOMPARE(sent.query.queryItemValue(u"size"_s), u"10"_s);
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
    // Re-logins with the saved password: the page list renews an expired login once.
    QTest::addColumn<int>("logins");

    QTest::addRow("empty message")
            << FakeBackend::envelope(QString()) << u"Failed to fetch announcements"_s << 0;
    QTest::addRow("not JSON") << FakeBackend::Reply::text("<html>")
                              << u"Failed to fetch announcements"_s << 0;
    QTest::addRow("backend message")
            << FakeBackend::envelope(u"maintenance"_s) << u"maintenance"_s << 0;
    QTest::addRow("HTTP 401") << FakeBackend::envelope(u"token invalid"_s, {}, 401)
                              << u"Authentication expired, please log in again"_s << 1;
    QTest::addRow("server error") << FakeBackend::Reply::text("", 503)
                                  << u"Server error, please try again later"_s << 0;
    // A "success" without its "data" is malformed, not an empty list.
    QTest::addRow("success without data")
            << FakeBackend::Reply::json(QJsonObject{ { u"msg"_s, u"success"_s } })
            << u"Failed to fetch announcements"_s << 0;
    QTest::addRow("success with a string for data") << FakeBackend::Reply::json(
            QJsonObject{ { u"msg"_s, u"success"_s }, { u"data"_s, u"none"_s } })
                                                    << u"Failed to fetch announcements"_s << 0;
}

void TestAnnouncementHandler::emptyArrayIsAnEmptyList()
{
    backend->on("GET", kListPath, mixedList());
    QVERIFY(handler()->fetchPageAnnouncements());
    QCOMPARE(handler()->pageAnnouncementCount(), 5);
    backend->on("GET", kListPath,
                FakeBackend::Reply::json(
                        QJsonObject{ { u"msg"_s, u"success"_s }, { u"data"_s, QJsonArray() } }));
    QSignalSpy failed(handler(), &AnnouncementHandler::operationFailed);
    QVERIFY(handler()->fetchPageAnnouncements());
    QCOMPARE(failed.count(), 0);
    QCOMPARE(handler()->pageAnnouncementCount(), 0);
    QVERIFY(handler()->hasFetchedPageAnnouncements());
}

void TestAnnouncementHandler::failures()
{
    QFETCH(FakeBackend::Reply, reply);
    QFETCH(QString, error);
    QFETCH(int, logins);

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
    QCOMPARE(StoreTest::loginCount(*backend), logins);

    signOut();
    QVERIFY(!handler()->fetchPageAnnouncements());
    QVERIFY(!handler()->ensurePageAnnouncements());
    QCOMPARE(failed.last().at(0).toString(), u"Not logged in"_s);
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
    QCOMPARE(sent.at(0).query.queryItemValue(u"page"_s), u"1"_s);
    QCOMPARE(sent.at(0).query.queryItemValue(u"size"_s), u"10"_s);
    QCOMPARE(sent.at(0).query.queryItemValue(u"popup"_s), u"true"_s);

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
    QTest::qWait(50); // the failure arrives meanwhile and is not told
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
    QTest::qWait(100); // the answer arrives meanwhile and is dropped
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
    QTest::qWait(100); // the first account's answer arrives meanwhile and is dropped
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
    const QString notShown = AnnouncementContent::pictureNotShownMarker.toString();
    QTest::addRow("remote image") << QStringLiteral(
            "<p>Hi</p><img src=\"http://192.168.1.1/t.png\" alt=\"Map\">")
                                  << u"<p>Hi</p>[Map]"_s;
    QTest::addRow("upper case, single quotes")
            << u"a<IMG ALT='x &amp; y' SRC='https://t.example/p.gif'/>b"_s << u"a[x &amp; y]b"_s;
    QTest::addRow("unquoted, no alt")
            << u"<img/src=//t.example/p.gif>text"_s << notShown + u"text"_s;
    QTest::addRow("file on another host")
            << u"<img src=\"file://host/share/p.png\" alt=\"p\">"_s << u"[p]"_s;
    QTest::addRow("markup in alt")
            << u"<img alt=\"<b>\" src=\"http://t.example/\">"_s << u"[&lt;b>]"_s;
    QTest::addRow("source named inside the alt text")
            << u"<img alt=\" src=data:x\" src=\"file://host/p.png\">"_s << u"[src=data:x]"_s;
    QTest::addRow("inline data kept, written anew")
            << u"<img src=\""_s + kOnePixel + u"\" alt=\"d\">"_s
            << u"<img src=\"{picture}\" alt=\"d\" width=\"1\" height=\"1\">"_s;
    QTest::addRow("inline data that is no picture")
            << u"<img src=\"data:image/png;base64,iVBORw0K\" alt=\"d\">"_s << u"[d]"_s;
    QTest::addRow("links untouched") << u"<a href=\"https://example.org/\">more</a>"_s
                                     << u"<a href=\"https://example.org/\">more</a>"_s;
    // Ways past a pattern: each is read as a tag by the text engine.
    QTest::addRow("space after the bracket")
            << u"a< img src=http://t.example/p.png alt=x>b"_s << u"a[x]b"_s;
    QTest::addRow("line break after the bracket")
            << u"a<\n\tIMG src=http://t.example/p.png>b"_s << u"a"_s + notShown + u"b"_s;
    QTest::addRow("unterminated at the end")
            << u"text<img src=http://t.example/p.png"_s << u"text"_s + notShown;
    QTest::addRow("unterminated quoted source at the end")
            << u"text<img alt=\"a\" src=\"http://t.example/p.png"_s << u"text[a]"_s;
    QTest::addRow("stray quote before the source")
            << u"<img alt=x\" src=http://t.example/p.png>y"_s << u"[x\"]y"_s;
    QTest::addRow("lone quote between attributes")
            << u"<img alt=x \" src=http://t.example/p.png>y"_s << u"[x]y"_s;
    QTest::addRow("second source")
            << u"<img src=\"data:image/png;base64,AA\" src=\"http://t.example/p.png\" alt=z>"_s
            << u"[z]"_s;
    QTest::addRow("inline data, then a fetched second source")
            << u"<img src=data:, src=//t.example/p.png>"_s << notShown;
    QTest::addRow("quote-broken attribute")
            << u"<img title='a\"b' src=\"http://t.example/p.png\" alt='c'>"_s << u"[c]"_s;
    // Everything kept is written out anew, so no markup slips through as a tag.
    QTest::addRow("bracket that starts no tag") << u"1 < 2 <3"_s << u"1 &lt; 2 &lt;3"_s;
    QTest::addRow("quoted tag name") << u"<\"img\" src=http://t.example/p.png>"_s
                                     << u"&lt;\"img\" src=http://t.example/p.png>"_s;
    QTest::addRow("comment left out")
            << u"a<!-- <img src=http://t.example/p.png> -->b"_s << u"ab"_s;
    QTest::addRow("attributes quoted and escaped")
            << u"<a class=x href='say \"hi\"' data-a=1>t</A >"_s
            << u"<a href=\"say &quot;hi&quot;\">t</a>"_s;
    QTest::addRow("bare attribute") << u"<table><tr><td nowrap>x</td></tr></table>"_s
                                    << u"<table><tr><td nowrap>x</td></tr></table>"_s;
    // Other ways the engine fetches.
    QTest::addRow("background attribute")
            << u"<table background=http://t.example/b.png><tr><td>x</td></tr></table>"_s
            << u"<table><tr><td>x</td></tr></table>"_s;
    QTest::addRow("style naming a url")
            << u"<p style=\"background-image: URL(http://t.example/b.png)\">x</p>"_s
            << u"<p>x</p>"_s;
    QTest::addRow("style sheet with an import")
            << u"<style>@import 'http://t.example/s.css'; p { color: red }</style>x"_s << u"x"_s;
    QTest::addRow("plain style sheet left out too")
            << u"<style>p { color: red }</style>x"_s << u"x"_s;
    QTest::addRow("linked style sheet")
            << u"<link rel=stylesheet href=http://t.example/s.css>x"_s << u"x"_s;
}

void TestAnnouncementHandler::bodyNamesNoImageToFetch()
{
    QFETCH(QString, content);
    QFETCH(QString, shown);
    QJsonObject item = announcement(1, true, false, false);
    item.insert(u"content"_s, content);
    backend->on("GET", kListPath, announcements({ item }));
    QVERIFY(handler()->fetchPageAnnouncements());
    QCOMPARE(withPicturesNamed(settledContent(handler()->getPageAnnouncement(0))), shown);
}

void TestAnnouncementHandler::keptMarkupReadsTheSame()
{
    // What the filter lets through is read by the text engine as the filter read it: the
    // engine's own image list holds only the inline image (written anew).
    const QString content = AnnouncementContent::withoutFetchedResources(
            u"<p>a</p>< img src=http://t.example/1.png><img alt=x\" src=//t.example/2.png>"
            "<img src=\""_s
            + kOnePixel + u"\" src2=1><img src=http://t.example/3.png"_s);
    QTextDocument document;
    document.setHtml(content);
    QStringList sources;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat())
                sources.append(format.toImageFormat().name());
        }
    }
    QCOMPARE(sources.size(), 1);
    QCOMPARE(withPicturesNamed(sources.first()), u"{picture}"_s);
}

// The body of a megabyte is filtered once for every call the window makes: each call hands out the
// body kept the first time (the same string, not one filtered anew), from either list, until the
// announcement's body changes.
void TestAnnouncementHandler::eachBodyIsFilteredOnce()
{
    QJsonObject item = announcement(1, true, false, true);
    item.insert(u"content"_s,
                u"<p>"_s + u"Maintenance on Saturday. "_s.repeated(40000) + u"</p>"_s);
    backend->on("GET", kListPath, announcements({ item, announcement(2, true, false, false) }));
    QVERIFY(handler()->fetchPageAnnouncements());
    QVERIFY(handler()->fetchPopupAnnouncements());
    const auto content = [](const QVariantMap &map) { return map.value(u"content"_s).toString(); };
    const QString shown = content(handler()->getPageAnnouncement(0));
    QVERIFY(shown.endsWith(u"<p>"_s + AnnouncementContent::textCutMarker.toString() + u"</p>"_s));
    QCOMPARE(content(handler()->getPageAnnouncement(0)).constData(), shown.constData());
    QCOMPARE(content(handler()->getPopupAnnouncement(0)).constData(), shown.constData());
    // Listed again as it was: still the body kept.
    QVERIFY(handler()->fetchPageAnnouncements());
    QCOMPARE(content(handler()->getPageAnnouncement(0)).constData(), shown.constData());

    // A changed body is filtered anew.
    item.insert(u"content"_s, u"<p>Maintenance moved to Sunday.</p>"_s);
    backend->on("GET", kListPath, announcements({ item, announcement(2, true, false, false) }));
    QVERIFY(handler()->fetchPageAnnouncements());
    QCOMPARE(content(handler()->getPageAnnouncement(0)), u"<p>Maintenance moved to Sunday.</p>"_s);
}

// A pop-up, which the window asks for by itself at every start, whose picture is an SVG of groups
// that fan out: the picture is left out at once, and the window's thread is never held.
void TestAnnouncementHandler::popupPictureIsLeftOutAtOnce_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("shown"); // as a plain PNG written anew, else left out
    using namespace TestPictures;
    QTest::addRow("SVG, depth 6") << dataUrl("image/svg+xml", fanningOutSvg(6)) << false;
    QTest::addRow("SVG, depth 7") << dataUrl("image/svg+xml", fanningOutSvg(7)) << false;
    QTest::addRow("SVG claimed as PNG, depth 7") << dataUrl("image/png", fanningOutSvg(7)) << false;
    QTest::addRow("compressed SVG, depth 7")
            << dataUrl("image/svg+xml", gzipped(fanningOutSvg(7))) << false;
    // Raster pictures whose decoding does far more than their size says.
    QTest::addRow("progressive JPEG, 1,000 scans")
            << dataUrl("image/jpeg", progressiveJpeg({ 2048, 2048 }, 1000)) << false;
    QTest::addRow("progressive JPEG, 20,000 scans")
            << dataUrl("image/jpeg", progressiveJpeg({ 2048, 2048 }, 20000)) << false;
    QTest::addRow("PNG of one pixel, 20 zTXt chunks of 8 MB")
            << dataUrl("image/png", pngWithCompressedChunks("zTXt", 20, 8 * 1024 * 1024)) << true;
    QTest::addRow("GIF of 10,000 frames")
            << dataUrl("image/gif", gifFrames({ 1024, 1024 }, 10000)) << true;
    QTest::addRow("RLE BMP, runs past its rows")
            << dataUrl("image/bmp", rleBmp({ 1, 1 }, 200000)) << false;
}

// The pop-up announcement is handed out at every start: a picture in it that would cost seconds
// costs nothing there.
void TestAnnouncementHandler::popupPictureIsLeftOutAtOnce()
{
    QFETCH(QString, source);
    QFETCH(bool, shown);
    QJsonObject item = announcement(1, true, false, true);
    item.insert(u"content"_s, u"<p>News</p><img src=\""_s + source + u"\">"_s);
    backend->on("GET", kListPath, announcements({ item }));
    QVERIFY(handler()->fetchPopupAnnouncements());
    QCOMPARE(handler()->popupAnnouncementCount(), 1);
    const qint64 start = threadCpuMilliseconds();
    const QVariantMap shownItem = handler()->getPopupAnnouncement(0);
    const qint64 ms = threadCpuMilliseconds() - start;
    qInfo("the pop-up handed out in %lld ms of processor time", ms);
    QVERIFY2(ms < 500, qPrintable(QString::number(ms)));
    // At once its text, with a place for the picture, decoded beside the window.
    QCOMPARE(shownItem.value(u"content"_s).toString(),
             u"<p>News</p><img src=\"image://announcement/box\" width=\"64\" height=\"64\">"_s);
    const QString content = settledContent(shownItem);
    if (shown) {
        QVERIFY2(content.startsWith(u"<p>News</p><img src=\"image://announcement/"_s),
                 qPrintable(content.left(100)));
        static const QRegularExpression id(u"image://announcement/(\\d+)"_s);
        QVERIFY(!AnnouncementPictureStore::shared()->find(id.match(content).captured(1)).isNull());
        QVERIFY(!content.contains(source.sliced(source.indexOf(u',') + 1, 1000)));
    } else {
        QCOMPARE(content, u"<p>News</p>"_s + AnnouncementContent::pictureNotShownMarker.toString());
    }
}

void TestAnnouncementHandler::pictureResultAfterChangeIsDropped_data()
{
    QTest::addColumn<QString>("change");
    QTest::addRow("sign-out") << u"sign-out"_s;
    QTest::addRow("another account") << u"another account"_s;
    QTest::addRow("body changed") << u"body changed"_s;
    QTest::addRow("announcement gone") << u"announcement gone"_s;
}

// The pictures of a body being decoded when the account or the list changes reach nothing: the
// body is let go at once, and a body listed after the change shows only its own pictures.
void TestAnnouncementHandler::pictureResultAfterChangeIsDropped()
{
    QFETCH(QString, change);
    const QString picture = u"<img src=\""_s + TestSupport::pngDataUrl({ 2048, 2048 }) + u"\">"_s;
    QJsonObject item = announcement(1, true, false, false);
    item.insert(u"content"_s, u"<p>Map</p>"_s + picture.repeated(2));
    backend->on("GET", kListPath, announcements({ item }));
    QVERIFY(handler()->fetchPageAnnouncements());
    QPointer<AnnouncementBody> body = bodyOf(handler()->getPageAnnouncement(0));
    QVERIFY(body);
    QVERIFY(!body->isSettled());
    QSignalSpy filled(body.data(), &AnnouncementBody::contentChanged);
    const bool signedOut = change == u"sign-out" || change == u"another account";
    if (signedOut) {
        // Nothing runs between the handing out and the sign-out: every result comes after it.
        signOut();
        QCOMPARE(handler()->pageAnnouncementCount(), 0);
        if (change == u"another account") {
            backend->on("GET", kListPath, announcements({ announcement(1, true, false, false) }));
            signInAndSettle(kBob, kBobToken);
            QVERIFY(handler()->fetchPageAnnouncements());
            QCOMPARE(settledContent(handler()->getPageAnnouncement(0)), u"<p>Body 1</p>"_s);
        }
    } else {
        item.insert(u"content"_s, u"<p>Moved to Sunday</p>"_s);
        backend->on(
                "GET", kListPath,
                announcements({ change == u"body changed" ? item
                                                          : announcement(2, true, false, false) }));
        QVERIFY(handler()->fetchPageAnnouncements());
        const QVariantMap now = handler()->getPageAnnouncement(0);
        QVERIFY(bodyOf(now) != body.data());
        QCOMPARE(settledContent(now), now.value(u"content"_s).toString());
        QVERIFY(!now.value(u"content"_s).toString().contains(u"image://"_s));
    }
    QTRY_VERIFY(body.isNull());
    if (signedOut)
        QCOMPARE(filled.count(), 0);
}

void TestAnnouncementHandler::bodyOverItsBoundIsTold_data()
{
    QTest::addColumn<QString>("letter");
    QTest::addColumn<int>("bytes"); // of UTF-8, the paragraph's tags included
    QTest::addColumn<bool>("told");
    const int bound = int(AnnouncementLimits::kMaxBodyBytes);
    QTest::addRow("ASCII, at the bound") << u"x"_s << bound << false;
    QTest::addRow("ASCII, a byte over") << u"x"_s << bound + 1 << true;
    QTest::addRow("two-byte letters, under") << u"\u00e9"_s << bound - 1 << false;
    QTest::addRow("three-byte letters, over") << u"\u4e2d"_s << bound + 2 << true;
}

// A body longer than the client reads is told as too large to show, neither filtered nor
// decoded; its bytes are counted as the backend sent them.
void TestAnnouncementHandler::bodyOverItsBoundIsTold()
{
    QFETCH(QString, letter);
    QFETCH(int, bytes);
    QFETCH(bool, told);
    const int letterBytes = int(letter.toUtf8().size());
    const int letters = (bytes - 7) / letterBytes;
    QString body = u"<p>"_s + letter.repeated(letters) + u"</p>"_s;
    body.append(QString(u'x').repeated(bytes - int(body.toUtf8().size())));
    QCOMPARE(body.toUtf8().size(), bytes);
    QJsonObject item = announcement(1, true, false, false);
    item.insert(u"content"_s, body);
    backend->on("GET", kListPath, announcements({ item }));
    QVERIFY(handler()->fetchPageAnnouncements());
    const QString content = handler()->getPageAnnouncement(0).value(u"content"_s).toString();
    if (told) {
        QCOMPARE(content, u"<p>"_s + AnnouncementContent::tooLargeMarker.toString() + u"</p>"_s);
    } else {
        QVERIFY2(content.startsWith(u"<p>"_s + letter), qPrintable(content.left(40)));
        QVERIFY(content.endsWith(AnnouncementContent::textCutMarker.toString() + u"</p>"_s));
    }
}

// A list reply longer than the client reads is not read: the page list fails with the words
// for it, the pop-ups stay as they were.
void TestAnnouncementHandler::listOverItsBoundIsTold()
{
    backend->on("GET", kListPath, mixedList());
    QVERIFY(handler()->fetchPageAnnouncements());
    QVERIFY(handler()->fetchPopupAnnouncements());
    const QList<int> page = ids(handler(), false);
    const QList<int> popups = ids(handler(), true);
    // Written out by hand: a body this long as an object would be copied several times over.
    const QByteArray item = R"({"id":9,"title":"Title 9","show":true,"pinned":false,"popup":true,)"
                            R"("created_at":1,"updated_at":1,"content":")"
            + QByteArray(AnnouncementLimits::kMaxListReplyBytes, 'x') + "\"}";
    backend->on("GET", kListPath,
                FakeBackend::Reply::text(R"({"msg":"success","data":{"total":1,"announcements":[)"
                                         + item + "]}}"));
    QSignalSpy failed(handler(), &AnnouncementHandler::operationFailed);
    QVERIFY(!handler()->fetchPageAnnouncements());
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toString(), u"Too large to show"_s);
    QVERIFY(handler()->pageModel()->failed());
    QCOMPARE(handler()->pageModel()->failureText(), u"Too large to show"_s);
    QCOMPARE(ids(handler(), false), page);
    QVERIFY(!handler()->fetchPopupAnnouncements());
    QCOMPARE(ids(handler(), true), popups);
}

void TestAnnouncementHandler::largeAnnouncementLosesOnlyItself_data()
{
    QTest::addColumn<bool>("popup");
    QTest::addRow("page") << false;
    QTest::addRow("pop-up at sign-in") << true;
}

// A list whose one announcement is far larger than the client reads (20 MB, with the list well
// over the bound a list had before) keeps the others: the large one is listed and told as too
// large to show, on the page and in the pop-up the sign-in fetches.
void TestAnnouncementHandler::largeAnnouncementLosesOnlyItself()
{
    QFETCH(bool, popup);
    QJsonObject large = announcement(2, true, false, true);
    large.insert(u"content"_s, u"<p>"_s + QString(u'x').repeated(20 * 1024 * 1024) + u"</p>"_s);
    const FakeBackend::Reply list = announcements(
            { announcement(1, true, false, true), large, announcement(3, true, false, true) });
    if (popup) {
        signOut();
        backend->on("GET", kListPath, list);
        signInAndSettle(kBob, kBobToken);
    } else {
        backend->on("GET", kListPath, list);
        QVERIFY(handler()->fetchPageAnnouncements());
        QVERIFY(!handler()->pageModel()->failed());
        QCOMPARE(handler()->pageModel()->rowCount(), 3);
    }
    QCOMPARE(ids(handler(), popup), (QList<int>{ 1, 2, 3 }));
    const auto item = [&](int index) {
        return popup ? handler()->getPopupAnnouncement(index)
                     : handler()->getPageAnnouncement(index);
    };
    QCOMPARE(item(0).value(u"content"_s).toString(), u"<p>Body 1</p>"_s);
    QCOMPARE(item(1).value(u"content"_s).toString(),
             u"<p>"_s + AnnouncementContent::tooLargeMarker.toString() + u"</p>"_s);
    QCOMPARE(item(1).value(u"title"_s).toString(), u"Title 2"_s);
    QCOMPARE(item(2).value(u"content"_s).toString(), u"<p>Body 3</p>"_s);
}

// The list's reply is read beside the window: while a list of megabytes arrives and is read, the
// window's thread never runs at a stretch for half of what reading it takes (its JSON and the
// records in it, measured on the same thread in the same run), as it did when it read it.
void TestAnnouncementHandler::listIsReadBesideTheWindow()
{
    // Written with escapes, as some backends write any text that is not ASCII.
    const QByteArray words
            = R"(\u003cp\u003eNews of the week, \u4e2d\u6587 \u201cwords\u201d.\u003c/p\u003e)";
    QByteArray list;
    for (int id = 1; id <= 3; ++id) {
        list += (id > 1 ? "," : "")
                + QByteArray(R"({"id":%1,"title":"Title %1","show":true,"pinned":false,)"
                             R"("popup":false,"created_at":1,"updated_at":1,"content":")")
                          .replace("%1", QByteArray::number(id))
                + words.repeated(5 * 1024 * 1024 / words.size()) + "\"}";
    }
    const QByteArray bytes
            = R"({"msg":"success","data":{"total":3,"announcements":[)" + list + "]}}";
    backend->on("GET", kListPath, FakeBackend::Reply::text(bytes));

    // Measured twice, the faster counts: the first run also pays for the memory it first takes.
    qint64 read = std::numeric_limits<qint64>::max();
    for (int run = 0; run < 2; ++run) {
        const qint64 start = threadCpuMilliseconds();
        const auto records = API::fromJson<API::AnnouncementListResponse>(
                QJsonDocument::fromJson(bytes).object());
        read = std::min(read, threadCpuMilliseconds() - start);
        QCOMPARE(records.data.announcements.size(), std::size_t(3));
    }
    bool fetched = false;
    const qint64 longest
            = longestBusyStretch([&] { fetched = handler()->fetchPageAnnouncements(); });
    QVERIFY(fetched);
    QCOMPARE(handler()->pageAnnouncementCount(), 3);
    qInfo("a list of %lld bytes: the window's thread ran %lld ms at most at a stretch; reading "
          "it takes %lld ms",
          qint64(bytes.size()), longest, read);
    QVERIFY2(2 * longest < read,
             qPrintable(u"the window's thread ran %1 ms at a stretch"_s.arg(longest)));
}

// Opened one after another, announcements of many large pictures keep no more of their pictures
// than the bound of what is kept for reuse: the heap grows by that at most, and a fixed part
// (the list and its bodies, whatever is decoded).
void TestAnnouncementHandler::picturesKeptStayWithinTheirBound()
{
    constexpr int kAnnouncements = 50;
    constexpr int kPictures = 32;
    QJsonArray list;
    for (int id = 1; id <= kAnnouncements; ++id)
        list.append(pictureHeavy(id, kPictures));
    backend->on("GET", kListPath, announcements(list));
    QVERIFY(handler()->fetchPageAnnouncements());
    QCOMPARE(handler()->pageAnnouncementCount(), kAnnouncements);
    const qint64 before = heapInUse();
    qint64 largest = 0;
    for (int i = 0; i < kAnnouncements; ++i) {
        const QVariantMap item = handler()->getPageAnnouncement(i);
        const QString content = settledContent(item);
        QCOMPARE(content.count(u"image://announcement/"_s), kPictures);
        largest = std::max(largest, heapInUse() - before);
    }
    // The fixed part: what the bodies hold (their text, their pictures' bytes) besides the list.
    const qint64 listBytes = QJsonDocument(list).toJson(QJsonDocument::Compact).size();
    const qint64 bound
            = AnnouncementLimits::kMaxKeptPictureBytes + 4 * listBytes + 16 * 1024 * 1024;
    qInfo("%d announcements of %d pictures opened: the heap grew by %lld MB at most (the bound "
          "%lld MB, of which pictures kept %lld MB)",
          kAnnouncements, kPictures, largest >> 20, bound >> 20,
          AnnouncementLimits::kMaxKeptPictureBytes >> 20);
    QVERIFY2(largest <= bound, qPrintable(u"%1 MB"_s.arg(largest >> 20)));
}

// The decoding threads run below the window's thread.
void TestAnnouncementHandler::pictureThreadsRunBelowTheWindow()
{
    const QString picture = u"<img src=\""_s + TestSupport::pngDataUrl({ 64, 64 }) + u"\">"_s;
    QJsonObject item = announcement(1, true, false, false);
    item.insert(u"content"_s, u"<p>Map</p>"_s + picture);
    backend->on("GET", kListPath, announcements({ item }));
    QVERIFY(handler()->fetchPageAnnouncements());
    QVERIFY(settledContent(handler()->getPageAnnouncement(0)).contains(u"image://"_s));
    const QList<int> nice = niceOfThreads("announcement pictures");
    QVERIFY2(!nice.isEmpty(), "no thread of the pictures' pool");
    errno = 0;
    const int window = getpriority(PRIO_PROCESS, 0);
    QCOMPARE(errno, 0);
    for (const int value : nice)
        QVERIFY2(value > window, qPrintable(u"nice %1, the window's %2"_s.arg(value).arg(window)));
}

// Which pictures of a body are shown depends on their headers alone: a body whose decoding
// stops (its dialog closed) and goes on (opened again), as often as it may, shows the same
// pictures as one decoded at once. The budget holds two of the three large pictures.
void TestAnnouncementHandler::shownPicturesAreTheSameHoweverOftenDecodingStops()
{
    const QString large = u"<img src=\""_s + TestSupport::pngDataUrl({ 2048, 2048 }) + u"\">"_s;
    const QString small = u"<img src=\""_s + TestSupport::pngDataUrl({ 40, 20 }) + u"\">"_s;
    const QString body = u"<p>Maps</p>"_s + large + small + large + small + large + small;
    QJsonObject once = announcement(1, true, false, false);
    once.insert(u"content"_s, body);
    QJsonObject stopped = announcement(2, true, false, false);
    stopped.insert(u"content"_s, body);
    backend->on("GET", kListPath, announcements({ once, stopped }));
    QVERIFY(handler()->fetchPageAnnouncements());
    const QString whole = settledContent(handler()->getPageAnnouncement(0));
    QCOMPARE(whole.count(u"<img"_s), 5);

    // Stopped at once, then after longer and longer decoding, until every picture is settled.
    AnnouncementBody *interrupted = bodyOf(handler()->getPageAnnouncement(1));
    QVERIFY(interrupted);
    for (int stop = 0; !interrupted->isSettled(); ++stop) {
        interrupted->setOnScreen(false);
        QCoreApplication::processEvents();
        interrupted->setOnScreen(true);
        QTest::qWait(10 * stop);
    }
    static const QRegularExpression ids(u"image://announcement/\\d+"_s);
    QCOMPARE(QString(interrupted->content()).replace(ids, u"{picture}"_s),
             QString(whole).replace(ids, u"{picture}"_s));
}

// A picture the store no longer keeps (others took its room) shows its place again when its
// body is shown again, and is decoded anew.
void TestAnnouncementHandler::pictureNoLongerKeptIsDecodedAgainWhenShown()
{
    QJsonArray list;
    for (int id = 1; id <= 3; ++id)
        list.append(pictureHeavy(id, 24));
    backend->on("GET", kListPath, announcements(list));
    QVERIFY(handler()->fetchPageAnnouncements());
    AnnouncementBody *first = bodyOf(handler()->getPageAnnouncement(0));
    const QString shown = settledContent(handler()->getPageAnnouncement(0));
    first->setOnScreen(false);
    for (int i = 1; i < 3; ++i) {
        QVERIFY(!settledContent(handler()->getPageAnnouncement(i)).contains(u"box"_s));
        bodyOf(handler()->getPageAnnouncement(i))->setOnScreen(false);
    }
    QVERIFY(AnnouncementPictureStore::shared()->bytes()
            <= AnnouncementLimits::kMaxKeptPictureBytes);
    first->setOnScreen(true);
    QVERIFY(!first->isSettled());
    QVERIFY(first->content().contains(AnnouncementContent::pictureBoxSource.toString()));
    QVERIFY(QTest::qWaitFor([first] { return first->isSettled(); }, 60000));
    static const QRegularExpression ids(u"image://announcement/\\d+"_s);
    QCOMPARE(QString(first->content()).replace(ids, u"{picture}"_s),
             QString(shown).replace(ids, u"{picture}"_s));
    const auto idsIn = [](const QString &content) {
        QStringList found;
        for (const auto &match : ids.globalMatch(content))
            found.append(match.captured().sliced(21));
        return found;
    };
    for (const QString &id : idsIn(first->content()))
        QVERIFY(!AnnouncementPictureStore::shared()->find(id).isNull());
}

// The end stops the decoding at its next check, and waits for that a moment at most: what waits
// is never decoded, and nothing of the pool runs once it returns.
void TestAnnouncementHandler::stoppedWorkersLeaveNothingRunning()
{
    QTest::failOnWarning(QRegularExpression(u"did not stop in time"_s));
    const QString large = u"<img src=\""_s
            + TestPictures::dataUrl("image/png",
                                    TestPictures::interlacedPng16(
                                            TestPictures::gradient({ 1400, 1400 })))
            + u"\">"_s;
    QJsonArray list;
    for (int id = 1; id <= 6; ++id) {
        QJsonObject item = announcement(id, true, false, false);
        item.insert(u"content"_s, u"<p>Photo</p>"_s + large);
        list.append(item);
    }
    backend->on("GET", kListPath, announcements(list));
    // A handler of its own: the program's goes on decoding for the other cases.
    AnnouncementHandler ending;
    QVERIFY(ending.fetchPageAnnouncements());
    QList<QPointer<AnnouncementBody>> bodies;
    for (int i = 0; i < 6; ++i)
        bodies.append(bodyOf(ending.getPageAnnouncement(i)));
    QTest::qWait(50);
    ending.stopWorkers();
    QTest::qWait(50);
    for (const auto &body : std::as_const(bodies))
        QVERIFY(body && !body->isSettled());
}

QTEST_MAIN(TestAnnouncementHandler)
#include "tst_announcementhandler.moc"
