/*
 * Turns a list of outbounds and their tags into the proxy core's JSON configuration, either as a
 * QJsonObject or as compact text. The fixed sections come from small builders shared by both
 * forms. The text form goes through ConfigText, which prepares the surrounding pieces once and
 * sends the outbound texts through without parsing them, unless tags may clash. The "dns" and
 * "route" sections depend on the rule-set files on disk, which are unpacked and listed before
 * either section is built and then kept in a cache shared by later calls.
 */
#include "configBuilder.h"

#include "buildsettings.h"
#include "core/prefetch.h"
#include "jsonText.h"
#include "log.h"
#include "ownFiles.h"
#include "logCategories.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QStandardPaths>

#include <algorithm>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

// Falls back to Qt's standard location when ensureAppDataDir throws, so callers see no exception.
// The result can be empty, which extractRuleSets checks before it builds a path.
QString dataFolder()
{
    try {
        return ensureAppDataDir();
    } catch (const std::runtime_error &) {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    }
}

// Copies each built-in rule set that is missing into the rules folder, owner read/write, and
// returns that folder (empty when there is no data folder). Existing files are never replaced.
QString extractRuleSets()
{
    const QString data = dataFolder();
    if (data.isEmpty())
        return {};
    const QString folder = data + "/rules"_L1;
    makeFolder(folder);
    const QDir resources(u":/rules"_s);
    for (const QString &name : resources.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        const QString target = folder + u'/' + name;
        // QFile::exists follows links and is false for a link whose target is gone. The second
        // test catches that case, so nothing is written through such a link.
        if (QFile::exists(target) || QFileInfo(target).isSymLink())
            continue;
        QFile resource(resources.filePath(name));
        QString reason;
        // own-files: a resource built into the program
        if (resource.open(QIODevice::ReadOnly) && !saveFile(target, resource.readAll(), &reason))
            Logger() << "the rule set " << target.toStdString()
                     << " could not be saved: " << reason.toStdString();
    }
    // A rule set that could not be saved is logged and the loop goes on, so the folder is returned
    // even when some files are absent from it.
    return folder;
}

// One rule-set file. The kind decides which rules name it: Domain sets appear in "dns" and "route"
// rules, Ip sets in "route" rules, while Other sets are defined in "route" without a rule using
// them.
struct RuleSet
{
    enum Kind { Domain, Ip, Other };
    QString tag;
    QString fileName;
    Kind kind;
};

// Every "*.srs" file of the folder (suffix in any case), ordered by name without regard to case.
QList<RuleSet> listRuleSets(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    QFileInfoList files = QDir(folder).entryInfoList({ u"*.srs"_s }, QDir::Files);
    // The second comparison breaks ties between names that differ in case alone, which keeps the
    // order fixed from run to run: "A.srs" and "a.srs" compare equal at first, then "A.srs" comes
    // first.
    std::sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
        const int order = a.fileName().compare(b.fileName(), Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.fileName() < b.fileName();
    });
    QList<RuleSet> ruleSets;
    ruleSets.reserve(files.size());
    for (const QFileInfo &file : std::as_const(files)) {
        // Cuts at the last dot: "geoip-x.v2.SRS" gives the tag "geoip-x.v2". The full file name is
        // stored as well because the suffix and its letter case can't be rebuilt from the tag.
        const QString tag = file.completeBaseName();
        // The prefixes are matched with case, so "GeoIP-x.srs" becomes Other even though the file
        // search ignores the case of its suffix.
        const RuleSet::Kind kind = tag.startsWith("geosite-"_L1) ? RuleSet::Domain
                : tag.startsWith("geoip-"_L1)                    ? RuleSet::Ip
                                                                 : RuleSet::Other;
        ruleSets.append({ tag, file.fileName(), kind });
    }
    return ruleSets;
}

struct RuleSetFolder
{
    QString folder;
    QList<RuleSet> ruleSets;
};

// The rules folder and its rule sets, extracted and listed once per start; again only when the
// data folder moved or a built-in rule set is missing from the folder.
const RuleSetFolder &ruleSetFolder()
{
    // Callers get a reference to this one object, and a later call may refill it. They read it
    // while building a document and don't hold on to it.
    static RuleSetFolder cached;
    static const QStringList builtIn = QDir(u":/rules"_s).entryList(QDir::Files);
    // This has to be spelled exactly as extractRuleSets builds its folder; otherwise the
    // comparison below would fail and every call would extract and list again.
    const QString folder = dataFolder() + "/rules"_L1;
    // Checks the built-in names alone. A further "*.srs" file added while the program runs doesn't
    // cause a new listing and shows up after the next refresh or start.
    const bool current = !cached.folder.isEmpty() && cached.folder == folder
            && std::all_of(builtIn.cbegin(), builtIn.cend(), [&](const QString &name) {
                   return QFileInfo(folder + u'/' + name).isFile();
               });
    if (!current) {
        // Extraction comes first so that the listing includes the files just written. Without a
        // data folder both results are empty, and the next call tries again.
        cached.folder = extractRuleSets();
        cached.ruleSets = listRuleSets(cached.folder);
    }
    return cached;
}

