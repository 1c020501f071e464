#include "buildsettings.h"
#include "coreconfig/configBuilder.h"
#include "coreconfig/linkParser.h"
#include "log.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTest>

#include <zlib.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QStringList builtInRuleSets{ u"geoip-cn.srs"_s, u"geoip-ir.srs"_s, u"geoip-ru.srs"_s,
                                   u"geosite-cn.srs"_s };

QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString rulesFolder()
{
    return dataFolder() + "/rules"_L1;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            && file.write(content) == content.size();
}

// A subscription as the link parsers turn it out.
struct Parsed
{
    QJsonArray outbounds;
    QStringList tags;
};

Parsed parseLinks(const QByteArray &text)
{
    Parsed parsed;
    parseShareLinkList(text.toBase64(), parsed.outbounds, parsed.tags);
    return parsed;
}

Parsed sampleSubscription()
{
    return parseLinks(
            "ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388#%F0%9F%87%AD%F0%9F%87%B0%20HK%2001\n"
            "vless://b831381d-6324-4d53-ad4f-8cda48b30811@5.6.7.8:443?security=reality&"
            "pbk=PUBKEY&sid=6ba8&sni=www.example.com&fp=chrome&flow=xtls-rprx-vision#JP 01\n"
            "hy2://secret@9.9.9.9:8443?sni=hy.example&obfs=salamander&obfs-password=op"
            "#US VIP 01\n"_ba);
}

// Golden documents name the data folder and the connectivity-check URL by placeholders.
// APPCLIENT_UPDATE_GOLDEN=1 rewrites them from the actual output (review the diff).
QByteArray withPlaceholders(QByteArray text)
{
    return text.replace(dataFolder().toUtf8(), "@DATA@")
            .replace(BuildSettings::connectivityCheckUrl().toUtf8(), "@CHECK_URL@");
}

void compareWithGolden(const QJsonObject &document, const QString &name)
{
    const QString path = QStringLiteral(APPCLIENT_GOLDEN_DIR "/") + name;
    const QByteArray actual = QJsonDocument(document).toJson(QJsonDocument::Indented);
    if (qEnvironmentVariableIsSet("APPCLIENT_UPDATE_GOLDEN"))
        QVERIFY(writeFile(path, withPlaceholders(actual)));

    QByteArray golden = readFile(path);
    QVERIFY2(!golden.isEmpty(), qPrintable(path));
    golden.replace("@DATA@", dataFolder().toUtf8())
            .replace("@CHECK_URL@", BuildSettings::connectivityCheckUrl().toUtf8());
    QJsonParseError error;
    const QJsonDocument expected = QJsonDocument::fromJson(golden, &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    QCOMPARE(actual, expected.toJson(QJsonDocument::Indented));
}

// "tag|type" of every outbound, in order.
QStringList outboundSummary(const QJsonArray &outbounds)
{
    QStringList summary;
    for (const QJsonValue &outbound : outbounds) {
        summary.append(outbound["tag"_L1].toString() + u'|' + outbound["type"_L1].toString());
    }
    return summary;
}

QStringList debugLines;
void collectDebugLine(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg)
        debugLines.append(message);
}

} // namespace

class TestConfigBuilder : public QObject
{
    Q_OBJECT

private slots:
    void init() { QDir(dataFolder()).removeRecursively(); }

    void goldenDocuments_data()
    {
        QTest::addColumn<QString>("golden");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("selector");
        QTest::addColumn<bool>("tun");

        const QString secret
                = u"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"_s;
        QTest::addRow("tun") << u"tun.json"_s << u"127.0.0.1:9090"_s << secret << u"proxy"_s
                             << true;
        QTest::addRow("mixed") << u"mixed.json"_s << u"127.0.0.1:9090"_s << secret << u"proxy"_s
                               << false;
        QTest::addRow("stored") << u"stored.json"_s << QString() << QString() << QString() << false;
    }

    void goldenDocuments()
    {
        QFETCH(QString, golden);
        QFETCH(QString, address);
        QFETCH(QString, secret);
        QFETCH(QString, selector);
        QFETCH(bool, tun);
        const Parsed parsed = sampleSubscription();
        QCOMPARE(parsed.tags.size(), 3);
        compareWithGolden(
                buildConfig(parsed.outbounds, parsed.tags, address, secret, selector, tun), golden);
    }

