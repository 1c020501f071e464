#include "support/announcementContent.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QList>
#include <QRegularExpression>
#include <QSize>
#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <climits>
#include <optional>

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

// The character reference that starts at raw[at] (an '&'), as the text engine reads numeric ones
// and the common names: the character and where the reference ends; none when it is unknown or
// broken, and then it stays as written.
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
    if (code == 0)
        return std::nullopt;
    return std::pair(code, semicolon + 1);
}

QString decodeEntities(QStringView raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const auto reference = raw[i] == u'&' ? readReference(raw, i) : std::nullopt;
        if (!reference) {
            out += raw[i];
            continue;
        }
        out += QString::fromUcs4(&reference->first, 1);
        i = reference->second - 1;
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

// The attributes of one tag, and the declarations of one style, that are read; any more are
// passed over.
constexpr int kMaxAttributes = 32;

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
                valueEnd = close < 0 ? length : close;
                pos = close < 0 ? length : close + 1;
            } else {
                while (pos < length && !html[pos].isSpace() && html[pos] != u'>'
                       && !(html[pos] == u'/' && pos + 1 < length && html[pos + 1] == u'>'))
                    ++pos;
                valueEnd = pos;
            }
            if (kept)
                attribute.value = decodeEntities(html.sliced(valueStart, valueEnd - valueStart));
            attribute.hasValue = true;
        }
        if (kept)
            attributes.append(attribute);
    }
    return attributes;
}

// What the body may hold, all in all and at once.
constexpr int kMaxDepth = 12; // open elements, the implicit rows and cells included
constexpr int kMaxTableDepth = 4; // tables inside tables
constexpr int kMaxElements = 1000;
constexpr int kMaxRows = 100;
constexpr int kMaxCells = 300;
constexpr int kMaxColumns = 12; // in one row, spans included
constexpr int kMaxImages = 32; // decoded, whether shown or not
// The width of the dialog's text; a picture's height at most twice that.
constexpr int kMaxWidth = 320;
constexpr int kMaxImageHeight = 2 * kMaxWidth;
// The width of the dialog's text in a window of its least width: a picture no wider keeps the
// size it is given in every window (the dialog's style sheet scales a wider one to the width of
// the text, its height with it only where none is given).
constexpr int kLeastWidth = 284;
// The pixels of one inline picture as decoded, and what decoding all of them may cost
// (decodeCost()).
constexpr qint64 kMaxImagePixels = 2048 * 2048;
constexpr qint64 kMaxDecodeCost = 3 * kMaxImagePixels;
// The room that margins, padding and the indents of lists and quotes take from the width, all
// nested ones together: the rest is left for the text.
constexpr int kMaxInset = kMaxWidth / 2;
// The text kept, weighed by what its characters cost the layout (weight()), with a unit for
// each tag.
constexpr int kMaxTextWeight = 20000;
// The words that stand for a picture not shown, for the weight of their text.
constexpr int kMarkerWeight = 20;
// A line break put in for an element left out: a line's height for the weight of a few words.
constexpr int kBreakWeight = 10;

// What a run of text costs the layout beyond its characters, in plain letters (as measured): the
// text is shaped run by run, a new one at every change of direction or of the font a script is
// drawn in.
constexpr int kRunWeight = 40;

// The script as far as runs go: the client's own fonts draw Latin and the Chinese, Japanese and
// Korean scripts, so a change among these changes no font; any other is drawn from a font of the
// system's.
QChar::Script runScript(char32_t c)
{
    const QChar::Script script = QChar::script(c);
    switch (script) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo:
    case QChar::Script_Hangul:
        return QChar::Script_Latin;
    default:
        return script;
    }
}

// What a character costs the dialog's layout and drawing, in plain letters (as measured). One that
// a colour emoji font may draw costs about a hundred times as much (its picture is scaled for every
// use): every character beyond the Basic Multilingual Plane, the symbol blocks within it, and the
// joiners and selectors that turn other characters into emoji. A mark that changes the direction
// starts a run; each soft hyphen is a break the line breaking tries.
int weight(char32_t c)
{
    if (c > 0xFFFF || (c >= 0x2190 && c <= 0x2BFF) || (c >= 0x3030 && c <= 0x303D)
        || (c >= 0x3297 && c <= 0x3299) || c == 0xFE0F || c == 0x20E3 || c == 0x200D)
        return 100;
    if (c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E)
        || (c >= 0x2066 && c <= 0x2069))
        return kRunWeight;
    if (c == 0xAD)
        return 4;
    return 1;
}

