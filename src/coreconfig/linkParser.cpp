#include "linkParser.h"

#include "jsonText.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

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

constexpr QByteArrayView ByteOrderMark = "\xEF\xBB\xBF";

// Whether the text holds a byte order mark; quicker than a search for the whole mark.
bool containsByteOrderMark(QByteArrayView text)
{
    const char *end = text.data() + text.size();
    for (const char *p = text.data(); end - p >= 3; ++p) {
        p = static_cast<const char *>(std::memchr(p, ByteOrderMark[0], size_t(end - p - 2)));
        if (!p)
            break;
        if (QByteArrayView(p, 3) == ByteOrderMark)
            return true;
    }
    return false;
}

bool isUsablePort(int port)
{
    return port >= 1 && port <= 65535;
}

// The position of the first "://", or -1.
qsizetype indexOfSchemeEnd(QByteArrayView text)
{
    const char *begin = text.data();
    const char *end = begin + text.size();
    for (const char *p = begin; end - p >= 3; ++p) {
        p = static_cast<const char *>(std::memchr(p, ':', size_t(end - p - 2)));
        if (!p)
            break;
        if (p[1] == '/' && p[2] == '/')
            return p - begin;
    }
    return -1;
}

// Percent escapes decoded; a "%" that starts no escape stays as it is (as URL parsing in
// tolerant mode keeps it).
QByteArray percentDecoded(QByteArrayView text)
{
    static constexpr auto hexValues = [] {
        std::array<qint8, 256> table{};
        for (int c = 0; c < 256; ++c)
            table[c] = qint8(hexValue(char(c)));
        return table;
    }();
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *out = bytes.data();
    const uchar *in = reinterpret_cast<const uchar *>(text.data());
    const uchar *const end = in + text.size();
    while (in < end) {
        if (*in == '%' && end - in > 2) {
            const int high = hexValues[in[1]], low = hexValues[in[2]];
            if ((high | low) >= 0) {
                *out++ = char(high << 4 | low);
                in += 3;
                continue;
            }
        }
        *out++ = char(*in++);
    }
    bytes.truncate(out - bytes.constData());
    return bytes;
}

// The text itself, not copied: valid while the text is.
QByteArray referTo(QByteArrayView text)
{
    return QByteArray::fromRawData(text.data(), text.size());
}

// The bytes as valid UTF-8: malformed sequences replaced as QString::fromUtf8 replaces them.
QByteArray validUtf8(QByteArray bytes)
{
    return bytes.isValidUtf8() ? bytes : QString::fromUtf8(bytes).toUtf8();
}

// A name as shown: percent escapes decoded, control characters (U+0000-U+001F and
// U+007F-U+009F) and U+FEFF removed. It may refer to the text. (Readers of JSON, Qt's among
// them, may drop a U+FEFF that starts a string, so a name keeping one would not stay the same
// name from the tag list to the configuration and back.)
QByteArray cleanName(QByteArrayView text)
{
    QByteArray name = validUtf8(text.contains('%') ? percentDecoded(text) : referTo(text));
    // In valid UTF-8 the C0 controls and DEL are single bytes, the C1 controls 0xC2 0x80-0x9F,
    // U+FEFF 0xEF 0xBB 0xBF.
    const auto controlLength = [&name](qsizetype i) {
        const uchar c = uchar(name.at(i));
        if (c < 0x20 || c == 0x7f)
            return 1;
        if (c == 0xef)
            return uchar(name.at(i + 1)) == 0xbb && uchar(name.at(i + 2)) == 0xbf ? 3 : 0;
        return c == 0xc2 && uchar(name.at(i + 1)) < 0xa0 ? 2 : 0;
    };
    qsizetype kept = 0;
    while (kept < name.size() && controlLength(kept) == 0)
        ++kept;
    if (kept == name.size())
        return name;
    for (qsizetype i = kept; i < name.size();) {
        if (const int length = controlLength(i)) {
            i += length;
            continue;
        }
        name[kept++] = name.at(i++);
    }
    name.truncate(kept);
    return name;
}

// The parts of a share link that the writers read, as UTF-8. Parts read directly from a line
// refer to its text where they are that text as it is: a Link lives no longer than its line.
struct Link
{
    bool valid = false;
    QByteArray scheme; // lower case
    QByteArray host; // as QUrl::host gives it
    int port = -1;
    // As QUrl::userName gives it, for the VLESS writer; a plain link of another kind leaves
    // it empty when it holds an escape.
    QByteArray userName;
    QByteArray userInfo; // fully percent-decoded, ":" included
    QString name; // the fragment fully decoded, without control characters
    QByteArray nameUtf8; // the same as UTF-8
    QByteArray query; // the encoded query text

    void setName(QByteArrayView fragment)
    {
        nameUtf8 = cleanName(fragment);
        name = QString::fromUtf8(nameUtf8);
    }
};

