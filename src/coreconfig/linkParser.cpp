#include "linkParser.h"

#include "jsonText.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QVarLengthArray>

#include <array>
#include <optional>
#include <utility>

using namespace Qt::Literals::StringLiterals;

const QMap<Protocol, QString> ProtocolName = {
    { Protocol::Vless, u"Vless"_s },
    { Protocol::Vmess, u"Vmess"_s },
    { Protocol::Shadowsocks, u"Shadowsocks"_s },
    { Protocol::Trojan, u"Trojan"_s },
    { Protocol::Hysteria, u"Hysteria"_s },
    { Protocol::Hysteria2, u"Hysteria2"_s },
    { Protocol::Hy2, u"Hy2"_s },
    { Protocol::Unknown, u"Unknown"_s },
};

const QMap<QString, Protocol> SchemeToProtocol = {
    { u"vless"_s, Protocol::Vless },       { u"vmess"_s, Protocol::Vmess },
    { u"ss"_s, Protocol::Shadowsocks },    { u"trojan"_s, Protocol::Trojan },
    { u"hysteria"_s, Protocol::Hysteria }, { u"hysteria2"_s, Protocol::Hysteria2 },
    { u"hy2"_s, Protocol::Hy2 },           { QString(), Protocol::Unknown },
};

const QMap<Protocol, LinkParser> ProtocolToParser = {
    { Protocol::Vless, &parseVless },       { Protocol::Vmess, &parseVmess },
    { Protocol::Shadowsocks, &parseSS },    { Protocol::Trojan, &parseTrojan },
    { Protocol::Hysteria, &parseHysteria }, { Protocol::Hysteria2, &parseHysteria },
    { Protocol::Hy2, &parseHysteria },      { Protocol::Unknown, nullptr },
};

namespace {

using JsonText::appendKey;
using JsonText::appendString;
using JsonText::hexValue;

bool isUsablePort(int port)
{
    return port >= 1 && port <= 65535;
}

// Percent escapes decoded; a "%" that starts no escape stays as it is (as URL parsing in
// tolerant mode keeps it).
QByteArray percentDecoded(QByteArrayView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int high = text[i] == '%' && i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = high < 0 ? -1 : hexValue(text[i + 2]);
        if (low < 0) {
            bytes += text[i];
            continue;
        }
        bytes += char(high * 16 + low);
        i += 2;
    }
    return bytes;
}

// A name as shown: percent escapes decoded, control characters removed.
QString cleanName(QStringView text)
{
    QString name = text.contains(u'%') ? QString::fromUtf8(percentDecoded(text.toUtf8()))
                                       : text.toString();
    name.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    return name;
}

// The parts of a share link that the parsers read.
struct Link
{
    bool valid = false;
    QString scheme; // lower case
    QString host; // as QUrl::host gives it
    int port = -1;
    QString userName; // as QUrl::userName gives it
    QString userInfo; // fully percent-decoded, ":" included
    QString name; // the fragment fully decoded, without control characters
    QByteArray query; // the encoded query text
};

Link linkFromUrl(const QUrl &url)
{
    Link link;
    link.valid = url.isValid();
    link.scheme = url.scheme();
    link.host = url.host();
    link.port = url.port();
    link.userName = url.userName();
    link.userInfo = QUrl::fromPercentEncoding(url.userInfo(QUrl::FullyEncoded).toUtf8());
    link.name = cleanName(url.fragment(QUrl::FullyEncoded));
    link.query = url.query(QUrl::FullyEncoded).toLatin1();
    return link;
}