// A control character other than white space.
bool isControl(char32_t c)
{
    return (c < 0x20 && (c < 0x09 || c > 0x0D)) || (c >= 0x7F && c <= 0x9F);
}

bool isOneOf(const QString &name, std::initializer_list<QStringView> names)
{
    return std::find(names.begin(), names.end(), QStringView(name)) != names.end();
}

bool isVoid(const QString &name)
{
    return isOneOf(name, { u"br", u"hr", u"img" });
}

bool isKnownElement(const QString &name)
{
    return isVoid(name)
            || isOneOf(name,
                       { u"a",    u"abbr",   u"address", u"b",   u"big", u"blockquote", u"center",
                         u"cite", u"code",   u"dd",      u"del", u"dfn", u"div",        u"dl",
                         u"dt",   u"em",     u"font",    u"h1",  u"h2",  u"h3",         u"h4",
                         u"h5",   u"h6",     u"i",       u"ins", u"kbd", u"li",         u"nobr",
                         u"ol",   u"p",      u"pre",     u"q",   u"s",   u"samp",       u"small",
                         u"span", u"strike", u"strong",  u"sub", u"sup", u"table",      u"td",
                         u"th",   u"tr",     u"tt",      u"u",   u"ul",  u"var" });
}

// Elements whose content the engine does not show, left out with it.
bool hidesContent(const QString &name)
{
    return isOneOf(name, { u"style", u"script", u"title", u"textarea" });
}

// Opening one of these ends an open paragraph, as the engine reads it.
bool isBlock(const QString &name)
{
    return isOneOf(name,
                   { u"p", u"div", u"ul", u"ol", u"dl", u"table", u"h1", u"h2", u"h3", u"h4", u"h5",
                     u"h6", u"pre", u"blockquote", u"hr", u"center", u"address" });
}

bool isCell(QStringView name)
{
    return name == u"td" || name == u"th";
}

bool isTableStructure(QStringView name)
{
    return name == u"table" || name == u"tr" || isCell(name);
}

bool isInlineData(const QString &source)
{
    return source.trimmed().startsWith(u"data:"_s, Qt::CaseInsensitive);
}

// A style that could make the engine fetch something: a url, an import, or an escape that could
// spell either.
bool styleMayFetch(const QString &css)
{
    return css.contains(u"url"_s, Qt::CaseInsensitive)
            || css.contains(u"import"_s, Qt::CaseInsensitive) || css.contains(u'\\');
}

// The number a size attribute starts with, at most limit (percentages at most 100); empty when
// it starts with none.
QString clampedSize(const QString &value, int limit, int least = 0)
{
    const QString text = value.trimmed();
    qsizetype digits = 0;
    while (digits < text.size() && text[digits].isDigit())
        ++digits;
    if (digits == 0)
        return {};
    const bool percent = text.sliced(digits).trimmed().startsWith(u'%');
    const qint64 number = digits > 9 ? qint64(INT_MAX) : text.left(digits).toLongLong();
    const qint64 clamped = std::clamp<qint64>(number, least, percent ? 100 : limit);
    return QString::number(clamped) + (percent ? u"%"_s : QString());
}

// A length in a style value: its number and its unit.
const QRegularExpression &lengths()
{
    static const QRegularExpression length(u"(\\d*\\.?\\d+(?:e[+-]?\\d+)?)\\s*(px|pt|em|ex|%)?"_s,
                                           QRegularExpression::CaseInsensitiveOption);
    return length;
}

// Every length in a style value at most limit pixels (or points, or limit / 16 ems, or
// percentLimit per cent); a number without a unit at most bareLimit.
QString clampedLengths(const QString &value, int limit, int percentLimit, double bareLimit = -1)
{
    QString out;
    qsizetype last = 0;
    for (auto it = lengths().globalMatch(value); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString unit = match.captured(2).toLower();
        const double most = unit == u"%"           ? percentLimit
                : (unit == u"em" || unit == u"ex") ? limit / 16.0
                : unit.isEmpty() && bareLimit >= 0 ? bareLimit
                                                   : limit;
        const double number = std::min(match.captured(1).toDouble(), most);
        out += value.sliced(last, match.capturedStart() - last) + QString::number(number) + unit;
        last = match.capturedEnd();
    }
    return out + value.sliced(last);
}

