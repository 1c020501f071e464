#include "support/announcementContent.h"
#include "testPictureFiles.h"
#include "testsupport.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>

#include <atomic>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The text engine the announcement's rich text goes through, recording every resource it asks
// for.
class RecordingDocument : public QTextDocument
{
public:
    QStringList asked;

protected:
    QVariant loadResource(int type, const QUrl &name) override
    {
        asked.append(name.toString());
        return QTextDocument::loadResource(type, name);
    }
};

// n tables, each in a cell of the one before, as an editor leaves them when it never closes one.
QString nestedTables(int n, const QString &cell = u"x"_s)
{
    QString html;
    for (int i = 0; i < n; ++i)
        html += u"<table><tr><td>"_s + cell + QString::number(i);
    return html;
}

// text repeated up to about size characters.
QString repeatedTo(const QString &text, qsizetype size)
{
    return text.repeated(std::max<qsizetype>(1, size / text.size()));
}

// head, then unit repeated, then tail: about bytes of UTF-8 in all.
QString framedTo(const QString &head, const QString &unit, const QString &tail, qsizetype bytes)
{
    const qsizetype room = bytes - head.toUtf8().size() - tail.toUtf8().size();
    return head + unit.repeated(std::max<qsizetype>(1, room / unit.toUtf8().size())) + tail;
}

// The size of the picture that inline data holds, as its header says.
QSize pictureSize(const QString &dataUrl)
{
    QByteArray bytes = QByteArray::fromBase64(dataUrl.sliced(dataUrl.indexOf(u',') + 1).toLatin1());
    QBuffer buffer(&bytes);
    return QImageReader(&buffer).size();
}

// n numbered items, each as item(n) writes it.
QString numbered(int n, const std::function<QString(const QString &)> &item)
{
    QString html;
    for (int i = 1; i <= n; ++i)
        html += item(u"Server "_s + QString::number(i));
    return html;
}

// A table of rows × columns short cells.
QString plainTable(int rows, int columns)
{
    const QString row = u"<tr>"_s + u"<td>cell</td>"_s.repeated(columns) + u"</tr>"_s;
    return u"<table border=1>"_s + row.repeated(rows) + u"</table>"_s;
}

// The process's peak resident memory in KiB, and a new count of it from now.
qint64 peakResidentKiB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression peak(u"VmHWM:\\s*(\\d+)"_s);
    return peak.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong();
}

void resetPeakResident()
{
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The processor time this thread has used, in milliseconds: the work the layout costs, whatever
// else the machine runs.
qint64 threadCpuMilliseconds()
{
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

// The width the announcement dialog gives its text.
constexpr int kDialogTextWidth = 320;
// The tallest body the caps allow is far below this: elements, text and pictures all bounded.
constexpr int kMostBodyHeight = 300000;

// A text document set up as the dialog's Text sets up its own: no margin, words wrap, and a word
// longer than the line breaks where the line ends.
void setUpAsTheDialog(QTextDocument &document)
{
    document.setDocumentMargin(0);
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
}

// Processor time, so that a machine with every core busy does not stretch the figure.
qint64 layoutMilliseconds(const QString &html, QTextDocument &document)
{
    const qint64 start = threadCpuMilliseconds();
    document.setHtml(html);
    document.setTextWidth(400);
    document.documentLayout()->documentSize();
    return threadCpuMilliseconds() - start;
}

// Lays out and draws the body as the dialog does (the first screens of it); the processor time the
// filter, the layout and the drawing took.
qint64 filteredLaidOutAndDrawn(const QString &body, QTextDocument &document)
{
    const qint64 start = threadCpuMilliseconds();
    setUpAsTheDialog(document);
    document.setHtml(AnnouncementContent::withoutFetchedResources(body));
    document.setTextWidth(kDialogTextWidth);
    document.documentLayout()->documentSize();
    QImage canvas(kDialogTextWidth, 2000, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    document.drawContents(&painter, QRectF(0, 0, kDialogTextWidth, 2000));
    painter.end();
    return threadCpuMilliseconds() - start;
}

// The sources of the pictures the text engine reads from the document.
QStringList pictureSources(const QTextDocument &document)
{
    QStringList sources;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat())
                sources.append(format.toImageFormat().name());
        }
    }
    return sources;
}

// Every core of the machine kept busy while it lives, as a loaded suite or a slow laptop keeps it:
// the thread under test shares its caches and its clock.
class BusyCores
{
public:
    BusyCores()
    {
        for (int i = 0; i < QThread::idealThreadCount(); ++i) {
            m_threads.emplace_back(QThread::create([this] {
                quint64 x = 1;
                while (!m_stop.load(std::memory_order_relaxed))
                    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
                m_sink.fetch_add(x, std::memory_order_relaxed);
            }));
            m_threads.back()->start();
        }
    }
    ~BusyCores()
    {
        m_stop = true;
        for (const auto &thread : m_threads)
            thread->wait();
    }
    BusyCores(const BusyCores &) = delete;
    BusyCores &operator=(const BusyCores &) = delete;

private:
    std::atomic<bool> m_stop = false;
    std::atomic<quint64> m_sink = 0;
    std::vector<std::unique_ptr<QThread>> m_threads;
};

// A JPEG or PNG picture padded with comments (COM segments, tEXt chunks) to about size bytes.
QByteArray paddedTo(const QByteArray &picture, qsizetype size)
{
    using namespace TestPictures;
    const bool png = picture.startsWith("\x89PNG");
    QByteArray padding;
    for (qsizetype left = size - picture.size(); left > 0; left -= 60000) {
        const QByteArray text(std::min<qsizetype>(left, 60000), 'x');
        padding += png ? pngChunk("tEXt", "Comment\0"_ba + text) : jpegSegment(0xFE, text);
    }
    const qsizetype at = png ? 8 + 25 : 2; // after the PNG's header, the JPEG's start
    return picture.first(at) + padding + picture.sliced(at);
}

} // namespace

// The announcement body's filter against the text engine itself: what it lets through makes the
// engine fetch nothing and lays out at once.
class tst_AnnouncementContent : public QObject
{
    Q_OBJECT

private slots:
    void engineAsksForNothing_data();
    void engineAsksForNothing();
    void deepTablesAreFlattened();
    void shallowTablesAreKept();
    void anyBodyLaysOutAtOnce_data();
    void anyBodyLaysOutAtOnce();
    void alternatingDirectionsLayOutAtOnce_data();
    void alternatingDirectionsLayOutAtOnce();
    void cutElementsStayApart_data();
    void cutElementsStayApart();
    void longTextIsCutWithALine_data();
    void longTextIsCutWithALine();
    void picturesKeepTheirShape_data();
    void picturesKeepTheirShape();
    void controlCharactersAreLeftOut_data();
    void controlCharactersAreLeftOut();
    void unshownPictureLeavesItsPlace_data();
    void unshownPictureLeavesItsPlace();
    void onlyRasterPicturesAreShown_data();
    void onlyRasterPicturesAreShown();
    void picturesAreToldByTheirBytes_data();
    void picturesAreToldByTheirBytes();
    void picturesReadNothingOutsideTheBody_data();
    void picturesReadNothingOutsideTheBody();
    void filteringChangesNothingProcessWide();
    void decodingIsBoundedByItsWork_data();
    void decodingIsBoundedByItsWork();
    void costlyPicturesAreRefusedByTheirHeaders_data();
    void costlyPicturesAreRefusedByTheirHeaders();
    void ordinaryPicturesAreShown_data();
    void ordinaryPicturesAreShown();
    void writtenPictureHoldsOnlyPixels();
    void blankRunsTakeNoRoom_data();
    void blankRunsTakeNoRoom();
    void ordinaryMarkupStaysAsItIs();
};

void tst_AnnouncementContent::engineAsksForNothing_data()
{
    QTest::addColumn<QString>("body");
    QTest::addRow("style sheet url spelled with a numeric reference")
            << u"<style>p { background-image: u&#114;l(http://t.example/b.png) }</style><p>x</p>"_s;
    QTest::addRow("style sheet url spelled with a hex reference")
            << u"<style>p { background-image: &#x75;rl(http://t.example/b.png) }</style><p>x</p>"_s;
    QTest::addRow("import spelled with a reference")
            << u"<style>&#64;import 'http://t.example/s.css'; p { color: red }</style>x"_s;
    QTest::addRow("import spelled with a named reference")
            << u"<style>@imp&#111;rt url&lpar;http://t.example/s.css);</style>x"_s;
    QTest::addRow("style attribute with a reference")
            << u"<p style=\"background-image: u&#114;l(http://t.example/b.png)\">x</p>"_s;
    QTest::addRow("remote image") << u"<img src=http://t.example/p.png alt=p>"_s;
}

void tst_AnnouncementContent::engineAsksForNothing()
{
    QFETCH(QString, body);
    RecordingDocument document;
    layoutMilliseconds(AnnouncementContent::withoutFetchedResources(body), document);
    QCOMPARE(document.asked, QStringList());
}

