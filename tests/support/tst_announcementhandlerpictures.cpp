// The announcement handler's pictures: what a body's pictures become, the bound of those kept,
// the threads that decode them and how they stop.
#include "announcementTestSupport.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace AnnouncementTest;

class TestAnnouncementHandlerPictures : public AnnouncementHandlerTest
{
    Q_OBJECT

private slots:
    void initTestCase() { startBackend(); }
    void init() { startSignedIn(); }
    void cleanupTestCase() { endBackend(); }

    void popupPictureIsLeftOutAtOnce_data();
    void popupPictureIsLeftOutAtOnce();
    void pictureResultAfterChangeIsDropped_data();
    void pictureResultAfterChangeIsDropped();
    void picturesKeptStayWithinTheirBound();
    void pictureThreadsRunBelowTheWindow();
    void shownPicturesAreTheSameHoweverOftenDecodingStops();
    void pictureNoLongerKeptIsDecodedAgainWhenShown();
    void stoppedWorkersLeaveNothingRunning();
};

// A pop-up, which the window asks for by itself at every start, whose picture is an SVG of groups
// that fan out: the picture is left out at once, and the window's thread is never held.
void TestAnnouncementHandlerPictures::popupPictureIsLeftOutAtOnce_data()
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
void TestAnnouncementHandlerPictures::popupPictureIsLeftOutAtOnce()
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

void TestAnnouncementHandlerPictures::pictureResultAfterChangeIsDropped_data()
{
    QTest::addColumn<QString>("change");
    QTest::addRow("sign-out") << u"sign-out"_s;
    QTest::addRow("another account") << u"another account"_s;
    QTest::addRow("body changed") << u"body changed"_s;
    QTest::addRow("announcement gone") << u"announcement gone"_s;
}

// The pictures of a body being decoded when the account or the list changes reach nothing: the
// body is let go at once, and a body listed after the change shows only its own pictures.
void TestAnnouncementHandlerPictures::pictureResultAfterChangeIsDropped()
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

// Opened one after another, announcements of many large pictures keep no more of their pictures
// than the bound of what is kept for reuse: the heap grows by that at most, and a fixed part
// (the list and its bodies, whatever is decoded).
void TestAnnouncementHandlerPictures::picturesKeptStayWithinTheirBound()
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
void TestAnnouncementHandlerPictures::pictureThreadsRunBelowTheWindow()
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
void TestAnnouncementHandlerPictures::shownPicturesAreTheSameHoweverOftenDecodingStops()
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
void TestAnnouncementHandlerPictures::pictureNoLongerKeptIsDecodedAgainWhenShown()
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
void TestAnnouncementHandlerPictures::stoppedWorkersLeaveNothingRunning()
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

QTEST_MAIN(TestAnnouncementHandlerPictures)
#include "tst_announcementhandlerpictures.moc"