// The "dns" and "route" sections for the rule sets of a folder.
QJsonObject dnsSection(const RuleSetFolder &folderRules);
// Declared here because ConfigText calls it; the body is in the second unnamed namespace further
// down, which is the same namespace within one source file.
QJsonObject routeSection(const RuleSetFolder &folderRules, const QString &finalTag);

// Keeps the order of the list. The result is empty when no set has this kind, and callers test for
// that before they add a rule.
QJsonArray tagsOfKind(const QList<RuleSet> &ruleSets, RuleSet::Kind kind)
{
    QJsonArray tags;
    for (const RuleSet &ruleSet : ruleSets) {
        if (ruleSet.kind == kind)
            tags.append(ruleSet.tag);
    }
    return tags;
}

QJsonObject urlTestOrSelector(QLatin1StringView type, const QStringList &tags, const QString &tag)
{
    return { { "type"_L1, type },
             { "tag"_L1, tag },
             { "outbounds"_L1, QJsonArray::fromStringList(tags) } };
}

// QJsonObject keeps its keys sorted, so the text has them in ascending order. The hand-written
// parts of ConfigText follow the same order.
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray compact(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// The member list of the selector and "urltest": the tags as a JSON array.
QByteArray memberList(const QStringList &tags)
{
    // Two brackets, then two quotes and a comma for each tag: "a" and "bc" give 2 + 4 + 5 = 11 for
    // the 10 bytes of ["a","bc"]. This is a reservation; longer UTF-8 text makes the buffer grow.
    qsizetype size = 2;
    for (const QString &tag : tags)
        size += tag.size() + 3; // most tags are ASCII or nearly so
    QByteArray members;
    members.reserve(size);
    members += '[';
    for (qsizetype i = 0; i < tags.size(); ++i) {
        Prefetch::ahead(tags, i);
        if (i > 0)
            members += ',';
        JsonText::appendString(members, tags.at(i));
    }
    members += ']';
    return members;
}

// The configuration document as a few texts and the outbounds between them, so that it can be
// written out in pieces (no copy of the whole) or copied once into one buffer.
class ConfigText
{
public:
    // Prepares every piece except the outbounds, which write takes from the caller's list. The
    // top-level keys ascend from "dns" to "route", so "outbounds" falls between the head and the
    // route text.
    ConfigText(const QByteArrayList &outbounds, const QStringList &tags,
               const QString &clashApiAddress, const QString &clashSecret,
               const QString &selectorTag, bool tunEnabled)
        : m_outbounds(outbounds)
    {
        // Every outbound has its own tag and none is a built-in one: nothing to merge.
        m_distinct = outbounds.size() == tags.size() && !tags.contains(selectorTag)
                && !tags.contains("urltest"_L1) && !tags.contains("direct"_L1);
        const RuleSetFolder &rules = ruleSetFolder();
        m_head = "{\"dns\":";
        m_head += compact(dnsSection(rules));
        m_head += ",\"experimental\":";
        m_head += compact(createExperimental(clashApiAddress, clashSecret));
        m_head += ",\"inbounds\":";
        m_head += compact(createInbounds(tunEnabled));
        m_head += ",\"log\":";
        m_head += compact(createLog());
        m_head += ",\"outbounds\":";

        // Used by both branches below. It starts with the comma after the "outbounds" array and
        // ends with the brace that closes the document.
        QByteArray route = ",\"route\":";
        route += compact(routeSection(rules, selectorTag));
        route += '}';
        // The slow path: the texts are parsed back into objects so that createOutbounds can merge
        // them by tag. m_merged then brings its own brackets, unlike the pieces of the other path.
        if (!m_distinct) {
            QJsonArray array;
            for (const QByteArray &outbound : outbounds)
                array.append(QJsonDocument::fromJson(outbound).object());
            m_merged = compact(createOutbounds(array, tags, selectorTag));
            m_tail = route;
            return;
        }
        // The selector and "urltest" objects, written directly (keys in ascending order).
        m_members = memberList(tags);
        // Finishes the selector after its member list and opens the "urltest" object up to its own
        // list, so one m_members text can serve both. The interval, idle timeout and tolerance
        // written here and in m_tail repeat those of createUrlTest; change them together.
        m_selectorEnd = ",\"tag\":";
        JsonText::appendString(m_selectorEnd, selectorTag);
        m_selectorEnd += ",\"type\":\"selector\"},{\"idle_timeout\":\"30m\",\"interval\":\"3m\","
                         "\"outbounds\":";
        m_tail = ",\"tag\":\"urltest\",\"tolerance\":50,\"type\":\"urltest\",\"url\":";
        JsonText::appendString(m_tail, BuildSettings::connectivityCheckUrl());
        // Closes "urltest", adds "direct" as the last element and ends the array that write opens
        // with "[".
        m_tail += "},";
        m_tail += compact(createDirect());
        m_tail += ']';
        m_tail += route;
    }

    // Hands the pieces to write in order; false as soon as write returns false.
    template<typename Write>
    bool write(Write write) const
    {
        if (!write(QByteArrayView(m_head)))
            return false;
        if (!m_distinct)
            return write(QByteArrayView(m_merged)) && write(QByteArrayView(m_tail));
        if (!write(QByteArrayView("[", 1)))
            return false;
        // A comma after every outbound needs no test for the last one, because the selector object
        // follows. Two outbounds A and B give [A,B,{"outbounds": and then the member list.
        for (const QByteArray &outbound : m_outbounds) {
            if (!write(QByteArrayView(outbound)) || !write(QByteArrayView(",", 1)))
                return false;
        }
        return write(SelectorStart) && write(QByteArrayView(m_members))
                && write(QByteArrayView(m_selectorEnd)) && write(QByteArrayView(m_members))
                && write(QByteArrayView(m_tail));
    }

private:
    static constexpr QByteArrayView SelectorStart = "{\"outbounds\":";

    // A reference, not a copy: the list must outlive this object. Both users build the object and
    // write it within a single call.
    const QByteArrayList &m_outbounds;
    // Chooses the path in the constructor and in write. It compares counts and looks for reserved
    // tags but doesn't look for repeats within tags, so callers must pass unique ones, as
    // TagRegistry hands them out.
    bool m_distinct = false;
    QByteArray m_head; // up to the "outbounds" array
    QByteArray m_merged; // the whole "outbounds" array when tags had to be merged
    QByteArray m_members; // the selector's and "urltest"'s member list
    QByteArray m_selectorEnd; // from the selector's tag to the "urltest" member list
    QByteArray m_tail; // from after the "urltest" member list to the end
};

} // namespace

