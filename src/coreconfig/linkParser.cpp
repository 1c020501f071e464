#include "linkParser.h"

#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <array>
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
    { u"vless"_s, Protocol::Vless },
    { u"vmess"_s, Protocol::Vmess },
    { u"ss"_s, Protocol::Shadowsocks },
    { u"trojan"_s, Protocol::Trojan },
    { u"hysteria"_s, Protocol::Hysteria },
    { u"hysteria2"_s, Protocol::Hysteria2 },
    { u"hy2"_s, Protocol::Hy2 },
    { QString(), Protocol::Unknown },
};

const QMap<Protocol, LinkParser> ProtocolToParser = {
    { Protocol::Vless, &parseVless },
    { Protocol::Vmess, &parseVmess },
    { Protocol::Shadowsocks, &parseSS },
    { Protocol::Trojan, &parseTrojan },
    { Protocol::Hysteria, &parseHysteria },
    { Protocol::Hysteria2, &parseHysteria },
    { Protocol::Hy2, &parseHysteria },
    { Protocol::Unknown, nullptr },
};

namespace {

bool isUsablePort(int port)
{
    return port >= 1 && port <= 65535;
}

// The fragment, or the prefix and a random number when there is none.
QString makeTag(const QUrl &link, QLatin1StringView prefix)
{
    QString tag = link.fragment();
    if (!tag.isEmpty())
        return tag;
    return prefix + QString::number(QRandomGenerator::global()->generate());
}

QString queryValue(const QUrlQuery &query, QLatin1StringView name)
{
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

// The whole user info with every percent escape decoded, ":" separator included.
QString decodedUserInfo(const QUrl &link)
{
    return QUrl::fromPercentEncoding(link.userInfo(QUrl::FullyEncoded).toUtf8());
}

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
QUrl legacyShadowsocksUrl(QStringView encoded, QStringView rest)
{
    if (encoded.endsWith(u'/'))
        encoded.chop(1);
    const QString text =
            decodeEitherBase64(QUrl::fromPercentEncoding(encoded.toString().toUtf8()));
    const qsizetype at = text.lastIndexOf(u'@');
    if (at < 0)
        return {};
    const auto [method, password] = splitCredentials(text.left(at));
    const QStringView hostPort = QStringView(text).mid(at + 1);
    const qsizetype colon = hostPort.lastIndexOf(u':');
    if (colon < 0)
        return {};
    QStringView host = hostPort.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    bool isNumber = false;
    const int port = hostPort.mid(colon + 1).toInt(&isNumber);
    if (method.isEmpty() || password.isEmpty() || host.isEmpty() || !isNumber
        || !isUsablePort(port))
        return {};

    QUrl url(u"ss://legacy"_s.append(rest), QUrl::TolerantMode);
    url.setUserName(method, QUrl::DecodedMode);
    url.setPassword(password, QUrl::DecodedMode);
    url.setHost(host.toString(), QUrl::DecodedMode);
    url.setPort(port);
    return url;
}

// The URL of a trimmed link line whose scheme text ends at schemeEnd.
QUrl linkUrl(const QString &line, qsizetype schemeEnd)
{
    const QStringView scheme = QStringView(line).left(schemeEnd);
    if (scheme.compare(u"ss", Qt::CaseInsensitive) == 0) {
        const QStringView afterScheme = QStringView(line).mid(schemeEnd + 3);
        qsizetype end = afterScheme.indexOf(u'?');
        const qsizetype hash = afterScheme.indexOf(u'#');
        if (end < 0 || (hash >= 0 && hash < end))
            end = hash;
        const QStringView authority = end < 0 ? afterScheme : afterScheme.left(end);
        if (!authority.contains(u'@'))
            return legacyShadowsocksUrl(authority,
                                        end < 0 ? QStringView() : afterScheme.mid(end));
    }
    return QUrl(line, QUrl::TolerantMode);
}

bool parseLinkLine(const QString &link, QJsonArray &outbounds, QList<QString> &tags)
{
    const qsizetype schemeEnd = link.indexOf("://"_L1);
    return parseHandler(linkUrl(link, schemeEnd), outbounds, tags, link.left(schemeEnd));
}

QJsonObject serverOutbound(QLatin1StringView type, const QString &tag, const QString &host,
                           int port)
{
    return { { "type"_L1, type },
             { "tag"_L1, tag },
             { "server"_L1, host },
             { "server_port"_L1, port } };
}

void appendOutbound(QJsonArray &outbounds, QList<QString> &tags, const QJsonObject &outbound,
                    const QString &tag)
{
    outbounds.append(outbound);
    tags.append(tag);
}

} // namespace

QByteArray base64_decode(const QByteArray &input)
{
    static const std::array<qint8, 256> values = [] {
        static const char alphabet[] =
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::array<qint8, 256> table;
        table.fill(-1);
        for (int i = 0; i < 64; ++i)
            table[uchar(alphabet[i])] = qint8(i);
        return table;
    }();

    QByteArray output;
    output.reserve(input.size() / 4 * 3 + 3);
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
            output.append(char((accumulator >> pending) & 0xFF));
            pending -= 8;
        }
    }
    return output;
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
    if (!link.isValid() || link.scheme() != "ss"_L1)
        return false;
    const QString host = link.host();
    const int port = link.port();
    if (!isUsablePort(port) || host.isEmpty())
        return false;
    const auto [method, password] = shadowsocksCredentials(decodedUserInfo(link));
    if (method.isEmpty() || password.isEmpty())
        return false;

    const QString tag = makeTag(link, "ss-"_L1);
    QJsonObject outbound = serverOutbound("shadowsocks"_L1, tag, host, port);
    outbound.insert("method"_L1, method);
    outbound.insert("password"_L1, password);
    const QString plugin = queryValue(QUrlQuery(link), "plugin"_L1);
    if (!plugin.isEmpty()) {
        const qsizetype separator = plugin.indexOf(u';');
        outbound.insert("plugin"_L1, plugin.left(separator));
        if (separator >= 0)
            outbound.insert("plugin_opts"_L1, plugin.mid(separator + 1));
    }
    appendOutbound(outbounds, tags, outbound, tag);
    return true;
}

