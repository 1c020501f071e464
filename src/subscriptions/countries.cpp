/*
 * Resolves a cluster label to a country code, and the code to a name, a flag image path or a
 * region rank. A single country table feeds the lookup hashes, which are built on first use and
 * only read afterwards. Labels go through isoCodeForLabel, which answers in lower case, whereas
 * the table and the rank lists hold upper-case codes; code that takes its result to them must
 * raise the case first.
 */
#include "countries.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace {

// One row of the table. The code is in upper case, as the lookups by code expect.
struct Country
{
    QString code;
    QString english;
    QString chinese;
};

// Built on the first call, so nothing depends on the order in which static objects are set up. The
// row order is what tableCodes returns. A country added here also needs its code in a list of
// countryRegionRank, or it ranks with "anything else".
const QList<Country> &countryList()
{
    static const QList<Country> countries = {
        { u"US"_s, u"United States"_s, u"美国"_s },
        { u"CA"_s, u"Canada"_s, u"加拿大"_s },
        { u"MX"_s, u"Mexico"_s, u"墨西哥"_s },
        { u"BR"_s, u"Brazil"_s, u"巴西"_s },
        { u"AR"_s, u"Argentina"_s, u"阿根廷"_s },
        { u"CL"_s, u"Chile"_s, u"智利"_s },
        { u"GB"_s, u"United Kingdom"_s, u"英国"_s },
        { u"DE"_s, u"Germany"_s, u"德国"_s },
        { u"FR"_s, u"France"_s, u"法国"_s },
        { u"IT"_s, u"Italy"_s, u"意大利"_s },
        { u"ES"_s, u"Spain"_s, u"西班牙"_s },
        { u"PT"_s, u"Portugal"_s, u"葡萄牙"_s },
        { u"NL"_s, u"Netherlands"_s, u"荷兰"_s },
        { u"BE"_s, u"Belgium"_s, u"比利时"_s },
        { u"CH"_s, u"Switzerland"_s, u"瑞士"_s },
        { u"AT"_s, u"Austria"_s, u"奥地利"_s },
        { u"SE"_s, u"Sweden"_s, u"瑞典"_s },
        { u"NO"_s, u"Norway"_s, u"挪威"_s },
        { u"DK"_s, u"Denmark"_s, u"丹麦"_s },
        { u"FI"_s, u"Finland"_s, u"芬兰"_s },
        { u"IS"_s, u"Iceland"_s, u"冰岛"_s },
        { u"IE"_s, u"Ireland"_s, u"爱尔兰"_s },
        { u"PL"_s, u"Poland"_s, u"波兰"_s },
        { u"CZ"_s, u"Czechia"_s, u"捷克"_s },
        { u"HU"_s, u"Hungary"_s, u"匈牙利"_s },
        { u"GR"_s, u"Greece"_s, u"希腊"_s },
        { u"RO"_s, u"Romania"_s, u"罗马尼亚"_s },
        { u"UA"_s, u"Ukraine"_s, u"乌克兰"_s },
        { u"RU"_s, u"Russia"_s, u"俄罗斯"_s },
        { u"TR"_s, u"Turkey"_s, u"土耳其"_s },
        { u"IL"_s, u"Israel"_s, u"以色列"_s },
        { u"AE"_s, u"UAE"_s, u"阿联酋"_s },
        { u"SA"_s, u"Saudi Arabia"_s, u"沙特阿拉伯"_s },
        { u"ZA"_s, u"South Africa"_s, u"南非"_s },
        { u"EG"_s, u"Egypt"_s, u"埃及"_s },
        { u"JP"_s, u"Japan"_s, u"日本"_s },
        { u"KR"_s, u"South Korea"_s, u"韩国"_s },
        { u"KP"_s, u"North Korea"_s, u"朝鲜"_s },
        { u"CN"_s, u"China"_s, u"中国"_s },
        { u"HK"_s, u"Hong Kong"_s, u"香港"_s },
        { u"MO"_s, u"Macao"_s, u"澳门"_s },
        { u"TW"_s, u"Taiwan"_s, u"台湾"_s },
        { u"SG"_s, u"Singapore"_s, u"新加坡"_s },
        { u"MY"_s, u"Malaysia"_s, u"马来西亚"_s },
        { u"TH"_s, u"Thailand"_s, u"泰国"_s },
        { u"VN"_s, u"Vietnam"_s, u"越南"_s },
        { u"ID"_s, u"Indonesia"_s, u"印度尼西亚"_s },
        { u"PH"_s, u"Philippines"_s, u"菲律宾"_s },
        { u"KH"_s, u"Cambodia"_s, u"柬埔寨"_s },
        { u"LA"_s, u"Laos"_s, u"老挝"_s },
        { u"MM"_s, u"Myanmar"_s, u"缅甸"_s },
        { u"IN"_s, u"India"_s, u"印度"_s },
        { u"PK"_s, u"Pakistan"_s, u"巴基斯坦"_s },
        { u"BD"_s, u"Bangladesh"_s, u"孟加拉国"_s },
        { u"AU"_s, u"Australia"_s, u"澳大利亚"_s },
        { u"NZ"_s, u"New Zealand"_s, u"新西兰"_s },
    };
    return countries;
}