// A URL's parts; its name is left to the caller.
Link linkFromUrl(const QUrl &url)
{
    Link link;
    link.valid = url.isValid();
    link.scheme = url.scheme().toUtf8();
    link.host = url.host().toUtf8();
    link.port = url.port();
    link.userName = url.userName().toUtf8();
    link.userInfo = QUrl::fromPercentEncoding(url.userInfo(QUrl::FullyEncoded).toUtf8()).toUtf8();
    link.query = url.query(QUrl::FullyEncoded).toLatin1();
    return link;
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isAsciiLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isAsciiDigit(c);
}

// The value of a non-empty run of at most five decimal digits; -1 for any other text.
int smallNumber(QByteArrayView digits)
{
    if (digits.isEmpty() || digits.size() > 5)
        return -1;
    int value = 0;
    for (const char c : digits) {
        if (!isAsciiDigit(c))
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// A dotted-quad IPv4 address in its plain form (no leading zeros, no other base).
bool isPlainIpv4(QByteArrayView host)
{
    int parts = 0;
    for (const char *p = host.begin(), *end = host.end();; p = std::find(p, end, '.') + 1) {
        const QByteArrayView part(p, std::find(p, end, '.'));
        const int value = smallNumber(part);
        if (value < 0 || value > 255 || (part.size() > 1 && part[0] == '0'))
            return false;
        if (++parts == 4 || part.end() == end)
            return parts == 4 && part.end() == end;
    }
}

// Printable ASCII that QUrl takes as it is: no space, no character it would encode, every "%"
// starting an escape (one that does not makes QUrl keep every escape of the link).
bool isPlainUrlText(QByteArrayView text)
{
    enum : char { Plain, Refused, Percent };
    static constexpr auto kinds = [] {
        std::array<char, 256> table{};
        for (int c = 0; c < 256; ++c)
            table[c] = c <= 0x20 || c >= 0x7f ? Refused : Plain;
        for (const char c : QByteArrayView("\"<>\\^`{|}[]"))
            table[uchar(c)] = Refused;
        table['%'] = Percent;
        return table;
    }();
    const uchar *const bytes = reinterpret_cast<const uchar *>(text.data());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Runs of plain characters, four at a time.
        while (i + 4 <= text.size()
               && (kinds[bytes[i]] | kinds[bytes[i + 1]] | kinds[bytes[i + 2]]
                   | kinds[bytes[i + 3]])
                       == Plain)
            i += 4;
        if (i == text.size())
            break;
        switch (kinds[bytes[i]]) {
        case Plain:
            break;
        case Refused:
            return false;
        default:
            if (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0)
                return false;
        }
    }
    return true;
}

// An ASCII host name or plain IPv4 address that QUrl keeps as it is (but for letter case): a
// name of at most 253 bytes whose labels hold 1 to 63 letters, digits and inner hyphens. QUrl
// refuses a label that starts or ends with a hyphen or is longer than 63 bytes.
bool isPlainHost(QByteArrayView host)
{
    constexpr qsizetype MaxName = 253;
    constexpr qsizetype MaxLabel = 63;
    if (host.isEmpty() || host.size() > MaxName || !isAsciiLetterOrDigit(host.front())
        || !isAsciiLetterOrDigit(host.back()))
        return false;
    if (isAsciiDigit(host[0]))
        return isPlainIpv4(host);
    qsizetype labelStart = 0;
    for (qsizetype i = 0; i < host.size(); ++i) {
        const char c = host[i];
        if (c == '.') {
            // The name ends in a letter or digit, so a dot is never last.
            if (i == labelStart || i - labelStart > MaxLabel || host[i - 1] == '-'
                || host[i + 1] == '-')
                return false;
            labelStart = i + 1;
            continue;
        }
        if (c == '-')
            continue;
        if (!isAsciiLetterOrDigit(c))
            return false;
        // An IDNA label ("xn--" in any letter case) is decoded by QUrl.
        if ((c | 0x20) == 'x' && host.mid(i + 1, 3).compare("n--", Qt::CaseInsensitive) == 0)
            return false;
    }
    return host.size() - labelStart <= MaxLabel;
}

// The text with ASCII letters in lower case; the text itself when it has no capitals.
QByteArray asciiLower(QByteArrayView text)
{
    if (std::none_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        return referTo(text);
    QByteArray lower(text.size(), Qt::Uninitialized);
    std::transform(text.begin(), text.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; });
    return lower;
}

// The parts of the common share link (printable ASCII up to the name, a plain host name or
// IPv4 address, no percent escapes in the path or, for VLESS, in the user name) read directly;
// nothing for any other link, which is left to QUrl. Gives what QUrl in tolerant mode gives for
// the same text.
std::optional<Link> plainLink(QByteArrayView line, qsizetype schemeEnd)
{
    const qsizetype hash = line.indexOf('#');
    const QByteArrayView beforeName = hash < 0 ? line : line.left(hash);
    if (!isPlainUrlText(beforeName))
        return std::nullopt;
    const QByteArrayView scheme = beforeName.left(schemeEnd);
    if (scheme.isEmpty() || !isAsciiLetterOrDigit(scheme[0]) || isAsciiDigit(scheme[0]))
        return std::nullopt;
    for (const char c : scheme) {
        if (!isAsciiLetterOrDigit(c) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    }

    const QByteArrayView rest = beforeName.mid(schemeEnd + 3);
    qsizetype authorityEnd = 0;
    while (authorityEnd < rest.size() && rest[authorityEnd] != '/' && rest[authorityEnd] != '?')
        ++authorityEnd;
    const QByteArrayView authority = rest.left(authorityEnd);
    const QByteArrayView afterAuthority = rest.mid(authorityEnd);
    const qsizetype question = afterAuthority.indexOf('?');
    const QByteArrayView path = question < 0 ? afterAuthority : afterAuthority.left(question);
    const QByteArrayView query = question < 0 ? QByteArrayView() : afterAuthority.mid(question + 1);
    const qsizetype at = authority.lastIndexOf('@');
    if (path.contains('%') || authority.indexOf('@') != at)
        return std::nullopt;
    const QByteArrayView userInfo = at < 0 ? QByteArrayView() : authority.left(at);
    const QByteArrayView hostPort = authority.mid(at + 1);
    const qsizetype separator = userInfo.indexOf(':');
    const QByteArrayView userName = separator < 0 ? userInfo : userInfo.left(separator);
    const bool escapedUserName = userName.contains('%');
    const QByteArray lowerScheme = asciiLower(scheme);
    // QUrl shows a user name half decoded; the VLESS writer needs it as QUrl gives it.
    if (escapedUserName && lowerScheme == "vless")
        return std::nullopt;
    const qsizetype colon = hostPort.lastIndexOf(':');
    const QByteArrayView host = colon < 0 ? hostPort : hostPort.left(colon);
    if (!isPlainHost(host))
        return std::nullopt;
    int port = -1;
    if (colon >= 0) {
        port = smallNumber(hostPort.mid(colon + 1));
        if (port < 0 || port > 65535)
            return std::nullopt;
    }

    Link link;
    link.valid = true;
    link.scheme = lowerScheme;
    link.host = asciiLower(host);
    link.port = port;
    link.userInfo
            = userInfo.contains('%') ? validUtf8(percentDecoded(userInfo)) : referTo(userInfo);
    if (!escapedUserName)
        link.userName = referTo(userName);
    link.query = referTo(query);
    return link;
}

// Builds one outbound as compact JSON text and its tag; false when the link is refused.
using OutboundWriter = bool (*)(const Link &link, JsonText::Buffer &json, QString &tag);

// The name, or the prefix and a random number when there is none.
QString makeTag(const Link &link, QLatin1StringView prefix)
{
    if (!link.name.isEmpty())
        return link.name;
    return prefix + QString::number(QRandomGenerator::global()->generate());
}

// The link's query items, looked up by exact name; values fully percent-decoded (UTF-8), the
// first occurrence of a repeated name, empty when missing. A value without escapes refers to
// the link's query text.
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
            if (key != name)
                continue;
            if (!value.contains('%'))
                return referTo(value);
            return validUtf8(percentDecoded(value));
        }
        return {};
    }