    void goldenMergeOfBuiltInTags()
    {
        // Lists keep tags apart from the built-in ones; single links (and configurations
        // stored by older versions) do not, and the builder merges them.
        Parsed parsed;
        for (const QString &link :
             { u"hy2://pw@1.1.1.1:443#first"_s, u"hy2://pw@2.2.2.2:443#direct"_s,
               u"vless://id@3.3.3.3:443#urltest"_s, u"hy2://pw@4.4.4.4:443#last"_s })
            QVERIFY(parseShareLink(link, parsed.outbounds, parsed.tags));
        compareWithGolden(buildConfig(parsed.outbounds, parsed.tags, u"127.0.0.1:9090"_s, u"s"_s,
                                      u"proxy"_s, false),
                          u"merge-builtin-tags.json"_s);
    }

    void goldenEmptyRulesFolder()
    {
        // Every copy fails: a folder stands where each file would go.
        for (const QString &name : builtInRuleSets)
            QVERIFY(QDir().mkpath(rulesFolder() + u'/' + name));
        const Parsed parsed = parseLinks("hy2://pw@1.1.1.1:443#only\n"_ba);
        compareWithGolden(buildConfig(parsed.outbounds, parsed.tags, u"127.0.0.1:9090"_s, u"s"_s,
                                      u"proxy"_s, false),
                          u"rules-empty.json"_s);
    }

    void goldenExtraRuleSetFiles()
    {
        QVERIFY(QDir().mkpath(rulesFolder()));
        for (const QString &name :
             { u"extra.srs"_s, u"geosite-xx.srs"_s, u"GEOSITE-xx.srs"_s, u"a.b.srs"_s,
               u"geoip-xx.srs"_s, u"UPPER.SRS"_s, u"notes.txt"_s, u"srs"_s })
            QVERIFY(writeFile(rulesFolder() + u'/' + name, "x"));
        QVERIFY(QDir().mkpath(rulesFolder() + "/geoip-dir.srs"_L1));
        const Parsed parsed = parseLinks("hy2://pw@1.1.1.1:443#only\n"_ba);
        compareWithGolden(buildConfig(parsed.outbounds, parsed.tags, u"127.0.0.1:9090"_s, u"s"_s,
                                      u"proxy"_s, false),
                          u"rules-extra.json"_s);
    }

    // The document written directly from outbound texts is byte for byte the one Qt writes
    // for the same configuration, merges of repeated and built-in tags included.
    void directTextMatchesQtText_data()
    {
        QTest::addColumn<QByteArray>("links");
        QTest::addColumn<bool>("tun");
        QTest::addColumn<QString>("address");
        const QByteArray sample
                = "ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388#%F0%9F%87%AD%F0%9F%87%B0%20HK%2001\n"
                  "vless://id@5.6.7.8:443?security=reality&pbk=K&sid=1&sni=s#JP \"quoted\" \\ 01\n"
                  "hy2://secret@9.9.9.9:8443?sni=hy.example&obfs=salamander#US VIP 01\n"_ba;
        QTest::addRow("tun with control API") << sample << true << u"127.0.0.1:9090"_s;
        QTest::addRow("stored form") << sample << false << QString();
        QTest::addRow("one outbound") << "hy2://pw@9.9.9.9:443#only"_ba << false << QString();
        QTest::addRow("names of every UTF-8 length")
                << "hy2://pw@9.9.9.9:443#\xC3\xA9t\xC3\xA9\n"
                   "hy2://pw@9.9.9.9:444#\xE6\x97\xA5\xE6\x9C\xAC 01\n"
                   "hy2://pw@9.9.9.9:445#%F0%9F%87%AF%F0%9F%87%B5 Tokyo\n"
                   "hy2://pw@9.9.9.9:446#\xE6\x97\xA5 \"01\" \\\n"_ba
                << true << u"127.0.0.1:9090"_s;
    }