QByteArray buildConfigJson(const QByteArrayList &outbounds, const QStringList &tags,
                           const QString &clashApiAddress, const QString &clashSecret,
                           const QString &selectorTag, bool tunEnabled)
{
    if (tags.isEmpty()) {
        qCDebug(lcCoreConfig) << "No valid configurations found";
        return "{}";
    }
    const ConfigText text(outbounds, tags, clashApiAddress, clashSecret, selectorTag, tunEnabled);
    // A reservation that append may exceed. With 100 tags and 100 outbounds of 300 bytes it is
    // 4096 + 6400 + 30100 = 40596 bytes; the extra byte per outbound is its comma.
    qsizetype size = 4096 + tags.size() * 64;
    for (const QByteArray &outbound : outbounds)
        size += outbound.size() + 1;
    QByteArray json;
    json.reserve(size);
    // The callback returns true every time, so the result of write carries no information here and
    // is dropped.
    text.write([&json](QByteArrayView piece) {
        json.append(piece);
        return true;
    });
    return json;
}

// When write gives false partway, the pieces before it have already been delivered, so the
// receiver is left with an incomplete document.
bool writeConfigJson(const std::function<bool(QByteArrayView)> &write,
                     const QByteArrayList &outbounds, const QStringList &tags,
                     const QString &clashApiAddress, const QString &clashSecret,
                     const QString &selectorTag, bool tunEnabled)
{
    if (tags.isEmpty()) {
        qCDebug(lcCoreConfig) << "No valid configurations found";
        return write("{}");
    }
    return ConfigText(outbounds, tags, clashApiAddress, clashSecret, selectorTag, tunEnabled)
            .write(write);
}