// A property that takes room from the width of the text.
bool isInset(const QString &property)
{
    return isOneOf(property,
                   { u"margin", u"margin-left", u"margin-right", u"padding", u"padding-left",
                     u"padding-right", u"text-indent" });
}

// A white-space value that still wraps: "pre" keeps its spaces as "pre-wrap" does, "nowrap"
// becomes "normal"; empty for any other.
QString wrappingWhiteSpace(const QString &value)
{
    const QString kept = value.trimmed().toLower();
    if (kept == u"pre" || kept == u"pre-wrap")
        return u"pre-wrap"_s;
    if (kept == u"nowrap" || kept == u"normal")
        return u"normal"_s;
    return {};
}

// An inline style with only the properties known to cost little, their lengths clamped; without
// insets, also without the margins, padding and indent that take room from the width.
QString boundedStyle(const QString &style, bool insets = true)
{
    if (styleMayFetch(style))
        return {};
    QStringList kept;
    int read = 0;
    for (const QStringView declaration : QStringView(style).tokenize(u';')) {
        if (++read > kMaxAttributes)
            break;
        const qsizetype colon = declaration.indexOf(u':');
        if (colon < 0)
            continue;
        const QString property = declaration.left(colon).trimmed().toString().toLower();
        const QString value = declaration.sliced(colon + 1).trimmed().toString();
        QString bounded;
        if (!insets && isInset(property))
            continue;
        if (isOneOf(property,
                    { u"color", u"background-color", u"font-weight", u"font-style", u"font-family",
                      u"text-decoration", u"text-align", u"vertical-align", u"border-style",
                      u"border-color" }))
            bounded = value;
        else if (property == u"white-space")
            bounded = wrappingWhiteSpace(value);
        else if (property == u"font-size")
            bounded = clampedLengths(value, 48, 300);
        else if (property.startsWith(u"margin"_s) || property.startsWith(u"padding"_s)
                 || property == u"text-indent")
            bounded = clampedLengths(value, 40, 100);
        else if (property == u"line-height")
            bounded = clampedLengths(value, 64, 300, 3);
        else if (property == u"border-width")
            bounded = clampedLengths(value, 8, 100);
        else if (property == u"width" || property == u"height")
            bounded = clampedLengths(value, kMaxWidth, 100);
        if (!bounded.isEmpty())
            kept.append(property + u':' + bounded);
    }
    return kept.join(u';');
}

// The most room a kept style can take from the width, in pixels: an em at the largest font, a
// per cent of the dialog's width, a shorthand on both sides.
int styleInset(const QString &style)
{
    double inset = 0;
    for (const QString &declaration : style.split(u';')) {
        const qsizetype colon = declaration.indexOf(u':');
        const QString property = declaration.left(colon).trimmed();
        if (colon < 0 || !isInset(property))
            continue;
        double most = 0;
        for (auto it = lengths().globalMatch(declaration.sliced(colon + 1)); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const QString unit = match.captured(2).toLower();
            const double scale = unit == u"pt"         ? 4.0 / 3
                    : (unit == u"em" || unit == u"ex") ? 48
                    : unit == u"%"                     ? kMaxWidth / 100.0
                                                       : 1;
            most = std::max(most, match.captured(1).toDouble() * scale);
        }
        inset += property == u"margin" || property == u"padding" ? 2 * most : most;
    }
    return int(std::min<double>(inset, INT_MAX / 2));
}

