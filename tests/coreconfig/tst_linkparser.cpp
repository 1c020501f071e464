#include "coreconfig/linkParser.h"
#include "subscriptions/clusters.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A random tag in the form "<prefix>-<decimal 32-bit number>".
bool isRandomTag(const QString &tag, const QString &prefix)
{
    static const QRegularExpression number(u"^(0|[1-9][0-9]{0,9})$"_s);
    if (!tag.startsWith(prefix))
        return false;
    const QString digits = tag.mid(prefix.size());
    bool ok = false;
    return number.match(digits).hasMatch() && digits.toULongLong(&ok) <= 4294967295ULL && ok;
}

// Parses one link line; expected is the outbound as compact JSON, empty when refused. An
// expected tag ending in "-#" stands for that prefix and a random number.
void checkLink(const QString &link, const QByteArray &expected)
{
    const QJsonObject sentinel{ { u"tag"_s, u"earlier"_s } };
    QJsonArray outbounds{ sentinel };
    QList<QString> tags{ u"earlier"_s };
    const bool accepted = parseShareLink(link, outbounds, tags);

    if (expected.isEmpty()) {
        QVERIFY2(!accepted, compact(outbounds.last().toObject()).constData());
        QCOMPARE(outbounds, QJsonArray{ sentinel });
        QCOMPARE(tags, QList<QString>{ u"earlier"_s });
        return;
    }
    QVERIFY(accepted);
    QCOMPARE(outbounds.size(), 2);
    QCOMPARE(tags.size(), 2);
    QJsonObject actual = outbounds.at(1).toObject();
    QCOMPARE(tags.at(1), actual.value("tag"_L1).toString());

    QJsonParseError error;
    QJsonObject wanted = QJsonDocument::fromJson(expected, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    const QString wantedTag = wanted.value("tag"_L1).toString();
    if (wantedTag.endsWith("-#"_L1)) {
        const QString tag = actual.value("tag"_L1).toString();
        QVERIFY2(isRandomTag(tag, wantedTag.chopped(1)), qPrintable(tag));
        wanted.insert("tag"_L1, tag);
    }
    QCOMPARE(compact(actual), compact(wanted));
}

} // namespace

class TestLinkParser : public QObject
{
    Q_OBJECT

private slots:
    void base64Decoder_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");

        QTest::addRow("empty") << QByteArray() << QByteArray();
        QTest::addRow("padded") << "aGVsbG8="_ba << "hello"_ba;
        QTest::addRow("unpadded") << "aGVsbG8"_ba << "hello"_ba;
        QTest::addRow("leftover bits dropped") << "aGVsbG"_ba << "hell"_ba;
        QTest::addRow("= mid-stream ends the input") << "aGVs=bG8="_ba << "hel"_ba;
        QTest::addRow("= first") << "=aGVsbG8="_ba << QByteArray();
        QTest::addRow("wrapped lines") << "aGVs\nbG8=\n"_ba << "hello"_ba;
        QTest::addRow("crlf and spaces") << " aG\r\nVs bG\r\n8 "_ba << "hello"_ba;
        QTest::addRow("junk bytes skipped") << QByteArray("a\0G\x80V\xffs!b.G*8", 13) << "hello"_ba;
        QTest::addRow("url-safe characters skipped") << "-__-"_ba << QByteArray();
        QTest::addRow("url-safe text decodes to other bytes") << "Pj4-Pw=="_ba << ">>\x0f"_ba;
        QTest::addRow("all 64 values") << "+//+"_ba << "\xfb\xff\xfe"_ba;