QJsonObject buildConfig(const QJsonArray &outbounds, const QStringList &tags,
                        const QString &clashApiAddress, const QString &clashSecret,
                        const QString &selectorTag, bool tunEnabled)
{
    if (tags.isEmpty()) {
        qCDebug(lcCoreConfig) << "No valid configurations found";
        return {};
    }
    const RuleSetFolder &rules = ruleSetFolder();
    QJsonObject config;
    // Merges by tag on every call, without the shortcut ConfigText takes. The order of the inserts
    // doesn't matter, since QJsonObject sorts its keys.
    config.insert("outbounds"_L1, createOutbounds(outbounds, tags, selectorTag));
    config.insert("log"_L1, createLog());
    config.insert("dns"_L1, dnsSection(rules));
    config.insert("inbounds"_L1, createInbounds(tunEnabled));
    config.insert("route"_L1, routeSection(rules, selectorTag));
    config.insert("experimental"_L1, createExperimental(clashApiAddress, clashSecret));
    return config;
}

QJsonObject createLog()
{
    return { { "level"_L1, "info"_L1 }, { "timestamp"_L1, true } };
}

QJsonArray createInbounds(bool tunEnabled)
{
    return { tunEnabled ? createTun() : createMixedProxy() };
}

QJsonObject createTun()
{
    return {
        { "type"_L1, "tun"_L1 },
        { "tag"_L1, "tun-in"_L1 },
        { "address"_L1, QJsonArray{ "172.19.0.1/30"_L1 } },
        { "auto_route"_L1, true },
        { "strict_route"_L1, true },
        { "sniff"_L1, true },
        { "stack"_L1, "mixed"_L1 },
        { "mtu"_L1, 1500 },
        { "interface_name"_L1, "tun0"_L1 },
    };
}

// Listens on the loopback address, so programs on this machine can reach the proxy port and other
// hosts cannot.
QJsonObject createMixedProxy()
{
    return {
        { "type"_L1, "mixed"_L1 },  { "tag"_L1, "mixed-in"_L1 }, { "listen"_L1, "127.0.0.1"_L1 },
        { "listen_port"_L1, 1080 }, { "sniff"_L1, true },
    };
}

QJsonArray createOutbounds(const QJsonArray &outbounds, const QStringList &tags,
                           const QString &selectorTag)
{
    QJsonArray combined = outbounds;
    // The built-in outbounds go last because a later object replaces an earlier one with the same
    // tag; a link named "direct" therefore can't displace the real one.
    combined.append(createSelector(tags, selectorTag));
    combined.append(createUrlTest(tags, u"urltest"_s));
    combined.append(createDirect());

    QJsonArray result;
    QHash<QString, qsizetype> positions;
    positions.reserve(combined.size());
    // Tags a, direct, a, then proxy, urltest, direct give four results: the second a at 0, the
    // built-in direct at 1, proxy at 2 and urltest at 3. Outbounds without a tag share the empty
    // one and merge as well.
    for (const QJsonValue &element : std::as_const(combined)) {
        const QJsonObject outbound = element.toObject();
        const QString tag = outbound.value("tag"_L1).toString();
        const auto position = positions.constFind(tag);
        if (position != positions.cend()) {
            result.replace(*position, outbound);
        } else {
            // The size is read before the append, when it equals the index the new element will
            // get. Replacing in place keeps the stored indexes valid.
            positions.insert(tag, result.size());
            result.append(outbound);
        }
    }
    return result;
}

QJsonObject createSelector(const QStringList &tags, const QString &tag)
{
    return urlTestOrSelector("selector"_L1, tags, tag);
}

QJsonObject createUrlTest(const QStringList &tags, const QString &tag)
{
    QJsonObject urlTest = urlTestOrSelector("urltest"_L1, tags, tag);
    urlTest.insert("url"_L1, BuildSettings::connectivityCheckUrl());
    urlTest.insert("interval"_L1, "3m"_L1);
    urlTest.insert("tolerance"_L1, 50);
    urlTest.insert("idle_timeout"_L1, "30m"_L1);
    return urlTest;
}

// The tag is referred to by name in the DNS servers and the route rules, so renaming it means
// changing those too.
QJsonObject createDirect()
{
    return { { "type"_L1, "direct"_L1 }, { "tag"_L1, "direct"_L1 } };
}

QJsonObject createExperimental(const QString &clashApiAddress, const QString &clashSecret)
{
    QJsonObject experimental;
    experimental.insert("cache_file"_L1,
                        QJsonObject{ { "enabled"_L1, true },
                                     { "path"_L1, dataFolder() + "/cache.db"_L1 },
                                     { "store_fakeip"_L1, true } });
    // Without an address the secret is left out along with the whole "clash_api" object.
    if (!clashApiAddress.isEmpty()) {
        experimental.insert("clash_api"_L1,
                            QJsonObject{ { "external_controller"_L1, clashApiAddress },
                                         { "secret"_L1, clashSecret } });
    }
    return experimental;
}