// An attribute as kept: its value bounded, or empty when it is left out.
std::optional<Attribute> boundedAttribute(const Attribute &attribute, bool insets = true)
{
    Attribute kept = attribute;
    const QString &name = attribute.name;
    const auto size = [&](int limit, int least = 0) -> std::optional<Attribute> {
        kept.value = clampedSize(attribute.value, limit, least);
        if (kept.value.isEmpty())
            return std::nullopt;
        return kept;
    };
    if (name == u"width")
        return size(kMaxWidth);
    if (name == u"height")
        return size(kMaxImageHeight);
    if (name == u"colspan")
        return size(kMaxColumns, 1);
    if (name == u"rowspan")
        return size(kMaxRows, 1);
    if (name == u"cellpadding" || name == u"cellspacing")
        return size(16);
    if (name == u"border")
        return size(8);
    if (name == u"start" || name == u"value")
        return size(100000);
    if (name == u"size") {
        // A font's size from 1 to 7, or a step up or down.
        static const QRegularExpression fontSize(u"^\\s*[+-]?[1-7]\\s*$"_s);
        return fontSize.match(attribute.value).hasMatch() ? std::optional(kept) : std::nullopt;
    }
    if (name == u"style") {
        kept.value = boundedStyle(attribute.value, insets);
        return kept.value.isEmpty() ? std::nullopt : std::optional(kept);
    }
    if (isOneOf(name,
                { u"src", u"alt", u"href", u"name", u"align", u"valign", u"dir", u"bgcolor",
                  u"color", u"face", u"type", u"nowrap" }))
        return kept;
    return std::nullopt;
}

QString openingTag(const QString &name, const QList<Attribute> &attributes, bool insets = true)
{
    QString tag = u'<' + name;
    for (const Attribute &attribute : attributes) {
        const std::optional<Attribute> kept = boundedAttribute(attribute, insets);
        if (!kept)
            continue;
        tag += u' ' + kept->name;
        if (kept->hasValue)
            tag += u"=\""_s + escapedAttribute(kept->value) + u'"';
    }
    // Preformatted text keeps its spaces and line breaks but wraps where a line is too long.
    if (name == u"pre")
        tag += u" style=\"white-space:pre-wrap\""_s;
    return tag + u'>';
}

// The room the element's style takes from the width.
int styleInset(const QList<Attribute> &attributes)
{
    int inset = 0;
    for (const Attribute &attribute : attributes) {
        if (attribute.name == u"style")
            inset += styleInset(boundedStyle(attribute.value));
    }
    return inset;
}

// The bytes of a data URL, as the engine decodes them.
QByteArray dataUrlBytes(const QString &source)
{
    const QString url = source.trimmed();
    const qsizetype comma = url.indexOf(u',');
    if (comma < 0)
        return {};
    const QString meta = url.sliced(5, comma - 5).trimmed();
    const QByteArray data = QByteArray::fromPercentEncoding(url.sliced(comma + 1).toUtf8());
    if (meta.endsWith(u";base64"_s, Qt::CaseInsensitive))
        return QByteArray::fromBase64(data);
    return data;
}

// What decoding a picture costs, in pixels: its own, and ten for each row (a picture of a million
// rows of one pixel takes as long as one of ten million pixels).
qint64 decodeCost(QSize size)
{
    return qint64(size.width()) * size.height() + 10 * qint64(size.height());
}

bool withinBudget(QSize size, qint64 budget)
{
    return qint64(size.width()) * size.height() <= kMaxImagePixels && decodeCost(size) <= budget;
}

// The size of the picture that source holds, when it is inline data whose header says a size
// that budget (what is left for decoding) allows, and that decodes to a picture of that size;
// else an invalid size. Decoding spends from the budget whether it succeeds or not; a picture
// whose header says no size, or one too large, is not decoded.
QSize decodedImageSize(const QString &source, qint64 &budget)
{
    if (!isInlineData(source))
        return {};
    QByteArray bytes = dataUrlBytes(source);
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(int(kMaxImagePixels * 4 / (1024 * 1024)));
    const QSize declared = reader.size();
    if (!declared.isValid() || !withinBudget(declared, budget))
        return {};
    budget -= decodeCost(declared);
    const QImage image = reader.read();
    if (image.isNull() || image.size() != declared)
        return {};
    return image.size();
}