private:
    QVarLengthArray<std::pair<QByteArrayView, QByteArrayView>, 16> m_items;
};

enum class Base64Alphabet { Standard, UrlSafe, Either };

// The value of each byte in the base64 alphabet, -1 for bytes outside it; Either reads "+" and
// "/" as the standard alphabet does and "-" and "_" as the URL-safe one does.
constexpr std::array<qint8, 256> base64Values(Base64Alphabet alphabet)
{
    std::array<qint8, 256> table{};
    table.fill(-1);
    for (int i = 0; i < 26; ++i) {
        table['A' + i] = qint8(i);
        table['a' + i] = qint8(26 + i);
    }
    for (int i = 0; i < 10; ++i)
        table['0' + i] = qint8(52 + i);
    if (alphabet != Base64Alphabet::UrlSafe) {
        table['+'] = 62;
        table['/'] = 63;
    }
    if (alphabet != Base64Alphabet::Standard) {
        table['-'] = 62;
        table['_'] = 63;
    }
    return table;
}

// Each value of a base64 table at its place in a group of four characters; Base64Outside for
// bytes outside the alphabet.
using ShiftedBase64Values = std::array<std::array<quint32, 256>, 4>;
constexpr quint32 Base64Outside = 1u << 24;

constexpr ShiftedBase64Values shiftedBase64Values(const std::array<qint8, 256> &values)
{
    ShiftedBase64Values table{};
    for (int place = 0; place < 4; ++place) {
        for (int c = 0; c < 256; ++c)
            table[place][c]
                    = values[c] < 0 ? Base64Outside : quint32(values[c]) << (18 - 6 * place);
    }
    return table;
}

