#include "support/announcementContent.h"

#include <QList>
#include <QStringList>
#include <QStringView>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

struct Attribute
{
    QString name;
    QString value;
    bool hasValue = false;
};

bool isNameStart(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isNameChar(QChar c)
{
    return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' || c == u':'
            || c == u'.';
}

// Character references as the text engine reads them: numeric ones and the common names. An
// unknown or broken reference stays as written.
QString decodeEntities(QStringView raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != u'&') {
            out += raw[i];
            continue;
        }
        const qsizetype semicolon = raw.indexOf(u';', i + 1);
        if (semicolon < 0 || semicolon - i > 12) {
            out += raw[i];
            continue;
        }
        const QStringView name = raw.sliced(i + 1, semicolon - i - 1);
        char32_t code = 0;
        if (name.startsWith(u'#')) {
            bool ok = false;
            const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
            const uint value = name.sliced(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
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
        if (code == 0) {
            out += raw[i];
            continue;
        }
        out += QString::fromUcs4(&code, 1);
        i = semicolon;
    }
    return out;
}

QString escapedText(const QString &text)
{
    return QString(text).replace(u'&', u"&amp;"_s).replace(u'<', u"&lt;"_s);
}

QString escapedAttribute(const QString &value)
{
    return escapedText(value).replace(u'"', u"&quot;"_s).replace(u'>', u"&gt;"_s);
}

bool isInlineData(const QString &source)
{
    return source.trimmed().startsWith(u"data:"_s, Qt::CaseInsensitive);
}

// A style sheet that could make the engine fetch something: a url, an import, or an escape
// that could spell either.
bool styleMayFetch(const QString &css)
{
    return css.contains(u"url"_s, Qt::CaseInsensitive)
            || css.contains(u"import"_s, Qt::CaseInsensitive) || css.contains(u'\\');
}

bool keepsAttribute(const Attribute &attribute)
{
    if (attribute.name == u"background")
        return isInlineData(attribute.value);
    if (attribute.name == u"style")
        return !styleMayFetch(attribute.value);
    return true;
}

// Reads the attributes of a tag from pos up to and past its '>', or to the end of the text.
// A character that cannot start a name (a stray quote, say) is passed over.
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
        Attribute attribute;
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
                valueEnd = close < 0 ? length : close;
                pos = close < 0 ? length : close + 1;
            } else {
                while (pos < length && !html[pos].isSpace() && html[pos] != u'>'
                       && !(html[pos] == u'/' && pos + 1 < length && html[pos + 1] == u'>'))
                    ++pos;
                valueEnd = pos;
            }
            attribute.value = decodeEntities(html.sliced(valueStart, valueEnd - valueStart));
            attribute.hasValue = true;
        }
        attributes.append(attribute);
    }
    return attributes;
}

QString openingTag(const QString &name, const QList<Attribute> &attributes)
{
    QString tag = u'<' + name;
    for (const Attribute &attribute : attributes) {
        if (!keepsAttribute(attribute))
            continue;
        tag += u' ' + attribute.name;
        if (attribute.hasValue)
            tag += u"=\""_s + escapedAttribute(attribute.value) + u'"';
    }
    return tag + u'>';
}

// An image is kept only when every source it names is inline data; otherwise its alt text
// stands in for it.
QString image(const QList<Attribute> &attributes)
{
    const Attribute *alt = nullptr;
    bool fetches = false;
    for (const Attribute &attribute : attributes) {
        if (attribute.name == u"src" && !isInlineData(attribute.value))
            fetches = true;
        if (attribute.name == u"alt" && !alt)
            alt = &attribute;
    }
    if (!fetches)
        return openingTag(u"img"_s, attributes);
    return alt ? escapedText(alt->value) : QString();
}

// Tables nested deeper than this are flattened: the text engine's table layout grows steeply
// with each level (twenty unclosed levels kept it busy for over a minute).
constexpr int kMaxTableDepth = 4;

bool isTablePart(const QString &name)
{
    static const QStringList parts
            = { u"table"_s, u"tr"_s,    u"td"_s,      u"th"_s,  u"thead"_s,
                u"tbody"_s, u"tfoot"_s, u"caption"_s, u"col"_s, u"colgroup"_s };
    return parts.contains(name);
}

// A style sheet is kept only when it spells nothing the engine might fetch, also through a
// character reference, which the engine decodes in style text.
bool styleSheetMayFetch(const QString &css)
{
    return css.contains(u'&') || styleMayFetch(css);
}

} // namespace

namespace AnnouncementContent {

QString withoutFetchedResources(const QString &html)
{
    QString result;
    result.reserve(html.size());
    QString styleSheet;
    bool inStyle = false;
    const auto endStyle = [&]() {
        if (!styleSheetMayFetch(styleSheet))
            result += styleSheet;
        styleSheet.clear();
        inStyle = false;
    };

    // Tables open, the flattened ones included.
    int tableDepth = 0;

    const QStringView text(html);
    const qsizetype length = text.size();
    qsizetype pos = 0;
    while (pos < length) {
        QString &out = inStyle ? styleSheet : result;
        if (text[pos] != u'<') {
            const qsizetype next = text.indexOf(u'<', pos);
            const qsizetype end = next < 0 ? length : next;
            out += text.sliced(pos, end - pos);
            pos = end;
            continue;
        }
        // The engine reads a tag after '<' and any space, as it does a '!' declaration.
        qsizetype p = pos + 1;
        while (p < length && text[p].isSpace())
            ++p;
        if (p < length && text[p] == u'!') {
            const bool comment = text.sliced(p + 1).startsWith(u"--");
            const qsizetype end = comment ? text.indexOf(u"-->", p + 3) : text.indexOf(u'>', p + 1);
            pos = end < 0 ? length : end + (comment ? 3 : 1);
            continue;
        }
        const bool closing = p < length && text[p] == u'/';
        if (closing) {
            ++p;
            while (p < length && text[p].isSpace())
                ++p;
        }
        if (p >= length || !isNameStart(text[p])) {
            out += u"&lt;"_s;
            ++pos;
            continue;
        }
        const qsizetype nameStart = p;
        while (p < length && isNameChar(text[p]))
            ++p;
        const QString name = text.sliced(nameStart, p - nameStart).toString().toLower();
        const QList<Attribute> attributes = readAttributes(text, p);
        pos = p;

        if (inStyle) {
            // Markup inside a style sheet is left out.
            if (closing && name == u"style") {
                endStyle();
                result += u"</style>"_s;
            }
            continue;
        }
        if (isTablePart(name)) {
            const bool opensTable = name == u"table" && !closing;
            const bool flattened = tableDepth + (opensTable ? 1 : 0) > kMaxTableDepth;
            if (name == u"table")
                tableDepth = closing ? std::max(0, tableDepth - 1) : tableDepth + 1;
            if (flattened) {
                // The cells' text stays, apart.
                if (closing && (name == u"td" || name == u"th"))
                    result += u' ';
                else if (closing && name == u"tr")
                    result += u"<br>"_s;
                continue;
            }
        }
        if (closing)
            result += u"</"_s + name + u'>';
        else if (name == u"img")
            result += image(attributes);
        else if (name != u"link")
            result += openingTag(name, attributes);
        if (!closing && name == u"style")
            inStyle = true;
    }
    if (inStyle)
        endStyle();
    return result;
}

} // namespace AnnouncementContent