void tst_AnnouncementContent::deepTablesAreFlattened()
{
    // Twenty levels in about 300 bytes held the window's thread for over a minute.
    const QString deep = nestedTables(20);
    QTextDocument document;
    const qint64 deepMs
            = layoutMilliseconds(AnnouncementContent::withoutFetchedResources(deep), document);
    for (int i = 0; i < 20; ++i)
        QVERIFY2(document.toPlainText().contains(u"x"_s + QString::number(i)),
                 qPrintable(QString::number(i)));

    // The most a reply could hold: deep tables over and over, 64 KiB.
    QString many;
    while (many.size() < 64 * 1024)
        many += nestedTables(20) + u"</table></table></table></table></table></table></table>"_s;
    const qint64 manyMs
            = layoutMilliseconds(AnnouncementContent::withoutFetchedResources(many), document);
    qInfo("layout: 20 nested tables %lld ms, 64 KiB of them %lld ms of processor time", deepMs,
          manyMs);
    // Far under the minute it took.
    QVERIFY2(deepMs < 1000, qPrintable(QString::number(deepMs)));
    QVERIFY2(manyMs < 5000, qPrintable(QString::number(manyMs)));
}

void tst_AnnouncementContent::shallowTablesAreKept()
{
    const QString body
            = u"<table><tr><td>a</td><td><table><tr><td>b</td></tr></table></td></tr></table>"_s;
    QCOMPARE(AnnouncementContent::withoutFetchedResources(body), body);
}

// Bodies whose layout took seconds or gigabytes before the filter bounded them, each also
// repeated to the 64 KiB a reply could hold and to a megabyte. The dialog's own Text is timed with
// the same shapes in tests/qml/support/announcements/tst_announcementbounds.qml.
void tst_AnnouncementContent::anyBodyLaysOutAtOnce_data()
{
    QTest::addColumn<QString>("body");
    using namespace TestPictures;
    const auto picture = [](const QByteArray &type, const QByteArray &bytes) {
        return u"<img src=\""_s + TestPictures::dataUrl(type, bytes) + u"\">"_s;
    };
    const QString manyImages = u"<img width=100000 height=100000>"_s.repeated(16);
    const QList<std::pair<const char *, QString>> shapes = {
        { "table 10 x 30", plainTable(10, 30) },
        { "table 40 x 30", plainTable(40, 30) },
        { "table 180 x 30", plainTable(180, 30) },
        { "four-level tables", nestedTables(4) + u"</table>"_s.repeated(4) },
        { "cells without rows in tbody", u"<tbody><td>x"_s.repeated(20) },
        { "cells without rows in thead", u"<thead><td>x"_s.repeated(20) },
        { "cells without rows in tfoot", u"<tfoot><td>x"_s.repeated(20) },
        { "cells without rows in caption", u"<caption><td>x"_s.repeated(20) },
        { "rows without a table", u"<tr><td>x"_s.repeated(20) },
        { "huge images without a source", manyImages },
        { "huge images of undecodable data",
          u"<img src=\"data:image/png;base64,AAAA\" width=100000 height=100000>"_s.repeated(16) },
        { "one pixel drawn huge",
          u"<img width=100000 height=100000 src=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAA"
          "AAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC\">"_s.repeated(
                  16) },
        { "picture that says it is huge",
          u"<img src=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgABhqAAAYagCAIAAAAnMJyfAAAAC0lE"
          "QVR4nGNgQAUAABAAATm9j2UAAAAASUVORK5CYII=\">"_s.repeated(16) },
        { "descendant style rule over deep nesting",
          u"<style>"_s + u"x b{color:red}"_s.repeated(10) + u"</style>"_s + u"<b>"_s.repeated(300)
                  + u"x"_s },
        { "huge column spans", u"<tr><td colspan=100000000>x"_s.repeated(8) },
        { "huge column spans in a table",
          u"<table>"_s + u"<tr><td colspan=100000000>x"_s.repeated(8) + u"</table>"_s },
        { "nested bold", u"<b>x"_s.repeated(100) },
        { "nested blocks", u"<div>x"_s.repeated(100) },
        { "nested bullet lists", u"<ul><li>x"_s.repeated(100) },
        { "nested numbered lists", u"<ol><li>x"_s.repeated(100) },
        { "nested quotes", u"<blockquote>x"_s.repeated(100) },
        { "nested indented blocks",
          u"<div style=\"margin:0 40px;padding:0 40px;text-indent:40px\">x"_s.repeated(100) },
        { "nested definitions", u"<dl><dd>x"_s.repeated(100) },
        { "text in nested lists, outside items",
          u"<ul><li>a</li>b<ul><li>c</li>d<b>e</b><li>f</li>g<pre>\th<ul><li><ul>\ti"_s },
        { "huge cell padding",
          u"<table cellpadding=100000000 cellspacing=100000000 "
          "border=100000000><tr><td>x</td></tr></table>"_s },
        { "huge styled sizes",
          u"<p style=\"font-size:100000px;margin:100000px;padding:1e9px;line-height:100000\">"
          "x</p>"_s },
        { "line that does not wrap", u"<p style=\"white-space:nowrap\">a b c d e f g h</p>"_s },
        // Vector and container formats Qt's plugins read, none of them a raster picture.
        { "SVG pictures of groups fanning out", picture("image/svg+xml", fanningOutSvg(6)) },
        { "compressed SVG pictures of groups fanning out",
          picture("image/svg+xml", gzipped(fanningOutSvg(6))) },
        { "icons", picture("image/x-icon", ico({ 64, 64 })) },
        { "Apple icons", picture("image/x-icns", icns()) },
        { "TIFF pictures", picture("image/tiff", tiff(64, 64)) },
    };
    for (const auto &[name, body] : shapes) {
        QTest::addRow("%s", name) << body;
        QTest::addRow("%s, 64 KiB", name) << repeatedTo(body, 64 * 1024);
        QTest::addRow("%s, 1 MiB", name) << repeatedTo(body, 1024 * 1024);
    }

    // Text, pictures and lists of any length: each at 64 KiB and at a megabyte.
    const QString largePicture
            = u"<img src=\""_s + TestSupport::pngDataUrl({ 2048, 2048 }) + u"\">"_s;
    const QString tallPicture = TestSupport::pngDataUrl({ 1, 1000000 });
    const QList<std::pair<const char *, std::function<QString(qsizetype)>>> sized = {
        { "text of mixed scripts",
          [](qsizetype bytes) {
              return framedTo(u"<p>"_s,
                              u"公告：服务器维护 🚀🎉 مرحبا بكم في الخدمة สวัสดีครับยินดีต้อนรับ "_s,
                              u"</p>"_s, bytes);
          } },
        { "emoji", [](qsizetype bytes) { return framedTo({}, u"😀🎉🚀✅"_s, {}, bytes); } },
        { "tabs in a pre",
          [](qsizetype bytes) { return framedTo(u"<pre>"_s, u"\t"_s, u"</pre>"_s, bytes); } },
        { "line breaks in a pre",
          [](qsizetype bytes) { return framedTo(u"<pre>"_s, u"\n"_s, u"</pre>"_s, bytes); } },
        { "one word without a break",
          [](qsizetype bytes) { return framedTo({}, u"Dravelmont"_s, {}, bytes); } },
        { "letters of alternating scripts",
          [](qsizetype bytes) { return framedTo({}, u"aαбאاก"_s, {}, bytes); } },
        { "letters between direction marks",
          [](qsizetype bytes) { return framedTo({}, u"a\u200Fb\u202Ec\u202C"_s, {}, bytes); } },
        { "bidi controls",
          [](qsizetype bytes) {
              return framedTo(u"a"_s, u"\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069"_s,
                              u"b"_s, bytes);
          } },
        { "Hebrew letters beside digits",
          [](qsizetype bytes) {
              return framedTo({},
                              u"\u05D0"
                              "1"_s,
                              {}, bytes);
          } },
        { "Arabic letters beside digits",
          [](qsizetype bytes) {
              return framedTo({},
                              u"\u0628"
                              "1"_s,
                              {}, bytes);
          } },
        { "Arabic letters beside Arabic-Indic digits",
          [](qsizetype bytes) { return framedTo({}, u"\u0628\u0661"_s, {}, bytes); } },
        { "Latin letters beside Arabic-Indic digits",
          [](qsizetype bytes) { return framedTo({}, u"a\u0661"_s, {}, bytes); } },
        { "replacement characters beside letters and Arabic-Indic digits",
          [](qsizetype bytes) { return framedTo({}, u"\uFFFDM\u0661"_s, {}, bytes); } },
        { "replacement characters beside Arabic-Indic digits",
          [](qsizetype bytes) { return framedTo({}, u"\uFFFD\u0661"_s, {}, bytes); } },
        { "Hebrew words beside numbers",
          [](qsizetype bytes) {
              return framedTo({}, u"\u05E9\u05E8\u05EA 12 \u05D1-3.5 "_s, {}, bytes);
          } },
        { "combining marks",
          [](qsizetype bytes) { return framedTo(u"a"_s, u"\u0301"_s, u"b"_s, bytes); } },
        { "soft hyphens",
          [](qsizetype bytes) { return framedTo(u"a"_s, u"\u00AD"_s, u"b"_s, bytes); } },
        { "a tag of many attributes",
          [](qsizetype bytes) {
              return framedTo(u"<p "_s, u"style=\"margin:40px\" "_s, u">x</p>"_s, bytes);
          } },
        { "a style of many declarations",
          [](qsizetype bytes) {
              return framedTo(u"<p style=\""_s, u"margin:40px;"_s, u"\">x</p>"_s, bytes);
          } },
        { "a tag without its end",
          [](qsizetype bytes) {
              return framedTo({}, u"<table border=0 cellpadding"_s, {}, bytes);
          } },
        { "ampersands", [](qsizetype bytes) { return framedTo({}, u"&"_s, {}, bytes); } },
        { "emoji as references",
          [](qsizetype bytes) { return framedTo({}, u"&#x1F600;"_s, {}, bytes); } },
        { "pre of ten wide lines",
          [](qsizetype bytes) {
              return u"<pre>"_s + (QString(u'x').repeated(bytes / 10) + u'\n').repeated(10)
                      + u"</pre>"_s;
          } },
        { "large pictures",
          [&](qsizetype bytes) { return framedTo({}, largePicture, {}, bytes); } },
        { "tall pictures without a size",
          [&](qsizetype bytes) {
              return framedTo({}, u"<p><img src=\""_s + tallPicture + u"\">"_s, {}, bytes);
          } },
        { "tall pictures 320px wide",
          [&](qsizetype bytes) {
              return framedTo({}, u"<img width=320px src=\""_s + tallPicture + u"\">"_s, {}, bytes);
          } },
        { "tall pictures 50% high",
          [&](qsizetype bytes) {
              return framedTo({}, u"<img height=\"50%\" src=\""_s + tallPicture + u"\">"_s, {},
                              bytes);
          } },
        { "list items",
          [](qsizetype bytes) {
              return u"<ul>"_s + numbered(int(bytes / 22), [](const QString &item) {
                         return u"<li>"_s + item + u"</li>"_s;
                     });
          } },
    };
    for (const auto &[name, body] : sized) {
        QTest::addRow("%s, 64 KiB", name) << body(64 * 1024);
        QTest::addRow("%s, 1 MiB", name) << body(1024 * 1024);
    }
    const auto listItems = [](int n) {
        return u"<ul>"_s
                + numbered(n, [](const QString &item) { return u"<li>"_s + item + u"</li>"_s; })
                + u"</ul>"_s;
    };
    QTest::addRow("1,200 list items") << listItems(1200);
    QTest::addRow("12,800 list items") << listItems(12800);
    // Preformatted text deep in lists, where a line starts near the right edge (a fuzzed body
    // whose tab and the text after it stood 40 pixels out).
    QTest::addRow("a tab in a pre deep in lists")
            << u"<pre><pre><a>x<div>y<ol><li>><ul><li><pre><ul><li><ul><li>\t&lt;"_s;
    QTest::addRow("tabs in a pre at every depth of lists")
            << u"<pre><pre><a>x<div>y"_s + u"<ol><li>\tx\t&lt;<ul><li>\t\t&lt;"_s.repeated(4);
    QTest::addRow("Thai without spaces in a pre deep in lists")
            << u"<pre><pre><a>x<div>y<ol><li>><ul><li><pre><ul><li><ul><li>"_s
                    + u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u00AD"_s.repeated(200);
    // A list opened at the depth cap, which leaves no room for an item: what follows would stand
    // in the list itself, indented by the engine far past the room counted for lists (a fuzzed
    // body whose picture stood 84 pixels out).
    const QString widePicture
            = u"<img src=\""_s + TestSupport::pngDataUrl({ 1024, 1024 }) + u"\">"_s;
    QTest::addRow("a picture in a list at the depth cap")
            << u"<pre><pre><ul><ul><pre><pre><pre><ul><ul>s"_s + widePicture;
    QTest::addRow("text and a picture in lists at the depth cap") << u"<b>"_s.repeated(5)
                    + u"<ul>"_s.repeated(4) + u"Maintenance on Saturday "_s + widePicture;
    QTest::addRow("a picture in numbered lists at the depth cap")
            << u"<div>"_s.repeated(5) + u"<ol><ol><ul><ol>Servers 1-3:<br>"_s + widePicture;
    // A picture with nothing before it after an element's end is drawn in that element's last
    // block, at its indent; so is text after a division (bodies 444, 324 and 364 wide).
    QTest::addRow("a picture after nested lists")
            << u"<ul><li>a<ul><li>b<ul><li>c<ul><li>d</ul></ul></ul></ul>"_s + widePicture;
    QTest::addRow("a picture after text after an indented division")
            << u"<div style=\"margin-left:100px\">Note</div>Map:"_s + widePicture;
    QTest::addRow("a picture after an empty quote") << u"<blockquote></blockquote>"_s + widePicture;
    QTest::addRow("a picture in an address after lists")
            << u"<ul><li>a<ul><li>b</ul></ul><address>"_s + widePicture;
    QTest::addRow("text in lists past the element cap") << u"<ul><li><ul><li><ul><li><ul><li>"_s
                    + u"<b>x</b>"_s.repeated(1000)
                    + u"</li>Maintenance&nbsp;on&nbsp;Saturday <hr> servers 1-3"_s;
}