// A picture's width and height attributes, clamped together so that its shape stays: at most
// maxWidth wide and kMaxImageHeight high.
QList<Attribute> boundedImageSize(const QList<Attribute> &attributes, QSize natural, int maxWidth)
{
    double width = natural.width();
    double height = natural.height();
    bool declared = false;
    QList<Attribute> rest;
    for (const Attribute &attribute : attributes) {
        if (attribute.name != u"width" && attribute.name != u"height") {
            rest.append(attribute);
            continue;
        }
        bool ok = false;
        const double value = attribute.value.trimmed().toDouble(&ok);
        if (!ok || value <= 0 || attribute.value.contains(u'%'))
            continue;
        // A declared side scales the other with it unless that is declared too.
        if (attribute.name == u"width") {
            height = declared ? height : height * value / std::max(1.0, width);
            width = value;
        } else {
            width = declared ? width : width * value / std::max(1.0, height);
            height = value;
        }
        declared = true;
    }
    // Without a usable declared size, the picture's own size, clamped the same way; one that fits
    // keeps it without attributes.
    const double scale = std::min(
            { 1.0, maxWidth / std::max(1.0, width), kMaxImageHeight / std::max(1.0, height) });
    if (!declared && scale >= 1.0)
        return rest;
    rest.append({ u"width"_s, QString::number(std::max(1, qRound(width * scale))), true });
    rest.append({ u"height"_s, QString::number(std::max(1, qRound(height * scale))), true });
    return rest;
}

// Elements that set their text apart from the text around them: blocks, items and line breaks.
bool separates(const QString &name)
{
    return isBlock(name) || isOneOf(name, { u"li", u"dt", u"dd", u"br", u"tr", u"td", u"th" });
}

// Elements after whose end the engine starts a new line: not a division or an address, whose
// following text runs on.
bool breaksAfter(const QString &name)
{
    return separates(name) && name != u"div" && name != u"address";
}

// The body rebuilt as a tree: what is open, what was counted, and the text written so far.
class TreeWriter
{
public:
    QString result;

    // The text is cut: the rest of the body is left out.
    bool isCut() const { return cut; }

    // A tag or declaration read, kept or not: it weighs as much as a character, so that a body
    // of tags is cut as one of text is.
    void tag() { spend(1); }

    // Text as it comes, in whole characters and references, until its weight reaches the cap;
    // control characters are left out (the engine shows none, and can fail to break a line
    // among them).
    void text(QStringView text)
    {
        if (text.isEmpty() || cut)
            return;
        if (inTableFrame()) {
            // Only a cell takes text; white space between the parts of a table is nothing.
            if (text.trimmed().isEmpty())
                return;
            openImplicitCell();
        }
        if (inListFrame() && !text.trimmed().isEmpty())
            openImplicitItem();
        qsizetype at = 0;
        while (at < text.size()) {
            char32_t c = text[at].unicode();
            qsizetype next = at + 1;
            if (const auto reference = c == u'&' ? readReference(text, at) : std::nullopt) {
                c = reference->first;
                next = reference->second;
            } else if (text[at].isHighSurrogate() && next < text.size()
                       && text[next].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(text[at], text[next]);
                ++next;
            }
            if (!isControl(c)) {
                // A letter of another script than the last starts a run.
                const QChar::Script script = runScript(c);
                const bool newRun = script > QChar::Script_Common && script != lastScript;
                if (!spend(weightHere(c) + (newRun ? kRunWeight : 0)))
                    return;
                if (newRun)
                    lastScript = script;
                result += text.sliced(at, next - at);
                separated = separated && QChar::isSpace(c);
            }
            at = next;
        }
    }

    void open(const QString &name, const QList<Attribute> &attributes)
    {
        if (name == u"table")
            return openTable(attributes);
        if (name == u"tr")
            return openRow();
        if (isCell(name))
            return openCell(name, attributes);
        if (name == u"img")
            return image(attributes);
        if (!isKnownElement(name))
            return;
        if (isBlock(name))
            closeWithin(u"p", { u"td", u"th", u"li", u"dd", u"div", u"blockquote" });
        if (name == u"li")
            closeWithin(u"li", { u"ul", u"ol", u"td", u"th" });
        if (name == u"dt" || name == u"dd") {
            closeWithin(u"dt", { u"dl", u"td", u"th" });
            closeWithin(u"dd", { u"dl", u"td", u"th" });
        }
        if (inTableFrame())
            openImplicitCell();
        if (inListFrame() && name != u"li")
            openImplicitItem();
        if (isVoid(name)) {
            if (countElement()) {
                result += openingTag(name, attributes);
                separated = separated || separates(name);
            } else if (separates(name)) {
                separate();
            }
            return;
        }
        // Lists and quotes indent; past the room for insets such an element is left out.
        const int indent = indentOf(name);
        if (stack.size() >= kMaxDepth || currentInset() + indent > kMaxInset || !countElement()) {
            ++unmatched[name];
            if (separates(name))
                separate();
            return;
        }
        pushFitted(name, attributes, indent);
    }