QJsonObject createDNS()
{
    return dnsSection(ruleSetFolder());
}

QJsonObject createRoute(const QString &finalTag)
{
    return routeSection(ruleSetFolder(), finalTag);
}

namespace {

QJsonObject dnsSection(const RuleSetFolder &folderRules)
{
    // "dns_proxy" may be given by host name, which "dns_direct" then resolves. Its detour is the
    // fixed tag "proxy", so the document needs an outbound with that tag.
    const QJsonArray servers{
        QJsonObject{ { "tag"_L1, "dns_fakeip"_L1 }, { "address"_L1, "fakeip"_L1 } },
        QJsonObject{ { "tag"_L1, "dns_proxy"_L1 },
                     { "address"_L1, BuildSettings::dnsRemote() },
                     { "address_resolver"_L1, "dns_direct"_L1 },
                     { "detour"_L1, "proxy"_L1 } },
        QJsonObject{ { "tag"_L1, "dns_direct"_L1 },
                     { "address"_L1, BuildSettings::dnsLocal() },
                     { "detour"_L1, "direct"_L1 } },
    };

    // Host names of the outbounds' own servers are resolved directly. Sent through the proxy, such
    // a lookup would need the connection it is meant to help open.
    QJsonArray rules{ QJsonObject{ { "outbound"_L1, "any"_L1 },
                                   { "server"_L1, "dns_direct"_L1 } } };
    const QJsonArray domainSets = tagsOfKind(folderRules.ruleSets, RuleSet::Domain);
    if (!domainSets.isEmpty()) {
        rules.append(
                QJsonObject{ { "rule_set"_L1, domainSets }, { "server"_L1, "dns_direct"_L1 } });
    }
    // Comes last because it matches every address lookup and the first matching rule decides. An A
    // query for a name in a domain set goes to "dns_direct", for another name to "dns_fakeip"; a
    // TXT query for that other name reaches "dns_proxy" through "final".
    rules.append(QJsonObject{ { "query_type"_L1, QJsonArray{ "A"_L1, "AAAA"_L1 } },
                              { "server"_L1, "dns_fakeip"_L1 } });

    return {
        { "servers"_L1, servers },
        { "rules"_L1, rules },
        { "final"_L1, "dns_proxy"_L1 },
        { "fakeip"_L1,
          QJsonObject{ { "enabled"_L1, true },
                       { "inet4_range"_L1, "198.18.0.0/15"_L1 },
                       { "inet6_range"_L1, "fc00::/18"_L1 } } },
        { "independent_cache"_L1, true },
    };
}

QJsonObject routeSection(const RuleSetFolder &folderRules, const QString &finalTag)
{
    const QString &folder = folderRules.folder;
    const QList<RuleSet> &ruleSets = folderRules.ruleSets;
    QJsonArray definitions;
    // Defines every set, Other included, with the path built from the real file name, since the
    // tag has lost the suffix.
    for (const RuleSet &ruleSet : ruleSets) {
        definitions.append(QJsonObject{ { "tag"_L1, ruleSet.tag },
                                        { "type"_L1, "local"_L1 },
                                        { "format"_L1, "binary"_L1 },
                                        { "path"_L1, folder + u'/' + ruleSet.fileName } });
    }

    // The DNS rule stands first so that a query to a resolver at a private address is answered by
    // the "dns" section instead of going out directly under the second rule. Recognising the
    // protocol relies on "sniff" in the inbounds.
    QJsonArray rules{
        QJsonObject{ { "protocol"_L1, "dns"_L1 }, { "action"_L1, "hijack-dns"_L1 } },
        QJsonObject{ { "ip_is_private"_L1, true }, { "outbound"_L1, "direct"_L1 } },
    };
    // Domain sets come before Ip sets, and a kind without sets adds no rule rather than one with
    // an empty list.
    for (const RuleSet::Kind kind : { RuleSet::Domain, RuleSet::Ip }) {
        const QJsonArray sets = tagsOfKind(ruleSets, kind);
        if (!sets.isEmpty())
            rules.append(QJsonObject{ { "rule_set"_L1, sets }, { "outbound"_L1, "direct"_L1 } });
    }

    QJsonObject route;
    if (!definitions.isEmpty())
        route.insert("rule_set"_L1, definitions);
    route.insert("rules"_L1, rules);
    // Takes the traffic that no rule above matched; both document builders pass the selector's tag
    // here.
    route.insert("final"_L1, finalTag);
    // Binds the core's own connections to the real network interface, which keeps them from
    // looping back into the tunnel when createTun routes all traffic there.
    route.insert("auto_detect_interface"_L1, true);
    return route;
}

} // namespace