void tst_AnnouncementContent::anyBodyLaysOutAtOnce()
{
    QFETCH(QString, body);
    // What the same work costs for a plain body of the same size that holds two plain pictures of
    // the largest size (as many as the budget decodes), measured just before: busy cores (shared
    // caches, a slower clock) slow both alike.
    const QString picture = u"<img src=\""_s + TestSupport::pngDataUrl({ 2048, 2048 }) + u"\">"_s;
    QTextDocument plain;
    const qint64 reference = filteredLaidOutAndDrawn(
            framedTo(picture.repeated(2) + u"<p>"_s, u"Maintenance on Saturday, servers 1-3. "_s,
                     u"</p>"_s, body.toUtf8().size()),
            plain);
    resetPeakResident();
    const qint64 residentBefore = peakResidentKiB();
    QTextDocument document;
    qint64 ms = filteredLaidOutAndDrawn(body, document);
    const QSizeF size = document.documentLayout()->documentSize();
    const qint64 grownKiB = peakResidentKiB() - residentBefore;
    // Far under the seconds these took: within a few times a plain body's cost. A run slowed by
    // what shares the cores is measured once more, and the faster run counts.
    const qint64 bound = 2 * reference + 100;
    if (ms > bound) {
        QTextDocument again;
        ms = std::min(ms, filteredLaidOutAndDrawn(body, again));
    }
    qInfo("%lld ms of processor time (a plain body with pictures %lld ms), %.0f x %.0f, peak "
          "memory %lld KiB "
          "more",
          ms, reference, size.width(), size.height(), grownKiB);
    QVERIFY2(ms <= bound,
             qPrintable(u"%1 ms, a plain body with pictures %2 ms"_s.arg(ms).arg(reference)));
    QVERIFY2(grownKiB < 64 * 1024, qPrintable(QString::number(grownKiB)));
    QVERIFY2(size.height() > 0, qPrintable(QString::number(size.height())));
    // Bounded both ways: as wide as the dialog, and of a height the caps allow.
    QVERIFY2(size.width() <= kDialogTextWidth, qPrintable(QString::number(size.width())));
    QVERIFY2(size.height() < kMostBodyHeight, qPrintable(QString::number(size.height())));
    // No picture is drawn larger than the dialog could show, and each keeps its shape.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QTextImageFormat picture = format.toImageFormat();
            QVERIFY2(picture.width() <= kDialogTextWidth, qPrintable(block.text()));
            QVERIFY2(picture.height() <= 2 * kDialogTextWidth, qPrintable(block.text()));
            const QSize natural = pictureSize(picture.name());
            if (!natural.isValid() || picture.width() <= 0 || picture.height() <= 0)
                continue;
            // The same shape, but for the rounding to whole pixels (one pixel at least).
            const double wide = picture.height() * natural.width() / double(natural.height());
            const double high = picture.width() * natural.height() / double(natural.width());
            QVERIFY2(std::abs(picture.width() - wide) <= 1
                             || std::abs(picture.height() - high) <= 1,
                     qPrintable(u"%1 x %2 of %3 x %4"_s.arg(picture.width())
                                        .arg(picture.height())
                                        .arg(natural.width())
                                        .arg(natural.height())));
        }
    }
}

// The layout gives each run of one direction a shaping pass of its own. A number, or white space or
// punctuation between two numbers, is a run apart in a paragraph written right to left, and
// anywhere for Arabic-Indic digits; the paragraph's direction is that of its first letter, which
// may come last. However numbers, letters and the characters between them alternate, a body costs
// at most a few times plain text of the same size, measured in the same run (a fuzzed body of
// Arabic-Indic digits between ampersands took over a second).
void tst_AnnouncementContent::alternatingDirectionsLayOutAtOnce_data()
{
    QTest::addColumn<QString>("body");
    const qsizetype mebibyte = 1024 * 1024;
    const auto between = [&](const QString &digits, const QString &separator) {
        return framedTo({}, digits + separator, {}, mebibyte);
    };
    QTest::addRow("Arabic-Indic digits between ampersands, after a Latin letter")
            << framedTo(u"a"_s, u"&\u0661"_s, u"nbsp;b"_s, mebibyte);
    QTest::addRow("Arabic-Indic digits between escaped ampersands")
            << between(u"\u0661"_s, u"&amp;"_s);
    QTest::addRow("Arabic-Indic digits between spaces") << between(u"\u0661"_s, u" "_s);
    QTest::addRow("Arabic-Indic digits between hyphens") << between(u"\u0661"_s, u"-"_s);
    QTest::addRow("Arabic-Indic digits between two full stops") << between(u"\u0661"_s, u".."_s);
    QTest::addRow("Arabic-Indic digits between commas") << between(u"\u0661"_s, u","_s);
    QTest::addRow("Arabic-Indic numbers between ampersands")
            << between(u"\u0661\u0662\u0663"_s, u"&"_s);
    QTest::addRow("Arabic-Indic digits with accents between ampersands")
            << between(u"\u0661\u0301"_s, u"&"_s);
    QTest::addRow("Arabic-Indic digits between no-break spaces")
            << between(u"\u0661"_s, u"&nbsp;"_s);
    QTest::addRow("Extended Arabic-Indic digits between ampersands")
            << between(u"\u06F1"_s, u"&"_s);
    QTest::addRow("digits between ampersands after a Hebrew letter")
            << framedTo(u"\u05D0"_s, u"1&"_s, {}, mebibyte);
    QTest::addRow("digits between slashes after an Arabic letter")
            << framedTo(u"\u0628"_s, u"1//"_s, {}, mebibyte);
    QTest::addRow("Latin letters and Arabic-Indic digits between ampersands, right to left")
            << framedTo(u"\u05D0"_s, u"\u0661&a&"_s, {}, mebibyte);
    // The paragraph's first letter comes after the digits: as much as the text keeps.
    const QString digits = u"1&"_s.repeated(9000);
    QTest::addRow("digits between ampersands before a Hebrew letter") << digits + u"\u05D0"_s;
    QTest::addRow("digits between ampersands before a Hebrew letter, after a Latin paragraph")
            << u"<p>a</p><p>"_s + digits + u"\u05D0</p>"_s;
    QTest::addRow("digits between ampersands before a Hebrew letter, after a Latin line")
            << u"<pre>a\n"_s + digits + u"\u05D0</pre>"_s;
    QTest::addRow("digits between ampersands before a Hebrew letter, after a Latin item")
            << u"<ul><li>a<li>"_s + digits + u"\u05D0</ul>"_s;
}