struct Base64Tables
{
    std::array<qint8, 256> values;
    ShiftedBase64Values shifted;
};

constexpr Base64Tables base64Tables(Base64Alphabet alphabet)
{
    const std::array<qint8, 256> values = base64Values(alphabet);
    return { values, shiftedBase64Values(values) };
}

// Lenient base64: bytes outside the alphabet are skipped, leftover bits are dropped. An "="
// ends the input when the padding ends it, and is skipped like any other byte otherwise (as
// QByteArray::fromBase64 does without strict checks). The input may come in pieces.
class Base64Decoder
{
public:
    enum class Padding { Ends, Skipped };

    Base64Decoder(Base64Alphabet alphabet, Padding padding)
        : m_tables(alphabet == Base64Alphabet::Standard          ? StandardTables
                           : alphabet == Base64Alphabet::UrlSafe ? UrlSafeTables
                                                                 : EitherTables),
          m_paddingEnds(padding == Padding::Ends)
    { }

    // Appends the bytes of the next piece of input to out; nothing once an "=" was read.
    void decode(QByteArrayView input, QByteArray &out)
    {
        if (m_ended)
            return;
        const qsizetype start = out.size();
        out.resize(start + input.size() / 4 * 3 + 3);
        // State in locals: the byte stores below could otherwise alias it.
        const qint8 *const values = m_tables.values.data();
        const auto &shifted = m_tables.shifted;
        quint32 accumulator = m_accumulator;
        int pending = m_pending;
        char *to = out.data() + start;
        const uchar *in = reinterpret_cast<const uchar *>(input.data());
        const uchar *const end = in + input.size();
        while (in < end) {
            // Four characters of the alphabet while no bits are pending: three bytes at once.
            if (pending == -8) {
                while (end - in >= 4) {
                    const quint32 bits = shifted[0][in[0]] | shifted[1][in[1]] | shifted[2][in[2]]
                            | shifted[3][in[3]];
                    if (bits & Base64Outside)
                        break;
                    to[0] = char(bits >> 16);
                    to[1] = char(bits >> 8);
                    to[2] = char(bits);
                    to += 3;
                    in += 4;
                }
                if (in == end)
                    break;
            }
            const uchar c = *in++;
            if (c == '=' && m_paddingEnds) {
                m_ended = true;
                break;
            }
            const qint8 value = values[c];
            if (value < 0)
                continue;
            accumulator = (accumulator << 6) | quint32(value);
            pending += 6;
            if (pending >= 0) {
                *to++ = char((accumulator >> pending) & 0xFF);
                pending -= 8;
            }
        }
        m_accumulator = accumulator;
        m_pending = pending;
        out.truncate(to - out.constData());
    }

    bool ended() const { return m_ended; }

private:
    static constexpr Base64Tables StandardTables = base64Tables(Base64Alphabet::Standard);
    static constexpr Base64Tables UrlSafeTables = base64Tables(Base64Alphabet::UrlSafe);
    static constexpr Base64Tables EitherTables = base64Tables(Base64Alphabet::Either);

    const Base64Tables &m_tables;
    const bool m_paddingEnds;
    quint32 m_accumulator = 0;
    int m_pending = -8; // bits in the accumulator not yet written, less 8
    bool m_ended = false;
};

// Base64 as QByteArray::fromBase64 reads it without strict checks.
QByteArray fromBase64(QByteArrayView text, bool urlSafe)
{
    QByteArray bytes;
    Base64Decoder(urlSafe ? Base64Alphabet::UrlSafe : Base64Alphabet::Standard,
                  Base64Decoder::Padding::Skipped)
            .decode(text, bytes);
    return bytes;
}

// Base64 in either alphabet (standard base64 never holds "-" or "_"), as valid UTF-8.
QByteArray decodeEitherBase64(QByteArrayView text)
{
    const bool urlSafe = text.contains('-') || text.contains('_');
    return validUtf8(fromBase64(text, urlSafe));
}

// Method and password, split at the first ":"; both empty without one.
std::pair<QByteArrayView, QByteArrayView> splitCredentials(QByteArrayView text)
{
    const qsizetype colon = text.indexOf(':');
    if (colon < 0)
        return {};
    return { text.first(colon), text.sliced(colon + 1) };
}

// The server of the older Shadowsocks form: base64("method:password@host:port"); nothing when
// the text does not decode to that shape.
struct LegacyServer
{
    QByteArray method;
    QByteArray password;
    QByteArray host;
    int port = -1;
};