bool isAsciiLetterOrDigit(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// A dotted-quad IPv4 address in its plain form (no leading zeros, no other base).
bool isPlainIpv4(QStringView host)
{
    int parts = 0;
    for (const QStringView part : host.tokenize(u'.')) {
        bool ok = false;
        const uint value = part.toUInt(&ok);
        if (!ok || value > 255 || part.isEmpty() || (part.size() > 1 && part[0] == u'0')
            || !isAsciiLetterOrDigit(part[0].unicode()))
            return false;
        ++parts;
    }
    return parts == 4;
}

// Printable ASCII that QUrl takes as it is: no space, no character it would encode, every "%"
// starting an escape (one that does not makes QUrl keep every escape of the link).
bool isPlainUrlText(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u <= 0x20 || u >= 0x7f)
            return false;
        switch (u) {
        case u'"':
        case u'<':
        case u'>':
        case u'\\':
        case u'^':
        case u'`':
        case u'{':
        case u'|':
        case u'}':
        case u'[':
        case u']':
            return false;
        case u'%':
            if (i + 2 >= text.size() || hexValue(char(text[i + 1].unicode())) < 0
                || hexValue(char(text[i + 2].unicode())) < 0)
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

// An ASCII host name or plain IPv4 address that QUrl keeps as it is (but for letter case).
bool isPlainHost(QStringView host)
{
    if (host.isEmpty() || !isAsciiLetterOrDigit(host.front().unicode())
        || !isAsciiLetterOrDigit(host.back().unicode()) || host.contains(".."_L1)
        || host.contains("xn--"_L1, Qt::CaseInsensitive)
        || (host[0].isDigit() && !isPlainIpv4(host)))
        return false;
    for (const QChar c : host) {
        if (!isAsciiLetterOrDigit(c.unicode()) && c != u'.' && c != u'-')
            return false;
    }
    return true;
}

// The parts of the common share link (printable ASCII up to the name, a plain host name or
// IPv4 address, no percent escapes in the user info) read directly; nothing for any other link,
// which is left to QUrl. Gives what QUrl in tolerant mode gives for the same text.
std::optional<Link> plainLink(QStringView line, qsizetype schemeEnd)
{
    const qsizetype hash = line.indexOf(u'#');
    const QStringView beforeName = hash < 0 ? line : line.left(hash);
    if (!isPlainUrlText(beforeName))
        return std::nullopt;
    const QStringView scheme = beforeName.left(schemeEnd);
    if (scheme.isEmpty() || !isAsciiLetterOrDigit(scheme[0].unicode()) || scheme[0].isDigit())
        return std::nullopt;
    for (const QChar c : scheme) {
        if (!isAsciiLetterOrDigit(c.unicode()) && c != u'+' && c != u'-' && c != u'.')
            return std::nullopt;
    }

    const QStringView rest = beforeName.mid(schemeEnd + 3);
    qsizetype authorityEnd = 0;
    while (authorityEnd < rest.size() && rest[authorityEnd] != u'/' && rest[authorityEnd] != u'?')
        ++authorityEnd;
    const QStringView authority = rest.left(authorityEnd);
    const QStringView afterAuthority = rest.mid(authorityEnd);
    const qsizetype question = afterAuthority.indexOf(u'?');
    const QStringView path = question < 0 ? afterAuthority : afterAuthority.left(question);
    const QStringView query = question < 0 ? QStringView() : afterAuthority.mid(question + 1);
    const qsizetype at = authority.lastIndexOf(u'@');
    if (path.contains(u'%') || authority.indexOf(u'@') != at)
        return std::nullopt;
    const QStringView userInfo = at < 0 ? QStringView() : authority.left(at);
    const QStringView hostPort = authority.mid(at + 1);
    if (userInfo.contains(u'%'))
        return std::nullopt;
    const qsizetype colon = hostPort.lastIndexOf(u':');
    const QStringView host = colon < 0 ? hostPort : hostPort.left(colon);
    if (!isPlainHost(host))
        return std::nullopt;
    int port = -1;
    if (colon >= 0) {
        const QStringView portText = hostPort.mid(colon + 1);
        bool ok = false;
        port = portText.toInt(&ok);
        if (!ok || portText.isEmpty() || portText.size() > 5 || port > 65535
            || !portText[0].isDigit())
            return std::nullopt;
    }

    Link link;
    link.valid = true;
    link.scheme = scheme.toString().toLower();
    link.host = host.toString().toLower();
    link.port = port;
    link.userInfo = userInfo.toString();
    const qsizetype separator = userInfo.indexOf(u':');
    link.userName = separator < 0 ? link.userInfo : link.userInfo.left(separator);
    link.query = query.toLatin1();
    return link;
}

// Builds one outbound as compact JSON text and its tag; false when the link is refused.
using OutboundWriter = bool (*)(const Link &link, QByteArray &json, QString &tag);

// The name, or the prefix and a random number when there is none.
QString makeTag(const Link &link, QLatin1StringView prefix)
{
    if (!link.name.isEmpty())
        return link.name;
    return prefix + QString::number(QRandomGenerator::global()->generate());
}

// The link's query items, looked up by exact name; values fully percent-decoded (UTF-8), the
// first occurrence of a repeated name, empty when missing.
class Query
{
public:
    explicit Query(const Link &link)
    {
        // Split once; the writers look up about ten names per link.
        const QByteArrayView text(link.query);
        for (qsizetype start = 0; start <= text.size();) {
            qsizetype end = text.indexOf('&', start);
            if (end < 0)
                end = text.size();
            const QByteArrayView item = text.sliced(start, end - start);
            start = end + 1;
            const qsizetype equals = item.indexOf('=');
            m_items.append({ equals < 0 ? item : item.first(equals),
                             equals < 0 ? QByteArrayView() : item.sliced(equals + 1) });
        }
    }

    QByteArray value(QByteArrayView name) const
    {
        for (const auto &[key, value] : m_items) {
            if (key.compare(name) != 0)
                continue;
            if (!value.contains('%'))
                return value.toByteArray();
            const QByteArray decoded = percentDecoded(value);
            return decoded.isValidUtf8() ? decoded : QString::fromUtf8(decoded).toUtf8();
        }
        return {};
    }

private:
    QVarLengthArray<std::pair<QByteArrayView, QByteArrayView>, 16> m_items;
};

// Base64 in either alphabet: standard base64 never holds "-" or "_".
QString decodeEitherBase64(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const bool urlSafe = bytes.contains('-') || bytes.contains('_');
    return QString::fromUtf8(QByteArray::fromBase64(
            bytes, urlSafe ? QByteArray::Base64UrlEncoding : QByteArray::Base64Encoding));
}

// Method and password, split at the first ":"; both empty without one.
std::pair<QString, QString> splitCredentials(const QString &text)
{
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0)
        return {};
    return { text.left(colon), text.mid(colon + 1) };
}

// Shadowsocks user info: plain "method:password" (base64 never holds ":") or its base64.
std::pair<QString, QString> shadowsocksCredentials(const QString &userInfo)
{
    return splitCredentials(userInfo.contains(u':') ? userInfo : decodeEitherBase64(userInfo));
}

// The older Shadowsocks form "ss://" + base64("method:password@host:port") [rest], rebuilt as a
// SIP002 URL. It is decoded from the raw text because URL parsing lower-cases the host and
// refuses "=". Gives an invalid URL when the text does not decode to that shape.
struct LegacyServer
{
    QString method;
    QString password;
    QString host;
    int port = -1;
};

// The server of the older Shadowsocks form: base64("method:password@host:port"); nothing when
// the text does not decode to that shape.
std::optional<LegacyServer> decodeLegacyShadowsocks(QStringView encoded)
{
    if (encoded.endsWith(u'/'))
        encoded.chop(1);
    const QString text = decodeEitherBase64(QUrl::fromPercentEncoding(encoded.toString().toUtf8()));
    const qsizetype at = text.lastIndexOf(u'@');
    if (at < 0)
        return std::nullopt;
    auto [method, password] = splitCredentials(text.left(at));
    const QStringView hostPort = QStringView(text).mid(at + 1);
    const qsizetype colon = hostPort.lastIndexOf(u':');
    if (colon < 0)
        return std::nullopt;
    QStringView host = hostPort.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    bool isNumber = false;
    const int port = hostPort.mid(colon + 1).toInt(&isNumber);
    if (method.isEmpty() || password.isEmpty() || host.isEmpty() || !isNumber
        || !isUsablePort(port))
        return std::nullopt;
    return LegacyServer{ std::move(method), std::move(password), host.toString(), port };
}

// The older Shadowsocks form "ss://" + base64("method:password@host:port") [rest], rebuilt as a
// SIP002 URL. It is decoded from the raw text because URL parsing lower-cases the host and
// refuses "=". Gives an invalid URL when the text does not decode to that shape.
QUrl legacyShadowsocksUrl(QStringView encoded, QStringView rest)
{
    const std::optional<LegacyServer> server = decodeLegacyShadowsocks(encoded);
    if (!server)
        return {};
    QUrl url(u"ss://legacy"_s.append(rest), QUrl::TolerantMode);
    url.setUserName(server->method, QUrl::DecodedMode);
    url.setPassword(server->password, QUrl::DecodedMode);
    url.setHost(server->host, QUrl::DecodedMode);
    url.setPort(server->port);
    return url;
}

// The same link read directly when its host and query are plain (see plainLink).
std::optional<Link> plainLegacyLink(QStringView encoded, QStringView rest)
{
    const std::optional<LegacyServer> server = decodeLegacyShadowsocks(encoded);
    if (!server)
        return Link(); // refused, as its invalid URL is
    const qsizetype hash = rest.indexOf(u'#');
    const QStringView query = (hash < 0 ? rest : rest.left(hash)).mid(1); // after "?"
    if (!isPlainHost(server->host) || !isPlainUrlText(query))
        return std::nullopt;
    Link link;
    link.valid = true;
    link.scheme = u"ss"_s;
    link.host = server->host.toLower();
    link.port = server->port;
    link.userName = server->method;
    link.userInfo = server->method + u':' + server->password;
    link.query = query.toLatin1();
    return link;
}

// The authority of an "ss" link line and the rest after it, when it has the older all-base64
// form (no "@" before the query or name).
std::optional<std::pair<QStringView, QStringView>> legacyShadowsocksParts(QStringView line,
                                                                          qsizetype schemeEnd)
{
    if (line.left(schemeEnd).compare(u"ss", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QStringView afterScheme = line.mid(schemeEnd + 3);
    qsizetype end = afterScheme.indexOf(u'?');
    const qsizetype hash = afterScheme.indexOf(u'#');
    if (end < 0 || (hash >= 0 && hash < end))
        end = hash;
    const QStringView authority = end < 0 ? afterScheme : afterScheme.left(end);
    if (authority.contains(u'@'))
        return std::nullopt;
    return std::pair{ authority, end < 0 ? QStringView() : afterScheme.mid(end) };
}

// The URL of a trimmed link line whose scheme text ends at schemeEnd.
QUrl linkUrl(QStringView line, qsizetype schemeEnd)
{
    if (const auto legacy = legacyShadowsocksParts(line, schemeEnd))
        return legacyShadowsocksUrl(legacy->first, legacy->second);
    return QUrl(line.toString(), QUrl::TolerantMode);
}

// The parts of a trimmed link line; its name is read from the text itself, every escape in it
// decoded (QUrl leaves all of them when one "%" starts no escape).
Link readLink(QStringView line, qsizetype schemeEnd)
{
    const auto legacy = legacyShadowsocksParts(line, schemeEnd);
    std::optional<Link> link
            = legacy ? plainLegacyLink(legacy->first, legacy->second) : plainLink(line, schemeEnd);
    if (!link)
        link = linkFromUrl(linkUrl(line, schemeEnd));
    const qsizetype hash = line.indexOf(u'#');
    link->name = hash < 0 ? QString() : cleanName(line.mid(hash + 1));
    return *link;
}

// The members "server", "server_port" and "tag" that every outbound has.
void appendServerPortTag(QByteArray &json, const QString &host, int port, const QString &tag)
{
    appendKey(json, "server");
    appendString(json, host);
    appendKey(json, "server_port");
    json += QByteArray::number(port);
    appendKey(json, "tag");
    appendString(json, tag);
}

bool shadowsocksOutbound(const Link &link, QByteArray &json, QString &tag)
{
    if (!link.valid || link.scheme != "ss"_L1)
        return false;
    const QString &host = link.host;
    const int port = link.port;
    if (!isUsablePort(port) || host.isEmpty())
        return false;
    const auto [method, password] = shadowsocksCredentials(link.userInfo);
    if (method.isEmpty() || password.isEmpty())
        return false;

    tag = makeTag(link, "ss-"_L1);
    json += '{';
    appendKey(json, "method", true);
    appendString(json, method);
    appendKey(json, "password");
    appendString(json, password);
    const QByteArray plugin = Query(link).value("plugin");
    if (!plugin.isEmpty()) {
        const qsizetype separator = plugin.indexOf(';');
        appendKey(json, "plugin");
        appendString(json, QByteArrayView(plugin).first(separator < 0 ? plugin.size() : separator));
        if (separator >= 0) {
            appendKey(json, "plugin_opts");
            appendString(json, QByteArrayView(plugin).sliced(separator + 1));
        }
    }
    appendServerPortTag(json, host, port, tag);
    appendKey(json, "type");
    json += "\"shadowsocks\"}";
    return true;
}

// REALITY needs a uTLS fingerprint; the core refuses a REALITY client without one.
constexpr char DefaultRealityFingerprint[] = "chrome";

void appendVlessTls(QByteArray &json, const Query &query, bool reality)
{
    appendKey(json, "tls");
    json += '{';
    bool first = true;
    if (const QByteArray alpn = query.value("alpn"); !alpn.isEmpty()) {
        appendKey(json, "alpn", std::exchange(first, false));
        json += '[';
        bool firstName = true;
        for (const QByteArray &name : alpn.split(',')) {
            if (!std::exchange(firstName, false))
                json += ',';
            appendString(json, name);
        }
        json += ']';
    }
    appendKey(json, "enabled", std::exchange(first, false));
    json += "true";
    if (reality) {
        appendKey(json, "reality");
        json += "{\"enabled\":true";
        if (const QByteArray publicKey = query.value("pbk"); !publicKey.isEmpty()) {
            appendKey(json, "public_key");
            appendString(json, publicKey);
        }
        if (const QByteArray shortId = query.value("sid"); !shortId.isEmpty()) {
            appendKey(json, "short_id");
            appendString(json, shortId);
        }
        json += '}';
    }
    if (const QByteArray sni = query.value("sni"); !sni.isEmpty()) {
        appendKey(json, "server_name");
        appendString(json, sni);
    }
    QByteArray fingerprint = query.value("fp");
    if (fingerprint.isEmpty() && reality)
        fingerprint = DefaultRealityFingerprint;
    if (!fingerprint.isEmpty()) {
        appendKey(json, "utls");
        json += "{\"enabled\":true,\"fingerprint\":";
        appendString(json, fingerprint);
        json += '}';
    }
    json += '}';
}

// The "transport" member for the link's "type"; nothing for "tcp", empty or unknown types.
void appendVlessTransport(QByteArray &json, const Query &query)
{
    const QByteArray type = query.value("type");
    const bool ws = type == "ws", grpc = type == "grpc", http = type == "http",
               upgrade = type == "httpupgrade";
    if (!ws && !grpc && !http && !upgrade && type != "quic")
        return;
    appendKey(json, "transport");
    json += '{';
    bool first = true;
    const QByteArray path = ws || http || upgrade ? query.value("path") : QByteArray();
    const QByteArray host = ws || http || upgrade ? query.value("host") : QByteArray();
    if (ws && !host.isEmpty()) {
        appendKey(json, "headers", std::exchange(first, false));
        json += "{\"Host\":";
        appendString(json, host);
        json += '}';
    }
    if ((http || upgrade) && !host.isEmpty()) {
        appendKey(json, "host", std::exchange(first, false));
        if (http)
            json += '[';
        appendString(json, host);
        if (http)
            json += ']';
    }
    if (!path.isEmpty()) {
        appendKey(json, "path", std::exchange(first, false));
        appendString(json, path);
    }
    if (grpc) {
        if (const QByteArray serviceName = query.value("serviceName"); !serviceName.isEmpty()) {
            appendKey(json, "service_name", std::exchange(first, false));
            appendString(json, serviceName);
        }
    }
    appendKey(json, "type", first);
    appendString(json, type);
    json += '}';
}

bool vlessOutbound(const Link &link, QByteArray &json, QString &tag)
{
    if (!link.valid || link.scheme != "vless"_L1)
        return false;
    const QString &host = link.host;
    const int port = link.port;
    if (!isUsablePort(port) || host.isEmpty())
        return false;

    tag = makeTag(link, "vless-"_L1);
    const Query query(link);
    json += '{';
    bool first = true;
    if (const QByteArray flow = query.value("flow"); !flow.isEmpty()) {
        appendKey(json, "flow", std::exchange(first, false));
        appendString(json, flow);
    }
    appendKey(json, "packet_encoding", first);
    json += "\"xudp\"";
    appendServerPortTag(json, host, port, tag);
    if (query.value("tfo") == "1") {
        appendKey(json, "tcp_fast_open");
        json += "true";
    }
    const QByteArray security = query.value("security");
    if (security == "tls" || security == "reality")
        appendVlessTls(json, query, security == "reality");
    appendVlessTransport(json, query);
    appendKey(json, "type");
    json += "\"vless\"";
    appendKey(json, "uuid");
    appendString(json, link.userName);
    json += '}';
    return true;
}

bool hysteriaOutbound(const Link &link, QByteArray &json, QString &tag)
{
    const QString &scheme = link.scheme;
    if (!link.valid || (scheme != "hysteria2"_L1 && scheme != "hysteria"_L1 && scheme != "hy2"_L1))
        return false;
    const QString &host = link.host;
    const int port = link.port;
    if (host.isEmpty() || !isUsablePort(port))
        return false;
    const QString &password = link.userInfo;
    if (password.isEmpty())
        return false;

    tag = makeTag(link, "hysteria-"_L1);
    const Query query(link);
    json += '{';
    bool first = true;
    if (const QByteArray obfs = query.value("obfs"); !obfs.isEmpty()) {
        appendKey(json, "obfs", std::exchange(first, false));
        json += '{';
        bool firstObfs = true;
        if (const QByteArray obfsPassword = query.value("obfs-password"); !obfsPassword.isEmpty()) {
            appendKey(json, "password", std::exchange(firstObfs, false));
            appendString(json, obfsPassword);
        }
        appendKey(json, "type", firstObfs);
        appendString(json, obfs);
        json += '}';
    }
    appendKey(json, "password", first);
    appendString(json, password);
    appendServerPortTag(json, host, port, tag);
    appendKey(json, "tls");
    json += "{\"enabled\":true";
    if (query.value("insecure") == "1") {
        appendKey(json, "insecure");
        json += "true";
    }
    if (const QByteArray sni = query.value("sni"); !sni.isEmpty()) {
        appendKey(json, "server_name");
        appendString(json, sni);
    }
    json += '}';
    appendKey(json, "type");
    json += "\"hysteria2\"}";
    return true;
}

OutboundWriter writerFor(QStringView scheme)
{
    const auto is
            = [scheme](QStringView name) { return scheme.compare(name, Qt::CaseInsensitive) == 0; };
    if (is(u"ss"))
        return &shadowsocksOutbound;
    if (is(u"vless"))
        return &vlessOutbound;
    if (is(u"hysteria2") || is(u"hy2") || is(u"hysteria"))
        return &hysteriaOutbound;
    return nullptr;
}

// Appends the outbound of a link parser's writer to the JSON-object lists.
bool appendParsed(OutboundWriter writer, const QUrl &url, QJsonArray &outbounds,
                  QList<QString> &tags)
{
    QByteArray json;
    QString tag;
    if (!writer(linkFromUrl(url), json, tag))
        return false;
    outbounds.append(QJsonDocument::fromJson(json).object());
    tags.append(tag);
    return true;
}

// Hands out tags unique within one list and never equal to a built-in outbound's tag.
class TagRegistry
{
public:
    // expected: about how many tags will be claimed.
    TagRegistry(const QStringList &existing, qsizetype expected)
        : m_taken(existing.cbegin(), existing.cend())
    {
        m_taken.reserve(existing.size() + expected + 64);
        for (const QLatin1StringView builtIn : { "proxy"_L1, "direct"_L1, "urltest"_L1 })
            m_taken.insert(QString(builtIn));
    }

    // A taken name gets "-2", "-3", ... (so its cluster label stays); a taken random tag
    // ("<prefix><number>") gets a new number.
    QString claim(const QString &tag, bool random)
    {
        const qsizetype before = m_taken.size();
        m_taken.insert(tag);
        if (m_taken.size() != before)
            return tag;
        QString unique = tag;
        if (random) {
            const QString prefix = tag.left(tag.lastIndexOf(u'-') + 1);
            while (m_taken.contains(unique))
                unique = prefix + QString::number(QRandomGenerator::global()->generate());
        } else {
            int &suffix = m_nextSuffix[tag];
            do {
                unique = tag + u'-' + QString::number(suffix < 2 ? suffix = 2 : ++suffix);
            } while (m_taken.contains(unique));
        }
        m_taken.insert(unique);
        return unique;
    }

private:
    QSet<QString> m_taken;
    QHash<QString, int> m_nextSuffix;
};

// A "tag" member in an outbound's JSON text written by this file's writers.
void replaceTag(QByteArray &json, const QString &oldTag, const QString &newTag)
{
    QByteArray oldMember = "\"tag\":";
    appendString(oldMember, oldTag);
    QByteArray newMember = "\"tag\":";
    appendString(newMember, newTag);
    json.replace(json.indexOf(oldMember), oldMember.size(), newMember);
}

// Lenient base64: bytes outside the alphabet are skipped, the first "=" ends the input, leftover
// bits are dropped. urlSafeToo also reads "-" and "_" as the URL-safe alphabet does.
QByteArray decodeBase64(QByteArrayView input, bool urlSafeToo)
{
    static constexpr auto tableFor = [](bool urlSafe) {
        constexpr char alphabet[]
                = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::array<qint8, 256> table{};
        table.fill(-1);
        for (int i = 0; i < 64; ++i)
            table[uchar(alphabet[i])] = qint8(i);
        if (urlSafe) {
            table[uchar('-')] = 62;
            table[uchar('_')] = 63;
        }
        return table;
    };
    static constexpr std::array<qint8, 256> standard = tableFor(false);
    static constexpr std::array<qint8, 256> either = tableFor(true);
    const std::array<qint8, 256> &values = urlSafeToo ? either : standard;

    QByteArray output(input.size() / 4 * 3 + 3, Qt::Uninitialized);
    char *out = output.data();
    quint32 accumulator = 0;
    int pending = -8;
    for (const char c : input) {
        if (c == '=')
            break;
        const qint8 value = values[uchar(c)];
        if (value < 0)
            continue;
        accumulator = (accumulator << 6) | quint32(value);
        pending += 6;
        if (pending >= 0) {
            *out++ = char((accumulator >> pending) & 0xFF);
            pending -= 8;
        }
    }
    output.truncate(out - output.constData());
    return output;
}

// Calls lineFound with every trimmed line of the UTF-8 list text that holds "://" once its byte
// order marks are removed. Lines end at "\n", "\r" and NUL.
template<typename LineFound>
void forEachLinkLine(QByteArrayView text, LineFound lineFound)
{
    const auto isSeparator = [](char c) { return c == '\n' || c == '\r' || c == '\0'; };
    const auto isAsciiSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    QString lineText;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isSeparator(text[i]))
            continue;
        QByteArrayView bytes = text.sliced(start, i - start);
        start = i + 1;
        while (!bytes.isEmpty() && isAsciiSpace(bytes.front()))
            bytes = bytes.sliced(1);
        while (!bytes.isEmpty() && isAsciiSpace(bytes.back()))
            bytes.chop(1);
        const bool hasByteOrderMark = bytes.contains("\xEF\xBB\xBF");
        if (!hasByteOrderMark && !bytes.contains("://"))
            continue;
        lineText = QString::fromUtf8(bytes);
        if (hasByteOrderMark)
            lineText.remove(QChar::ByteOrderMark);
        const QStringView line = QStringView(lineText).trimmed();
        const qsizetype schemeEnd = line.indexOf("://"_L1);
        if (schemeEnd >= 0)
            lineFound(line, schemeEnd);
    }
}

} // namespace

