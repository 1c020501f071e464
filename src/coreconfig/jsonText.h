#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>

// Compact JSON text written directly, byte for byte as QJsonDocument writes it: strings escaped
// the same way (UTF-8, "\uXXXX" with lower-case hex for other control characters), keys given
// by the caller in ascending order.
namespace JsonText {

// The value of a hexadecimal digit in either letter case; -1 for any other character.
constexpr int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

inline void appendString(QByteArray &out, QByteArrayView utf8)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    qsizetype run = 0; // start of the bytes not yet copied
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const uchar c = uchar(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(utf8.sliced(run, i - run));
        run = i + 1;
        out += '\\';
        switch (c) {
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case '\b':
            out += 'b';
            break;
        case '\f':
            out += 'f';
            break;
        case '\n':
            out += 'n';
            break;
        case '\r':
            out += 'r';
            break;
        case '\t':
            out += 't';
            break;
        default:
            out += "u00";
            out += hex[c >> 4];
            out += hex[c & 0xf];
        }
    }
    out.append(utf8.sliced(run));
    out += '"';
}

inline void appendString(QByteArray &out, QStringView text)
{
    // Printable ASCII without escapes, the common case, is copied without a UTF-8 copy.
    const char16_t *units = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = units[i];
        if (c < 0x20 || c >= 0x80 || c == u'"' || c == u'\\')
            return appendString(out, QByteArrayView(text.toUtf8()));
    }
    const qsizetype start = out.size() + 1;
    out.resize(start + text.size() + 1);
    char *bytes = out.data();
    bytes[start - 1] = '"';
    for (qsizetype i = 0; i < text.size(); ++i)
        bytes[start + i] = char(units[i]);
    bytes[start + text.size()] = '"';
}

inline void appendString(QByteArray &out, QLatin1StringView text)
{
    appendString(out, QByteArrayView(text.data(), text.size()));
}

// ",\"key\":" (without the comma for the first member of an object).
inline void appendKey(QByteArray &out, const char *key, bool first = false)
{
    if (!first)
        out += ',';
    out += '"';
    out += key;
    out += "\":";
}

} // namespace JsonText