std::optional<LegacyServer> decodeLegacyShadowsocks(QByteArrayView encoded)
{
    if (encoded.endsWith('/'))
        encoded.chop(1);
    const QByteArray text = encoded.contains('%')
            ? decodeEitherBase64(QUrl::fromPercentEncoding(encoded.toByteArray()).toUtf8())
            : decodeEitherBase64(encoded);
    const qsizetype at = text.lastIndexOf('@');
    if (at < 0)
        return std::nullopt;
    const auto [method, password] = splitCredentials(QByteArrayView(text).first(at));
    const QByteArrayView hostPort = QByteArrayView(text).sliced(at + 1);
    const qsizetype colon = hostPort.lastIndexOf(':');
    if (colon < 0)
        return std::nullopt;
    QByteArrayView host = hostPort.first(colon);
    if (host.startsWith('[') && host.endsWith(']'))
        host = host.mid(1, host.size() - 2);
    const QByteArrayView portText = hostPort.sliced(colon + 1);
    int port = smallNumber(portText);
    bool isNumber = port >= 0;
    if (!isNumber) // signs, spaces and the like, read as text reads them
        port = QString::fromUtf8(portText).toInt(&isNumber);
    if (method.isEmpty() || password.isEmpty() || host.isEmpty() || !isNumber
        || !isUsablePort(port))
        return std::nullopt;
    return LegacyServer{ method.toByteArray(), password.toByteArray(), host.toByteArray(), port };
}

// The older Shadowsocks form "ss://" + base64("method:password@host:port") [rest], rebuilt as a
// SIP002 URL. It is decoded from the raw text because URL parsing lower-cases the host and
// refuses "=". Gives an invalid URL when the text does not decode to that shape.
QUrl legacyShadowsocksUrl(QByteArrayView encoded, QByteArrayView rest)
{
    const std::optional<LegacyServer> server = decodeLegacyShadowsocks(encoded);
    if (!server)
        return {};
    QUrl url(u"ss://legacy"_s.append(QString::fromUtf8(rest)), QUrl::TolerantMode);
    url.setUserName(QString::fromUtf8(server->method), QUrl::DecodedMode);
    url.setPassword(QString::fromUtf8(server->password), QUrl::DecodedMode);
    url.setHost(QString::fromUtf8(server->host), QUrl::DecodedMode);
    url.setPort(server->port);
    return url;
}

// The same link read directly when its host and query are plain (see plainLink).
std::optional<Link> plainLegacyLink(QByteArrayView encoded, QByteArrayView rest)
{
    const std::optional<LegacyServer> server = decodeLegacyShadowsocks(encoded);
    if (!server)
        return Link(); // refused, as its invalid URL is
    const qsizetype hash = rest.indexOf('#');
    const QByteArrayView query = (hash < 0 ? rest : rest.left(hash)).mid(1); // after "?"
    if (!isPlainHost(server->host) || !isPlainUrlText(query))
        return std::nullopt;
    Link link;
    link.valid = true;
    link.scheme = "ss";
    link.host = server->host.toLower();
    link.port = server->port;
    link.userName = server->method;
    link.userInfo = server->method + ':' + server->password;
    link.query = query.toByteArray();
    return link;
}