QByteArray base64_decode(const QByteArray &input)
{
    return decodeBase64(input, false);
}

bool parseHandler(const QUrl &link, QJsonArray &outbounds, QList<QString> &tags,
                  const QString &scheme)
{
    const Protocol protocol = SchemeToProtocol.value(scheme.toLower(), Protocol::Unknown);
    const LinkParser parser = ProtocolToParser.value(protocol, nullptr);
    return parser && parser(link, outbounds, tags);
}

bool parseVmess(const QUrl &, QJsonArray &, QList<QString> &)
{
    return false;
}

bool parseTrojan(const QUrl &, QJsonArray &, QList<QString> &)
{
    return false;
}

bool parseSS(const QUrl &link, QJsonArray &outbounds, QList<QString> &tags)
{
    return appendParsed(&shadowsocksOutbound, link, outbounds, tags);
}

bool parseVless(const QUrl &link, QJsonArray &outbounds, QList<QString> &tags)
{
    return appendParsed(&vlessOutbound, link, outbounds, tags);
}

bool parseHysteria(const QUrl &link, QJsonArray &outbounds, QList<QString> &tags)
{
    return appendParsed(&hysteriaOutbound, link, outbounds, tags);
}

bool parseShareLink(const QString &line, QJsonArray &outbounds, QList<QString> &tags)
{
    const QStringView link = QStringView(line).trimmed();
    const qsizetype schemeEnd = link.indexOf("://"_L1);
    const OutboundWriter writer = schemeEnd < 0 ? nullptr : writerFor(link.left(schemeEnd));
    QByteArray json;
    QString tag;
    if (!writer || !writer(readLink(link, schemeEnd), json, tag))
        return false;
    outbounds.append(QJsonDocument::fromJson(json).object());
    tags.append(tag);
    return true;
}

