#include "support/announcementStyle.h"

#include "support/announcementLimits.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <optional>

using namespace Qt::StringLiterals;
using namespace AnnouncementLimits;
using AnnouncementMarkup::Attribute;
using AnnouncementMarkup::escapedAttribute;
using AnnouncementMarkup::isOneOf;
using AnnouncementMarkup::kMaxAttributes;

namespace AnnouncementStyle {

namespace {

// A style that could make the engine fetch something: a url, an import, or an escape that could
// spell either.
bool styleMayFetch(const QString &css)
{
    return css.contains(u"url"_s, Qt::CaseInsensitive)
            || css.contains(u"import"_s, Qt::CaseInsensitive) || css.contains(u'\\');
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

} // namespace

QString clampedSize(const QString &value, int limit, int least)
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

QString openingTag(const QString &name, const QList<Attribute> &attributes, bool insets)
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

int styleInset(const QList<Attribute> &attributes)
{
    int inset = 0;
    for (const Attribute &attribute : attributes) {
        if (attribute.name == u"style")
            inset += styleInset(boundedStyle(attribute.value));
    }
    return inset;
}

} // namespace AnnouncementStyle