// The authority of an "ss" link line and the rest after it, when it has the older all-base64
// form (no "@" before the query or name).
std::optional<std::pair<QByteArrayView, QByteArrayView>> legacyShadowsocksParts(QByteArrayView line,
                                                                                qsizetype schemeEnd)
{
    if (line.left(schemeEnd).compare("ss", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QByteArrayView afterScheme = line.mid(schemeEnd + 3);
    qsizetype end = afterScheme.indexOf('?');
    const qsizetype hash = afterScheme.indexOf('#');
    if (end < 0 || (hash >= 0 && hash < end))
        end = hash;
    const QByteArrayView authority = end < 0 ? afterScheme : afterScheme.left(end);
    if (authority.contains('@'))
        return std::nullopt;
    return std::pair{ authority, end < 0 ? QByteArrayView() : afterScheme.mid(end) };
}

// The URL of a trimmed link line whose scheme text ends at schemeEnd.
QUrl linkUrl(QByteArrayView line, qsizetype schemeEnd)
{
    if (const auto legacy = legacyShadowsocksParts(line, schemeEnd))
        return legacyShadowsocksUrl(legacy->first, legacy->second);
    return QUrl(QString::fromUtf8(line), QUrl::TolerantMode);
}

// The parts of a trimmed link line (valid UTF-8); its name is read from the text itself, every
// escape in it decoded (QUrl leaves all of them when one "%" starts no escape).
Link readLink(QByteArrayView line, qsizetype schemeEnd)
{
    const auto legacy = legacyShadowsocksParts(line, schemeEnd);
    std::optional<Link> link
            = legacy ? plainLegacyLink(legacy->first, legacy->second) : plainLink(line, schemeEnd);
    if (!link)
        link = linkFromUrl(linkUrl(line, schemeEnd));
    const qsizetype hash = line.indexOf('#');
    link->setName(hash < 0 ? QByteArrayView() : line.sliced(hash + 1));
    return std::move(*link);
}

// The members "server", "server_port" and "tag" that every outbound has.
void appendServerPortTag(JsonText::Buffer &json, const Link &link, const QString &tag)
{
    appendKey(json, "server");
    appendString(json, QByteArrayView(link.host));
    appendKey(json, "server_port");
    char digits[12];
    const auto written = std::to_chars(std::begin(digits), std::end(digits), link.port);
    json.append(digits, written.ptr - digits);
    appendKey(json, "tag");
    // The tag is the name when there is one.
    if (link.name.isEmpty())
        appendString(json, tag);
    else
        appendString(json, QByteArrayView(link.nameUtf8));
}

bool shadowsocksOutbound(const Link &link, JsonText::Buffer &json, QString &tag)
{
    if (!link.valid || link.scheme != "ss")
        return false;
    if (!isUsablePort(link.port) || link.host.isEmpty())
        return false;
    // User info: plain "method:password" (base64 never holds ":") or its base64.
    const QByteArray credentials
            = link.userInfo.contains(':') ? link.userInfo : decodeEitherBase64(link.userInfo);
    const auto [method, password] = splitCredentials(credentials);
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
    appendServerPortTag(json, link, tag);
    appendKey(json, "type");
    json += "\"shadowsocks\"}";
    return true;
}

// REALITY needs a uTLS fingerprint; the core refuses a REALITY client without one.
constexpr char DefaultRealityFingerprint[] = "chrome";

void appendVlessTls(JsonText::Buffer &json, const Query &query, bool reality)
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
void appendVlessTransport(JsonText::Buffer &json, const Query &query)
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

bool vlessOutbound(const Link &link, JsonText::Buffer &json, QString &tag)
{
    if (!link.valid || link.scheme != "vless")
        return false;
    if (!isUsablePort(link.port) || link.host.isEmpty())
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
    appendServerPortTag(json, link, tag);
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
    appendString(json, QByteArrayView(link.userName));
    json += '}';
    return true;
}

bool hysteriaOutbound(const Link &link, JsonText::Buffer &json, QString &tag)
{
    const QByteArray &scheme = link.scheme;
    if (!link.valid || (scheme != "hysteria2" && scheme != "hysteria" && scheme != "hy2"))
        return false;
    if (link.host.isEmpty() || !isUsablePort(link.port))
        return false;
    const QByteArray &password = link.userInfo;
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
    appendServerPortTag(json, link, tag);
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

OutboundWriter writerFor(QByteArrayView scheme)
{
    const auto is = [scheme](QByteArrayView name) {
        return scheme.compare(name, Qt::CaseInsensitive) == 0;
    };
    if (is("ss"))
        return &shadowsocksOutbound;
    if (is("vless"))
        return &vlessOutbound;
    if (is("hysteria2") || is("hy2") || is("hysteria"))
        return &hysteriaOutbound;
    return nullptr;
}

// Appends the link's outbound, written by writer, and its tag to the JSON-object lists.
bool appendOutbound(OutboundWriter writer, const Link &link, QJsonArray &outbounds,
                    QList<QString> &tags)
{
    JsonText::Buffer json;
    QString tag;
    if (!writer(link, json, tag))
        return false;
    outbounds.append(QJsonDocument::fromJson(json.toByteArray()).object());
    tags.append(tag);
    return true;
}

// Appends the outbound of a link parser's writer to the JSON-object lists.
bool appendParsed(OutboundWriter writer, const QUrl &url, QJsonArray &outbounds,
                  QList<QString> &tags)
{
    Link link = linkFromUrl(url);
    const QByteArray fragment = url.fragment(QUrl::FullyEncoded).toUtf8();
    link.setName(fragment);
    return appendOutbound(writer, link, outbounds, tags);
}

// Hands out tags unique within one list and never equal to a built-in outbound's tag, and
// appends them to that list. The list's tags are found through a table of their positions.
class TagRegistry
{
public:
    // expected: about how many tags will be claimed.
    TagRegistry(QStringList &tags, qsizetype expected) : m_tags(tags)
    {
        resize(m_tags.size() + expected + 64);
        for (qsizetype i = 0; i < m_tags.size(); ++i) {
            if (!contains(m_tags.at(i)))
                insert(i);
        }
    }

    // Appends the tag, or when it is taken a unique one made from it, and returns what was
    // appended. A taken name gets "-2", "-3", ... (so its cluster label stays); a taken random
    // tag ("<prefix><number>") gets a new number.
    const QString &claim(const QString &tag, bool random)
    {
        if (!contains(tag))
            return append(tag);
        QString unique = tag;
        if (random) {
            const QString prefix = tag.left(tag.lastIndexOf(u'-') + 1);
            while (contains(unique))
                unique = prefix + QString::number(QRandomGenerator::global()->generate());
        } else {
            int &suffix = m_nextSuffix[tag];
            do {
                unique = tag + u'-' + QString::number(suffix < 2 ? suffix = 2 : ++suffix);
            } while (contains(unique));
        }
        return append(unique);
    }

private:
    static constexpr qint32 Empty = -1;
    struct Slot
    {
        quint32 hash; // the low bits of the tag's hash
        qint32 position; // in the list, or Empty
    };

    static bool isBuiltIn(QStringView tag)
    {
        return tag == "proxy"_L1 || tag == "direct"_L1 || tag == "urltest"_L1;
    }

    bool contains(QStringView tag) const
    {
        if (isBuiltIn(tag))
            return true;
        const size_t hash = qHash(tag, m_seed);
        for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const Slot &slot = m_slots[i];
            if (slot.position == Empty)
                return false;
            if (slot.hash == quint32(hash) && m_tags.at(slot.position) == tag)
                return true;
        }
    }

    void insert(qsizetype position)
    {
        const size_t hash = qHash(QStringView(m_tags.at(position)), m_seed);
        size_t i = hash & m_mask;
        while (m_slots[i].position != Empty)
            i = (i + 1) & m_mask;
        m_slots[i] = { quint32(hash), qint32(position) };
        ++m_used;
    }

    // Room for count tags with the table at most three quarters full.
    void resize(qsizetype count)
    {
        size_t size = 16;
        while (size * 3 < size_t(count) * 4)
            size *= 2;
        m_slots.assign(size, Slot{ 0, Empty });
        m_mask = size - 1;
        m_used = 0;
    }

    const QString &append(const QString &tag)
    {
        m_tags.append(tag);
        if (size_t(m_used + 1) * 4 > m_slots.size() * 3) {
            resize(m_tags.size() * 2);
            for (qsizetype i = 0; i < m_tags.size(); ++i) {
                if (!contains(m_tags.at(i)))
                    insert(i);
            }
        } else {
            insert(m_tags.size() - 1);
        }
        return m_tags.constLast();
    }

    QStringList &m_tags;
    const size_t m_seed = QHashSeed::globalSeed(); // names come from outside
    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    qsizetype m_used = 0;
    QHash<QString, int> m_nextSuffix;
};

// A "tag" member in an outbound's JSON text written by this file's writers.
void replaceTag(JsonText::Buffer &json, const QString &oldTag, const QString &newTag)
{
    QByteArray oldMember = "\"tag\":";
    appendString(oldMember, oldTag);
    QByteArray newMember = "\"tag\":";
    appendString(newMember, newTag);
    QByteArray text = json.toByteArray();
    text.replace(text.indexOf(oldMember), oldMember.size(), newMember);
    json.clear();
    json += text;
}

// Lines of a share-link list end at "\n", "\r" and NUL.
bool isLineSeparator(char c)
{
    return c == '\n' || c == '\r' || c == '\0';
}

// Calls lineFound(line, schemeEnd) with every line of the list text that holds "://" once its
// byte order marks are removed: trimmed, as valid UTF-8 (malformed sequences replaced). Lines
// end at "\n", "\r" and NUL.
template<typename LineFound>
void forEachLinkLine(QByteArrayView text, LineFound lineFound)
{
    const auto isAsciiSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    const bool marked = containsByteOrderMark(text);
    const bool valid = text.isValidUtf8();
    // The next position of each separator at or after the line start, each text searched once.
    static constexpr char separators[] = { '\n', '\r', '\0' };
    std::array<qsizetype, 3> next{ -1, -1, -1 };
    const auto lineEnd = [&](qsizetype from) {
        qsizetype end = text.size();
        for (size_t k = 0; k < next.size(); ++k) {
            if (next[k] < from) {
                const void *found = std::memchr(text.data() + from, separators[k],
                                                size_t(text.size() - from));
                next[k] = found ? static_cast<const char *>(found) - text.data() : text.size();
            }
            end = std::min(end, next[k]);
        }
        return end;
    };
    QByteArray converted;
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype end = lineEnd(start);
        QByteArrayView bytes = text.sliced(start, end - start);
        start = end + 1;
        while (!bytes.isEmpty() && isAsciiSpace(bytes.front()))
            bytes = bytes.sliced(1);
        while (!bytes.isEmpty() && isAsciiSpace(bytes.back()))
            bytes.chop(1);
        if (bytes.isEmpty())
            continue;
        QByteArrayView line = bytes;
        // Marks, malformed UTF-8 and other white space at the ends go through QString.
        const bool marks = marked && containsByteOrderMark(bytes);
        if (marks || (!valid && !bytes.isValidUtf8()) || uchar(bytes.front()) >= 0x80
            || uchar(bytes.back()) >= 0x80) {
            if (!marks && indexOfSchemeEnd(bytes) < 0)
                continue;
            QString lineText = QString::fromUtf8(bytes);
            lineText.remove(QChar::ByteOrderMark);
            converted = QStringView(lineText).trimmed().toUtf8();
            line = converted;
        }
        const qsizetype schemeEnd = indexOfSchemeEnd(line);
        if (schemeEnd >= 0)
            lineFound(line, schemeEnd);
    }
}

// Calls lineFound as forEachLinkLine does for a downloaded share-link list: a plain list when it
// holds "://", otherwise base64 in the standard or URL-safe alphabet, padded or not, wrapped or
// not, decoded a piece at a time (a line at most is carried from one piece to the next).
template<typename LineFound>
void forEachListLine(const QByteArray &body, LineFound lineFound)
{
    if (indexOfSchemeEnd(body) >= 0)
        return forEachLinkLine(body, lineFound);
    constexpr qsizetype PieceSize = 16 * 1024; // small enough for the buffer to stay in the cache
    Base64Decoder decoder(Base64Alphabet::Either, Base64Decoder::Padding::Ends);
    // One buffer for every piece: the unfinished line moves to its front (removing the front
    // would only advance the start, and the buffer would creep into new memory piece by piece).
    QByteArray text;
    text.reserve(PieceSize / 4 * 3 + 4 * 1024);
    for (qsizetype at = 0; at < body.size() && !decoder.ended(); at += PieceSize) {
        decoder.decode(QByteArrayView(body).sliced(at, std::min(PieceSize, body.size() - at)),
                       text);
        qsizetype complete = text.size(); // up to the last separator
        while (complete > 0 && !isLineSeparator(text.at(complete - 1)))
            --complete;
        forEachLinkLine(QByteArrayView(text).first(complete), lineFound);
        const qsizetype unfinished = text.size() - complete;
        if (complete > 0 && unfinished > 0)
            std::memmove(text.data(), text.constData() + complete, size_t(unfinished));
        text.truncate(unfinished);
    }
    forEachLinkLine(text, lineFound);
}

} // namespace

