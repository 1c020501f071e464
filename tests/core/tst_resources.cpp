#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRawFont>
#include <QResource>
#include <QSvgRenderer>
#include <QtEndian>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The country table's codes plus "uk".
const QStringList kFlagCodes = {
    u"us"_s, u"ca"_s, u"mx"_s, u"br"_s, u"ar"_s, u"cl"_s, u"gb"_s, u"de"_s, u"fr"_s, u"it"_s,
    u"es"_s, u"pt"_s, u"nl"_s, u"be"_s, u"ch"_s, u"at"_s, u"se"_s, u"no"_s, u"dk"_s, u"fi"_s,
    u"is"_s, u"ie"_s, u"pl"_s, u"cz"_s, u"hu"_s, u"gr"_s, u"ro"_s, u"ua"_s, u"ru"_s, u"tr"_s,
    u"il"_s, u"ae"_s, u"sa"_s, u"za"_s, u"eg"_s, u"jp"_s, u"kr"_s, u"kp"_s, u"cn"_s, u"hk"_s,
    u"mo"_s, u"tw"_s, u"sg"_s, u"my"_s, u"th"_s, u"vn"_s, u"id"_s, u"ph"_s, u"kh"_s, u"la"_s,
    u"mm"_s, u"in"_s, u"pk"_s, u"bd"_s, u"au"_s, u"nz"_s, u"uk"_s,
};

const QStringList kIconNames = {
    u"announcement"_s, u"arrow-left"_s, u"check"_s, u"chevron-right"_s, u"close"_s, u"connect"_s,
    u"eye"_s,          u"eye-off"_s,    u"globe"_s, u"language"_s,      u"lock"_s,  u"logout"_s,
    u"menu"_s,         u"minus"_s,      u"moon"_s,  u"pin"_s,           u"plus"_s,  u"reward"_s,
    u"shuffle"_s,      u"store"_s,      u"sun"_s,   u"ticket"_s,
};

QStringList sortedFileNames(const QStringList &names, const QString &suffix)
{
    QStringList files;
    for (const QString &name : names)
        files << name + suffix;
    files.sort();
    return files;
}

int distinctColours(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}
} // namespace