bool parseVless(const QUrl &link, QJsonArray &outbounds, QList<QString> &tags)
{
    if (!link.isValid() || link.scheme() != "vless"_L1)
        return false;
    const QString host = link.host();
    const int port = link.port();
    if (!isUsablePort(port) || host.isEmpty())
        return false;

    const QString tag = makeTag(link, "vless-"_L1);
    const QUrlQuery query(link);
    QJsonObject outbound = serverOutbound("vless"_L1, tag, host, port);
    outbound.insert("uuid"_L1, link.userName());
    if (const QString flow = queryValue(query, "flow"_L1); !flow.isEmpty())
        outbound.insert("flow"_L1, flow);
    outbound.insert("packet_encoding"_L1, "xudp"_L1);

    const QString security = queryValue(query, "security"_L1);
    if (security == "tls"_L1 || security == "reality"_L1) {
        QJsonObject tls{ { "enabled"_L1, true } };
        if (const QString sni = queryValue(query, "sni"_L1); !sni.isEmpty())
            tls.insert("server_name"_L1, sni);
        if (const QString alpn = queryValue(query, "alpn"_L1); !alpn.isEmpty())
            tls.insert("alpn"_L1, QJsonArray::fromStringList(alpn.split(u',')));
        if (const QString fingerprint = queryValue(query, "fp"_L1); !fingerprint.isEmpty())
            tls.insert("utls"_L1,
                       QJsonObject{ { "enabled"_L1, true }, { "fingerprint"_L1, fingerprint } });
        if (security == "reality"_L1) {
            QJsonObject reality{ { "enabled"_L1, true } };
            if (const QString publicKey = queryValue(query, "pbk"_L1); !publicKey.isEmpty())
                reality.insert("public_key"_L1, publicKey);
            if (const QString shortId = queryValue(query, "sid"_L1); !shortId.isEmpty())
                reality.insert("short_id"_L1, shortId);
            tls.insert("reality"_L1, reality);
        }
        outbound.insert("tls"_L1, tls);
    }

    QString type = queryValue(query, "type"_L1);
    const QString path = queryValue(query, "path"_L1);
    const QString hostHeader = queryValue(query, "host"_L1);
    QJsonObject transport;
    if (type == "ws"_L1) {
        if (!path.isEmpty())
            transport.insert("path"_L1, path);
        if (!hostHeader.isEmpty())
            transport.insert("headers"_L1, QJsonObject{ { "Host"_L1, hostHeader } });
    } else if (type == "grpc"_L1) {
        if (const QString serviceName = queryValue(query, "serviceName"_L1);
            !serviceName.isEmpty())
            transport.insert("service_name"_L1, serviceName);
    } else if (type == "http"_L1) {
        if (!path.isEmpty())
            transport.insert("path"_L1, path);
        if (!hostHeader.isEmpty())
            transport.insert("host"_L1, QJsonArray{ hostHeader });
    } else if (type == "httpupgrade"_L1) {
        if (!path.isEmpty())
            transport.insert("path"_L1, path);
        if (!hostHeader.isEmpty())
            transport.insert("host"_L1, hostHeader);
    } else if (type != "quic"_L1) {
        type.clear();
    }
    if (!type.isEmpty()) {
        transport.insert("type"_L1, type);
        outbound.insert("transport"_L1, transport);
    }

    if (queryValue(query, "tfo"_L1) == "1"_L1)
        outbound.insert("tcp_fast_open"_L1, true);
    appendOutbound(outbounds, tags, outbound, tag);
    return true;
}