QByteArray base64_decode(const QByteArray &input)
{
    QByteArray output;
    Base64Decoder(Base64Alphabet::Standard, Base64Decoder::Padding::Ends).decode(input, output);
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
    const QByteArray link = QStringView(line).trimmed().toUtf8();
    const qsizetype schemeEnd = indexOfSchemeEnd(link);
    const OutboundWriter writer = schemeEnd < 0 ? nullptr : writerFor(link.first(schemeEnd));
    return writer && appendOutbound(writer, readLink(link, schemeEnd), outbounds, tags);
}

void parseShareLinkList(const QByteArray &body, Subscription &links,
                        const std::function<void(bool accepted)> &linkParsed)
{
    TagRegistry registry(links.tags, body.size() / 256); // about the number of links
    JsonText::Buffer json; // one buffer for every outbound; each keeps a copy of its own size
    // The lists are sized once the first lines show how long a line is: they then neither grow
    // nor need copying to drop spare room at the end.
    constexpr qsizetype SampleLines = 64;
    const qsizetype listText = indexOfSchemeEnd(body) >= 0 ? body.size() : body.size() / 4 * 3;
    const qsizetype outboundsBefore = links.outbounds.size();
    const qsizetype tagsBefore = links.tags.size();
    qsizetype sampledLines = 0;
    qsizetype sampledBytes = 0;
    forEachListLine(body, [&](QByteArrayView line, qsizetype schemeEnd) {
        if (sampledLines < SampleLines) {
            sampledBytes += line.size() + 1;
            if (++sampledLines == SampleLines) {
                qsizetype lines = listText * SampleLines / sampledBytes;
                lines += lines / 32;
                links.outbounds.reserve(outboundsBefore + lines);
                links.tags.reserve(tagsBefore + lines);
            }
        }
        const OutboundWriter writer = writerFor(line.first(schemeEnd));
        QString tag;
        bool accepted = false;
        if (writer) {
            json.clear();
            const Link link = readLink(line, schemeEnd);
            accepted = writer(link, json, tag);
            if (accepted) {
                const QString &unique = registry.claim(tag, link.name.isEmpty());
                if (unique != tag)
                    replaceTag(json, tag, unique);
                links.outbounds.append(QByteArray(json.constData(), json.size()));
            }
        }
        if (linkParsed)
            linkParsed(accepted);
    });
    // The lists are kept as long as the subscription: more than a little spare room is dropped.
    if (links.outbounds.capacity() - links.outbounds.size() > links.outbounds.size() / 8)
        links.outbounds.squeeze();
    if (links.tags.capacity() - links.tags.size() > links.tags.size() / 8)
        links.tags.squeeze();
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
