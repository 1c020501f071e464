#include "support/announcementContent.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <ctime>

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

// Processor time, so that a machine with every core busy does not stretch the figure.
qint64 layoutMilliseconds(const QString &html, QTextDocument &document)
{
    const qint64 start = threadCpuMilliseconds();
    document.setHtml(html);
    document.setTextWidth(400);
    document.documentLayout()->documentSize();
    return threadCpuMilliseconds() - start;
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
    void unshownPictureLeavesItsPlace_data();
    void unshownPictureLeavesItsPlace();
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
// repeated to the 64 KiB a reply could hold. The dialog's own Text is timed with the same shapes
// in tests/qml/support/qml/tst_announcementbounds.qml.
void tst_AnnouncementContent::anyBodyLaysOutAtOnce_data()
{
    QTest::addColumn<QString>("body");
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
        { "huge cell padding",
          u"<table cellpadding=100000000 cellspacing=100000000 "
          "border=100000000><tr><td>x</td></tr></table>"_s },
        { "huge styled sizes",
          u"<p style=\"font-size:100000px;margin:100000px;padding:1e9px;line-height:100000\">"
          "x</p>"_s },
    };
    for (const auto &[name, body] : shapes) {
        QTest::addRow("%s", name) << body;
        QTest::addRow("%s, 64 KiB", name) << repeatedTo(body, 64 * 1024);
    }
}

void tst_AnnouncementContent::anyBodyLaysOutAtOnce()
{
    QFETCH(QString, body);
    resetPeakResident();
    const qint64 residentBefore = peakResidentKiB();
    const qint64 start = threadCpuMilliseconds();
    QTextDocument document;
    document.setHtml(AnnouncementContent::withoutFetchedResources(body));
    document.setTextWidth(kDialogTextWidth);
    const QSizeF size = document.documentLayout()->documentSize();
    // Drawn as the dialog draws it, the first screens of it.
    QImage canvas(kDialogTextWidth, 2000, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    document.drawContents(&painter, QRectF(0, 0, kDialogTextWidth, 2000));
    painter.end();
    const qint64 ms = threadCpuMilliseconds() - start;
    const qint64 grownKiB = peakResidentKiB() - residentBefore;
    qInfo("%lld ms of processor time, %.0f x %.0f, peak memory %lld KiB more", ms, size.width(),
          size.height(), grownKiB);

    // Far under the seconds these took.
    QVERIFY2(ms < 500, qPrintable(QString::number(ms)));
    QVERIFY2(grownKiB < 64 * 1024, qPrintable(QString::number(grownKiB)));
    QVERIFY2(size.height() > 0, qPrintable(QString::number(size.height())));
    // No picture is drawn larger than the dialog could show.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            QVERIFY2(format.toImageFormat().width() <= kDialogTextWidth, qPrintable(block.text()));
            QVERIFY2(format.toImageFormat().height() <= 2 * kDialogTextWidth,
                     qPrintable(block.text()));
        }
    }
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