void tst_AnnouncementContent::alternatingDirectionsLayOutAtOnce()
{
    QFETCH(QString, body);
    // Plain text of the same size, which the text's cap cuts as well, measured just before: busy
    // cores slow both alike.
    QTextDocument plain;
    const qint64 reference = filteredLaidOutAndDrawn(
            framedTo({}, u"Maintenance on Saturday, servers 1-3. "_s, {}, body.toUtf8().size()),
            plain);
    QTextDocument document;
    qint64 ms = filteredLaidOutAndDrawn(body, document);
    const qint64 bound = 4 * reference + 50;
    if (ms > bound) {
        QTextDocument again;
        ms = std::min(ms, filteredLaidOutAndDrawn(body, again));
    }
    qInfo("%lld ms of processor time (plain text %lld ms), %lld characters shown", ms, reference,
          qlonglong(document.characterCount()));
    QVERIFY2(ms <= bound, qPrintable(u"%1 ms, plain text %2 ms"_s.arg(ms).arg(reference)));
    QVERIFY2(document.documentLayout()->documentSize().width() <= kDialogTextWidth,
             qPrintable(QString::number(document.documentLayout()->documentSize().width())));
}

// Text that the caps leave without its element still stands apart: items, paragraphs and lines
// past the caps never run into one word.
void tst_AnnouncementContent::cutElementsStayApart_data()
{
    QTest::addColumn<QString>("body");
    const auto each = [](const QString &open, const QString &close) {
        return [open, close](const QString &item) { return open + item + close; };
    };
    QTest::addRow("1,200 list items") << u"<ul>"_s + numbered(1200, each(u"<li>"_s, u"</li>"_s));
    QTest::addRow("12,800 list items") << u"<ul>"_s + numbered(12800, each(u"<li>"_s, u"</li>"_s));
    QTest::addRow("list items never closed") << u"<ul>"_s + numbered(1200, each(u"<li>"_s, {}));
    QTest::addRow("paragraphs") << numbered(1200, each(u"<p>"_s, u"</p>"_s));
    QTest::addRow("divisions") << numbered(1200, each(u"<div>"_s, u"</div>"_s));
    QTest::addRow("headings") << numbered(1200, each(u"<h3>"_s, u"</h3>"_s));
    QTest::addRow("line breaks") << numbered(1200, each({}, u"<br>"_s));
    QTest::addRow("rules") << numbered(1200, each({}, u"<hr>"_s));
    QTest::addRow("definitions") << u"<dl>"_s + numbered(1200, each(u"<dt>"_s, u"</dt>"_s));
    QTest::addRow("table rows") << u"<table>"_s
                    + numbered(1200, each(u"<tr><td>"_s, u"</td></tr>"_s));
    QTest::addRow("table cells") << u"<table><tr>"_s + numbered(1200, each(u"<td>"_s, u"</td>"_s));
    QTest::addRow("nested lists") << numbered(200, each(u"<ul><li>"_s, {}));
    QTest::addRow("nested quotes") << numbered(200, each(u"<blockquote>"_s, {}));
    QTest::addRow("bold text then paragraphs")
            << u"<b>x</b>"_s.repeated(1000) + numbered(100, each(u"<p>"_s, u"</p>"_s));
}

void tst_AnnouncementContent::cutElementsStayApart()
{
    QFETCH(QString, body);
    QTextDocument document;
    document.setHtml(AnnouncementContent::withoutFetchedResources(body));
    const QString text = document.toPlainText();
    // "Server 1177Server 1178" is what gluing made of a list.
    static const QRegularExpression glued(u"\\d(Server|x)|[a-z]Server"_s);
    const QRegularExpressionMatch match = glued.match(text);
    QVERIFY2(!match.hasMatch(), qPrintable(text.mid(match.capturedStart() - 40, 80)));
    // Every item kept is there, in order; where the text was cut, the last in part.
    static const QRegularExpression item(u"Server (\\d+)"_s);
    QStringList numbers;
    for (auto it = item.globalMatch(text); it.hasNext();)
        numbers.append(it.next().captured(1));
    QVERIFY2(numbers.size() >= 100, qPrintable(QString::number(numbers.size())));
    for (qsizetype i = 0; i + 1 < numbers.size(); ++i)
        QCOMPARE(numbers[i], QString::number(i + 1));
    QVERIFY(QString::number(numbers.size()).startsWith(numbers.last()));
}

// A body longer than the dialog lays out at once is kept from its start to a size, and a line
// (the marker, which the dialog fills in) says that the rest was cut.
void tst_AnnouncementContent::longTextIsCutWithALine_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("start"); // of the text, as the engine reads the whole body
    QTest::addColumn<bool>("cut");
    const QString mixed = u"公告：服务器维护 🚀🎉 مرحبا بكم في الخدمة สวัสดีครับ "_s;
    const QString words = u"We will upgrade the servers on Saturday. "_s;
    QTest::addRow("a long announcement, whole")
            << words.repeated(250) << words.repeated(250) << false;
    const QString bilingual = u"公告：Dravelmont VPN 的东京服务器将于周六 02:00 维护。"_s;
    QTest::addRow("a long announcement in Chinese and English, whole")
            << bilingual.repeated(150) << bilingual.repeated(150) << false;
    // Right-to-left text with numbers and Latin names: each number a run of its own.
    const QString arabic = u"سيتم تحديث خوادم Dravelmont VPN في طوكيو يوم السبت ١٢ مارس من الساعة "
                           "٠٢:٠٠ إلى ٠٤:٠٠ (بتوقيت غرينتش). الأسعار: شهر ٥٫٠٠، سنة ٤٨٫٠٠. نعتذر "
                           "عن الإزعاج. "_s;
    QTest::addRow("a long announcement in Arabic, whole")
            << arabic.repeated(50) << arabic.repeated(50) << false;
    const QString arabicDigits = u"سيتم تحديث الخوادم يوم السبت 12 مارس من الساعة 02:00 إلى 04:00، "
                                 "الخوادم 1-3 و 7. نعتذر عن الإزعاج. "_s;
    QTest::addRow("a long announcement in Arabic with European digits, whole")
            << arabicDigits.repeated(80) << arabicDigits.repeated(80) << false;
    const QString hebrew = u"השרתים של Dravelmont VPN בטוקיו יעודכנו ביום שבת 12/03 בין 02:00 "
                           "ל-04:00 (UTC). מחירים: חודש 5.00, שנה 48.00. עמכם הסליחה. "_s;
    QTest::addRow("a long announcement in Hebrew, whole")
            << hebrew.repeated(45) << hebrew.repeated(45) << false;
    const QString traditional
            = u"公告：Dravelmont VPN 的東京伺服器將於週六 02:00 至 04:00 維護，第 1、2、3 號伺服器暫停服務。"_s;
    QTest::addRow("a long announcement in Traditional Chinese, whole")
            << traditional.repeated(150) << traditional.repeated(150) << false;
    QTest::addRow("mixed scripts, 1 MiB")
            << framedTo({}, mixed, {}, 1024 * 1024) << mixed.repeated(10) << true;
    QTest::addRow("paragraphs, 1 MiB")
            << repeatedTo(u"<p>"_s + words + u"</p>"_s, 1024 * 1024) << words.trimmed() << true;
    QTest::addRow("emoji, cut between pairs")
            << u"😀"_s.repeated(500000) << u"😀"_s.repeated(100) << true;
    QTest::addRow("references, cut between them")
            << u"&amp;"_s.repeated(500000) << QString(u'&').repeated(1000) << true;
    QTest::addRow("tags, 1 MiB") << u"<i>x</i>"_s.repeated(128 * 1024)
                                 << QString(u'x').repeated(1000) << true;
    QTest::addRow("pre of tabs") << u"<pre>"_s + u"a\t"_s.repeated(500000) + u"</pre>"_s
                                 << u"a\t"_s.repeated(1000) << true;
    // A cell is laid out again for each table around it: lines in tables within tables weigh
    // more (a fuzzed body of lines in the innermost of four tables took a second).
    const QString lines = u"Month 5.00<br>"_s.repeated(400);
    QTest::addRow("lines in a table, whole")
            << u"Prices:<table><tr><td>"_s + lines + u"</table>"_s << u"Prices:"_s << false;
    QTest::addRow("lines in the innermost of four tables")
            << u"Prices:"_s + u"<table><tr><td>"_s.repeated(4) + lines << u"Prices:"_s << true;
}