        QByteArray everyByte;
        for (int i = 0; i < 3 * 1024; ++i)
            everyByte.append(char(i * 7 + i / 256));
        QTest::addRow("long input") << everyByte.toBase64() << everyByte;
    }

    void base64Decoder()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        QCOMPARE(base64_decode(input), expected);
    }

    void listReading_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QList<bool>>("results");
        QTest::addColumn<QStringList>("tags");

        const QByteArray ss = "ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388"_ba;
        const QByteArray vless = "vless://id@5.6.7.8:443"_ba;
        const QByteArray hy2 = "hy2://pw@9.9.9.9:443"_ba;

        QTest::addRow("empty body") << QByteArray() << QList<bool>() << QStringList();
        QTest::addRow("no links") << "just text\nand more\n"_ba.toBase64() << QList<bool>()
                                  << QStringList();
        QTest::addRow("crlf and spaces")
                << (ss + "#a\r\n  " + vless + "#b  \r\n\t" + hy2 + "#c\t\r\n").toBase64()
                << QList<bool>{ true, true, true } << QStringList{ u"a"_s, u"b"_s, u"c"_s };
        QTest::addRow("empty lines and lines without ://")
                << ("\n\n" + ss + "#a\nnot a link\n   \n" + vless + "#b\n").toBase64()
                << QList<bool>{ true, true } << QStringList{ u"a"_s, u"b"_s };
        QTest::addRow("upper-case schemes")
                << ("SS" + ss.mid(2) + "#a\nVLESS" + vless.mid(5) + "#b\nHy2" + hy2.mid(3)
                    + "#c\nHYSTERIA2://pw@9.9.9.9:443#d\nHysteria://pw@9.9.9.9:443#e")
                           .toBase64()
                << QList<bool>{ true, true, true, true, true }
                << QStringList{ u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s };
        QTest::addRow("refused schemes followed by good lines")
                << ("vmess://eyJhZGQiOiIxLjIuMy40In0=\ntrojan://pw@1.2.3.4:443#t\n"
                    "socks://1.2.3.4:1080#s\n://nothing\n"
                    + ss + "#a\nVMESS://x@1.2.3.4:1#v\n" + vless + "#b")
                           .toBase64()
                << QList<bool>{ false, false, false, false, true, false, true }
                << QStringList{ u"a"_s, u"b"_s };
        QTest::addRow("refused links followed by good lines")
                << ("ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4\nvless://id@1.2.3.4#noport\n" + hy2 + "#c")
                           .toBase64()
                << QList<bool>{ false, false, true } << QStringList{ u"c"_s };
        QTest::addRow("duplicate fragments")
                << (ss + "#same\n" + vless + "#same").toBase64() << QList<bool>{ true, true }
                << QStringList{ u"same"_s, u"same-2"_s };
        QTest::addRow("padded body") << (ss + "#a\n" + vless + "#bb").toBase64()
                                     << QList<bool>{ true, true } << QStringList{ u"a"_s, u"bb"_s };
        QTest::addRow("body wrapped in lines of base64")
                << (ss + "#a\n" + vless + "#b").toBase64().replace("Y", "\r\nY")
                << QList<bool>{ true, true } << QStringList{ u"a"_s, u"b"_s };
        QTest::addRow("= in the middle cuts the rest")
                << (ss + "#a\n").toBase64() + "=" + (vless + "#b\n").toBase64()
                << QList<bool>{ true } << QStringList{ u"a"_s };
        QTest::addRow("white space beyond ASCII around a line")
                << ("\xE3\x80\x80" + vless + "#b\xC2\xA0\n\xC2\x85" + hy2 + "#c").toBase64()
                << QList<bool>{ true, true } << QStringList{ u"b"_s, u"c"_s };
        QTest::addRow("malformed UTF-8 in a name")
                << (ss + "#a\xFF" + "b\n" + vless + "#\xE6\x97\n").toBase64()
                << QList<bool>{ true, true } << QStringList{ u"a\uFFFDb"_s, u"\uFFFD\uFFFD"_s };
    }

    void listReading()
    {
        QFETCH(QByteArray, body);
        QFETCH(QList<bool>, results);
        QFETCH(QStringList, tags);

        QJsonArray outbounds;
        QList<QString> parsedTags;
        QList<bool> parsedResults;
        parseShareLinkList(body, outbounds, parsedTags,
                           [&](bool accepted) { parsedResults.append(accepted); });
        QCOMPARE(parsedResults, results);
        QCOMPARE(parsedTags, tags);
        QCOMPARE(outbounds.size(), tags.size());
        for (qsizetype i = 0; i < outbounds.size(); ++i)
            QCOMPARE(outbounds.at(i).toObject().value("tag"_L1).toString(), tags.at(i));
    }

    void listReadingAppendsToWhatTheListsHold()
    {
        QJsonArray outbounds{ QJsonObject{ { u"tag"_s, u"old"_s } } };
        QList<QString> tags{ u"old"_s };
        parseShareLinkList("hy2://pw@9.9.9.9:443#new"_ba.toBase64(), outbounds, tags);
        QCOMPARE(tags, (QList<QString>{ u"old"_s, u"new"_s }));
        QCOMPARE(outbounds.size(), 2);
    }

    // The links of every body form a server may send come out whole, names included.
    void bodyForms_data()
    {
        QTest::addColumn<QByteArray>("body");
        // "~~~?>" and "???" make "-" and "_" in URL-safe base64, "+" and "/" in standard base64.
        const QByteArray text = "hy2://pw@9.9.9.9:443#ok\n"
                                "ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388#~~~?>\n"
                                "vless://id@5.6.7.8:443?security=reality#???\n"
                                "ss://"
                + "aes-256-gcm:pw@1.2.3.4:8388"_ba.toBase64() + "#old\n"_ba;
        QByteArray wrapped = text.toBase64();
        for (qsizetype at = 76; at < wrapped.size(); at += 78)
            wrapped.insert(at, "\r\n");
        QTest::addRow("standard base64, padded") << text.toBase64();
        QTest::addRow("standard base64, unpadded") << text.toBase64(QByteArray::OmitTrailingEquals);
        QTest::addRow("url-safe base64, padded") << text.toBase64(QByteArray::Base64UrlEncoding);
        QTest::addRow("url-safe base64, unpadded")
                << text.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        QTest::addRow("base64 wrapped at 76 columns") << wrapped;
        QTest::addRow("base64 with a trailing line break") << text.toBase64() + "\r\n";
        QTest::addRow("plain list") << text;
        QTest::addRow("plain list with byte-order mark") << "\xEF\xBB\xBF"_ba + text;
        QTest::addRow("plain list with blank lines around") << "\n\n" + text + "\n\n"_ba;
        QByteArray marked = text;
        marked.replace("\n", "\n \xEF\xBB\xBF\t").replace("ss:", "ss:\xEF\xBB\xBF");
        QTest::addRow("plain list with byte-order marks in lines") << marked;
        QTest::addRow("base64 of a list with byte-order marks") << marked.toBase64();
    }

    void bodyForms()
    {
        QFETCH(QByteArray, body);
        QJsonArray outbounds;
        QList<QString> tags;
        parseShareLinkList(body, outbounds, tags);
        QCOMPARE(tags, (QStringList{ u"ok"_s, u"~~~?>"_s, u"???"_s, u"old"_s }));
        QCOMPARE(outbounds.size(), 4);
    }

    void lineSeparators_data()
    {
        QTest::addColumn<QByteArray>("separator");
        QTest::addRow("LF") << "\n"_ba;
        QTest::addRow("CR LF") << "\r\n"_ba;
        QTest::addRow("CR") << "\r"_ba;
        QTest::addRow("NUL") << QByteArray(1, '\0');
        QTest::addRow("CR NUL LF") << QByteArray("\r\0\n", 3);
    }

    void lineSeparators()
    {
        QFETCH(QByteArray, separator);
        const QByteArray text = "ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388#a" + separator
                + "vless://id@5.6.7.8:443#b" + separator + "hy2://pw@9.9.9.9:443#c";
        for (const QByteArray &body : { text, text.toBase64() }) {
            QJsonArray outbounds;
            QList<QString> tags;
            parseShareLinkList(body, outbounds, tags);
            QCOMPARE(tags, (QStringList{ u"a"_s, u"b"_s, u"c"_s }));
        }
    }

    // Bodies of many pieces of base64: lines that straddle the pieces the decoder reads come out
    // whole, and an "=" in a later piece still ends the list.
    void longBodies_data() { lineSeparators_data(); }

    void longBodies()
    {
        QFETCH(QByteArray, separator);
        QByteArray text;
        QStringList names;
        for (int i = 0; i < 4000; ++i) {
            const QByteArray n = QByteArray::number(i);
            text += "vless://id@10.0.0.1:" + QByteArray::number(1000 + i) + "?security=tls&sni=s"
                    + n.repeated(i % 7) + "#node " + n + separator;
            names << u"node "_s + QString::number(i);
        }
        QByteArray wrapped = text.toBase64(QByteArray::Base64UrlEncoding);
        for (qsizetype at = 76; at < wrapped.size(); at += 78)
            wrapped.insert(at, "\r\n");
        const QByteArray cut = text.toBase64(QByteArray::OmitTrailingEquals) + "="
                + "hy2://pw@9.9.9.9:443#after\n"_ba.toBase64();
        for (const QByteArray &body : { text, text.toBase64(), wrapped, cut }) {
            Subscription links;
            parseShareLinkList(body, links);
            QCOMPARE(links.tags, names);
            QCOMPARE(links.outbounds.size(), names.size());
            // The lists live as long as the subscription: little spare room is kept.
            QCOMPARE_LE(links.tags.capacity(), names.size() + names.size() / 8);
            QCOMPARE_LE(links.outbounds.capacity(), names.size() + names.size() / 8);
        }
    }

    // Names are fully percent-decoded and lose their control characters.
    void names_data()
    {
        QTest::addColumn<QString>("fragment");
        QTest::addColumn<QString>("name");
        QTest::addRow("lone percent sign") << u"50%off"_s << u"50%off"_s;
        QTest::addRow("encoded percent sign") << u"50%25off"_s << u"50%off"_s;
        QTest::addRow("encoded slash") << u"HK%2FKowloon"_s << u"HK/Kowloon"_s;
        QTest::addRow("encoded hash") << u"No%2301"_s << u"No#01"_s;
        QTest::addRow("encoded question mark and ampersand") << u"a%3Fb%26c"_s << u"a?b&c"_s;
        QTest::addRow("plus stays") << u"a+b"_s << u"a+b"_s;
        QTest::addRow("emoji and spaces") << u"%F0%9F%87%AF%F0%9F%87%B5%20Tokyo"_s << u"🇯🇵 Tokyo"_s;
        QTest::addRow("raw UTF-8") << u"日本 01"_s << u"日本 01"_s;
        QTest::addRow("NUL, bell, DEL and C1 removed") << u"J%00P%07-%7F0%C2%851"_s << u"JP-01"_s;
        QTest::addRow("line breaks and tabs removed") << u"HK%0D%0A-%0901"_s << u"HK-01"_s;
        QTest::addRow("only control characters") << u"%01%02"_s << QString();
    }

    void names()
    {
        QFETCH(QString, fragment);
        QFETCH(QString, name);
        for (const QString &link : { u"ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388#"_s,
                                     u"vless://id@5.6.7.8:443#"_s, u"hy2://pw@9.9.9.9:443#"_s }) {
            QJsonArray outbounds;
            QList<QString> tags;
            QVERIFY(parseShareLink(link + fragment, outbounds, tags));
            if (name.isEmpty())
                QVERIFY2(tags.first().contains(QRegularExpression(u"^[a-z]+-[0-9]+$"_s)),
                         qPrintable(tags.first()));
            else
                QCOMPARE(tags.first(), name);
            QCOMPARE(outbounds.first().toObject().value("tag"_L1).toString(), tags.first());
        }
    }

    // A U+FEFF in a name is dropped, as JSON readers may drop it: the tag handed out, the tag in
    // the outbound's JSON and the uniqueness check all see the same name, on either reading path.
    void byteOrderMarkInNames_data()
    {
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QStringList>("tags");
        QTest::addRow("mark and quote") << QStringList{ u"vless://id@1.2.3.4:443#%EF%BB%BF%22"_s }
                                        << QStringList{ u"\""_s };
        QTest::addRow("marked name beside the plain one")
                << QStringList{ u"vless://id@1.2.3.4:443#JP"_s,
                                u"vless://id@1.2.3.4:443#%EF%BB%BFJP"_s }
                << QStringList{ u"JP"_s, u"JP-2"_s };
        QTest::addRow("marked name twice")
                << QStringList{ u"ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388#%EF%BB%BFJP"_s,
                                u"hy2://pw@1.2.3.4:443#%EF%BB%BFJP"_s }
                << QStringList{ u"JP"_s, u"JP-2"_s };
        QTest::addRow("mark after an escape")
                << QStringList{ u"vless://id@1.2.3.4:443#a%5C%EF%BB%BFb"_s }
                << QStringList{ u"a\\b"_s };
        QTest::addRow("marks inside and at the end")
                << QStringList{ u"vless://id@1.2.3.4:443#J%EF%BB%BFP%EF%BB%BF"_s }
                << QStringList{ u"JP"_s };
        QTest::addRow("mark on the URL parser's path")
                << QStringList{ u"vless://id@[2001:db8::1]:443#%EF%BB%BFJP"_s,
                                u"vless://id@[2001:db8::2]:443#JP"_s }
                << QStringList{ u"JP"_s, u"JP-2"_s };
    }

    void byteOrderMarkInNames()
    {
        QFETCH(QStringList, links);
        QFETCH(QStringList, tags);
        Subscription listed;
        parseShareLinkList(links.join(u'\n').toUtf8(), listed);
        QCOMPARE(listed.tags, tags);
        QStringList written;
        for (const QByteArray &outbound : std::as_const(listed.outbounds)) {
            QVERIFY(!outbound.contains("\xEF\xBB\xBF"));
            written.append(QJsonDocument::fromJson(outbound).object().value("tag"_L1).toString());
        }
        QCOMPARE(written, tags);

        // One link at a time through the URL parser (which leaves renaming to the list).
        QJsonArray outbounds;
        QList<QString> parsed;
        for (const QString &link : links) {
            const QUrl url(link, QUrl::TolerantMode);
            QVERIFY(parseHandler(url, outbounds, parsed, url.scheme()));
            QCOMPARE(outbounds.last().toObject().value("tag"_L1).toString(), parsed.last());
            QVERIFY(!parsed.last().contains(QChar::ByteOrderMark));
        }
        QCOMPARE(parsed.first(), tags.first());
    }

    // Tags are unique within a list and never a built-in outbound's tag; renamed tags keep
    // their cluster label, and no server is lost.
    void uniqueTags_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("tags");
        QTest::addRow("repeated name")
                << QStringList() << QStringList{ u"Japan"_s, u"Japan"_s, u"Japan"_s }
                << QStringList{ u"Japan"_s, u"Japan-2"_s, u"Japan-3"_s };
        QTest::addRow("repeated name with a dash")
                << QStringList() << QStringList{ u"HK-01"_s, u"US"_s, u"HK-01"_s }
                << QStringList{ u"HK-01"_s, u"US"_s, u"HK-01-2"_s };
        QTest::addRow("suffix already taken by a later name")
                << QStringList() << QStringList{ u"A"_s, u"A"_s, u"A-2"_s }
                << QStringList{ u"A"_s, u"A-2"_s, u"A-2-2"_s };
        QTest::addRow("suffix already taken by an earlier name")
                << QStringList() << QStringList{ u"A"_s, u"A-2"_s, u"A"_s }
                << QStringList{ u"A"_s, u"A-2"_s, u"A-3"_s };
        QTest::addRow("built-in names")
                << QStringList() << QStringList{ u"proxy"_s, u"direct"_s, u"urltest"_s, u"proxy"_s }
                << QStringList{ u"proxy-2"_s, u"direct-2"_s, u"urltest-2"_s, u"proxy-3"_s };
        QTest::addRow("built-in names in other letter case stay")
                << QStringList() << QStringList{ u"Proxy"_s, u"DIRECT"_s }
                << QStringList{ u"Proxy"_s, u"DIRECT"_s };
        QTest::addRow("names the lists already hold")
                << QStringList{ u"old"_s } << QStringList{ u"old"_s, u"new"_s }
                << QStringList{ u"old"_s, u"old-2"_s, u"new"_s };
        QTest::addRow("names equal after decoding")
                << QStringList() << QStringList{ u"a b"_s, u"a%20b"_s }
                << QStringList{ u"a b"_s, u"a b-2"_s };
    }

    void uniqueTags()
    {
        QFETCH(QStringList, existing);
        QFETCH(QStringList, names);
        QFETCH(QStringList, tags);
        QByteArray text;
        int port = 1000;
        for (const QString &name : names)
            text += "vless://id@10.0.0.1:" + QByteArray::number(++port) + '#' + name.toUtf8()
                    + '\n';

        QJsonArray outbounds;
        for (const QString &tag : existing)
            outbounds.append(QJsonObject{ { u"tag"_s, tag } });
        QList<QString> parsed = existing;
        parseShareLinkList(text.toBase64(), outbounds, parsed);
        QCOMPARE(parsed, tags);
        QCOMPARE(outbounds.size(), tags.size());
        for (qsizetype i = existing.size(); i < tags.size(); ++i) {
            const QJsonObject outbound = outbounds.at(i).toObject();
            QCOMPARE(outbound.value("tag"_L1).toString(), tags.at(i));
            // Each server keeps its own address.
            QCOMPARE(outbound.value("server_port"_L1).toInt(), 1001 + i - existing.size());
            QCOMPARE(Clusters::clusterFromTag(tags.at(i)),
                     Clusters::clusterFromTag(
                             QUrl::fromPercentEncoding(names.at(i - existing.size()).toUtf8())));
        }
    }

    // Nameless links draw their numbers anew and never take a tag the list already holds.
    void namelessLinksGetDistinctTags()
    {
        QByteArray text;
        for (int i = 0; i < 2000; ++i)
            text += "ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:" + QByteArray::number(1000 + i) + '\n';
        Subscription links;
        links.tags = { u"proxy"_s };
        parseShareLinkList(text, links);
        QCOMPARE(links.tags.size(), 2001);
        QCOMPARE(QSet<QString>(links.tags.cbegin(), links.tags.cend()).size(), 2001);
        QCOMPARE(links.outbounds.size(), 2000);
    }

    // Lists read common links without QUrl; the result is what the URL parser gives for the
    // same line, accepted or refused.
    void listReadsLinksAsTheUrlParserDoes_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("reference"); // the same server as a link QUrl reads
        const QString ss = u"ss://YWVzLTI1Ni1nY206cGFzcw@"_s;
        const QStringList links{
            ss + u"Example.COM:8388#n"_s,
            ss + u"1.2.3.4:08388#n"_s,
            ss + u"1.2.3.4:+8388#n"_s,
            ss + u"1.2.3.4:#n"_s,
            ss + u"1.2.3.4:65536#n"_s,
            ss + u"1.2.3.4:0#n"_s,
            ss + u"010.1.1.1:8388#n"_s,
            ss + u"0x7f.0.0.1:8388#n"_s,
            ss + u"1.2.3:8388#n"_s,
            ss + u"256.1.1.1:8388#n"_s,
            ss + u"1example.com:8388#n"_s,
            ss + u"example.com.:8388#n"_s,
            ss + u"a..b:8388#n"_s,
            ss + u"-a.b:8388#n"_s,
            ss + u"under_score.example:8388#n"_s,
            ss + u"xn--fiqs8s.example:8388#n"_s,
            ss + u"[2001:db8::1]:8388#n"_s,
            ss + u"2001:db8::1:8388#n"_s,
            ss + u"b\u00fccher.example:8388#n"_s,
            ss + u"1.2.3.4:8388/p%41th#n"_s,
            ss + u"1.2.3.4:8388/?plugin=a%3Bb%ZZ#n"_s,
            u"ss://aes-256-gcm:p%40ss@1.2.3.4:8388#n"_s,
            u"ss://aes-256-gcm:p@ss@1.2.3.4:8388#n"_s,
            u"ss://aes-256-gcm:pa{ss@1.2.3.4:8388#n"_s,
            u"vless://ID-Upper@Host.Example:443?security=reality&sni=S&fp=%ZZ#n"_s,
            u"vless://id:secret@1.2.3.4:443?type=ws&path=%2F%E6%97%A5&host=h#n"_s,
            u"vless://id@1.2.3.4:443?type=ws&path=a b#n"_s,
            u"vless://id@1.2.3.4:443?security=tls&alpn=h2&alpn=h3#n"_s,
            u"vless://id@1.2.3.4:443?flow&security=tls#n"_s,
            u"VLess://id@1.2.3.4:443#n"_s,
            u"vless://@1.2.3.4:443#n"_s,
            u"vless://id@1.2.3.4:443#a#b"_s,
            u"vless://id@1.2.3.4:443#50%off %2F \u65e5\u672c %ZZ%"_s,
            u"vless://id@1.2.3.4:443#%E6%97"_s,
            u"hy2://pw@1.2.3.4:443?insecure=1&obfs=salamander&obfs-password=%26x#n"_s,
            u"hy2://user:pw@1.2.3.4:443#n"_s,
            u"hy2://pw@1.2.3.4#n"_s,
            u"hy2://1.2.3.4:443#n"_s,
            u"hysteria2://pw@1.2.3.4:443?sni=a|b#n"_s,
            u"ss://aes-256-gcm:p%2Bw%3D%3D@1.2.3.4:8388#n"_s,
            u"ss://YWVzLTI1Ni1nY206cGFzcw%3D%3D@1.2.3.4:8388#n"_s,
            u"ss://1.2.3.4:8388#n"_s,
            u"hy2://p%40ss%FF@1.2.3.4:443?sni=%E6%97%A5&obfs=%FF#n"_s,
            u"hy2://user%3Aname:p%3Aw@1.2.3.4:443#n"_s,
            u"vless://i%64@1.2.3.4:443#n"_s,
            u"vless://id:p%40ss@1.2.3.4:443#n"_s,
            u"vless://id@1.2.3.4.5:443#n"_s,
            u"vless://id@1.2.3.4.:443#n"_s,
            u"vless://id@1.2.3.04:443#n"_s,
            u"vless://id@Xn--fiqs8s.example:443#n"_s,
            u"vless://id@a.xN--fiqs8s:443#n"_s,
            u"vless://id@xenon.example:443#n"_s,
            u"vless://id@1.2.3.4:123456#n"_s,
            u"vless://id@1.2.3.4:443?security=tls&sni=%F0%9F%87%AF&alpn=h2%2C%ZZ#n"_s,
            u"vless://id@a-.example:443#n"_s,
            u"vless://id@a.-b.example:443#n"_s,
            u"vless://id@a.b-.example:443#n"_s,
            u"vless://id@a--b.example:443#n"_s,
            ss + QString(63, u'a') + u".example:8388#n"_s,
            ss + QString(64, u'a') + u".example:8388#n"_s,
            ss + u"example."_s + QString(64, u'b') + u":8388#n"_s,
            ss + (QString(63, u'c') + u'.').repeated(3) + QString(61, u'd') + u":8388#n"_s,
            ss + (QString(63, u'c') + u'.').repeated(3) + QString(62, u'd') + u":8388#n"_s,
        };
        for (const QString &link : links)
            QTest::addRow("%s", qPrintable(link)) << link << link;
        // The older all-base64 Shadowsocks form, against the same server in the SIP002 form.
        const auto legacy = [](const QByteArray &server, const QString &rest) {
            return u"ss://"_s + QString::fromLatin1(server.toBase64()) + rest;
        };
        QTest::addRow("older form with plugin")
                << legacy("aes-256-gcm:pw@Example.COM:8388",
                          u"/?plugin=obfs-local%3Bobfs%3Dhttp#n"_s)
                << u"ss://aes-256-gcm:pw@Example.COM:8388/?plugin=obfs-local%3Bobfs%3Dhttp#n"_s;
        QTest::addRow("older form, ipv6") << legacy("aes-256-gcm:pw@[2001:db8::1]:8388", u"#n"_s)
                                          << u"ss://aes-256-gcm:pw@[2001:db8::1]:8388#n"_s;
        QTest::addRow("older form, lone percent")
                << legacy("aes-256-gcm:pw@1.2.3.4:8388", u"?plugin=a%ZZ#n"_s)
                << u"ss://aes-256-gcm:pw@1.2.3.4:8388?plugin=a%ZZ#n"_s;
        QTest::addRow("older form, unicode host")
                << legacy("aes-256-gcm:pw@b\xc3\xbc"
                          "cher.example:8388",
                          u"#n"_s)
                << u"ss://aes-256-gcm:pw@b\u00fccher.example:8388#n"_s;
        QTest::addRow("older form, no port")
                << legacy("aes-256-gcm:pw@1.2.3.4", u"#n"_s) << u"ss://aes-256-gcm:pw@1.2.3.4#n"_s;
    }

    void listReadsLinksAsTheUrlParserDoes()
    {
        QFETCH(QString, link);
        QFETCH(QString, reference);
        QJsonArray parsed;
        QList<QString> tags;
        const bool accepted = parseHandler(QUrl(reference, QUrl::TolerantMode), parsed, tags,
                                           reference.left(reference.indexOf("://"_L1)));
        Subscription listed;
        parseShareLinkList(link.toUtf8(), listed);
        QCOMPARE(listed.outbounds.size(), accepted ? 1 : 0);
        if (!accepted)
            return;
        QJsonObject expected = parsed.first().toObject();
        QJsonObject actual = QJsonDocument::fromJson(listed.outbounds.first()).object();
        // Names are decoded from the text itself (compared in names()).
        if (link.contains(u'%'))
            expected.remove("tag"_L1), actual.remove("tag"_L1);
        QCOMPARE(compact(actual), compact(expected));
    }

    // The outbound text written for the configuration is the text Qt writes for the same object.
    void outboundTextIsCanonical()
    {
        const QByteArray text
                = "ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388/?plugin=obfs-local%3Bobfs%3Dhttp#a\n"
                  "ss://aes-256-gcm:p%22w%5C@1.2.3.4:8388/?plugin=v2ray;#%22q%22%5C\n"
                  "vless://id@[2001:db8::1]:443?flow=xtls-rprx-vision&security=reality&sni=s&pbk=K"
                  "&sid=1&alpn=h2,h3&type=ws&path=/p&host=h&tfo=1#%F0%9F%87%AF%F0%9F%87%B5\n"
                  "vless://id@5.6.7.8:443?security=tls&fp=ios&type=http&host=h&path=/x#b\n"
                  "vless://id@5.6.7.8:443?type=grpc&serviceName=svc#c\n"
                  "vless://id@5.6.7.8:443?type=httpupgrade&host=h#d\n"
                  "hy2://p%40ss@9.9.9.9:443?sni=s&insecure=1&obfs=salamander&obfs-password=o#e\n"
                  "hysteria2://pw@9.9.9.9:443?obfs=salamander#f\n"_ba;
        Subscription links;
        parseShareLinkList(text, links);
        QCOMPARE(links.outbounds.size(), 8);
        for (const QByteArray &json : std::as_const(links.outbounds)) {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(json, &error);
            QVERIFY2(error.error == QJsonParseError::NoError, json.constData());
            QCOMPARE(json, document.toJson(QJsonDocument::Compact));
        }
    }

    void dispatch_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<bool>("accepted");

        const QString ss = u"ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388#a"_s;
        const QString vless = u"vless://id@1.2.3.4:443#a"_s;
        const QString hy2 = u"hysteria2://pw@1.2.3.4:443#a"_s;
        QTest::addRow("ss") << ss << u"ss"_s << true;
        QTest::addRow("scheme text in capitals") << ss << u"SS"_s << true;
        QTest::addRow("vless") << vless << u"vless"_s << true;
        QTest::addRow("hysteria2") << hy2 << u"hysteria2"_s << true;
        QTest::addRow("hy2 reaches the hysteria parser")
                << u"hy2://pw@1.2.3.4:443"_s << u"hy2"_s << true;
        QTest::addRow("hysteria") << u"hysteria://pw@1.2.3.4:443"_s << u"Hysteria"_s << true;
        QTest::addRow("vmess refused") << u"vmess://id@1.2.3.4:443"_s << u"vmess"_s << false;
        QTest::addRow("trojan refused") << u"trojan://pw@1.2.3.4:443"_s << u"trojan"_s << false;
        QTest::addRow("unknown scheme") << u"socks://1.2.3.4:1080"_s << u"socks"_s << false;
        QTest::addRow("empty scheme text") << vless << QString() << false;
        QTest::addRow("scheme text and link disagree") << ss << u"vless"_s << false;
        QTest::addRow("hysteria link under the ss parser") << hy2 << u"ss"_s << false;
        QTest::addRow("invalid url") << u"vless://id@1.2.3.4:99999"_s << u"vless"_s << false;
    }

    void dispatch()
    {
        QFETCH(QString, link);
        QFETCH(QString, scheme);
        QFETCH(bool, accepted);
        QJsonArray outbounds;
        QList<QString> tags;
        QCOMPARE(parseHandler(QUrl(link), outbounds, tags, scheme), accepted);
        QCOMPARE(outbounds.size(), accepted ? 1 : 0);
        QCOMPARE(tags.size(), accepted ? 1 : 0);
    }

    void randomTagsAreDrawnPerLink_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("prefix");
        QTest::addRow("ss") << u"ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388"_s << u"ss-"_s;
        QTest::addRow("vless") << u"vless://id@1.2.3.4:443"_s << u"vless-"_s;
        QTest::addRow("hysteria2") << u"hysteria2://pw@1.2.3.4:443"_s << u"hysteria-"_s;
        QTest::addRow("hy2") << u"hy2://pw@1.2.3.4:443#"_s << u"hysteria-"_s;
        QTest::addRow("hysteria") << u"hysteria://pw@1.2.3.4:443"_s << u"hysteria-"_s;
    }

    void randomTagsAreDrawnPerLink()
    {
        QFETCH(QString, link);
        QFETCH(QString, prefix);
        QJsonArray outbounds;
        QList<QString> tags;
        for (int i = 0; i < 8; ++i)
            QVERIFY(parseShareLink(link, outbounds, tags));
        for (const QString &tag : std::as_const(tags))
            QVERIFY2(isRandomTag(tag, prefix), qPrintable(tag));
        QVERIFY(QSet<QString>(tags.cbegin(), tags.cend()).size() > 1);
    }

    void shadowsocks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QByteArray>("expected");

        const QByteArray basic
                = R"({"type":"shadowsocks","tag":"HK 01","server":"1.2.3.4","server_port":8388,"method":"aes-256-gcm","password":"pass"})";
        QTest::addRow("sip002 padded base64")
                << u"ss://YWVzLTI1Ni1nY206cGFzcw==@1.2.3.4:8388#HK%2001"_s << basic;
        QTest::addRow("sip002 unpadded base64")
                << u"ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388#HK 01"_s << basic;
        QTest::addRow("sip002 percent-encoded padding")
                << u"ss://YWVzLTI1Ni1nY206cGFzcw%3D%3D@1.2.3.4:8388#HK%2001"_s << basic;
        QTest::addRow("sip002 without fragment")
                << u"ss://YWVzLTI1Ni1nY206cGFzcw@host.example:443"_s
                << R"({"type":"shadowsocks","tag":"ss-#","server":"host.example","server_port":443,"method":"aes-256-gcm","password":"pass"})"_ba;
        QTest::addRow("password keeps later colons")
                << u"ss://YWVzLTEyOC1nY206cGE6c3M=@1.2.3.4:1#t"_s
                << R"({"type":"shadowsocks","tag":"t","server":"1.2.3.4","server_port":1,"method":"aes-128-gcm","password":"pa:ss"})"_ba;
        QTest::addRow("url-safe base64 user info")
                << u"ss://Y2hhY2hhMjAtaWV0Zi1wb2x5MTMwNTo_Pz4_@1.2.3.4:65535#t"_s
                << R"({"type":"shadowsocks","tag":"t","server":"1.2.3.4","server_port":65535,"method":"chacha20-ietf-poly1305","password":"??>?"})"_ba;
        QTest::addRow("url-safe base64 user info, percent-encoded padding")
                << u"ss://Y2hhY2hhMjAtaWV0Zi1wb2x5MTMwNTp4Pz4_fg%3D%3D@1.2.3.4:8388#t"_s
                << R"({"type":"shadowsocks","tag":"t","server":"1.2.3.4","server_port":8388,"method":"chacha20-ietf-poly1305","password":"x?>?~"})"_ba;
        QTest::addRow("standard base64 user info with +")
                << u"ss://Y2hhY2hhMjAtaWV0Zi1wb2x5MTMwNTphPz8+@1.2.3.4:8388#t"_s
                << R"({"type":"shadowsocks","tag":"t","server":"1.2.3.4","server_port":8388,"method":"chacha20-ietf-poly1305","password":"a??>"})"_ba;
        QTest::addRow("plain method:password (2022 cipher)")
                << u"ss://2022-blake3-aes-128-gcm:YctPZ6U7xPPcU%2Bgp3u%2BvJjO8jpM%3D@1.2.3.4:8388#t"_s
                << R"({"type":"shadowsocks","tag":"t","server":"1.2.3.4","server_port":8388,"method":"2022-blake3-aes-128-gcm","password":"YctPZ6U7xPPcU+gp3u+vJjO8jpM="})"_ba;
        QTest::addRow("plain user info fully percent-decoded")
                << u"ss://aes-256-gcm:p%40ss%20w%25rd%3A@1.2.3.4:8388#t"_s
                << R"({"type":"shadowsocks","tag":"t","server":"1.2.3.4","server_port":8388,"method":"aes-256-gcm","password":"p@ss w%rd:"})"_ba;
        QTest::addRow("sip002 ipv6 host without brackets")
                << u"ss://YWVzLTI1Ni1nY206cGFzcw@[2001:db8::1]:8388#t"_s
                << R"({"type":"shadowsocks","tag":"t","server":"2001:db8::1","server_port":8388,"method":"aes-256-gcm","password":"pass"})"_ba;
        QTest::addRow("plugin with options")
                << u"ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388/?plugin=obfs-local%3Bobfs%3Dhttp%3Bobfs-host%3Dexample.com#t"_s
                << R"({"type":"shadowsocks","tag":"t","server":"1.2.3.4","server_port":8388,"method":"aes-256-gcm","password":"pass","plugin":"obfs-local","plugin_opts":"obfs=http;obfs-host=example.com"})"_ba;
        QTest::addRow("plugin without options")
                << u"ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388?plugin=v2ray-plugin&other=x#t"_s
                << R"({"type":"shadowsocks","tag":"t","server":"1.2.3.4","server_port":8388,"method":"aes-256-gcm","password":"pass","plugin":"v2ray-plugin"})"_ba;
        QTest::addRow("plugin ending in ;")
                << u"ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388?plugin=simple-obfs;#t"_s
                << R"({"type":"shadowsocks","tag":"t","server":"1.2.3.4","server_port":8388,"method":"aes-256-gcm","password":"pass","plugin":"simple-obfs","plugin_opts":""})"_ba;
        QTest::addRow("first plugin value of two")
                << u"ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388?plugin=a%3Bb&plugin=c#t"_s
                << R"({"type":"shadowsocks","tag":"t","server":"1.2.3.4","server_port":8388,"method":"aes-256-gcm","password":"pass","plugin":"a","plugin_opts":"b"})"_ba;
        QTest::addRow("empty plugin")
                << u"ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388?plugin=#t"_s
                << R"({"type":"shadowsocks","tag":"t","server":"1.2.3.4","server_port":8388,"method":"aes-256-gcm","password":"pass"})"_ba;

        QTest::addRow("sip002 without port")
                << u"ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4#t"_s << QByteArray();
        QTest::addRow("sip002 port 0")
                << u"ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:0#t"_s << QByteArray();
        QTest::addRow("sip002 port above 65535")
                << u"ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:65536#t"_s << QByteArray();
        QTest::addRow("sip002 empty host")
                << u"ss://YWVzLTI1Ni1nY206cGFzcw@:8388#t"_s << QByteArray();
        QTest::addRow("user info without colon")
                << u"ss://aGVsbG8=@1.2.3.4:8388#t"_s << QByteArray();
        QTest::addRow("empty method") << u"ss://OnBhc3M=@1.2.3.4:8388#t"_s << QByteArray();
        QTest::addRow("empty password")
                << u"ss://YWVzLTI1Ni1nY206@1.2.3.4:8388#t"_s << QByteArray();
        QTest::addRow("plain empty password")
                << u"ss://aes-256-gcm:@1.2.3.4:8388#t"_s << QByteArray();
        QTest::addRow("empty user info") << u"ss://@1.2.3.4:8388#t"_s << QByteArray();
        QTest::addRow("no user info") << u"ss://1.2.3.4:8388#t"_s << QByteArray();

        // The older form: the whole authority is base64.
        QTest::addRow("older form")
                << u"ss://YWVzLTI1Ni1nY206cGFzc0AxLjIuMy40OjgzODg=#HK%2001"_s << basic;
        QTest::addRow("older form, percent-encoded padding")
                << u"ss://YWVzLTI1Ni1nY206cGFzc0AxLjIuMy40OjgzODg%3D#HK 01"_s << basic;
        QTest::addRow("older form, upper-case scheme, no fragment")
                << u"SS://YWVzLTI1Ni1nY206cGFzc0AxLjIuMy40OjgzODg"_s
                << R"({"type":"shadowsocks","tag":"ss-#","server":"1.2.3.4","server_port":8388,"method":"aes-256-gcm","password":"pass"})"_ba;
        QTest::addRow("older form, password with @")
                << u"ss://YWVzLTI1Ni1nY206cEBzc0Bob3N0LmV4YW1wbGU6ODM4OA==#t"_s
                << R"({"type":"shadowsocks","tag":"t","server":"host.example","server_port":8388,"method":"aes-256-gcm","password":"p@ss"})"_ba;
        QTest::addRow("older form, / and + in the base64")
                << u"ss://Y2hhY2hhMjAtaWV0Zi1wb2x5MTMwNTp4Pz4/fkBIb3N0LkV4YW1wbGU6ODM4OA==#t"_s
                << R"({"type":"shadowsocks","tag":"t","server":"host.example","server_port":8388,"method":"chacha20-ietf-poly1305","password":"x?>?~"})"_ba;
        QTest::addRow("older form, url-safe base64")
                << u"ss://Y2hhY2hhMjAtaWV0Zi1wb2x5MTMwNTo-Pj4_QEhvc3QuRXhhbXBsZTo4Mzg4#t"_s
                << R"({"type":"shadowsocks","tag":"t","server":"host.example","server_port":8388,"method":"chacha20-ietf-poly1305","password":">>>?"})"_ba;
        QTest::addRow("older form, ipv6 in brackets")
                << u"ss://YWVzLTI1Ni1nY206cGFzc0BbMjAwMTpkYjg6OjFdOjgzODg=#t"_s
                << R"({"type":"shadowsocks","tag":"t","server":"2001:db8::1","server_port":8388,"method":"aes-256-gcm","password":"pass"})"_ba;
        QTest::addRow("older form with plugin")
                << u"ss://YWVzLTI1Ni1nY206cGFzc0AxLjIuMy40OjgzODg=/?plugin=v2ray-plugin%3Bmode%3Dwebsocket#HK%2001"_s
                << R"({"type":"shadowsocks","tag":"HK 01","server":"1.2.3.4","server_port":8388,"method":"aes-256-gcm","password":"pass","plugin":"v2ray-plugin","plugin_opts":"mode=websocket"})"_ba;
        QTest::addRow("older form, port not a number")
                << u"ss://YWVzLTI1Ni1nY206cGFzc0Bob3N0LmV4YW1wbGU6YWJj#t"_s << QByteArray();
        QTest::addRow("older form, port -1")
                << u"ss://YWVzLTI1Ni1nY206cGFzc0Bob3N0LmV4YW1wbGU6LTE=#t"_s << QByteArray();
        QTest::addRow("older form, port 0")
                << u"ss://YWVzLTI1Ni1nY206cGFzc0Bob3N0LmV4YW1wbGU6MA==#t"_s << QByteArray();
        QTest::addRow("older form, port above 65535")
                << u"ss://YWVzLTI1Ni1nY206cGFzc0Bob3N0LmV4YW1wbGU6NzAwMDA=#t"_s << QByteArray();
        QTest::addRow("older form without port")
                << u"ss://YWVzLTI1Ni1nY206cGFzc0Bob3N0LmV4YW1wbGU=#t"_s << QByteArray();
        QTest::addRow("older form without @")
                << u"ss://YWVzLTI1Ni1nY206cGFzcy1ob3N0LmV4YW1wbGU6ODM4OA==#t"_s << QByteArray();
        QTest::addRow("older form, user part without colon")
                << u"ss://WVdKak9tUmxaZ0AxLjIuMy40OjgzODg=#t"_s << QByteArray();
        QTest::addRow("older form, not base64") << u"ss://%%%#t"_s << QByteArray();
    }

    void shadowsocks()
    {
        QFETCH(QString, link);
        QFETCH(QByteArray, expected);
        checkLink(link, expected);
    }

    void vless_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QByteArray>("expected");

        QTest::addRow("reality with every parameter")
                << u"vless://b831381d-6324-4d53-ad4f-8cda48b30811@1.2.3.4:443?encryption=none&flow=xtls-rprx-vision&security=reality&sni=www.example.com&fp=chrome&pbk=PUBKEY&sid=6ba85179&type=tcp&headerType=none#%F0%9F%87%AD%F0%9F%87%B0%20HK"_s
                << R"({"type":"vless","tag":"🇭🇰 HK","server":"1.2.3.4","server_port":443,"uuid":"b831381d-6324-4d53-ad4f-8cda48b30811","flow":"xtls-rprx-vision","packet_encoding":"xudp","tls":{"enabled":true,"server_name":"www.example.com","utls":{"enabled":true,"fingerprint":"chrome"},"reality":{"enabled":true,"public_key":"PUBKEY","short_id":"6ba85179"}}})"_ba;
        QTest::addRow("reality without pbk and sid")
                << u"vless://id@host.example:443?security=reality#r"_s
                << R"({"type":"vless","tag":"r","server":"host.example","server_port":443,"uuid":"id","packet_encoding":"xudp","tls":{"enabled":true,"utls":{"enabled":true,"fingerprint":"chrome"},"reality":{"enabled":true}}})"_ba;
        QTest::addRow("reality keeps the given fingerprint")
                << u"vless://id@host.example:443?security=reality&fp=firefox&pbk=K#r"_s
                << R"({"type":"vless","tag":"r","server":"host.example","server_port":443,"uuid":"id","packet_encoding":"xudp","tls":{"enabled":true,"utls":{"enabled":true,"fingerprint":"firefox"},"reality":{"enabled":true,"public_key":"K"}}})"_ba;
        QTest::addRow("tls without fingerprint has no utls")
                << u"vless://id@host.example:443?security=tls#r"_s
                << R"({"type":"vless","tag":"r","server":"host.example","server_port":443,"uuid":"id","packet_encoding":"xudp","tls":{"enabled":true}})"_ba;
        QTest::addRow("tls ignores pbk and sid")
                << u"vless://id@1.2.3.4:443?security=tls&pbk=K&sid=S&sni=a.example#t"_s
                << R"({"type":"vless","tag":"t","server":"1.2.3.4","server_port":443,"uuid":"id","packet_encoding":"xudp","tls":{"enabled":true,"server_name":"a.example"}})"_ba;
        QTest::addRow("security in capitals adds no tls")
                << u"vless://id@1.2.3.4:443?security=TLS&sni=a.example&fp=chrome#t"_s
                << R"({"type":"vless","tag":"t","server":"1.2.3.4","server_port":443,"uuid":"id","packet_encoding":"xudp"})"_ba;
        QTest::addRow("security none")
                << u"vless://id@1.2.3.4:443?security=none&fp=chrome&alpn=h2#t"_s
                << R"({"type":"vless","tag":"t","server":"1.2.3.4","server_port":443,"uuid":"id","packet_encoding":"xudp"})"_ba;
        QTest::addRow("alpn list")
                << u"vless://id@1.2.3.4:443?security=tls&alpn=h2%2Chttp%2F1.1#t"_s
                << R"({"type":"vless","tag":"t","server":"1.2.3.4","server_port":443,"uuid":"id","packet_encoding":"xudp","tls":{"enabled":true,"alpn":["h2","http/1.1"]}})"_ba;
        QTest::addRow("alpn trailing comma keeps an empty element")
                << u"vless://id@1.2.3.4:443?security=tls&alpn=h2,#t"_s
                << R"({"type":"vless","tag":"t","server":"1.2.3.4","server_port":443,"uuid":"id","packet_encoding":"xudp","tls":{"enabled":true,"alpn":["h2",""]}})"_ba;
        QTest::addRow("ws with path and host, fully decoded")
                << u"vless://id@1.2.3.4:443?type=ws&path=%2Fws%3Fed%3D2048%25&host=cdn.example.com#t"_s
                << R"({"type":"vless","tag":"t","server":"1.2.3.4","server_port":443,"uuid":"id","packet_encoding":"xudp","transport":{"type":"ws","path":"/ws?ed=2048%","headers":{"Host":"cdn.example.com"}}})"_ba;
        QTest::addRow("ws without path and host")
                << u"vless://id@1.2.3.4:443?type=ws#t"_s
                << R"({"type":"vless","tag":"t","server":"1.2.3.4","server_port":443,"uuid":"id","packet_encoding":"xudp","transport":{"type":"ws"}})"_ba;
        QTest::addRow("grpc keeps service name, drops path and host")
                << u"vless://id@1.2.3.4:443?type=grpc&serviceName=svc&path=/p&host=h#t"_s
                << R"({"type":"vless","tag":"t","server":"1.2.3.4","server_port":443,"uuid":"id","packet_encoding":"xudp","transport":{"type":"grpc","service_name":"svc"}})"_ba;
        QTest::addRow("http host as array")
                << u"vless://id@1.2.3.4:443?type=http&path=/p&host=h.example&serviceName=x#t"_s
                << R"({"type":"vless","tag":"t","server":"1.2.3.4","server_port":443,"uuid":"id","packet_encoding":"xudp","transport":{"type":"http","path":"/p","host":["h.example"]}})"_ba;
        QTest::addRow("httpupgrade host as text")
                << u"vless://id@1.2.3.4:443?type=httpupgrade&path=/u&host=h.example#t"_s
                << R"({"type":"vless","tag":"t","server":"1.2.3.4","server_port":443,"uuid":"id","packet_encoding":"xudp","transport":{"type":"httpupgrade","path":"/u","host":"h.example"}})"_ba;
        QTest::addRow("quic type only")
                << u"vless://id@1.2.3.4:443?type=quic&path=/p&host=h#t"_s
                << R"({"type":"vless","tag":"t","server":"1.2.3.4","server_port":443,"uuid":"id","packet_encoding":"xudp","transport":{"type":"quic"}})"_ba;
        QTest::addRow("tcp and unknown types add no transport")
                << u"vless://id@1.2.3.4:443?type=kcp&path=/p#t"_s
                << R"({"type":"vless","tag":"t","server":"1.2.3.4","server_port":443,"uuid":"id","packet_encoding":"xudp"})"_ba;
        QTest::addRow("tfo 1")
                << u"vless://id@1.2.3.4:443?tfo=1#t"_s
                << R"({"type":"vless","tag":"t","server":"1.2.3.4","server_port":443,"uuid":"id","packet_encoding":"xudp","tcp_fast_open":true})"_ba;
        QTest::addRow("tfo true")
                << u"vless://id@1.2.3.4:443?tfo=true#t"_s
                << R"({"type":"vless","tag":"t","server":"1.2.3.4","server_port":443,"uuid":"id","packet_encoding":"xudp"})"_ba;
        QTest::addRow("without user name")
                << u"vless://[2001:db8::2]:8443"_s
                << R"({"type":"vless","tag":"vless-#","server":"2001:db8::2","server_port":8443,"uuid":"","packet_encoding":"xudp"})"_ba;
        QTest::addRow("without port") << u"vless://id@1.2.3.4#t"_s << QByteArray();
        QTest::addRow("port 0") << u"vless://id@1.2.3.4:0#t"_s << QByteArray();
        QTest::addRow("empty host") << u"vless://id@:443#t"_s << QByteArray();
        QTest::addRow("port not a number") << u"vless://id@1.2.3.4:44x#t"_s << QByteArray();
    }

    void vless()
    {
        QFETCH(QString, link);
        QFETCH(QByteArray, expected);
        checkLink(link, expected);
    }

    void hysteria_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QByteArray>("expected");

        const QByteArray full
                = R"({"type":"hysteria2","tag":"H","server":"host.example","server_port":443,"password":"pw","tls":{"enabled":true,"server_name":"sni.example","insecure":true},"obfs":{"type":"salamander","password":"op"}})";
        const QString query
                = u"@host.example:443?sni=sni.example&insecure=1&obfs=salamander&obfs-password=op&up=100#H"_s;
        QTest::addRow("hysteria2") << u"hysteria2://pw"_s + query << full;
        QTest::addRow("hy2") << u"hy2://pw"_s + query << full;
        QTest::addRow("hysteria") << u"hysteria://pw"_s + query << full;
        QTest::addRow("scheme in capitals") << u"HY2://pw"_s + query << full;
        QTest::addRow("hy2 without fragment")
                << u"hy2://pw@1.2.3.4:443"_s
                << R"({"type":"hysteria2","tag":"hysteria-#","server":"1.2.3.4","server_port":443,"password":"pw","tls":{"enabled":true}})"_ba;
        QTest::addRow("insecure true is ignored")
                << u"hysteria2://pw@1.2.3.4:443?insecure=true#t"_s
                << R"({"type":"hysteria2","tag":"t","server":"1.2.3.4","server_port":443,"password":"pw","tls":{"enabled":true}})"_ba;
        QTest::addRow("obfs alone")
                << u"hysteria2://pw@1.2.3.4:443?obfs=salamander#t"_s
                << R"({"type":"hysteria2","tag":"t","server":"1.2.3.4","server_port":443,"password":"pw","tls":{"enabled":true},"obfs":{"type":"salamander"}})"_ba;
        QTest::addRow("obfs-password alone")
                << u"hysteria2://pw@1.2.3.4:443?obfs-password=op#t"_s
                << R"({"type":"hysteria2","tag":"t","server":"1.2.3.4","server_port":443,"password":"pw","tls":{"enabled":true}})"_ba;
        QTest::addRow("user:password stays whole")
                << u"hysteria2://user:secret@1.2.3.4:443#t"_s
                << R"({"type":"hysteria2","tag":"t","server":"1.2.3.4","server_port":443,"password":"user:secret","tls":{"enabled":true}})"_ba;
        QTest::addRow("password fully percent-decoded")
                << u"hysteria2://p%40ss%3Aw%25rd%2F%20x@1.2.3.4:443?sni=a%2Eb#t"_s
                << R"({"type":"hysteria2","tag":"t","server":"1.2.3.4","server_port":443,"password":"p@ss:w%rd/ x","tls":{"enabled":true,"server_name":"a.b"}})"_ba;
        QTest::addRow("without user info") << u"hysteria2://1.2.3.4:443#t"_s << QByteArray();
        QTest::addRow("without port") << u"hysteria2://pw@1.2.3.4#t"_s << QByteArray();
        QTest::addRow("port 0") << u"hy2://pw@1.2.3.4:0#t"_s << QByteArray();
        QTest::addRow("without host") << u"hysteria2://pw@:443#t"_s << QByteArray();
    }

    void hysteria()
    {
        QFETCH(QString, link);
        QFETCH(QByteArray, expected);
        checkLink(link, expected);
    }

    void lineWithoutSchemeSeparator()
    {
        QJsonArray outbounds;
        QList<QString> tags;
        QVERIFY(!parseShareLink(u"hy2:pw@1.2.3.4:443"_s, outbounds, tags));
        QVERIFY(!parseShareLink(u"://pw@1.2.3.4:443"_s, outbounds, tags));
        QVERIFY(parseShareLink(u"  hy2://pw@1.2.3.4:443#t \r"_s, outbounds, tags));
        QCOMPARE(tags, QList<QString>{ u"t"_s });
    }
};

QTEST_GUILESS_MAIN(TestLinkParser)
#include "tst_linkparser.moc"
