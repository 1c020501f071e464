// The announcement body over arbitrary text, as the client shows it: the filter on the calling
// thread, the text it gives at once (a place for each picture) laid out and drawn as the
// announcement dialog does (a text document as wide as the dialog's text, without a margin, long
// words broken where a line ends, offscreen), the pictures decoded beside it on a pool (the body's
// own decoding), and the text with them laid out and drawn again. Each part is bounded by its own
// processor time: the filter with its layout, and the last layout, by the budget below; the
// decoding by the client's own last guard, which it may reach (a picture it stops is left out) but
// never pass by much. A part past its bound stops the run as a fault, as does a body that draws a
// picture larger than the dialog can show or, outside tables, is wider than the dialog's text.
//
// A unit that starts with a zero byte stands for a body of a megabyte: the rest, split at the next
// two zero bytes, is a head, a part repeated to a megabyte, and a tail (a pre of a million tabs is
// "\0<pre>\0\t\0</pre>").
#include "support/announcementBody.h"
#include "support/announcementContent.h"
#include "support/announcementLimits.h"
#include "support/announcementPictureStore.h"

#include <QAbstractTextDocumentLayout>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QThreadPool>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

namespace {

constexpr int kDialogTextWidth = 320;
// Far under a second on the slowest machine that runs the fuzz step; the sanitizers slow the
// filter, not Qt's layout.
constexpr qint64 kBudgetMs = 1000;
// The client's guard stops a decoding at its next check once past its time: that far past it.
constexpr qint64 kDecodeBoundMs = 2 * AnnouncementLimits::kMaxDecodeMilliseconds;
constexpr qsizetype kLargeBody = 1024 * 1024;

// The text document of the dialog: its pictures from the store, as the engine's image provider
// hands them out (a place's box, or a picture no longer kept, as the neutral box).
class DialogDocument : public QTextDocument
{
protected:
    QVariant loadResource(int type, const QUrl &name) override
    {
        if (type != QTextDocument::ImageResource || name.scheme() != u"image"
            || name.host() != AnnouncementContent::imageProviderId)
            return QTextDocument::loadResource(type, name);
        const std::shared_ptr<AnnouncementPictureStore> store = AnnouncementPictureStore::shared();
        const QImage picture = store->find(name.path().sliced(1));
        return picture.isNull() ? store->find(AnnouncementPictureStore::boxId.toString()) : picture;
    }
};

void checkPictureSizes(const QTextDocument &document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat()
                && (format.toImageFormat().width() > kDialogTextWidth
                    || format.toImageFormat().height() > 2 * kDialogTextWidth)) {
                std::fprintf(stderr, "a picture of %g x %g\n", format.toImageFormat().width(),
                             format.toImageFormat().height());
                std::abort();
            }
        }
    }
}

bool hasTable(const QTextFrame *frame)
{
    const QList<QTextFrame *> children = frame->childFrames();
    return std::any_of(children.begin(), children.end(), [](const QTextFrame *child) {
        return qobject_cast<const QTextTable *>(child) || hasTable(child);
    });
}

// Only a table may be wider than the dialog's text (the dialog scrolls it sideways).
void checkWidth(QTextDocument &document)
{
    const qreal width = document.documentLayout()->documentSize().width();
    if (width > kDialogTextWidth + 1 && !hasTable(document.rootFrame())) {
        std::fprintf(stderr, "a body %g wide\n", width);
        std::abort();
    }
}

qint64 cpuMilliseconds(clockid_t clock)
{
    timespec time{};
    clock_gettime(clock, &time);
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

// The processor time this thread has used: the work a body costs, which a busy machine does not
// stretch.
qint64 threadCpuMilliseconds()
{
    return cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID);
}

