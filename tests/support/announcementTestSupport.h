#pragma once

// What the announcement handler's tests share: the list and pictures the fake backend serves,
// measures of the work, and a signed-in start for each case.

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
#include <functional>
#include <limits>
#include <memory>
#include <malloc.h>
#include <sys/resource.h>

namespace AnnouncementTest {

using namespace Qt::StringLiterals;
using StoreTest::signIn;
using StoreTest::signOut;

inline const QString kListPath = u"/v1/public/announcement/list"_s;
inline const QString kAlice = u"alice@example.com"_s;
inline const QString kAliceToken = u"tok-alice"_s;
inline const QString kBob = u"bob@example.com"_s;
inline const QString kBobToken = u"tok-bob"_s;
// A picture of inline data: one pixel.
inline const QString kOnePixel
        = u"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAAD"
          "ElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC"_s;

// The content with each picture the filter wrote anew named "{picture}": each must be a plain PNG
// of what kOnePixel holds, as inline data or as the picture the dialog is handed (else it is left
// as it is, and the comparison after fails).
inline QString withPicturesNamed(const QString &content)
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

inline AnnouncementBody *bodyOf(const QVariantMap &item)
{
    return item.value(u"body"_s).value<AnnouncementBody *>();
}

// The body as the dialog shows it once every picture is shown or left out.
inline QString settledContent(const QVariantMap &item)
{
    AnnouncementBody *body = bodyOf(item);
    if (!body || !QTest::qWaitFor([body] { return body->isSettled(); }, 60000))
        return u"(not settled)"_s;
    return body->content();
}

inline QJsonObject announcement(int id, bool show, bool pinned, bool popup)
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

inline FakeBackend::Reply announcements(const QJsonArray &list)
{
    return FakeBackend::success(
            QJsonObject{ { u"total"_s, list.size() }, { u"announcements"_s, list } });
}

// A (unpinned), B (pinned), C (unpinned), D (pinned, popup), E (hidden, pinned, popup),
// F (unpinned, popup).
inline FakeBackend::Reply mixedList()
{
    return announcements({ announcement(1, true, false, false), announcement(2, true, true, false),
                           announcement(3, true, false, false), announcement(4, true, true, true),
                           announcement(5, false, true, true),
                           announcement(6, true, false, true) });
}

inline QList<int> ids(const AnnouncementHandler *handler, bool popup)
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
inline qint64 threadCpuMilliseconds()
{
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

// The bytes the process has taken from the allocator and not given back.
inline qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// An announcement of count pictures shown as large as the dialog shows any (of one colour, so
// that the body stays small).
inline QJsonObject pictureHeavy(int id, int count)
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
inline QList<int> niceOfThreads(const QByteArray &name)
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

// The fake backend serving the list, with a signed-in account at each case's start.
class AnnouncementHandlerTest : public QObject
{
protected:
    void startBackend();
    void startSignedIn();
    void endBackend();
    AnnouncementHandler *handler() const { return AnnouncementHandler::getInstance(); }
    // Signs in and waits until the popup fetch that the sign-in queues has been answered.
    void signInAndSettle(const QString &email, const QString &token);

    std::unique_ptr<FakeBackend> backend;
};

inline void AnnouncementHandlerTest::startBackend()
{
    TestSupport::trustTestCertificate();
    backend = std::make_unique<FakeBackend>();
    QVERIFY(backend->isListening());
    (void)handler(); // connected to the session before the first sign-in
}

inline void AnnouncementHandlerTest::startSignedIn()
{
    signOut();
    backend->clearRoutes();
    backend->on("GET", kListPath, announcements({}));
    signInAndSettle(kAlice, kAliceToken);
}

inline void AnnouncementHandlerTest::endBackend()
{
    signOut();
    backend.reset();
}

inline void AnnouncementHandlerTest::signInAndSettle(const QString &email, const QString &token)
{
    backend->clearRequests();
    QVERIFY(signIn(*backend, email, token));
    QVERIFY(backend->waitForRequests(2));
    // The popup fetch of the sign-in is answered before the test goes on, however slow the machine.
    QTRY_VERIFY(!handler()->isFetchingPopups());
    backend->clearRequests();
}

} // namespace AnnouncementTest