// The country list as a table from one field to another.
QHash<QString, QString> tableOf(QString Country::*key, QString Country::*value)
{
    // The two member pointers choose the direction, so the same rows serve for code to name and
    // for name to code. Key fields must be unique, since a later row would replace an earlier one.
    QHash<QString, QString> table;
    for (const Country &country : countryList())
        table.insert(country.*key, country.*value);
    return table;
}

const QHash<QString, QString> &englishNames()
{
    static const QHash<QString, QString> names = tableOf(&Country::code, &Country::english);
    return names;
}

const QHash<QString, QString> &chineseNames()
{
    static const QHash<QString, QString> names = tableOf(&Country::code, &Country::chinese);
    return names;
}

const QHash<QString, QString> &chineseLabels()
{
    static const QHash<QString, QString> labels = [] {
        QHash<QString, QString> table = tableOf(&Country::chinese, &Country::code);
        // Short forms in common use, accepted only on the way in: 沙特 leads to SA, whose name is
        // then shown in full as 沙特阿拉伯.
        table.insert(u"沙特"_s, u"SA"_s);
        table.insert(u"印尼"_s, u"ID"_s);
        return table;
    }();
    return labels;
}

// Deliberately narrower than QChar::isLetter, which also accepts Chinese characters: 美国 has two
// characters too and would be taken for a code.
bool isAsciiLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

} // namespace

namespace Countries {

QString isoCodeForLabel(const QString &label)
{
    const QString trimmed = label.trimmed();
    // "ss" is the label of nameless Shadowsocks links ("ss-<number>"), not a country.
    if (trimmed.size() == 2 && isAsciiLetter(trimmed.at(0)) && isAsciiLetter(trimmed.at(1)))
        return trimmed.compare("ss"_L1, Qt::CaseInsensitive) == 0 ? QString() : trimmed.toLower();
    // Anything else must be a Chinese name in the table. A miss yields an empty string, which
    // stays empty when lower-cased, so an English name such as "Japan" is not recognised.
    return isoCodeForChineseLabel(trimmed).toLower();
}

QString isoCodeForChineseLabel(const QString &label)
{
    // The whole label has to match; 香港01 finds nothing.
    return chineseLabels().value(label.trimmed());
}

QString englishForIsoCode(const QString &code)
{
    return englishNames().value(code.trimmed().toUpper());
}

QString chineseForIsoCode(const QString &code)
{
    return chineseNames().value(code.trimmed().toUpper());
}

int countryRegionRank(const QString &label)
{
    static const QStringList northAmerica = { u"US"_s, u"CA"_s, u"MX"_s };
    static const QStringList asia = {
        u"CN"_s, u"HK"_s, u"MO"_s, u"TW"_s, u"JP"_s, u"KR"_s, u"KP"_s, u"SG"_s,
        u"MY"_s, u"TH"_s, u"VN"_s, u"ID"_s, u"PH"_s, u"KH"_s, u"LA"_s, u"MM"_s,
        u"IN"_s, u"PK"_s, u"BD"_s, u"IL"_s, u"AE"_s, u"SA"_s, u"TR"_s,
    };
    static const QStringList europe = {
        u"GB"_s, u"DE"_s, u"FR"_s, u"IT"_s, u"ES"_s, u"PT"_s, u"NL"_s, u"BE"_s,
        u"CH"_s, u"AT"_s, u"SE"_s, u"NO"_s, u"DK"_s, u"FI"_s, u"IS"_s, u"IE"_s,
        u"PL"_s, u"CZ"_s, u"HU"_s, u"GR"_s, u"RO"_s, u"UA"_s, u"RU"_s,
    };
    // The lists hold upper-case codes, so 日本 becomes "jp", then "JP", and ranks 1.
    const QString code = isoCodeForLabel(label).toUpper();
    if (code.isEmpty())
        return 3;
    if (northAmerica.contains(code))
        return 0;
    if (asia.contains(code))
        return 1;
    if (europe.contains(code))
        return 2;
    // Table countries of other regions end here as well, such as BR, ZA and AU, together with
    // two-letter codes that are in no list.
    return 3;
}

QString flagIconPath(const QString &label)
{
    const QString code = isoCodeForLabel(label);
    if (code.isEmpty())
        return {};
    // The file name uses the lower-case code, so "HK", "hk" and 香港 share one image.
    return u"qrc:/flags/"_s + code + u".png"_s;
}

QString displayName(const QString &label, const QString &language)
{
    const QString code = isoCodeForLabel(label).toUpper();
    if (!code.isEmpty()) {
        // Unlike the prefix test of a bare "zh", this needs the exact code or a following hyphen,
        // and it is case-sensitive.
        const bool chinese = language == "zh"_L1 || language.startsWith("zh-"_L1);
        const QString name = chinese ? chineseForIsoCode(code) : englishForIsoCode(code);
        // Any two letters pass as a code, so one without a table row, such as "XX", has no name
        // and falls through to the label, returned as given and untrimmed.
        if (!name.isEmpty())
            return name;
    }
    return label;
}

QStringList tableCodes()
{
    QStringList codes;
    for (const Country &country : countryList())
        codes << country.code;
    return codes;
}

} // namespace Countries