class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void flagsFolderHoldsExactlyTheTableFlags()
    {
        QCOMPARE(QDir(u":/flags"_s).entryList(QDir::Files, QDir::Name),
                 sortedFileNames(kFlagCodes, u".png"_s));
    }

    void flagIsA96By72Png_data()
    {
        QTest::addColumn<QString>("code");
        for (const QString &code : kFlagCodes)
            QTest::addRow("%s", qPrintable(code)) << code;
    }

    void flagIsA96By72Png()
    {
        QFETCH(QString, code);
        QImageReader reader(u":/flags/"_s + code + u".png"_s);
        QCOMPARE(reader.format(), QByteArray("png"));
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(image.size(), QSize(96, 72));
        // A picture, not a blank or single-colour canvas.
        QVERIFY(distinctColours(image) > 1);
        // The flags fill their canvas: no transparent corner.
        QVERIFY(qAlpha(image.pixel(0, 0)) > 200);
        QVERIFY(qAlpha(image.pixel(95, 71)) > 200);
    }

    void ukIsTheSamePictureAsGb()
    {
        const QImage uk(u":/flags/uk.png"_s);
        const QImage gb(u":/flags/gb.png"_s);
        QVERIFY(!uk.isNull());
        QCOMPARE(uk.convertToFormat(QImage::Format_ARGB32),
                 gb.convertToFormat(QImage::Format_ARGB32));
        QVERIFY(QImage(u":/flags/us.png"_s) != gb);
    }

    void fontsFolderHoldsTheFourFonts()
    {
#ifndef APPCLIENT_BUNDLED_FONTS
        QSKIP("built without the bundled fonts");
#endif
        const QStringList files
                = QDir(u":/fonts"_s).entryList({ u"*.ttf"_s, u"*.otf"_s }, QDir::Files, QDir::Name);
        QCOMPARE(files,
                 QStringList({ u"Inter-Bold.ttf"_s, u"Inter-Regular.ttf"_s,
                               u"NotoSansSC-Bold.ttf"_s, u"NotoSansSC-Regular.ttf"_s }));
    }

    void fontLoadsWithItsFamily_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("weight");
        QTest::addColumn<bool>("chinese");
        QTest::addRow("Inter regular") << u"Inter-Regular.ttf"_s << u"Inter"_s << 400 << false;
        QTest::addRow("Inter bold") << u"Inter-Bold.ttf"_s << u"Inter"_s << 700 << false;
        QTest::addRow("Noto regular")
                << u"NotoSansSC-Regular.ttf"_s << u"Noto Sans SC"_s << 400 << true;
        QTest::addRow("Noto bold") << u"NotoSansSC-Bold.ttf"_s << u"Noto Sans SC"_s << 700 << true;
    }

    void fontLoadsWithItsFamily()
    {
        QFETCH(QString, file);
        QFETCH(QString, family);
        QFETCH(int, weight);
        QFETCH(bool, chinese);
#ifndef APPCLIENT_BUNDLED_FONTS
        QSKIP("built without the bundled fonts");
#endif
        const QString path = u":/fonts/"_s + file;
        // Kept uncompressed, so start-up registers the executable's own pages instead of a copy.
        QCOMPARE(QResource(path).compressionAlgorithm(), QResource::NoCompression);

        const int id = QFontDatabase::addApplicationFont(path);
        QVERIFY(id >= 0);
        QCOMPARE(QFontDatabase::applicationFontFamilies(id), QStringList{ family });

        QFile data(path);
        QVERIFY(data.open(QIODevice::ReadOnly));
        const QRawFont raw(data.readAll(), 16);
        QVERIFY(raw.isValid());
        QCOMPARE(raw.familyName(), family);
        QCOMPARE(raw.weight(), weight);
        for (const QChar c : u"Dravelmont 1.0"_s)
            QVERIFY(raw.supportsCharacter(c));
        // Country names and interface texts in Chinese.
        for (const QChar c : u"香港美国连接订阅"_s)
            QCOMPARE(raw.supportsCharacter(c), chinese);
    }

    void logoIsASquareSvgAndTheWindowIcon()
    {
        QSvgRenderer renderer(u":/branding/logo.svg"_s);
        QVERIFY(renderer.isValid());
        QCOMPARE(renderer.defaultSize().width(), renderer.defaultSize().height());

        const QIcon icon(u":/branding/logo.svg"_s);
        const QImage small = icon.pixmap(QSize(32, 32)).toImage();
        QCOMPARE(small.size(), QSize(32, 32));
        QVERIFY(distinctColours(small) > 2);
    }

    void iconsFolderHoldsExactlyTheIcons()
    {
        QCOMPARE(QDir(u":/icons"_s).entryList(QDir::Files, QDir::Name),
                 sortedFileNames(kIconNames, u".svg"_s));
    }

    void iconIsABlackSvgOn24By24_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString &name : kIconNames)
            QTest::addRow("%s", qPrintable(name)) << name;
    }

    void iconIsABlackSvgOn24By24()
    {
        QFETCH(QString, name);
        QSvgRenderer renderer(u":/icons/"_s + name + u".svg"_s);
        QVERIFY(renderer.isValid());
        QCOMPARE(renderer.defaultSize(), QSize(24, 24));
        QCOMPARE(renderer.viewBoxF(), QRectF(0, 0, 24, 24));

        // Drawn in black only, on transparent, so a tint alone decides its colour.
        QImage image(48, 48, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            renderer.render(&painter);
        }
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                if (qAlpha(pixel) == 0)
                    continue;
                ++drawn;
                QVERIFY2(qRed(pixel) == 0 && qGreen(pixel) == 0 && qBlue(pixel) == 0,
                         qPrintable(u"coloured pixel at %1,%2"_s.arg(x).arg(y)));
            }
        }
        QVERIFY(drawn > 0);
        QVERIFY(drawn < image.width() * image.height());

        // Qt Quick images load it through the image reader.
        QImageReader reader(u":/icons/"_s + name + u".svg"_s);
        reader.setScaledSize(QSize(44, 44));
        QCOMPARE(reader.read().size(), QSize(44, 44));
    }

    void languageIconIsTheGlobe()
    {
        QSvgRenderer globe(u":/icons/globe.svg"_s), language(u":/icons/language.svg"_s);
        QImage a(48, 48, QImage::Format_ARGB32), b(48, 48, QImage::Format_ARGB32);
        a.fill(Qt::transparent);
        b.fill(Qt::transparent);
        {
            QPainter p(&a);
            globe.render(&p);
        }
        {
            QPainter p(&b);
            language.render(&p);
        }
        QCOMPARE(a, b);
    }

    void windowsIconHoldsEverySize()
    {
        QFile file(QStringLiteral(APPCLIENT_SOURCE_DIR "/branding/app.ico"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray ico = file.readAll();
        QVERIFY(ico.size() > 6);
        const auto u16
                = [&](qsizetype at) { return qFromLittleEndian<quint16>(ico.constData() + at); };
        const auto u32
                = [&](qsizetype at) { return qFromLittleEndian<quint32>(ico.constData() + at); };
        QCOMPARE(u16(0), 0);
        QCOMPARE(u16(2), 1); // icon, not cursor
        const int count = u16(4);
        QCOMPARE(count, 6);
        QVERIFY(ico.size() >= 6 + 16 * count);

        const QList<int> expected{ 256, 128, 64, 48, 32, 16 };
        for (int i = 0; i < count; ++i) {
            const qsizetype entry = 6 + 16 * i;
            const int width = quint8(ico.at(entry)) ? quint8(ico.at(entry)) : 256;
            const int height = quint8(ico.at(entry + 1)) ? quint8(ico.at(entry + 1)) : 256;
            QCOMPARE(width, expected.at(i));
            QCOMPARE(height, expected.at(i));
            QCOMPARE(u16(entry + 6), 32); // bits per pixel
            const quint32 size = u32(entry + 8);
            const quint32 offset = u32(entry + 12);
            QVERIFY(qsizetype(offset) + qsizetype(size) <= ico.size());
            const QByteArray image = ico.mid(offset, size);
            if (width == 256) {
                QVERIFY(image.startsWith("\x89PNG"));
                QCOMPARE(QImage::fromData(image, "PNG").size(), QSize(256, 256));
            } else {
                QCOMPARE(qFromLittleEndian<quint32>(image.constData()), 40u); // bitmap info header
                QCOMPARE(qFromLittleEndian<qint32>(image.constData() + 4), width);
            }
        }
    }
};

QTEST_MAIN(TestResources)
#include "tst_resources.moc"
