#pragma once

#include <QByteArray>
#include <QChar>
#include <QLatin1StringView>
#include <QString>
#include <QStringDecoder>
#include <QStringView>

#include <algorithm>
#include <array>
#include <cstring>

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

// A text built piece by piece with its appends inline (QByteArray's are calls into Qt), for
// many small texts written one after another into the same buffer.
class Buffer
{
public:
    explicit Buffer(qsizetype capacity = 1024) { grow(capacity); }

    qsizetype size() const { return m_size; }
    const char *constData() const { return m_data; }
    QByteArray toByteArray() const { return QByteArray(m_data, m_size); }
    void clear() { m_size = 0; }
    void truncate(qsizetype size) { m_size = std::min(size, m_size); }
    void reserve(qsizetype capacity)
    {
        if (capacity > m_capacity)
            grow(capacity);
    }

    // Makes room for count more bytes at the end and returns where they start.
    char *room(qsizetype count)
    {
        if (m_capacity - m_size < count)
            grow(std::max(m_size + count, m_capacity * 2));
        char *at = m_data + m_size;
        m_size += count;
        return at;
    }

    Buffer &operator+=(char c)
    {
        *room(1) = c;
        return *this;
    }
    Buffer &operator+=(QByteArrayView text)
    {
        append(text.data(), text.size());
        return *this;
    }
    void append(QByteArrayView text) { append(text.data(), text.size()); }
    void append(const char *text, qsizetype size)
    {
        if (size > 0)
            std::memcpy(room(size), text, size_t(size));
    }

private:
    void grow(qsizetype capacity)
    {
        m_bytes.resize(capacity);
        m_data = m_bytes.data();
        m_capacity = capacity;
    }

    QByteArray m_bytes; // its size is the capacity
    char *m_data = nullptr;
    qsizetype m_capacity = 0;
    qsizetype m_size = 0;
};

// Makes room for count more bytes at the end of out and returns where they start.
inline char *appendRoom(QByteArray &out, qsizetype count)
{
    const qsizetype size = out.size();
    out.resize(size + count);
    return out.data() + size;
}

inline char *appendRoom(Buffer &out, qsizetype count)
{
    return out.room(count);
}

inline bool needsEscape(uchar c)
{
    static constexpr auto escaped = [] {
        std::array<bool, 256> table{};
        for (int c = 0; c < 0x20; ++c)
            table[c] = true;
        table['"'] = table['\\'] = true;
        return table;
    }();
    return escaped[c];
}

template<typename Out>
inline void appendString(Out &out, QByteArrayView utf8)
{
    static constexpr char hex[] = "0123456789abcdef";
    const auto firstEscape
            = std::find_if(utf8.begin(), utf8.end(), [](char c) { return needsEscape(uchar(c)); });
    if (firstEscape == utf8.end()) {
        char *at = appendRoom(out, utf8.size() + 2);
        *at++ = '"';
        if (!utf8.isEmpty())
            std::memcpy(at, utf8.data(), size_t(utf8.size()));
        at[utf8.size()] = '"';
        return;
    }
    out.reserve(out.size() + utf8.size() * 2 + 2);
    out += '"';
    qsizetype run = 0; // start of the bytes not yet copied
    for (qsizetype i = firstEscape - utf8.begin(); i < utf8.size(); ++i) {
        const uchar c = uchar(utf8[i]);
        if (!needsEscape(c))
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

template<typename Out>
inline void appendString(Out &out, QStringView text)
{
    // Encoded straight into out; text with escapes or lone surrogates goes through a UTF-8 copy.
    const qsizetype start = out.size();
    char *at = appendRoom(out, text.size() * 3 + 2);
    *at++ = '"';
    const char16_t *units = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = units[i];
        if (c < 0x80) {
            if (needsEscape(uchar(c))) {
                out.truncate(start);
                return appendString(out, QByteArrayView(text.toUtf8()));
            }
            *at++ = char(c);
        } else if (c < 0x800) {
            *at++ = char(0xc0 | (c >> 6));
            *at++ = char(0x80 | (c & 0x3f));
        } else if (!QChar::isSurrogate(c)) {
            *at++ = char(0xe0 | (c >> 12));
            *at++ = char(0x80 | ((c >> 6) & 0x3f));
            *at++ = char(0x80 | (c & 0x3f));
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size()
                   && QChar::isLowSurrogate(units[i + 1])) {
            const char32_t point = QChar::surrogateToUcs4(c, units[++i]);
            *at++ = char(0xf0 | (point >> 18));
            *at++ = char(0x80 | ((point >> 12) & 0x3f));
            *at++ = char(0x80 | ((point >> 6) & 0x3f));
            *at++ = char(0x80 | (point & 0x3f));
        } else {
            out.truncate(start);
            return appendString(out, QByteArrayView(text.toUtf8()));
        }
    }
    *at++ = '"';
    out.truncate(at - out.constData());
}

template<typename Out>
inline void appendString(Out &out, QLatin1StringView text)
{
    appendString(out, QByteArrayView(text.data(), text.size()));
}

// ",\"key\":" (without the comma for the first member of an object).
template<typename Out, size_t Size>
inline void appendKey(Out &out, const char (&key)[Size], bool first = false)
{
    constexpr size_t length = Size - 1;
    char *at = appendRoom(out, qsizetype(length) + (first ? 3 : 4));
    if (!first)
        *at++ = ',';
    *at++ = '"';
    std::memcpy(at, key, length);
    at[length] = '"';
    at[length + 1] = ':';
}

// UTF-8 as text with every character kept (QString::fromUtf8 drops a leading U+FEFF as a byte
// order mark).
inline QString textFromUtf8(QByteArrayView utf8)
{
    if (!utf8.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(utf8);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(utf8);
}

} // namespace JsonText