void tst_AnnouncementContent::longTextIsCutWithALine()
{
    QFETCH(QString, body);
    QFETCH(QString, start);
    QFETCH(bool, cut);
    const QString shown = AnnouncementContent::withoutFetchedResources(body);
    QCOMPARE(shown.endsWith(u"<p>"_s + AnnouncementContent::textCutMarker.toString() + u"</p>"_s),
             cut);
    QCOMPARE(shown.count(AnnouncementContent::textCutMarker), cut ? 1 : 0);
    // Cut between characters, never inside a pair of surrogates or a reference.
    QVERIFY(shown.isValidUtf16());
    QTextDocument whole;
    whole.setHtml(body);
    QTextDocument kept;
    kept.setHtml(shown);
    // Less the places to end a line the filter gives (before a tab in a pre), which show as
    // nothing.
    const QString text = kept.toPlainText().remove(QChar(0x200B)).trimmed();
    QVERIFY2(text.startsWith(start.trimmed()), qPrintable(text.left(200)));
    QVERIFY2(whole.toPlainText().startsWith(text), qPrintable(text.right(200)));
    if (!cut)
        QCOMPARE(text, whole.toPlainText().trimmed());
}

// A picture is shown at most as wide as the dialog's text in the narrowest window (284 pixels)
// and twice as high as the widest text, scaled as a whole: by its declared size, or by its own
// where none is declared or the declared one is not a number of pixels.
void tst_AnnouncementContent::picturesKeepTheirShape_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QSize>("natural");
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QSize>("shown"); // invalid: as it is, without a size
    const QSize tall(1, 1000000);
    QTest::addRow("tall, no size") << QString() << tall << QString() << QSize(1, 640);
    QTest::addRow("tall, width in px") << QString() << tall << u"width=320px"_s << QSize(1, 640);
    QTest::addRow("tall, width in per cent")
            << QString() << tall << u"width=\"50%\""_s << QSize(1, 640);
    QTest::addRow("tall, height in per cent")
            << QString() << tall << u"height=\"50%\""_s << QSize(1, 640);
    QTest::addRow("wide, no size")
            << QString() << QSize(2000, 1000) << QString() << QSize(284, 142);
    QTest::addRow("wide, height declared")
            << QString() << QSize(2000, 1000) << u"height=1000"_s << QSize(284, 142);
    QTest::addRow("high, both declared")
            << QString() << QSize(100, 500) << u"width=100 height=500"_s << QSize(100, 500);
    QTest::addRow("higher than twice the width, declared")
            << QString() << QSize(100, 500) << u"width=200 height=1000"_s << QSize(128, 640);
    QTest::addRow("small, no size") << QString() << QSize(10, 10) << QString() << QSize();
    QTest::addRow("wide, in a list")
            << u"<ul><li>"_s << QSize(1000, 10) << QString() << QSize(244, 2);
}

void tst_AnnouncementContent::picturesKeepTheirShape()
{
    QFETCH(QString, before);
    QFETCH(QSize, natural);
    QFETCH(QString, attributes);
    QFETCH(QSize, shown);
    const QString kept = AnnouncementContent::withoutFetchedResources(
            before + u"<img "_s + attributes + u" src=\""_s + TestSupport::pngDataUrl(natural)
            + u"\">"_s);
    static const QRegularExpression size(
            u"<img src=\"[^\"]*\"( width=\"(\\d+)\" height=\"(\\d+)\")?>"_s);
    const QRegularExpressionMatch match = size.match(kept);
    QVERIFY2(match.hasMatch(), qPrintable(kept.left(200)));
    const QSize written = match.hasCaptured(1)
            ? QSize(match.captured(2).toInt(), match.captured(3).toInt())
            : QSize();
    QCOMPARE(written, shown);
}

// Control characters show nothing, and among them the engine can fail to break a line: the text
// keeps none, written or as references.
void tst_AnnouncementContent::controlCharactersAreLeftOut_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("shown");
    QTest::addRow("written") << u"a\u0000b\u0001c\u007Fd\u0085e\u009Ff"_s << u"abcdef"_s;
    QTest::addRow("references") << u"a&#1;b&#x1F;c&#127;d&#x85;e"_s << u"abcde"_s;
    QTest::addRow("white space kept") << u"a\tb\nc\rd\fe f"_s << u"a\tb\nc\rd\fe f"_s;
    QTest::addRow("not a reference") << u"a&#0;b"_s << u"a&#0;b"_s;
}

void tst_AnnouncementContent::controlCharactersAreLeftOut()
{
    QFETCH(QString, body);
    QFETCH(QString, shown);
    QCOMPARE(AnnouncementContent::withoutFetchedResources(body), shown);
}

void tst_AnnouncementContent::unshownPictureLeavesItsPlace_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("shown");
    const QString notShown = AnnouncementContent::pictureNotShownMarker.toString();
    QTest::addRow("remote, with alt text")
            << u"a<img src=https://t.example/p.png alt=Map>b"_s << u"a[Map]b"_s;
    QTest::addRow("remote, alt text of spaces")
            << u"a<img src=https://t.example/p.png alt=\"  \">b"_s << u"a"_s + notShown + u"b"_s;
    QTest::addRow("remote, no alt text")
            << u"a<img src=https://t.example/p.png>b"_s << u"a"_s + notShown + u"b"_s;
    QTest::addRow("no source") << u"<img width=10 height=10>"_s << notShown;
    QTest::addRow("undecodable inline data")
            << u"<img src=\"data:image/png;base64,AAAA\" alt=x>"_s << u"[x]"_s;
    QTest::addRow("spelling the marker")
            << u"<span class=\"picture-not-shown\"></span>&lt;span class=\"picture-not-shown\">"_s
            << u"<span></span>&lt;span class=\"picture-not-shown\">"_s;
}

void tst_AnnouncementContent::unshownPictureLeavesItsPlace()
{
    QFETCH(QString, body);
    QFETCH(QString, shown);
    QCOMPARE(AnnouncementContent::withoutFetchedResources(body), shown);
}

// An announcement's pictures are raster pictures, told by their bytes: an SVG (whose groups can
// fan out to millions of shapes from a few hundred bytes, and which can name files of the
// computer) or another vector or container format is left out at once, as other pictures not
// shown are, whatever type the data URL names.
void tst_AnnouncementContent::onlyRasterPicturesAreShown_data()
{
    QTest::addColumn<QString>("source");
    using namespace TestPictures;
    const QByteArray fanningOut6 = fanningOutSvg(6);
    QTest::addRow("SVG of groups fanning out, depth 6") << dataUrl("image/svg+xml", fanningOut6);
    QTest::addRow("SVG of groups fanning out, depth 7")
            << dataUrl("image/svg+xml", fanningOutSvg(7));
    QTest::addRow("SVG of groups fanning out, claimed as PNG") << dataUrl("image/png", fanningOut6);
    QTest::addRow("SVG of groups fanning out, claimed as nothing")
            << dataUrl(QByteArray(), fanningOut6);
    QTest::addRow("SVG of groups fanning out, as percent-encoded text")
            << u"data:image/svg+xml,"_s + QString::fromLatin1(fanningOut6.toPercentEncoding());
    QTest::addRow("compressed SVG of groups fanning out")
            << dataUrl("image/svg+xml", gzipped(fanningOut6));
    QTest::addRow("compressed SVG of groups fanning out, claimed as PNG")
            << dataUrl("image/png", gzipped(fanningOut6));
    QTest::addRow("icon") << dataUrl("image/x-icon", ico({ 32, 32 }));
    QTest::addRow("icon, claimed as PNG") << dataUrl("image/png", ico({ 32, 32 }));
    QTest::addRow("Apple icon") << dataUrl("image/x-icns", icns());
    QTest::addRow("TIFF") << dataUrl("image/tiff", tiff(32, 32));
    // A WebP picture of one pixel: the client has no reader for it.
    QTest::addRow("WebP")
            << u"data:image/webp;base64,UklGRhoAAABXRUJQVlA4TA0AAAAvAAAAEAcQERGIiP4HAA=="_s;
    // A picture whose magic bytes are a bitmap's that Qt's own readers would read as SVG.
    QTest::addRow("bitmap's first bytes before an SVG") << dataUrl("image/bmp", "BM" + fanningOut6);
}

void tst_AnnouncementContent::onlyRasterPicturesAreShown()
{
    QFETCH(QString, source);
    const QString notShown = AnnouncementContent::pictureNotShownMarker.toString();
    for (const QString &alt : { QString(), u"Servers"_s }) {
        const QString body = u"<p>Map:</p><img src=\""_s + source + u"\""_s
                + (alt.isEmpty() ? QString() : u" alt=\""_s + alt + u'"') + u"><p>End</p>"_s;
        const qint64 filterStart = threadCpuMilliseconds();
        const QString shown = AnnouncementContent::withoutFetchedResources(body);
        const qint64 filterMs = threadCpuMilliseconds() - filterStart;
        QCOMPARE(shown,
                 u"<p>Map:</p>"_s + (alt.isEmpty() ? notShown : u'[' + alt + u']')
                         + u"<p>End</p>"_s);
        QTextDocument document;
        const qint64 ms = filteredLaidOutAndDrawn(body, document);
        qInfo("filtered in %lld ms, with the layout and drawing %lld ms of processor time",
              filterMs, ms);
        QVERIFY2(ms < 500, qPrintable(QString::number(ms)));
        QCOMPARE(pictureSources(document), QStringList());
    }
}