void layOutAndDraw(QTextDocument &document, const QString &html)
{
    document.setDocumentMargin(0);
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    document.setHtml(html);
    document.setTextWidth(kDialogTextWidth);
    document.documentLayout()->documentSize();
    QImage canvas(kDialogTextWidth, 1000, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    document.drawContents(&painter, QRectF(0, 0, kDialogTextWidth, 1000));
}

// Runs work, a part of the window's, against the budget by its processor time; a fault where it
// takes longer (see below).
void withinBudget(const char *part, const std::function<void()> &work)
{
    qint64 start = threadCpuMilliseconds();
    work();
    qint64 ms = threadCpuMilliseconds() - start;
    if (ms > kBudgetMs) {
        // Busy cores still slow a thread's processor time (they share caches): a part over the
        // budget is measured once more, and the faster run counts.
        start = threadCpuMilliseconds();
        work();
        ms = std::min(ms, threadCpuMilliseconds() - start);
    }
    if (ms <= kBudgetMs)
        return;
    // The budget holds for a machine at rest. Against a body the caps let through whole (tables
    // four deep, to the caps, a megabyte of them), laid out and drawn now on the same busy cores,
    // a part may cost up to twice as much.
    const QString tables = QStringLiteral(
            "<table><tr><td>x<table><tr><td>x<table><tr><td>x<table><tr><td>x</table></table>"
            "</table></table>");
    start = threadCpuMilliseconds();
    QTextDocument reference;
    layOutAndDraw(reference,
                  AnnouncementContent::filteredBody(tables.repeated(kLargeBody / tables.size()))
                          .withPlaceholders());
    const qint64 referenceMs = threadCpuMilliseconds() - start;
    if (ms > 2 * referenceMs) {
        std::fprintf(stderr,
                     "%s in %lld ms, over the budget of %lld ms and twice the %lld ms of tables to "
                     "the caps\n",
                     part, ms, kBudgetMs, referenceMs);
        std::abort();
    }
}

// The body a unit stands for: its text, or a head, a part repeated to a megabyte and a tail.
QString body(const uint8_t *data, size_t size)
{
    const QByteArray unit
            = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!unit.startsWith('\0'))
        return QString::fromUtf8(unit);
    const QList<QByteArray> parts = unit.sliced(1).split('\0');
    const QByteArray head = parts.value(0);
    const QByteArray part = parts.value(1);
    const QByteArray tail = parts.mid(2).join('\0');
    const qsizetype count
            = part.isEmpty() ? 0 : (kLargeBody - head.size() - tail.size()) / part.size();
    return QString::fromUtf8(head + part.repeated(std::max<qsizetype>(0, count)) + tail);
}

// Where the bodies' pictures are decoded, as the handler's pool: made once, and left to the
// end of the process.
QThreadPool *pictureThreads()
{
    static QThreadPool *pool = [] {
        auto *threads = new QThreadPool;
        threads->setMaxThreadCount(2);
        return threads;
    }();
    return pool;
}

} // namespace

// Fontconfig keeps its caches to the end of the process: not a leak of the code under test.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    // The fonts are loaded once here, not in the first unit's budget.
    QTextDocument warmUp;
    layOutAndDraw(warmUp, QStringLiteral("<p><b>Warm</b> up <i>text</i> 中文</p>"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = body(data, size);
    // The filter, and the text at once, on the window's thread.
    AnnouncementContent::FilteredBody filtered;
    withinBudget("filtered, laid out and drawn", [&] {
        filtered = AnnouncementContent::filteredBody(text);
        DialogDocument document;
        layOutAndDraw(document, filtered.withPlaceholders());
    });

    // The pictures decoded beside it, until every one is shown or left out.
    const qint64 windowStart = threadCpuMilliseconds();
    const qint64 processStart = cpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID);
    AnnouncementBody shown(std::move(filtered), pictureThreads());
    const QDeadlineTimer hang(240000);
    while (!shown.isSettled() && !hang.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    const qint64 decodeMs = cpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID) - processStart
            - (threadCpuMilliseconds() - windowStart);
    if (!shown.isSettled() || decodeMs > kDecodeBoundMs) {
        std::fprintf(stderr,
                     "pictures decoded in %lld ms beside the window%s, past the guard of "
                     "%lld ms\n",
                     decodeMs, shown.isSettled() ? "" : " and not settled",
                     qint64(AnnouncementLimits::kMaxDecodeMilliseconds));
        std::abort();
    }

    // The text with its pictures, on the window's thread.
    DialogDocument document;
    withinBudget("laid out and drawn with its pictures",
                 [&] { layOutAndDraw(document, shown.content()); });
    checkPictureSizes(document);
    checkWidth(document);
    return 0;
}
