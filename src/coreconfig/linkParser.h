#pragma once

#include "coreconfig/subscription.h"

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>

enum class Protocol : int {
    Vless = 0,
    Vmess = 1,
    Shadowsocks = 2,
    Trojan = 3,
    Hysteria = 4,
    Hysteria2 = 5,
    Hy2 = 6,
    Unknown = 7,
};

// A link parser either appends one outbound object and its "tag" and returns true, or returns
// false and leaves both lists untouched.
using LinkParser = bool (*)(const QUrl &link, QJsonArray &outbounds, QList<QString> &tags);

extern const QMap<Protocol, QString> ProtocolName;
extern const QMap<QString, Protocol> SchemeToProtocol; // lower-case scheme text
extern const QMap<Protocol, LinkParser> ProtocolToParser; // Unknown maps to nullptr

// Lenient standard-alphabet base64: bytes outside the alphabet are skipped, the first "="
// ends the input, leftover bits are dropped. Never fails.
QByteArray base64_decode(const QByteArray &input);

// Hands the link to the parser of its scheme text (compared in lower case).
bool parseHandler(const QUrl &link, QJsonArray &outbounds, QList<QString> &tags,
                  const QString &scheme);

bool parseVmess(const QUrl &link, QJsonArray &outbounds, QList<QString> &tags);
bool parseTrojan(const QUrl &link, QJsonArray &outbounds, QList<QString> &tags);
bool parseSS(const QUrl &link, QJsonArray &outbounds, QList<QString> &tags);
bool parseVless(const QUrl &link, QJsonArray &outbounds, QList<QString> &tags);
bool parseHysteria(const QUrl &link, QJsonArray &outbounds, QList<QString> &tags);

// One share-link line: trimmed, split at its first "://" into scheme text and link, and read
// as a list reads its lines (an all-base64 Shadowsocks link is decoded first).
// False when the line holds no "://" or no parser accepts the link.
bool parseShareLink(const QString &line, QJsonArray &outbounds, QList<QString> &tags);

// A downloaded share-link list (a plain list when it holds "://", otherwise base64 in the
// standard or URL-safe alphabet, padded or not, wrapped or not), read line by line (lines end
// at "\n", "\r\n", "\r" or NUL) and appended to links. Every new tag is unique within links
// and never "proxy", "direct" or "urltest": a repeated name gets "-2", "-3", ... appended, a
// random tag is drawn again.
// linkParsed, when given, gets the result of every line that holds "://", in line order.
void parseShareLinkList(const QByteArray &body, Subscription &links,
                        const std::function<void(bool accepted)> &linkParsed = {});
// The same, for outbounds held as JSON objects.
void parseShareLinkList(const QByteArray &body, QJsonArray &outbounds, QList<QString> &tags,
                        const std::function<void(bool accepted)> &linkParsed = {});