// The bytes decide, not the type the URL names: a raster picture under any name is shown, from a
// plain PNG the filter writes anew from the picture it decoded, so that the text engine reads only
// what was checked (and decodes nothing costly again), and a second source never stands beside the
// first.
void tst_AnnouncementContent::picturesAreToldByTheirBytes_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<QString>("rest"); // the tag's other attributes as written
    using namespace TestPictures;
    const QByteArray picture = png({ 3, 2 });
    const QString asPng = dataUrl("image/png", picture);
    QTest::addRow("PNG") << u"<img src=\""_s + asPng + u"\">"_s << picture << QString();
    QTest::addRow("PNG claimed as SVG")
            << u"<img src=\""_s + dataUrl("image/svg+xml", picture) + u"\">"_s << picture
            << QString();
    QTest::addRow("PNG claimed as nothing")
            << u"<img src=\"data:;base64,"_s + QString::fromLatin1(picture.toBase64()) + u"\">"_s
            << picture << QString();
    QTest::addRow("PNG as percent-encoded bytes") << u"<img src=\"data:image/png,"_s
                    + QString::fromLatin1(picture.toPercentEncoding())
                    + u"\">"_s << picture << QString();
    QTest::addRow("PNG, then a second source holding an SVG") << u"<img src=\""_s + asPng
                    + u"\" src=\""_s + dataUrl("image/svg+xml", fanningOutSvg(7))
                    + u"\" alt=\"a\">"_s << picture << u" alt=\"a\""_s;
    const auto encoded = [](const char *format) {
        QImage image(3, 2, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    };
    // One pixel (Qt writes no GIF).
    const QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
                         ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
                         "D\x01\x00;",
                         35);
    QTest::addRow("JPEG claimed as PNG")
            << u"<img src=\""_s + dataUrl("image/png", encoded("JPEG")) + u"\">"_s
            << encoded("JPEG") << QString();
    QTest::addRow("GIF claimed as SVG")
            << u"<img src=\""_s + dataUrl("image/svg+xml", gif) + u"\">"_s << gif << QString();
    QTest::addRow("BMP claimed as an icon")
            << u"<img src=\""_s + dataUrl("image/x-icon", encoded("BMP")) + u"\">"_s
            << encoded("BMP") << QString();
}

void tst_AnnouncementContent::picturesAreToldByTheirBytes()
{
    QFETCH(QString, body);
    QFETCH(QByteArray, picture);
    QFETCH(QString, rest);
    const QString shown = AnnouncementContent::withoutFetchedResources(body);
    static const QRegularExpression tag(
            u"^<img src=\"data:image/png;base64,([A-Za-z0-9+/=]+)\"(.*)>$"_s);
    const QRegularExpressionMatch match = tag.match(shown);
    QVERIFY2(match.hasMatch(), qPrintable(shown.left(200)));
    QCOMPARE(match.captured(2), rest);
    const QImage written
            = QImage::fromData(QByteArray::fromBase64(match.captured(1).toLatin1()), "PNG");
    const QImage decoded = QImage::fromData(picture);
    QVERIFY(!decoded.isNull());
    QCOMPARE(written.convertToFormat(QImage::Format_ARGB32),
             decoded.convertToFormat(QImage::Format_ARGB32));
}

// An SVG picture that names a file of the computer, or a FIFO (which blocks whoever opens it
// until something writes), has nothing read: the filter leaves it out without opening either, and
// neither the layout nor the drawing opens them after.
void tst_AnnouncementContent::picturesReadNothingOutsideTheBody_data()
{
    QTest::addColumn<bool>("fifo");
    QTest::addColumn<QByteArray>("claimed");
    QTest::addRow("a picture file, as SVG") << false << QByteArray("image/svg+xml");
    QTest::addRow("a picture file, claimed as PNG") << false << QByteArray("image/png");
    QTest::addRow("a FIFO, as SVG") << true << QByteArray("image/svg+xml");
    QTest::addRow("a FIFO, claimed as PNG") << true << QByteArray("image/png");
}

void tst_AnnouncementContent::picturesReadNothingOutsideTheBody()
{
    QFETCH(bool, fifo);
    QFETCH(QByteArray, claimed);
    TestPictures::OutsideFiles outside;
    QVERIFY(outside.isReady());
    const QByteArray svg = TestPictures::svgNaming(fifo ? outside.fifo() : outside.picture());
    const QString body = u"<p>Map:</p><img src=\""_s + TestPictures::dataUrl(claimed, svg)
            + u"\"><p>End</p>"_s;
    // Filtered on a thread of its own, so that a filter that waits on the FIFO is seen and let go.
    QString shown;
    std::unique_ptr<QThread> filter(
            QThread::create([&] { shown = AnnouncementContent::withoutFetchedResources(body); }));
    filter->start();
    QTRY_VERIFY_WITH_TIMEOUT(filter->isFinished() || outside.touched(), 60000);
    const bool touched = outside.touched();
    // A filter that opens the FIFO again is let go again.
    while (!filter->wait(100))
        outside.touched();
    QVERIFY2(!touched, "the filter opened a file outside the body");
    QTextDocument document;
    filteredLaidOutAndDrawn(body, document);
    QVERIFY2(!outside.touched(), "the layout or drawing opened a file outside the body");
    QCOMPARE(shown,
             u"<p>Map:</p>"_s + AnnouncementContent::pictureNotShownMarker.toString()
                     + u"<p>End</p>"_s);
}

// Filtering a body bounds its own readers only: a picture larger than any announcement may hold
// still loads anywhere else in the client afterwards.
void tst_AnnouncementContent::filteringChangesNothingProcessWide()
{
    const int limit = QImageReader::allocationLimit();
    AnnouncementContent::withoutFetchedResources(u"<img src=\""_s
                                                 + TestSupport::pngDataUrl({ 40, 40 }) + u"\">"_s);
    QCOMPARE(QImageReader::allocationLimit(), limit);
    QByteArray large = TestPictures::png({ 2100, 2100 });
    QBuffer buffer(&large);
    QImageReader reader(&buffer);
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), QSize(2100, 2100));
}

// Pictures whose headers declare a small size and whose decoding is not small: the work the
// decoder would do beyond that size (a JPEG's scans, a PNG's compressed ancillary chunks, a GIF's
// frames, a BMP's runs) is bounded before it runs, and the dialog draws a plain PNG of the picture
// at its shown size, never the original bytes to decode again. Filtered, laid out and drawn as
// the dialog does, each costs no more than a plain picture of the largest size a body may hold.
void tst_AnnouncementContent::decodingIsBoundedByItsWork_data()
{
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("shown");
    using namespace TestPictures;
    const QSize largest(2048, 2048);
    const qsizetype inflated = 8 * 1024 * 1024;
    const QByteArray scans1000 = progressiveJpeg(largest, 1000);
    QTest::addRow("progressive JPEG, 1,000 scans") << scans1000 << 1 << false;
    QTest::addRow("progressive JPEG, 1,000 scans, three pictures") << scans1000 << 3 << false;
    QTest::addRow("progressive JPEG, 20,000 scans")
            << progressiveJpeg(largest, 20000) << 1 << false;
    QTest::addRow("progressive JPEG, 33 scans") << progressiveJpeg(largest, 33) << 1 << false;
    QTest::addRow("progressive JPEG, 20 scans, two pictures")
            << progressiveJpeg(largest, 20) << 2 << true;
    QTest::addRow("PNG of one pixel, 20 zTXt chunks of 8 MB")
            << pngWithCompressedChunks("zTXt", 20, inflated) << 1 << true;
    QTest::addRow("PNG of one pixel, 60 zTXt chunks of 8 MB")
            << pngWithCompressedChunks("zTXt", 60, inflated) << 1 << true;
    QTest::addRow("PNG of one pixel, 20 zTXt chunks of 8 MB, three pictures")
            << pngWithCompressedChunks("zTXt", 20, inflated) << 3 << true;
    QTest::addRow("PNG of one pixel, 20 iTXt chunks of 8 MB")
            << pngWithCompressedChunks("iTXt", 20, inflated) << 1 << true;
    QTest::addRow("PNG of one pixel, iCCP chunk of 7 MB")
            << pngWithCompressedChunks("iCCP", 1, 7000000) << 1 << true;
    QTest::addRow("GIF of 10,000 frames") << gifFrames({ 1024, 1024 }, 10000) << 1 << true;
    QTest::addRow("GIF of 10,000 frames, three pictures")
            << gifFrames({ 1024, 1024 }, 10000) << 3 << true;
    // The reader takes a screen far larger than its frame for the frame's size; the decoder
    // fills the whole screen (a fuzzed body took seconds).
    QTest::addRow("GIF of one pixel on a screen of 8,000 x 8,000")
            << gifFrames({ 8000, 8000 }, 1) << 1 << false;
    QTest::addRow("GIF of one pixel on a screen of 1,024 x 65,280")
            << gifFrames({ 1024, 65280 }, 1) << 3 << false;
    QTest::addRow("RLE BMP of one pixel, runs past its rows")
            << rleBmp({ 1, 1 }, 200000) << 1 << false;
    QTest::addRow("RLE BMP, runs past its rows") << rleBmp(largest, 200000) << 3 << false;
    QTest::addRow("RLE BMP, runs within its rows") << rleBmp({ 255, 4 }, 4, true) << 1 << true;
}

