#include "support/announcementContent.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QTest>
#include <QTextDocument>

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

qint64 layoutMilliseconds(const QString &html, QTextDocument &document)
{
    QElapsedTimer timer;
    timer.start();
    document.setHtml(html);
    document.setTextWidth(400);
    document.documentLayout()->documentSize();
    return timer.elapsed();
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
    qInfo("layout: 20 nested tables %lld ms, 64 KiB of them %lld ms", deepMs, manyMs);
    // Far under the minute it took; loose enough for a machine with every core busy.
    QVERIFY2(deepMs < 1000, qPrintable(QString::number(deepMs)));
    QVERIFY2(manyMs < 5000, qPrintable(QString::number(manyMs)));
}

void tst_AnnouncementContent::shallowTablesAreKept()
{
    const QString body
            = u"<table><tr><td>a</td><td><table><tr><td>b</td></tr></table></td></tr></table>"_s;
    QCOMPARE(AnnouncementContent::withoutFetchedResources(body), body);
}

QTEST_MAIN(tst_AnnouncementContent)
#include "tst_announcementcontent.moc"