namespace {

// The UTF-8 text of a downloaded share-link list.
QByteArray shareLinkListText(const QByteArray &body)
{
    if (body.contains("://"))
        return body;
    return decodeBase64(body, true);
}

} // namespace

void parseShareLinkList(const QByteArray &body, Subscription &links,
                        const std::function<void(bool accepted)> &linkParsed)
{
    const QByteArray text = shareLinkListText(body);
    const qsizetype lines = text.count('\n') + 1; // about the number of links
    TagRegistry registry(links.tags, lines);
    links.outbounds.reserve(links.outbounds.size() + lines);
    links.tags.reserve(links.tags.size() + lines);
    QByteArray json; // one buffer for every outbound; each keeps a copy of its own size
    json.reserve(1024);
    forEachLinkLine(text, [&](QStringView line, qsizetype schemeEnd) {
        const OutboundWriter writer = writerFor(line.left(schemeEnd));
        QString tag;
        bool accepted = false;
        if (writer) {
            json.resize(0);
            const Link link = readLink(line, schemeEnd);
            accepted = writer(link, json, tag);
            if (accepted) {
                const QString unique = registry.claim(tag, link.name.isEmpty());
                if (unique != tag)
                    replaceTag(json, tag, unique);
                links.outbounds.append(QByteArray(json.constData(), json.size()));
                links.tags.append(unique);
            }
        }
        if (linkParsed)
            linkParsed(accepted);
    });
}

void parseShareLinkList(const QByteArray &body, QJsonArray &outbounds, QList<QString> &tags,
                        const std::function<void(bool accepted)> &linkParsed)
{
    Subscription links;
    links.tags = tags;
    parseShareLinkList(body, links, linkParsed);
    for (const QByteArray &json : std::as_const(links.outbounds))
        outbounds.append(QJsonDocument::fromJson(json).object());
    tags = links.tags;
}

QJsonArray Subscription::outboundArray() const
{
    QJsonArray array;
    for (const QByteArray &json : outbounds)
        array.append(QJsonDocument::fromJson(json).object());
    return array;
}