void tst_AnnouncementContent::decodingIsBoundedByItsWork()
{
    QFETCH(QByteArray, picture);
    QFETCH(int, copies);
    QFETCH(bool, shown);
    const auto body = [](const QString &source, int copies) {
        return u"<p>Map:</p>"_s + (u"<img src=\""_s + source + u"\">"_s).repeated(copies)
                + u"<p>End</p>"_s;
    };
    // What a plain picture of the largest size costs, measured now: busy cores slow both alike.
    QTextDocument plain;
    const qint64 reference
            = filteredLaidOutAndDrawn(body(TestSupport::pngDataUrl({ 2048, 2048 }), copies), plain);
    const QString source = TestPictures::dataUrl("image/png", picture);
    const QString filtered = AnnouncementContent::withoutFetchedResources(body(source, copies));
    QTextDocument document;
    const qint64 ms = filteredLaidOutAndDrawn(body(source, copies), document);
    qInfo("filtered, laid out and drawn in %lld ms of processor time (a plain picture %lld ms)", ms,
          reference);
    QVERIFY2(ms <= 2 * reference + 50,
             qPrintable(u"%1 ms, a plain picture %2 ms"_s.arg(ms).arg(reference)));
    const QStringList sources = pictureSources(document);
    QCOMPARE(sources.size(), shown ? copies : 0);
    QCOMPARE(filtered.count(AnnouncementContent::pictureNotShownMarker), shown ? 0 : copies);
    for (const QString &drawn : sources) {
        // A plain PNG no larger than the dialog shows it.
        QVERIFY2(drawn.startsWith(u"data:image/png;base64,"_s), qPrintable(drawn.left(40)));
        QVERIFY(!drawn.contains(QString::fromLatin1(picture.toBase64().left(1000))));
        const QSize written = pictureSize(drawn);
        QVERIFY2(written.isValid() && written.width() <= kDialogTextWidth
                         && written.height() <= 2 * kDialogTextWidth,
                 qPrintable(u"%1 x %2"_s.arg(written.width()).arg(written.height())));
    }
}

// Pictures whose decoding costs far more than their headers' size says, refused from what they
// declare and hold before any decoder runs: arithmetic-coded JPEGs (some thirty binary decisions
// at each coefficient of each block for almost no bytes), scans that walk every block of four
// full-size components again and again, a PNG whose data inflates past what its header declares
// (found by inflating no further than that). Beyond turning the body's text into bytes, which a
// body of as many bytes costs as well, each is left out for a share of what decoding one plain
// picture of the largest size costs, measured in the same run.
void tst_AnnouncementContent::costlyPicturesAreRefusedByTheirHeaders_data()
{
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<int>("copies");
    QTest::addColumn<int>("share"); // of a plain picture's decoding, in per cent
    using namespace TestPictures;
    const QSize largest(2048, 2048);
    // Three components, as many noise bytes as make a data URL of 1,343 characters.
    const QByteArray arithmetic = arithmeticJpeg(largest, 3, 1, 876);
    QTest::addRow("arithmetic-coded JPEG of 2048 x 2048 in %d characters",
                  int(dataUrl("image/jpeg", arithmetic).size()))
            << arithmetic << 1 << 20;
    QTest::addRow("arithmetic-coded JPEGs of 2048 x 2048, three pictures") << arithmetic << 3 << 20;
    // Its text's conversion costs far more than the check, and varies more between runs.
    QTest::addRow("arithmetic-coded JPEG of 3 MB")
            << arithmeticJpeg(largest, 3, 1, 3 * 1024 * 1024) << 1 << 100;
    QTest::addRow("arithmetic-coded JPEG of 512 x 512, one component")
            << arithmeticJpeg({ 512, 512 }, 1, 1, 100) << 1 << 20;
    QTest::addRow("arithmetic-coded progressive JPEG, four full-size components in a scan")
            << arithmeticJpeg(largest, 4, 1, 0, 0xCA) << 1 << 20;
    QTest::addRow("arithmetic-coded progressive JPEG, one component, scans repeated")
            << arithmeticJpeg(largest, 1, 8, 100, 0xCA) << 1 << 20;
    QTest::addRow("progressive JPEG, four full-size components, nine scans")
            << interleavedDcScansJpeg(largest, 4, 9) << 1 << 20;
    QTest::addRow("PNG of one pixel whose data inflates to 64 MB")
            << pngWithInflatingData({ 1, 1 }, 64 * 1024 * 1024) << 1 << 20;
    QTest::addRow("PNG of 2048 x 2048 whose data inflates to 64 MB more")
            << pngWithInflatingData(largest, 64 * 1024 * 1024 + 2049 * 2048 * 3) << 1 << 100;
}

void tst_AnnouncementContent::costlyPicturesAreRefusedByTheirHeaders()
{
    QFETCH(QByteArray, picture);
    QFETCH(int, copies);
    QFETCH(int, share);
    const auto body = [](const QByteArray &picture, int copies) {
        return u"<p>Map:</p>"_s
                + (u"<img src=\""_s + TestPictures::dataUrl("image/jpeg", picture) + u"\">"_s)
                          .repeated(copies)
                + u"<p>End</p>"_s;
    };
    // One plain photo of the largest size in the same format, its bytes padded to as many
    // (comments); and the same bytes as the picture's that no reader takes for a picture.
    const bool png = picture.startsWith("\x89PNG");
    const QByteArray plain = paddedTo(TestPictures::encoded(TestPictures::photo({ 2048, 2048 }),
                                                            png ? "png" : "jpeg", png ? -1 : 90),
                                      picture.size());
    QByteArray unread = picture;
    unread[0] = 'x';
    const auto filtered = [](const QString &body, QString &shown) {
        const qint64 start = threadCpuMilliseconds();
        shown = AnnouncementContent::withoutFetchedResources(body);
        return threadCpuMilliseconds() - start;
    };
    // Each the least of five runs, taken in turn: busy cores slow a run, never speed it.
    qint64 base = std::numeric_limits<qint64>::max();
    qint64 plainMs = base;
    qint64 pictureMs = base;
    QString shown;
    for (int run = 0; run < 5; ++run) {
        QString plainShown;
        base = std::min(base, filtered(body(unread, copies), shown));
        plainMs = std::min(plainMs, filtered(body(plain, 1), plainShown));
        QCOMPARE(plainShown.count(AnnouncementContent::pictureNotShownMarker), 0);
        pictureMs = std::min(pictureMs, filtered(body(picture, copies), shown));
    }
    // Beyond turning the text into bytes, give or take what that varies by between runs (and the
    // clock's whole milliseconds).
    const qint64 decoded = plainMs - base / copies;
    const qint64 refused = pictureMs - base;
    const qint64 leeway = base / 4 + 1;
    qInfo("refused in %lld ms of processor time beyond the text's conversion (decoding a plain "
          "picture %lld ms)",
          refused, decoded);
    QCOMPARE(shown.count(AnnouncementContent::pictureNotShownMarker), copies);
    QVERIFY2((refused - leeway) * 100 <= decoded * share,
             qPrintable(u"%1 ms, decoding a plain picture %2 ms"_s.arg(refused).arg(decoded)));
}

