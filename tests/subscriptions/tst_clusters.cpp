/*
 * Checks how server tags are grouped into clusters and how cluster labels map to countries, names
 * and flag pictures. Most checks are table-driven: a slot ending in _data fills rows, and Qt Test
 * runs the slot of the same name once per row, which reads its values with QFETCH. Expected
 * clusters are built by hand as name, count and hasVip maps, and the same kind of map is fed to
 * the sort. No state passes from one test to another, so a row can be added or run alone.
 */
#include "subscriptions/clusters.h"
#include "subscriptions/countries.h"

#include <QImage>
#include <QImageReader>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The grouping test compares whole maps, so a key added to or dropped from the grouping's result
// fails there until this helper has the same keys.
QVariantMap entry(const QString &name, int count, bool hasVip)
{
    return { { u"name"_s, name }, { u"count"_s, count }, { u"hasVip"_s, hasVip } };
}

// Reduces sorted clusters to their order, so a display order row need not repeat counts and VIP
// marks. A map without a name still takes its place, as an empty string.
QStringList names(const QVariantList &clusters)
{
    QStringList result;
    for (const QVariant &cluster : clusters)
        result << cluster.toMap().value(u"name"_s).toString();
    return result;
}

// How often each candidate comes out of many draws.
QHash<QString, int> drawCounts(const std::function<QString()> &draw, int rounds)
{
    // The hash creates a key at 0 on its first increment, so a value that was not drawn has no key
    // at all. The caller relies on this when it compares the keys with the candidates.
    QHash<QString, int> counts;
    for (int i = 0; i < rounds; ++i)
        ++counts[draw()];
    return counts;
}

} // namespace