    void directTextMatchesQtText()
    {
        QFETCH(QByteArray, links);
        QFETCH(bool, tun);
        QFETCH(QString, address);
        Subscription parsed;
        parseShareLinkList(links, parsed);
        const QString selector = address.isEmpty() ? QString() : u"proxy"_s;
        const auto compare = [&](const QByteArrayList &outbounds, const QStringList &tags) {
            QJsonArray array;
            for (const QByteArray &outbound : outbounds)
                array.append(QJsonDocument::fromJson(outbound).object());
            QCOMPARE(buildConfigJson(outbounds, tags, address, u"s3cret"_s, selector, tun),
                     QJsonDocument(buildConfig(array, tags, address, u"s3cret"_s, selector, tun))
                             .toJson(QJsonDocument::Compact));
        };
        compare(parsed.outbounds, parsed.tags);
        // Outbounds that share a tag, or take a built-in one, are merged as Qt's builder does.
        const QByteArray proxy = R"({"tag":"proxy","type":"vless"})";
        const QByteArray direct = R"({"tag":"direct","type":"vless"})";
        compare(parsed.outbounds + QByteArrayList{ parsed.outbounds.first() }, parsed.tags);
        compare(parsed.outbounds + QByteArrayList{ proxy, direct },
                parsed.tags + QStringList{ u"proxy"_s, u"direct"_s });
        compare({}, { u"a"_s });
        compare({}, {});
    }

