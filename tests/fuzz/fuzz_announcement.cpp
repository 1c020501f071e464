// The announcement body filter over arbitrary text, and what it lets through laid out and drawn
// as the announcement dialog does (a text document as wide as the dialog's text, without a
// margin, long words broken where a line ends, offscreen). A body whose layout takes longer than
// the budget stops the run as a fault, as does one that draws a picture larger than the dialog can
// show or, outside tables, is wider than the dialog's text.
//
// A unit that starts with a zero byte stands for a body of a megabyte: the rest, split at the next
// two zero bytes, is a head, a part repeated to a megabyte, and a tail (a pre of a million tabs is
// "\0<pre>\0\t\0</pre>").
#include "support/announcementContent.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr int kDialogTextWidth = 320;
// Far under a second on the slowest machine that runs the fuzz step; the sanitizers slow the
// filter, not Qt's layout.
constexpr qint64 kBudgetMs = 1000;
constexpr qsizetype kLargeBody = 1024 * 1024;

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

// The processor time this thread has used: the work a body costs, which a busy machine does not
// stretch.
qint64 threadCpuMilliseconds()
{
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

void layOutAndDraw(QTextDocument &document, const QString &body)
{
    document.setDocumentMargin(0);
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    document.setHtml(AnnouncementContent::withoutFetchedResources(body));
    document.setTextWidth(kDialogTextWidth);
    document.documentLayout()->documentSize();
    QImage canvas(kDialogTextWidth, 1000, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    document.drawContents(&painter, QRectF(0, 0, kDialogTextWidth, 1000));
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
    qint64 start = threadCpuMilliseconds();
    QTextDocument document;
    layOutAndDraw(document, text);
    qint64 ms = threadCpuMilliseconds() - start;
    if (ms > kBudgetMs) {
        // Busy cores still slow a thread's processor time (they share caches): a body over the
        // budget is measured once more, and the faster run counts.
        start = threadCpuMilliseconds();
        QTextDocument again;
        layOutAndDraw(again, text);
        ms = std::min(ms, threadCpuMilliseconds() - start);
    }
    if (ms > kBudgetMs) {
        // The budget holds for a machine at rest. Against a body the caps let through whole
        // (tables four deep, to the caps, a megabyte of them), laid out and drawn now on the same
        // busy cores, a body may cost up to twice as much.
        const QString tables = QStringLiteral(
                "<table><tr><td>x<table><tr><td>x<table><tr><td>x<table><tr><td>x</table></table>"
                "</table></table>");
        start = threadCpuMilliseconds();
        QTextDocument reference;
        layOutAndDraw(reference, tables.repeated(kLargeBody / tables.size()));
        const qint64 referenceMs = threadCpuMilliseconds() - start;
        if (ms > 2 * referenceMs) {
            std::fprintf(stderr,
                         "laid out and drawn in %lld ms, over the budget of %lld ms and twice "
                         "the %lld ms of tables to the caps\n",
                         ms, kBudgetMs, referenceMs);
            std::abort();
        }
    }
    checkPictureSizes(document);
    checkWidth(document);
    return 0;
}