// Private slots without a _data partner, such as membersOfACluster, run once.
class TestClusters : public QObject
{
    Q_OBJECT

private slots:
    // The expected label is the text before the first ASCII hyphen, then trimmed: " JP - Tokyo 02"
    // is cut to " JP " and becomes "JP". Without a hyphen the whole tag is trimmed.
    void clusterLabel_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("label");
        QTest::addRow("code and number") << u"HK-01"_s << u"HK"_s;
        QTest::addRow("blanks around the dash") << u" JP - Tokyo 02"_s << u"JP"_s;
        QTest::addRow("no dash") << u"US"_s << u"US"_s;
        QTest::addRow("no dash, blanks trimmed") << u"  Singapore  "_s << u"Singapore"_s;
        // Nothing stands before the dash, so the label is empty. QCOMPARE treats a null and an
        // empty QString as equal, so these rows accept either.
        QTest::addRow("leading dash") << u"-01"_s << QString();
        QTest::addRow("empty") << QString() << QString();
        QTest::addRow("blank") << u"   "_s << QString();
        QTest::addRow("Chinese label") << u"香港-VIP-3"_s << u"香港"_s;
        QTest::addRow("first dash only") << u"US-East-1"_s << u"US"_s;
        QTest::addRow("en dash is no separator") << u" JP–Tokyo "_s << u"JP–Tokyo"_s;
    }

    void clusterLabel()
    {
        QFETCH(QString, tag);
        QFETCH(QString, label);
        QCOMPARE(Clusters::clusterFromTag(tag), label);
    }

    void grouping_data()
    {
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QVariantList>("clusters");
        // DE-2 arrives after US-1 but is counted in the DE entry already made, giving DE a count
        // of 2 without moving it.
        QTest::addRow("first appearance, counts, VIP in any case") << QStringList{ u"DE-1"_s,
                                                                                   u"US-1"_s,
                                                                                   u"DE-2"_s,
                                                                                   u"JP-vip-1"_s,
                                                                                   u"HK-1"_s,
                                                                                   u"BR-1"_s }
                                                                   << QVariantList{
                                                                          entry(u"DE"_s, 2, false),
                                                                          entry(u"US"_s, 1, false),
                                                                          entry(u"JP"_s, 1, true),
                                                                          entry(u"HK"_s, 1, false),
                                                                          entry(u"BR"_s, 1, false)
                                                                      };
        QTest::addRow("letter case separates clusters")
                << QStringList{ u"hk-1"_s, u"HK-2"_s }
                << QVariantList{ entry(u"hk"_s, 1, false), entry(u"HK"_s, 1, false) };
        // SG-2 Vip sets the mark and the plain SG-3 after it must not clear it, so the mark has to
        // be combined over the tags, not overwritten by the last one.
        QTest::addRow("VIP anywhere in a later tag stays set")
                << QStringList{ u"SG-1"_s, u"SG-2 Vip"_s, u"SG-3"_s }
                << QVariantList{ entry(u"SG"_s, 3, true) };
        // The full-width letters and the spaced "V I P" leave KR unmarked. TW is marked by its
        // second tag alone, where VIP directly follows a character that takes two UTF-16 units, so
        // the search must cope with surrogates right before a match.
        QTest::addRow("VIP beside other scripts, only ASCII letters match")
                << QStringList{ u"\U0001F1EF\U0001F1F5 JP-vIp"_s, u"KR-\uFF36\uFF29\uFF30"_s,
                                u"KR-V I P"_s, u"TW-VI"_s, u"TW-\U0001F1F9VIP"_s }
                << QVariantList{ entry(u"\U0001F1EF\U0001F1F5 JP"_s, 1, true),
                                 entry(u"KR"_s, 2, false), entry(u"TW"_s, 2, true) };
        // "-1" and the empty tag both give the empty label, so they share one cluster with a count
        // of 2 instead of being dropped.
        QTest::addRow("empty label is a cluster")
                << QStringList{ u"-1"_s, u""_s, u"US-1"_s }
                << QVariantList{ entry(QString(), 2, false), entry(u"US"_s, 1, false) };
        QTest::addRow("no tags") << QStringList() << QVariantList();

        // Thousands of labels in the tables, each met again long after it first appeared.
        QStringList manyTags;
        QVariantList manyClusters;
        // The rounds are the outer loop, so a label comes back only after the 4,999 others. A
        // grouping that merely compares with the previous tag would fail here.
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 5000; ++i) {
                const QString label = u"Node %1"_s.arg(i);
                // VIP shows up only in the last round. Node 7 has the tags Node 7-0, Node 7-1 and
                // Node 7-VIP, and Node 8 has Node 8-0 to Node 8-2.
                const bool vip = round == 2 && i % 7 == 0;
                manyTags << label + (vip ? u"-VIP"_s : u"-%1"_s.arg(round));
                // One expected entry per label, added in round 0 to keep first-appearance order.
                // It already holds the final state: a count of 3, and the VIP mark that the tags
                // bring only in round 2.
                if (round == 0)
                    manyClusters << entry(label, 3, i % 7 == 0);
            }
        }
        QTest::addRow("5,000 labels, three tags each") << manyTags << manyClusters;
    }

    void grouping()
    {
        QFETCH(QStringList, tags);
        QFETCH(QVariantList, clusters);
        QCOMPARE(Clusters::groupTagsByCluster(tags), clusters);
        QCOMPARE(Clusters::clusterCount(tags), clusters.size());
        // Ties the display list to grouping followed by sorting. The order itself is checked in
        // displayOrder, since a wrong sort would affect both sides here alike.
        QCOMPARE(Clusters::clustersForDisplay(tags), Clusters::sortClustersForDisplay(clusters));
    }

    // The rows fix three sort keys in turn: VIP, region rank, then position in the input.
    void displayOrder_data()
    {
        QTest::addColumn<QVariantList>("clusters");
        QTest::addColumn<QStringList>("order");
        QTest::addRow("VIP first, then by region")
                << QVariantList{ entry(u"DE"_s, 2, false), entry(u"US"_s, 1, false),
                                 entry(u"JP"_s, 1, true), entry(u"HK"_s, 1, false),
                                 entry(u"BR"_s, 1, false) }
                << QStringList{ u"JP"_s, u"US"_s, u"HK"_s, u"DE"_s, u"BR"_s };
        QTest::addRow("VIP clusters by region")
                << QVariantList{ entry(u"DE"_s, 1, true), entry(u"US"_s, 1, true) }
                << QStringList{ u"US"_s, u"DE"_s };
        // Tokyo, BR and AU share rank 3 in regionRank_data, so only a stable sort keeps them in
        // this order.
        QTest::addRow("same rank keeps first appearance")
                << QVariantList{ entry(u"Tokyo"_s, 1, false), entry(u"BR"_s, 1, false),
                                 entry(u"AU"_s, 1, false), entry(u"XX"_s, 1, false) }
                << QStringList{ u"Tokyo"_s, u"BR"_s, u"AU"_s, u"XX"_s };
        QTest::addRow("Chinese labels rank like their codes")
                << QVariantList{ entry(u"英国"_s, 1, false), entry(u"日本"_s, 1, false),
                                 entry(u"美国"_s, 1, false) }
                << QStringList{ u"美国"_s, u"日本"_s, u"英国"_s };
        // By region US (rank 0) would come before BR (rank 3). BR leads only because it is VIP and
        // the absent key counts as not VIP.
        QTest::addRow("missing hasVip reads as false")
                << QVariantList{ QVariantMap{ { u"name"_s, u"US"_s } }, entry(u"BR"_s, 1, true) }
                << QStringList{ u"BR"_s, u"US"_s };
    }

    void displayOrder()
    {
        QFETCH(QVariantList, clusters);
        QFETCH(QStringList, order);
        QCOMPARE(names(Clusters::sortClustersForDisplay(clusters)), order);
    }

    void autoPickPrefersVip_data()
    {
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QStringList>("candidates");
        QTest::addRow("one VIP") << QStringList{ u"US-1"_s, u"HK-vip-2"_s }
                                 << QStringList{ u"HK-vip-2"_s };
        // JP-1 VIP has the mark after the number, so the whole tag is searched. Both VIP tags stay
        // candidates, and the plain US-1 must not be drawn.
        QTest::addRow("VIP outside the label")
                << QStringList{ u"US-1"_s, u"JP-1 VIP"_s, u"HK-VIP"_s }
                << QStringList{ u"JP-1 VIP"_s, u"HK-VIP"_s };
        QTest::addRow("no VIP: any tag")
                << QStringList{ u"US-1"_s, u"JP-1"_s } << QStringList{ u"US-1"_s, u"JP-1"_s };
        // An empty list must give an empty string. All 2,000 draws then fall on that one key,
        // which passes the same checks as the other rows.
        QTest::addRow("no tags") << QStringList() << QStringList{ QString() };
    }

    void autoPickPrefersVip()
    {
        QFETCH(QStringList, tags);
        QFETCH(QStringList, candidates);
        const auto counts = drawCounts([&] { return Clusters::pickAutoTag(tags); }, 2000);
        // Every candidate turns up, nothing else does, and none is strongly favoured.
        QCOMPARE(QSet<QString>(counts.keyBegin(), counts.keyEnd()),
                 QSet<QString>(candidates.cbegin(), candidates.cend()));
        // The bound is 70% of an even share, in integer arithmetic: for two candidates 2000 / 2 *
        // 7 / 10 = 700, for one 1400. With two equally likely candidates the count strays from
        // 1000 by about 22 as a standard deviation, so chance alone practically cannot fail this.
        for (const QString &candidate : candidates)
            QVERIFY2(counts.value(candidate) > 2000 / candidates.size() * 7 / 10,
                     qPrintable(candidate));
    }

    void membersOfACluster()
    {
        const QStringList tags{ u"HK-1"_s, u"HK-VIP-2"_s, u"US-1"_s, u" HK -3"_s };
        // " HK -3" belongs to HK because its label is trimmed, yet the tag comes back with its
        // blanks intact.
        QCOMPARE(Clusters::tagsInCluster(tags, u"HK"_s),
                 (QStringList{ u"HK-1"_s, u"HK-VIP-2"_s, u" HK -3"_s }));
        // The requested name is matched exactly, without trimming or case folding, so callers must
        // pass a label as the grouping produced it.
        QCOMPARE(Clusters::tagsInCluster(tags, u"HK "_s), QStringList());
        QCOMPARE(Clusters::tagsInCluster(tags, u"hk"_s), QStringList());
        QCOMPARE(Clusters::pickRandom({}), QString());
    }

    void isoCode_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("code");
        QTest::addRow("upper case") << u"HK"_s << u"hk"_s;
        QTest::addRow("lower case") << u"hk"_s << u"hk"_s;
        QTest::addRow("mixed case") << u"Hk"_s << u"hk"_s;
        QTest::addRow("between spaces") << u" HK "_s << u"hk"_s;
        QTest::addRow("Chinese name") << u"香港"_s << u"hk"_s;
        QTest::addRow("Chinese short form Indonesia") << u"印尼"_s << u"id"_s;
        QTest::addRow("Chinese short form Saudi Arabia") << u"沙特"_s << u"sa"_s;
        QTest::addRow("Chinese name between spaces") << u" 美国 "_s << u"us"_s;
        QTest::addRow("English name") << u"Japan"_s << QString();
        QTest::addRow("three letters") << u"USA"_s << QString();
        QTest::addRow("letter and digit") << u"U1"_s << QString();
        QTest::addRow("empty") << QString() << QString();
        // Two ASCII letters are enough for a code, whether or not the table knows the country.
        // Callers therefore cannot take a non-empty result as proof of a table entry.
        QTest::addRow("two letters outside the table") << u"XX"_s << u"xx"_s;
        // "ss" has the shape of a country code and needs an exception in either letter case.
        // "vless" fails on its length alone.
        QTest::addRow("nameless Shadowsocks label") << u"ss"_s << QString();
        QTest::addRow("nameless Shadowsocks label, capitals") << u"SS"_s << QString();
        QTest::addRow("nameless VLESS label") << u"vless"_s << QString();
        // These are two letters by Unicode's measure, so a general letter test would wrongly
        // accept them.
        QTest::addRow("non-ASCII letters") << u"ÄÖ"_s << QString();
    }

    void isoCode()
    {
        QFETCH(QString, label);
        QFETCH(QString, code);
        QCOMPARE(Countries::isoCodeForLabel(label), code);
    }

    // Lower ranks sort first. Rank 3 takes in known countries such as BR as well as labels that
    // are no country code, and the empty label.
    void regionRank_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("rank");
        QTest::addRow("US") << u"US"_s << 0;
        QTest::addRow("mx lower case") << u"mx"_s << 0;
        QTest::addRow("日本") << u"日本"_s << 1;
        QTest::addRow("tr") << u"tr"_s << 1;
        QTest::addRow("AE") << u"AE"_s << 1;
        QTest::addRow("GB") << u"GB"_s << 2;
        QTest::addRow("RU") << u"RU"_s << 2;
        QTest::addRow("BR") << u"BR"_s << 3;
        QTest::addRow("AU") << u"AU"_s << 3;
        // The table knows the country as GB, which ranks 2. UK is not treated as an alias and
        // falls to 3.
        QTest::addRow("UK") << u"UK"_s << 3;
        QTest::addRow("Tokyo") << u"Tokyo"_s << 3;
        QTest::addRow("empty") << QString() << 3;
    }

    void regionRank()
    {
        QFETCH(QString, label);
        QFETCH(int, rank);
        QCOMPARE(Countries::countryRegionRank(label), rank);
    }

    void tableLookups()
    {
        QCOMPARE(Countries::englishForIsoCode(u" jp "_s), u"Japan"_s);
        QCOMPARE(Countries::chineseForIsoCode(u"sa"_s), u"沙特阿拉伯"_s);
        QCOMPARE(Countries::englishForIsoCode(u"UK"_s), QString());
        QCOMPARE(Countries::chineseForIsoCode(u"XX"_s), QString());
        // This lookup returns the code in upper case, while isoCodeForLabel returns lower case, so
        // the two results cannot be compared directly. It also accepts the short form, although
        // chineseForIsoCode returns the full name.
        QCOMPARE(Countries::isoCodeForChineseLabel(u" 印尼 "_s), u"ID"_s);
        QCOMPARE(Countries::isoCodeForChineseLabel(u"Japan"_s), QString());
    }

    // Every table country has both names, its Chinese name leads back to it, and the table
    // holds the 56 codes once each.
    void countryTableIsConsistent()
    {
        const QStringList codes = Countries::tableCodes();
        QCOMPARE(codes.size(), 56);
        // The list size alone would not reveal a code entered twice in place of another; the set
        // drops duplicates and does. Adding a country means raising both numbers.
        QCOMPARE(QSet<QString>(codes.cbegin(), codes.cend()).size(), 56);
        for (const QString &code : codes) {
            QVERIFY2(!Countries::englishForIsoCode(code).isEmpty(), qPrintable(code));
            const QString chinese = Countries::chineseForIsoCode(code);
            // Fails if two countries share a Chinese name, since the name could lead back to only
            // one of them.
            QCOMPARE(Countries::isoCodeForChineseLabel(chinese), code);
            // Also catches a table code that collides with an exception of isoCodeForLabel, such
            // as SS, which yields an empty string there.
            QCOMPARE(Countries::isoCodeForLabel(code), code.toLower());
        }
    }

    void displayName_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("name");
        QTest::addRow("JP en") << u"JP"_s << u"en"_s << u"Japan"_s;
        QTest::addRow("JP zh") << u"JP"_s << u"zh"_s << u"日本"_s;
        // The language may carry a suffix after a hyphen, but only lower-case "zh" is recognised:
        // "ZH", "zh_CN", "fr" and an empty language give the English name.
        QTest::addRow("JP zh-Hant") << u"JP"_s << u"zh-Hant"_s << u"日本"_s;
        QTest::addRow("日本 en") << u"日本"_s << u"en"_s << u"Japan"_s;
        QTest::addRow("jp fr") << u"jp"_s << u"fr"_s << u"Japan"_s;
        QTest::addRow("AE en") << u"AE"_s << u"en"_s << u"UAE"_s;
        QTest::addRow("MO en") << u"MO"_s << u"en"_s << u"Macao"_s;
        QTest::addRow("CZ en") << u"CZ"_s << u"en"_s << u"Czechia"_s;
        QTest::addRow("沙特 zh") << u"沙特"_s << u"zh"_s << u"沙特阿拉伯"_s;
        // A code outside the table has no name in either language, so the label itself is shown.
        QTest::addRow("UK en") << u"UK"_s << u"en"_s << u"UK"_s;
        QTest::addRow("UK zh") << u"UK"_s << u"zh"_s << u"UK"_s;
        QTest::addRow("XX zh") << u"XX"_s << u"zh"_s << u"XX"_s;
        QTest::addRow("Tokyo en") << u"Tokyo"_s << u"en"_s << u"Tokyo"_s;
        QTest::addRow("JP upper-case ZH") << u"JP"_s << u"ZH"_s << u"Japan"_s;
        QTest::addRow("JP zh_CN") << u"JP"_s << u"zh_CN"_s << u"Japan"_s;
        QTest::addRow("JP no language") << u"JP"_s << QString() << u"Japan"_s;
        // The lookup trims its input, but the fallback returns the label as it came, blanks
        // included.
        QTest::addRow("unknown label is not trimmed") << u" Tokyo "_s << u"en"_s << u" Tokyo "_s;
        QTest::addRow("empty label") << QString() << u"en"_s << QString();
    }

    void displayName()
    {
        QFETCH(QString, label);
        QFETCH(QString, language);
        QFETCH(QString, name);
        QCOMPARE(Countries::displayName(label, language), name);
    }

    void flagPath_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("path");
        QTest::addRow("Chinese name") << u"美国"_s << u"qrc:/flags/us.png"_s;
        QTest::addRow("GB") << u"GB"_s << u"qrc:/flags/gb.png"_s;
        // GB and UK lead to different files, so both pictures must exist.
        QTest::addRow("UK") << u"UK"_s << u"qrc:/flags/uk.png"_s;
        QTest::addRow("lower case") << u"de"_s << u"qrc:/flags/de.png"_s;
        // The path is built from the code without checking for a picture, so a non-empty path does
        // not prove that a flag exists.
        QTest::addRow("outside the table") << u"XX"_s << u"qrc:/flags/xx.png"_s;
        QTest::addRow("city") << u"Tokyo"_s << QString();
        QTest::addRow("nameless Shadowsocks label") << u"ss"_s << QString();
        QTest::addRow("nameless Hysteria label") << u"hysteria"_s << QString();
        QTest::addRow("empty") << QString() << QString();
    }

    void flagPath()
    {
        QFETCH(QString, label);
        QFETCH(QString, path);
        QCOMPARE(Countries::flagIconPath(label), path);
    }

    // Every table code and "uk" has its 96 x 72 picture behind the path handed to QML.
    void everyCountryHasAFlag_data()
    {
        QTest::addColumn<QString>("label");
        // The rows come from the table, so a new country is checked for its flag without a change
        // here. UK is added by hand because it is not a table code but still gets a path.
        const QStringList labels = Countries::tableCodes() << u"UK"_s;
        for (const QString &code : labels)
            QTest::addRow("%s", qPrintable(code)) << code;
    }

    void everyCountryHasAFlag()
    {
        QFETCH(QString, label);
        const QString path = Countries::flagIconPath(label);
        QVERIFY(path.startsWith("qrc:"_L1));
        // Dropping the three letters "qrc" turns the URL into a resource path such as
        // ":/flags/us.png", the form QImageReader can open; it does not take qrc URLs.
        QImageReader reader(path.mid(3));
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(path + u": "_s + reader.errorString()));
        QCOMPARE(image.size(), QSize(96, 72));
    }
};

// Runs with a QCoreApplication, so no display is needed; QImage and QImageReader work without a
// GUI application.
QTEST_GUILESS_MAIN(TestClusters)
#include "tst_clusters.moc"
