/*
 * Splits a tag into attributes, turns character references into the characters they stand for, and
 * escapes text for writing back. readAttributes moves the caller's position through the tag and
 * passes each value it keeps to decodeEntities, which asks readReference at every '&'. Broken
 * input is passed over or left as written rather than reported. Nothing is kept between calls.
 */
#include "support/announcementMarkup.h"

using namespace Qt::StringLiterals;

namespace AnnouncementMarkup {

namespace {

QString decodeEntities(QStringView raw)
{
    // A value without references (a picture's inline data, say) is taken as it is, at once.
    if (!raw.contains(u'&'))
        return raw.toString();
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const auto reference = raw[i] == u'&' ? readReference(raw, i) : std::nullopt;
        if (!reference) {
            out += raw[i];
            continue;
        }
        out += QString::fromUcs4(&reference->first, 1);
        // The loop's own step then lands just past the ';'. Decoded text is not read again, so
        // "&amp;lt;" gives "&lt;" and not "<".
        i = reference->second - 1;
    }
    return out;
}

} // namespace

bool isNameStart(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isNameChar(QChar c)
{
    return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' || c == u':'
            || c == u'.';
}

std::optional<std::pair<char32_t, qsizetype>> readReference(QStringView raw, qsizetype at)
{
    // Looked for only as far as a reference reaches, so that a text of '&' is read once.
    const qsizetype found
            = raw.sliced(at + 1, std::min<qsizetype>(12, raw.size() - at - 1)).indexOf(u';');
    if (found < 0)
        return std::nullopt;
    const qsizetype semicolon = at + 1 + found;
    const QStringView name = raw.sliced(at + 1, semicolon - at - 1);
    char32_t code = 0;
    if (name.startsWith(u'#')) {
        bool ok = false;
        const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
        const uint value = name.sliced(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
        // Surrogates and values past 0x10FFFF are not characters: "&#xD800;" stays as written,
        // while "&#x41;" gives 'A'.
        if (ok && value > 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF))
            code = value;
    } else if (name == u"amp") {
        code = u'&';
    } else if (name == u"lt") {
        code = u'<';
    } else if (name == u"gt") {
        code = u'>';
    } else if (name == u"quot") {
        code = u'"';
    } else if (name == u"apos") {
        code = u'\'';
    } else if (name == u"nbsp") {
        code = 0xA0;
    }
    // Zero means that nothing was recognised, so "&#0;" is refused like an unknown name. Names
    // match in lower case only.
    if (code == 0)
        return std::nullopt;
    return std::pair(code, semicolon + 1);
}

QString escapedText(const QString &text)
{
    // The '&' goes first: after '<', it would escape the new reference again and make "&amp;lt;"
    // of it.
    return QString(text).replace(u'&', u"&amp;"_s).replace(u'<', u"&lt;"_s);
}

QString escapedAttribute(const QString &value)
{
    // Only the double quote is escaped, so the value has to be written between double quotes.
    return escapedText(value).replace(u'"', u"&quot;"_s).replace(u'>', u"&gt;"_s);
}

QList<Attribute> readAttributes(QStringView html, qsizetype &pos)
{
    QList<Attribute> attributes;
    const qsizetype length = html.size();
    const auto skipSpace = [&]() {
        while (pos < length && html[pos].isSpace())
            ++pos;
    };
    while (pos < length) {
        const QChar c = html[pos];
        if (c == u'>') {
            ++pos;
            break;
        }
        if (!isNameChar(c)) {
            ++pos;
            continue;
        }
        const qsizetype nameStart = pos;
        while (pos < length && isNameChar(html[pos]))
            ++pos;
        // Attributes past the limit are still read to their end, only not stored, so that pos
        // comes out behind the tag's own '>' and not one inside a quoted value.
        const bool kept = attributes.size() < kMaxAttributes;
        Attribute attribute;
        if (kept)
            attribute.name = html.sliced(nameStart, pos - nameStart).toString().toLower();
        skipSpace();
        if (pos < length && html[pos] == u'=') {
            ++pos;
            skipSpace();
            qsizetype valueStart = pos;
            qsizetype valueEnd = pos;
            if (pos < length && (html[pos] == u'"' || html[pos] == u'\'')) {
                const QChar quote = html[pos];
                valueStart = pos + 1;
                const qsizetype close = html.indexOf(quote, valueStart);
                // A quote that is never closed takes the rest of the text as its value, which also
                // ends the outer loop.
                valueEnd = close < 0 ? length : close;
                pos = close < 0 ? length : close + 1;
            } else {
                // A '/' ends an unquoted value only right before '>': "a=b/>" gives "b", "a=b/c>"
                // gives "b/c".
                while (pos < length && !html[pos].isSpace() && html[pos] != u'>'
                       && !(html[pos] == u'/' && pos + 1 < length && html[pos + 1] == u'>'))
                    ++pos;
                valueEnd = pos;
            }
            if (kept)
                attribute.value = decodeEntities(html.sliced(valueStart, valueEnd - valueStart));
            // Tells an empty value ("a=") from a bare name ("a"); both leave value empty.
            attribute.hasValue = true;
        }
        if (kept)
            attributes.append(attribute);
    }
    return attributes;
}

} // namespace AnnouncementMarkup