bool parseHysteria(const QUrl &link, QJsonArray &outbounds, QList<QString> &tags)
{
    const QString scheme = link.scheme();
    if (!link.isValid()
        || (scheme != "hysteria2"_L1 && scheme != "hysteria"_L1 && scheme != "hy2"_L1))
        return false;
    const QString host = link.host();
    const int port = link.port();
    if (host.isEmpty() || !isUsablePort(port))
        return false;
    const QString password = decodedUserInfo(link);
    if (password.isEmpty())
        return false;

    const QString tag = makeTag(link, "hysteria-"_L1);
    const QUrlQuery query(link);
    QJsonObject outbound = serverOutbound("hysteria2"_L1, tag, host, port);
    outbound.insert("password"_L1, password);
    QJsonObject tls{ { "enabled"_L1, true } };
    if (const QString sni = queryValue(query, "sni"_L1); !sni.isEmpty())
        tls.insert("server_name"_L1, sni);
    if (queryValue(query, "insecure"_L1) == "1"_L1)
        tls.insert("insecure"_L1, true);
    outbound.insert("tls"_L1, tls);
    if (const QString obfs = queryValue(query, "obfs"_L1); !obfs.isEmpty()) {
        QJsonObject obfsObject{ { "type"_L1, obfs } };
        if (const QString obfsPassword = queryValue(query, "obfs-password"_L1);
            !obfsPassword.isEmpty())
            obfsObject.insert("password"_L1, obfsPassword);
        outbound.insert("obfs"_L1, obfsObject);
    }
    appendOutbound(outbounds, tags, outbound, tag);
    return true;
}

bool parseShareLink(const QString &line, QJsonArray &outbounds, QList<QString> &tags)
{
    const QString link = line.trimmed();
    return link.contains("://"_L1) && parseLinkLine(link, outbounds, tags);
}

void parseShareLinkList(const QByteArray &body, QJsonArray &outbounds, QList<QString> &tags,
                        const std::function<void(bool accepted)> &linkParsed)
{
    const QString text = QString::fromUtf8(base64_decode(body));
    for (const QStringView part : QStringView(text).tokenize(u'\n', Qt::SkipEmptyParts)) {
        const QString link = part.trimmed().toString();
        if (!link.contains("://"_L1))
            continue;
        const bool accepted = parseLinkLine(link, outbounds, tags);
        if (linkParsed)
            linkParsed(accepted);
    }
}