    void close(const QString &name)
    {
        if (flat() && isTableStructure(name)) {
            if (name == u"table" && flatTables > 0)
                --flatTables;
            return;
        }
        const qsizetype part = innermostTablePart();
        if (name == u"table") {
            if (const qsizetype table = innermostTable(); table >= 0)
                popTo(table);
            return;
        }
        if (name == u"tr") {
            if (part > 0 && isCell(stack[part].name))
                popTo(part - 1);
            else if (part >= 0 && stack[part].name == u"tr")
                popTo(part);
            return;
        }
        if (isCell(name)) {
            if (part >= 0 && isCell(stack[part].name))
                popTo(part);
            return;
        }
        if (unmatched.value(name) > 0) {
            --unmatched[name];
            if (separates(name))
                separate();
            return;
        }
        // Any other closing tag ends its element within the innermost table part.
        for (qsizetype i = stack.size() - 1; i > part; --i) {
            if (stack[i].name == name) {
                popTo(i);
                return;
            }
        }
    }

    // Closes what is open, and says where the text was cut.
    void finish()
    {
        popTo(0);
        if (cut)
            result += u"<p>"_s + AnnouncementContent::textCutMarker.toString() + u"</p>"_s;
    }

private:
    struct Open
    {
        QString name;
        int columns = 0; // of a row: the cells so far, spans included
        int inset = 0; // the room taken from the width by this element and those around it
        bool preformatted = false; // its text keeps its line breaks and tabs
    };
    QList<Open> stack;
    QHash<QString, int> unmatched; // opening tags left out, their closing tags still to come
    int flatTables = 0; // tables open whose structure is left out
    bool capped = false; // past a cap: tables are flattened from here on
    int elements = 0;
    int rows = 0;
    int cells = 0;
    int images = 0; // pictures decoded, whether shown or not
    qint64 decodeBudget = kMaxDecodeCost;
    int textWeight = 0;
    QChar::Script lastScript = QChar::Script_Unknown; // of the last letter written
    bool cut = false; // the text reached its cap
    bool separated = true; // nothing written since the last break between texts

    bool countElement()
    {
        if (elements >= kMaxElements) {
            flattenTables();
            return false;
        }
        ++elements;
        return true;
    }

    // Takes weight from what is left for the text; where it does not fit, the text is cut.
    bool spend(int weight)
    {
        if (cut || textWeight + weight > kMaxTextWeight) {
            cut = true;
            return false;
        }
        textWeight += weight;
        return true;
    }

    // Keeps the text before apart from the text after where an element that would have done so
    // is left out: one line break between two texts.
    void separate()
    {
        if (separated || inTableFrame() || !spend(kBreakWeight))
            return;
        result += u"<br>"_s;
        separated = true;
    }

    int currentInset() const { return stack.isEmpty() ? 0 : stack.last().inset; }

    // A character's weight where it stands: in preformatted text a line break takes a line, and a
    // tab up to a fourth of one.
    int weightHere(char32_t c) const
    {
        if (!stack.isEmpty() && stack.last().preformatted && (c == u'\n' || c == u'\t'))
            return c == u'\n' ? kBreakWeight : kBreakWeight / 4;
        return weight(c);
    }

    // The room a list or quote takes from the width, as the engine indents it; an item outside a
    // list is put in one.
    int indentOf(const QString &name) const
    {
        if (name == u"ul" || name == u"ol" || name == u"dd")
            return 40;
        if (name == u"blockquote")
            return 80;
        if (name == u"li") {
            const bool inList = std::any_of(stack.begin(), stack.end(), [](const Open &open) {
                return open.name == u"ul" || open.name == u"ol";
            });
            return inList ? 0 : 40;
        }
        return 0;
    }