// Pictures a camera, a phone, a screenshot tool or an image editor writes, up to the largest size
// a body may hold, are shown on any machine at any load (here with every core busy): their
// decoders' work is within the bounds whatever the time it takes, and a photo marked with an EXIF
// orientation stands upright.
void tst_AnnouncementContent::ordinaryPicturesAreShown_data()
{
    QTest::addColumn<QByteArrayList>("pictures");
    QTest::addColumn<QList<QSize>>("shown"); // each picture's size in the dialog
    using namespace TestPictures;
    const QSize largest(2048, 2048);
    const QImage photo2048 = photo(largest);
    const QByteArray progressive = encoded(photo2048, "jpeg", 90, true);
    QTest::addRow("progressive JPEG photos of 2048 x 2048, %d scans, two pictures",
                  int(progressive.count("\xFF\xDA")))
            << QByteArrayList{ progressive, progressive }
            << QList<QSize>{ { 284, 284 }, { 284, 284 } };
    QTest::addRow("progressive JPEG photo of 2048 x 2048 at the highest quality")
            << QByteArrayList{ encoded(photo2048, "jpeg", 100, true) }
            << QList<QSize>{ { 284, 284 } };
    QTest::addRow("baseline JPEG photos of 2048 x 2048, two pictures")
            << QByteArrayList{ encoded(photo2048, "jpeg", 90), encoded(photo2048, "jpeg", 90) }
            << QList<QSize>{ { 284, 284 }, { 284, 284 } };
    const QByteArray png2048 = encoded(photo2048, "png");
    QTest::addRow("PNG of 2048 x 2048, 8-bit")
            << QByteArrayList{ png2048 } << QList<QSize>{ { 284, 284 } };
    // As many data chunks as a 16-bit picture of the largest size that does not compress takes
    // in the 8 KiB that Qt's writer and libpng's make them.
    QTest::addRow("PNG of 2048 x 2048 in 4,100 data chunks")
            << QByteArrayList{ pngInDataChunks(png2048, 4100) } << QList<QSize>{ { 284, 284 } };
    const auto screenshot = [](QSize size) {
        return encoded(photo(size).convertToFormat(QImage::Format_RGBA64), "png");
    };
    QTest::addRow("16-bit RGBA PNG screenshots of 1920 x 1080 and 1080 x 1920")
            << QByteArrayList{ screenshot({ 1920, 1080 }), screenshot({ 1080, 1920 }) }
            << QList<QSize>{ { 284, 160 }, { 284, 505 } };
    // Sequential, but not one scan: each carries one component (one scan's work each).
    QTest::addRow("baseline JPEG of 2048 x 2048, a scan for each of three components")
            << QByteArrayList{ componentScansJpeg(largest, 3) } << QList<QSize>{ { 284, 284 } };
    // Arithmetic coding counted at its cost, which a small picture keeps within the bound.
    QTest::addRow("arithmetic-coded JPEG of 32 x 32")
            << QByteArrayList{ arithmeticJpeg({ 32, 32 }, 3, 1, 200) }
            << QList<QSize>{ { 32, 32 } };
    // A phone's portrait photo: stored 4:3 across, marked to be turned a quarter.
    QTest::addRow("portrait photo of 2048 x 1536, EXIF orientation 6")
            << QByteArrayList{ withExifOrientation(encoded(photo({ 2048, 1536 }), "jpeg", 90), 6) }
            << QList<QSize>{ { 284, 379 } };
    for (quint16 orientation = 1; orientation <= 8; ++orientation) {
        QTest::addRow("photo of 40 x 20, EXIF orientation %d", orientation) << QByteArrayList{
            withExifOrientation(encoded(photo({ 40, 20 }), "jpeg", 90), orientation)
        } << QList<QSize>{ orientation >= 5 ? QSize(20, 40) : QSize(40, 20) };
    }
}

void tst_AnnouncementContent::ordinaryPicturesAreShown()
{
    QFETCH(QByteArrayList, pictures);
    QFETCH(QList<QSize>, shown);
    QString body = u"<p>Photos:</p>"_s;
    for (const QByteArray &picture : std::as_const(pictures))
        body += u"<img src=\""_s + TestPictures::dataUrl("image/jpeg", picture) + u"\">"_s;
    QString filtered;
    {
        const BusyCores busy;
        const qint64 start = threadCpuMilliseconds();
        filtered = AnnouncementContent::withoutFetchedResources(body);
        qInfo("filtered with every core busy in %lld ms of processor time",
              threadCpuMilliseconds() - start);
    }
    QCOMPARE(filtered.count(AnnouncementContent::pictureNotShownMarker), 0);
    static const QRegularExpression tag(
            u"<img src=\"data:image/png;base64,([A-Za-z0-9+/=]+)\"( width=\"(\\d+)\" "
            "height=\"(\\d+)\")?>"_s);
    QList<QSize> drawn;
    for (auto it = tag.globalMatch(filtered); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QImage written
                = QImage::fromData(QByteArray::fromBase64(match.captured(1).toLatin1()), "PNG");
        drawn.append(match.hasCaptured(2)
                             ? QSize(match.captured(3).toInt(), match.captured(4).toInt())
                             : written.size());
        // Written at the size shown, the same way up.
        QCOMPARE(written.width() > written.height(), drawn.last().width() > drawn.last().height());
    }
    QCOMPARE(drawn, shown);
    if (pictures.size() == 1 && shown.first().width() <= 40) {
        // Small enough to be written as decoded: the pixels of the picture turned upright.
        QByteArray bytes = pictures.first();
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        const QImage upright = reader.read();
        const QImage written = QImage::fromData(
                QByteArray::fromBase64(tag.match(filtered).captured(1).toLatin1()), "PNG");
        QCOMPARE(written.convertToFormat(QImage::Format_ARGB32),
                 upright.convertToFormat(QImage::Format_ARGB32));
    }
}

// The picture the dialog draws holds its pixels alone: a JPEG's comments and colour profile (up
// to megabytes in its segments) are not written again for the window's thread to read.
void tst_AnnouncementContent::writtenPictureHoldsOnlyPixels()
{
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    for (const QString &key : { u"Description"_s, u"Comment"_s, u"Title"_s })
        image.setText(key, QString(60000, u'x'));
    image.setColorSpace(QColorSpace::DisplayP3);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(image.save(&buffer, "JPEG"));
    QVERIFY(jpeg.size() > 150000);
    const QString shown = AnnouncementContent::withoutFetchedResources(
            u"<img src=\""_s + TestPictures::dataUrl("image/jpeg", jpeg) + u"\">"_s);
    static const QRegularExpression tag(
            u"^<img src=\"data:image/png;base64,([A-Za-z0-9+/=]+)\">$"_s);
    const QRegularExpressionMatch match = tag.match(shown);
    QVERIFY2(match.hasMatch(), qPrintable(shown.left(100)));
    QVERIFY2(match.captured(1).size() < 4000,
             qPrintable(QString::number(match.captured(1).size())));
    const QImage written
            = QImage::fromData(QByteArray::fromBase64(match.captured(1).toLatin1()), "PNG");
    QCOMPARE(written.size(), QSize(64, 32));
    QCOMPARE(written.textKeys(), QStringList());
    QVERIFY(!written.colorSpace().isValid());
}

// White space the layout keeps (in preformatted text, and no-break spaces and paragraph
// separators anywhere) shows as nothing: a run of it collapses to a line or two before it weighs
// as lines, so that a body of white space is no page of nothing. The text around it stays.
void tst_AnnouncementContent::blankRunsTakeNoRoom_data()
{
    QTest::addColumn<QString>("body");
    const qsizetype million = 1000000;
    QTest::addRow("tabs in a pre") << u"a<pre>"_s + QString(million, u'\t') + u"</pre>b"_s;
    QTest::addRow("spaces in a pre") << u"a<pre>"_s + QString(million, u' ') + u"</pre>b"_s;
    QTest::addRow("line breaks in a pre") << u"a<pre>"_s + QString(million, u'\n') + u"</pre>b"_s;
    QTest::addRow("carriage returns in a pre")
            << u"a<pre>"_s + QString(million, u'\r') + u"</pre>b"_s;
    QTest::addRow("tabs, spaces and line breaks in a pre")
            << u"a<pre>"_s + u"\t \n"_s.repeated(million / 3) + u"</pre>b"_s;
    // Each tag weighs as a character: as many as the text keeps whole.
    QTest::addRow("tabs between tags in a pre")
            << u"a<pre>"_s + u"<b>\t</b>"_s.repeated(4000) + u"</pre>b"_s;
    QTest::addRow("tabs in a block that keeps white space")
            << u"a<div style=\"white-space:pre\">"_s + QString(million, u'\t') + u"</div>b"_s;
    QTest::addRow("line separators in a pre")
            << u"a<pre>"_s + QString(million, QChar(0x2028)) + u"</pre>b"_s;
    QTest::addRow("ideographic spaces in a pre")
            << u"a<pre>"_s + QString(million, QChar(0x3000)) + u"</pre>b"_s;
    QTest::addRow("no-break spaces") << u"a"_s + QString(million, QChar(0xA0)) + u"b"_s;
    QTest::addRow("no-break spaces as references")
            << u"a"_s + u"&nbsp;"_s.repeated(million / 6) + u"b"_s;
    QTest::addRow("no-break spaces between spaces")
            << u"a"_s + u"\u00A0 "_s.repeated(million / 2) + u"b"_s;
    QTest::addRow("paragraph separators") << u"a"_s + QString(million, QChar(0x2029)) + u"b"_s;
}

void tst_AnnouncementContent::blankRunsTakeNoRoom()
{
    QFETCH(QString, body);
    QTextDocument document;
    const qint64 ms = filteredLaidOutAndDrawn(body, document);
    const QSizeF size = document.documentLayout()->documentSize();
    qInfo("%lld ms of processor time, %.0f x %.0f", ms, size.width(), size.height());
    const QString text = document.toPlainText();
    QVERIFY2(text.startsWith(u'a') && text.endsWith(u'b'), qPrintable(text.left(20)));
    QVERIFY2(size.width() <= kDialogTextWidth, qPrintable(QString::number(size.width())));
    // The two lines of text and a few of white space between them, not thousands.
    const qreal line = QFontMetricsF(document.defaultFont()).lineSpacing();
    QVERIFY2(size.height() < 12 * line,
             qPrintable(u"%1 high, lines of %2"_s.arg(size.height()).arg(line)));
}

// Markup an announcement ordinarily holds passes as written.
void tst_AnnouncementContent::ordinaryMarkupStaysAsItIs()
{
    const QString body = u"<p>We will upgrade the servers on <b>Saturday</b>.</p><p>Details on "
                         "<a href=\"https://example.com/status\">the status page</a>.</p><ul>"
                         "<li>Tokyo 1-3</li><li>Singapore 2</li></ul><table border=\"1\" "
                         "cellpadding=\"4\"><tr><th>Plan</th><th>Price</th></tr><tr><td>Month"
                         "</td><td align=\"right\">5.00</td></tr></table><p style=\"color:red"
                         "\">Note</p>"_s;
    QCOMPARE(AnnouncementContent::withoutFetchedResources(body), body);
}

QTEST_MAIN(tst_AnnouncementContent)
#include "tst_announcementcontent.moc"
