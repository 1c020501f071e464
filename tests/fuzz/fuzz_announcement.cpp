// The announcement body filter over arbitrary text, and what it lets through laid out and drawn
// as the announcement dialog does (a text document as wide as the dialog's text, offscreen). A
// body whose layout takes longer than the budget stops the run as a fault, as does one that
// draws a picture larger than the dialog can show.
#include "support/announcementContent.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr int kDialogTextWidth = 320;
// Far under a second on the slowest machine that runs the fuzz step; the sanitizers slow the
// filter, not Qt's layout.
constexpr qint64 kBudgetMs = 1000;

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
    document.setHtml(AnnouncementContent::withoutFetchedResources(body));
    document.setTextWidth(kDialogTextWidth);
    document.documentLayout()->documentSize();
    QImage canvas(kDialogTextWidth, 1000, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    document.drawContents(&painter, QRectF(0, 0, kDialogTextWidth, 1000));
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
    const qint64 start = threadCpuMilliseconds();
    QTextDocument document;
    layOutAndDraw(document,
                  QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    const qint64 ms = threadCpuMilliseconds() - start;
    if (ms > kBudgetMs) {
        std::fprintf(stderr, "laid out and drawn in %lld ms, over the budget of %lld ms\n", ms,
                     kBudgetMs);
        std::abort();
    }
    checkPictureSizes(document);
    return 0;
}