    // Opens an element that takes indent from the width (a list's or a quote's indent), with its
    // style's margins and padding where they leave the text its room.
    void pushFitted(const QString &name, const QList<Attribute> &attributes, int indent = 0)
    {
        const int inset = styleInset(attributes);
        const bool insets = currentInset() + indent + inset <= kMaxInset;
        push(name, openingTag(name, attributes, insets), indent + (insets ? inset : 0));
    }

    void push(const QString &name, const QString &tag, int inset = 0)
    {
        // Text keeps its line breaks and tabs in a pre (which wraps, see openingTag), in an element
        // whose style says so, and within either, unless a style says otherwise.
        const qsizetype keeps = tag.lastIndexOf(u"white-space:pre-wrap");
        const qsizetype collapses = tag.lastIndexOf(u"white-space:normal");
        const bool preformatted = keeps != collapses
                ? keeps > collapses
                : !stack.isEmpty() && stack.last().preformatted;
        stack.append({ name, 0, currentInset() + inset, preformatted });
        result += tag;
        separated = separated || separates(name);
    }

    // Closes the elements from index on.
    void popTo(qsizetype index)
    {
        while (stack.size() > index) {
            const QString name = stack.takeLast().name;
            result += u"</"_s + name + u'>';
            separated = separated || breaksAfter(name);
        }
    }

    qsizetype innermostTablePart() const
    {
        for (qsizetype i = stack.size() - 1; i >= 0; --i) {
            if (isTableStructure(stack[i].name))
                return i;
        }
        return -1;
    }

    qsizetype innermostTable() const
    {
        for (qsizetype i = stack.size() - 1; i >= 0; --i) {
            if (stack[i].name == u"table")
                return i;
        }
        return -1;
    }

    // Table parts are left out: inside a table too deep, or past a cap.
    bool flat() const { return capped || flatTables > 0; }

    int tableDepth() const
    {
        return int(std::count_if(stack.begin(), stack.end(),
                                 [](const Open &open) { return open.name == u"table"; }));
    }

    // A table or row is open with no cell inside it yet.
    bool inTableFrame() const
    {
        return !flat() && !stack.isEmpty()
                && (stack.last().name == u"table" || stack.last().name == u"tr");
    }

    // Closes the innermost open element named name unless one of the bounds lies in between.
    void closeWithin(QStringView name, std::initializer_list<QStringView> bounds)
    {
        for (qsizetype i = stack.size() - 1; i >= 0; --i) {
            if (stack[i].name == name) {
                popTo(i);
                return;
            }
            if (std::find(bounds.begin(), bounds.end(), QStringView(stack[i].name)) != bounds.end())
                return;
        }
    }

    // From here on, tables show only their text.
    void flattenTables()
    {
        if (capped)
            return;
        capped = true;
        for (qsizetype i = 0; i < stack.size(); ++i) {
            if (stack[i].name == u"table") {
                popTo(i);
                return;
            }
        }
    }

    // A flattened table keeps its cells' text apart, its rows on lines of their own.
    void separateFlatCell(const QString &name)
    {
        if (name == u"tr")
            separate();
        else if (spend(1))
            result += u' ';
    }

    void openTable(const QList<Attribute> &attributes)
    {
        if (inTableFrame())
            openImplicitCell();
        if (inListFrame())
            openImplicitItem();
        // A table needs room for itself, a row and a cell.
        if (flat() || tableDepth() >= kMaxTableDepth || stack.size() + 3 > kMaxDepth
            || !countElement()) {
            ++flatTables;
            separate();
            return;
        }
        closeWithin(u"p", { u"td", u"th", u"li", u"dd", u"div", u"blockquote" });
        pushFitted(u"table"_s, attributes);
    }

    void openRow()
    {
        if (flat())
            return separateFlatCell(u"tr"_s);
        const qsizetype table = innermostTable();
        if (table < 0)
            return;
        popTo(table + 1);
        if (rows >= kMaxRows || !countElement())
            return flattenTables();
        ++rows;
        push(u"tr"_s, u"<tr>"_s);
    }