    void emptyTagsGiveEmptyObject()
    {
        debugLines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collectDebugLine);
        const QJsonObject config = buildConfig(sampleSubscription().outbounds, {},
                                               u"127.0.0.1:9090"_s, u"s"_s, u"proxy"_s, true);
        qInstallMessageHandler(previous);
        QCOMPARE(config, QJsonObject());
        QCOMPARE(debugLines, QStringList{ u"No valid configurations found"_s });
        QVERIFY(!QFileInfo::exists(rulesFolder()));
    }

    void tagsWithoutOutboundsGiveFullDocument()
    {
        const QJsonObject config
                = buildConfig({}, { u"a"_s }, QString(), QString(), u"proxy"_s, false);
        QCOMPARE(config.keys(),
                 (QStringList{ u"dns"_s, u"experimental"_s, u"inbounds"_s, u"log"_s, u"outbounds"_s,
                               u"route"_s }));
        QCOMPARE(outboundSummary(config["outbounds"_L1].toArray()),
                 (QStringList{ u"proxy|selector"_s, u"urltest|urltest"_s, u"direct|direct"_s }));
    }

    void tunAndMixedDifferOnlyInInbounds()
    {
        const Parsed parsed = sampleSubscription();
        QJsonObject tun = buildConfig(parsed.outbounds, parsed.tags, u"127.0.0.1:9090"_s, u"s"_s,
                                      u"proxy"_s, true);
        QJsonObject mixed = buildConfig(parsed.outbounds, parsed.tags, u"127.0.0.1:9090"_s, u"s"_s,
                                        u"proxy"_s, false);
        const QJsonArray tunInbounds = tun.take("inbounds"_L1).toArray();
        const QJsonArray mixedInbounds = mixed.take("inbounds"_L1).toArray();
        QCOMPARE(tun, mixed);
        QCOMPARE(tunInbounds.size(), 1);
        QCOMPARE(tunInbounds[0]["tag"_L1].toString(), u"tun-in"_s);
        QCOMPARE(tunInbounds[0].toObject().size(), 9);
        QVERIFY(tunInbounds[0]["mtu"_L1].isDouble());
        QCOMPARE(mixedInbounds.size(), 1);
        QCOMPARE(mixedInbounds[0]["tag"_L1].toString(), u"mixed-in"_s);
        QCOMPARE(mixedInbounds[0].toObject().size(), 5);
        QCOMPARE(mixedInbounds[0]["listen_port"_L1].toInteger(), 1080);
    }

    void experimental_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QByteArray>("clashApi");

        QTest::addRow("no address") << QString() << u"s"_s << QByteArray();
        QTest::addRow("address and secret")
                << u"127.0.0.1:9090"_s << u"abc"_s
                << R"({"external_controller":"127.0.0.1:9090","secret":"abc"})"_ba;
        QTest::addRow("address with empty secret")
                << u"127.0.0.1:9090"_s << QString()
                << R"({"external_controller":"127.0.0.1:9090","secret":""})"_ba;
    }

    void experimental()
    {
        QFETCH(QString, address);
        QFETCH(QString, secret);
        QFETCH(QByteArray, clashApi);
        const QJsonObject experimental = createExperimental(address, secret);
        const QJsonObject cacheFile{ { u"enabled"_s, true },
                                     { u"path"_s, dataFolder() + "/cache.db"_L1 },
                                     { u"store_fakeip"_s, true } };
        QCOMPARE(experimental["cache_file"_L1].toObject(), cacheFile);
        QCOMPARE(experimental.contains("clash_api"_L1), !clashApi.isEmpty());
        QCOMPARE(experimental.size(), clashApi.isEmpty() ? 1 : 2);
        if (!clashApi.isEmpty())
            QCOMPARE(experimental["clash_api"_L1].toObject(),
                     QJsonDocument::fromJson(clashApi).object());
    }

    void outbounds_data()
    {
        QTest::addColumn<QByteArray>("outbounds");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QString>("selector");
        QTest::addColumn<QStringList>("expected"); // tag|type, in order

        QTest::addRow("repeated tag: first position, last object")
                << R"([{"tag":"x","type":"first"},{"tag":"y","type":"vless"},
                      {"tag":"x","type":"second"}])"_ba
                << QStringList{ u"x"_s, u"y"_s } << u"proxy"_s
                << QStringList{ u"x|second"_s, u"y|vless"_s, u"proxy|selector"_s,
                                u"urltest|urltest"_s, u"direct|direct"_s };
        QTest::addRow("built-in tags replace subscription outbounds in place")
                << R"([{"tag":"urltest","type":"vless"},{"tag":"a","type":"vless"},{"tag":"proxy","type":"ss"},{"tag":"direct","type":"hysteria2"}])"_ba
                << QStringList{ u"urltest"_s, u"a"_s, u"proxy"_s, u"direct"_s } << u"proxy"_s
                << QStringList{ u"urltest|urltest"_s, u"a|vless"_s, u"proxy|selector"_s,
                                u"direct|direct"_s };
        QTest::addRow("untagged outbounds merge; empty selector tag takes their place")
                << R"([{"type":"one"},{"tag":"b","type":"vless"},{"type":"two"},{"tag":7,"type":"three"}])"_ba
                << QStringList{ u"b"_s } << QString()
                << QStringList{ u"|selector"_s, u"b|vless"_s, u"urltest|urltest"_s,
                                u"direct|direct"_s };
        QTest::addRow("non-object elements read as untagged")
                << R"([42,{"tag":"b","type":"vless"}])"_ba << QStringList{ u"b"_s } << u"proxy"_s
                << QStringList{ u"|"_s, u"b|vless"_s, u"proxy|selector"_s, u"urltest|urltest"_s,
                                u"direct|direct"_s };
        QTest::addRow("tags and outbounds need not agree")
                << R"([{"tag":"unlisted","type":"vless"}])"_ba << QStringList{ u"ghost"_s }
                << u"proxy"_s
                << QStringList{ u"unlisted|vless"_s, u"proxy|selector"_s, u"urltest|urltest"_s,
                                u"direct|direct"_s };
    }

    void outbounds()
    {
        QFETCH(QByteArray, outbounds);
        QFETCH(QStringList, tags);
        QFETCH(QString, selector);
        QFETCH(QStringList, expected);

        const QJsonArray input = QJsonDocument::fromJson(outbounds).array();
        const QJsonArray result = createOutbounds(input, tags, selector);
        QCOMPARE(outboundSummary(result), expected);
        for (const QJsonValue &outbound : result) {
            const QString type = outbound["type"_L1].toString();
            if (type == "selector"_L1 || type == "urltest"_L1)
                QCOMPARE(outbound["outbounds"_L1].toArray(), QJsonArray::fromStringList(tags));
        }
    }

    void ruleSetsAreCopiedOnlyWhenMissing()
    {
        QVERIFY(QDir().mkpath(rulesFolder()));
        const QString kept = rulesFolder() + "/geoip-ir.srs"_L1;
        const QString empty = rulesFolder() + "/geosite-cn.srs"_L1;
        QVERIFY(writeFile(kept, "not the resource"));
        QVERIFY(writeFile(empty, QByteArray()));
        QFile::setPermissions(
                kept, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);

        const QJsonObject route = createRoute(u"proxy"_s);
        QCOMPARE(readFile(kept), "not the resource"_ba);
        QCOMPARE(QFileInfo(empty).size(), 0);
        QVERIFY(QFile::permissions(kept) & QFileDevice::ReadOther);
        QCOMPARE(route["rule_set"_L1].toArray().size(), 4);

        for (const QString &name : { u"geoip-cn.srs"_s, u"geoip-ru.srs"_s }) {
            const QString copy = rulesFolder() + u'/' + name;
            QCOMPARE(readFile(copy), readFile(u":/rules/"_s + name));
            QCOMPARE(QFile::permissions(copy) & 0x7077, // owner, group, other
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }

        // A removed copy comes back at the next build; the others stay as they are.
        const QString removed = rulesFolder() + "/geoip-cn.srs"_L1;
        QVERIFY(QFile::remove(removed));
        QVERIFY(writeFile(rulesFolder() + "/geoip-ru.srs"_L1, "changed"));
        createDNS();
        QCOMPARE(readFile(removed), readFile(u":/rules/geoip-cn.srs"_s));
        QCOMPARE(readFile(rulesFolder() + "/geoip-ru.srs"_L1), "changed"_ba);
    }

    // The folder is extracted and listed once: a file that appears later is not read again by
    // each build, until the folder or one of its rule sets has gone.
    void ruleSetsAreListedOncePerStart()
    {
        const auto tags = [] {
            QStringList names;
            for (const QJsonValue &ruleSet : createRoute(u"proxy"_s)["rule_set"_L1].toArray())
                names << ruleSet["tag"_L1].toString();
            return names;
        };
        const QStringList first = tags();
        QCOMPARE(first.size(), 4);
        QVERIFY(writeFile(rulesFolder() + "/geosite-late.srs"_L1, "x"));
        QCOMPARE(tags(), first);
        QCOMPARE(createDNS()["rules"_L1].toArray().size(), 3);

        QVERIFY(QFile::remove(rulesFolder() + "/geoip-cn.srs"_L1));
        QVERIFY(tags().contains(u"geosite-late"_s));
        QVERIFY(QFileInfo::exists(rulesFolder() + "/geoip-cn.srs"_L1));
    }

    void dataFolderIsCreatedByTheFirstBuild()
    {
        QVERIFY(!QFileInfo::exists(dataFolder()));
        const QJsonObject dns = createDNS();
        for (const QString &name : builtInRuleSets)
            QVERIFY(QFileInfo(rulesFolder() + u'/' + name).isFile());
        QCOMPARE(dns["rules"_L1].toArray().size(), 3);
    }

    void builtInRuleSetsAreValidBinaryRuleSets_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString &name : builtInRuleSets)
            QTest::addRow("%s", qPrintable(name)) << name;
    }

    void builtInRuleSetsAreValidBinaryRuleSets()
    {
        QFETCH(QString, name);
        QByteArray file = readFile(u":/rules/"_s + name);
        QVERIFY(file.size() > 4);
        QCOMPARE(file.left(3), "SRS"_ba);
        QCOMPARE(int(file.at(3)), 1);

        // The rest is one complete zlib stream and nothing after it.
        QByteArray content(1 << 20, Qt::Uninitialized);
        z_stream stream{};
        QCOMPARE(inflateInit(&stream), Z_OK);
        stream.next_in = reinterpret_cast<Bytef *>(file.data() + 4);
        stream.avail_in = uInt(file.size() - 4);
        QByteArray inflated;
        int status = Z_OK;
        while (status == Z_OK) {
            stream.next_out = reinterpret_cast<Bytef *>(content.data());
            stream.avail_out = uInt(content.size());
            status = inflate(&stream, Z_NO_FLUSH);
            inflated.append(content.constData(), content.size() - stream.avail_out);
        }
        inflateEnd(&stream);
        QCOMPARE(status, Z_STREAM_END);
        QCOMPARE(stream.avail_in, 0u);
        QVERIFY(!inflated.isEmpty());
#ifdef APPCLIENT_EMPTY_RULE_SETS
        QCOMPARE(inflated, QByteArray(1, '\0')); // a rule count of zero
#endif
    }
};

QTEST_GUILESS_MAIN(TestConfigBuilder)
#include "tst_configbuilder.moc"