    // A cell: in the open row, else in a new row of the open table; outside a table its text
    // stays without it.
    void openCell(const QString &name, const QList<Attribute> &attributes)
    {
        if (flat())
            return separateFlatCell(name);
        const qsizetype part = innermostTablePart();
        if (part < 0)
            return;
        popTo(isCell(stack[part].name) ? part : part + 1);
        if (stack.last().name == u"table")
            openRow();
        if (flat() || stack.last().name != u"tr")
            return;
        int span = 1;
        for (const Attribute &attribute : attributes) {
            if (attribute.name == u"colspan")
                span = std::max(1, clampedSize(attribute.value, kMaxColumns, 1).toInt());
        }
        Open &row = stack.last();
        if (cells >= kMaxCells || row.columns + span > kMaxColumns || !countElement())
            return flattenTables();
        ++cells;
        row.columns += span;
        pushFitted(name, attributes);
    }

    void openImplicitCell() { openCell(u"td"_s, {}); }

    // A list is open with no item inside it yet. Text or another element there would be indented
    // by the engine for the lists around it and, where an empty item holds the list, once more
    // for that item's list; in an item of its own it is indented once.
    bool inListFrame() const
    {
        return !stack.isEmpty() && (stack.last().name == u"ul" || stack.last().name == u"ol");
    }

    void openImplicitItem() { open(u"li"_s, {}); }

    // A picture of inline data that decodes within the budget is kept, at a bounded size; any
    // other stands as its alt text, or as the marker of a picture not shown. Past the budget
    // nothing more is decoded.
    void image(const QList<Attribute> &attributes)
    {
        if (inTableFrame())
            openImplicitCell();
        if (inListFrame())
            openImplicitItem();
        QString alt;
        QString source;
        bool hasSource = false;
        bool fetches = false;
        for (const Attribute &attribute : attributes) {
            if (attribute.name == u"src") {
                fetches = fetches || !isInlineData(attribute.value);
                if (!hasSource)
                    source = attribute.value;
                hasSource = true;
            }
            if (attribute.name == u"alt" && alt.isEmpty())
                alt = attribute.value.trimmed();
        }
        QSize natural;
        if (hasSource && !fetches && images < kMaxImages && elements < kMaxElements) {
            ++images;
            natural = decodedImageSize(source, decodeBudget);
        }
        if (natural.isValid() && countElement()) {
            QList<Attribute> kept;
            for (const Attribute &attribute :
                 boundedImageSize(attributes, natural, kLeastWidth - currentInset())) {
                if (isOneOf(attribute.name, { u"src", u"alt", u"width", u"height", u"align" }))
                    kept.append(attribute);
            }
            result += openingTag(u"img"_s, kept);
            separated = false;
            return;
        }
        if (!alt.isEmpty()) {
            text(u'[' + escapedText(alt) + u']');
        } else if (spend(kMarkerWeight)) {
            result += AnnouncementContent::pictureNotShownMarker;
            separated = false;
        }
    }
};

} // namespace

namespace AnnouncementContent {

QString withoutFetchedResources(const QString &html)
{
    TreeWriter writer;
    writer.result.reserve(html.size());
    // An element whose content is left out with it (a style sheet, a script).
    QString hidden;

    const QStringView text(html);
    const qsizetype length = text.size();
    qsizetype pos = 0;
    // Past the text's cap the rest is left out.
    while (pos < length && !writer.isCut()) {
        if (text[pos] != u'<') {
            const qsizetype next = text.indexOf(u'<', pos);
            const qsizetype end = next < 0 ? length : next;
            if (hidden.isEmpty())
                writer.text(text.sliced(pos, end - pos));
            pos = end;
            continue;
        }
        // The engine reads a tag after '<' and any space, as it does a '!' declaration.
        writer.tag();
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
            if (hidden.isEmpty())
                writer.text(u"&lt;");
            ++pos;
            continue;
        }
        const qsizetype nameStart = p;
        while (p < length && isNameChar(text[p]))
            ++p;
        const QString name = text.sliced(nameStart, p - nameStart).toString().toLower();
        const QList<Attribute> attributes = readAttributes(text, p);
        pos = p;

        if (!hidden.isEmpty()) {
            if (closing && name == hidden)
                hidden.clear();
        } else if (!closing && hidesContent(name)) {
            hidden = name;
        } else if (closing) {
            writer.close(name);
        } else {
            writer.open(name, attributes);
        }
    }
    writer.finish();
    return writer.result;
}

} // namespace AnnouncementContent
