#include "support/announcementTree.h"

#include "support/announcementContent.h"
#include "support/announcementPictures.h"
#include "support/announcementStyle.h"

#include <QSize>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;
using namespace AnnouncementLimits;
using namespace AnnouncementMarkup;
using namespace AnnouncementPictures;
using namespace AnnouncementStyle;

namespace AnnouncementTree {

namespace {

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
// A change of direction alone, which changes no font, costs less (as measured).
constexpr int kDirectionRunWeight = 10;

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
    // The replacement character too: the layout draws it from a font of its own, as a run.
    if (c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E)
        || (c >= 0x2066 && c <= 0x2069) || c == 0xFFFD)
        return kRunWeight;
    if (c == 0xAD)
        return 4;
    return 1;
}

// The level the layout gives a character of a direction in a paragraph written left to right
// (rtl false) or right to left: a number goes a level above right-to-left letters, and above
// left-to-right ones in a paragraph written left to right; Neutral stands for the paragraph's.
int levelOf(TreeWriter::Direction direction, bool rtl)
{
    using Direction = TreeWriter::Direction;
    switch (direction) {
    case Direction::LeftToRight:
        return rtl ? 2 : 0;
    case Direction::RightToLeft:
        return 1;
    case Direction::Number:
        return 2;
    default:
        return rtl ? 1 : 0;
    }
}

// A character that may end a paragraph, and explicit marks of direction, after which a digit no
// longer follows the letters before it.
bool endsDirectionContext(char32_t c)
{
    switch (QChar::direction(c)) {
    case QChar::DirB:
    case QChar::DirLRE:
    case QChar::DirRLE:
    case QChar::DirLRO:
    case QChar::DirRLO:
    case QChar::DirPDF:
    case QChar::DirLRI:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirPDI:
        return true;
    default:
        return c == 0x2028 || (c >= u'\v' && c <= u'\r');
    }
}

// White space that the layout keeps shows as room, nothing else: a run of it keeps at most two
// line breaks and, on each line, tabs and spaces as wide as the dialog's text (a tab as wide as
// eight spaces, an em space as two); the rest of the run would only make the body taller or wider.
constexpr int kMaxBlankLines = 2;
constexpr int kMaxBlankWidth = 32;

// A character that ends a line where white space is kept (a paragraph separator ends one
// anywhere).
bool isLineBreak(char32_t c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x2028 || c == 0x2029;
}

int blankWidth(char32_t c)
{
    if (c == u'\t')
        return 8;
    return c == 0x2001 || c == 0x2003 || c == 0x3000 ? 2 : 1;
}

// A control character other than white space.
bool isControl(char32_t c)
{
    return (c < 0x20 && (c < 0x09 || c > 0x0D)) || (c >= 0x7F && c <= 0x9F);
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

// Elements the engine draws in a block of their own (a list draws its items', a table its cells';
// an address is inline to it).
bool makesBlock(const QString &name)
{
    return separates(name) && !isOneOf(name, { u"ul", u"ol", u"table", u"tr", u"br", u"address" });
}

// The place of a picture while it is decoded: a box of the size its tag declares (both sides,
// clamped as the picture would be), else a neutral one.
QString placeholderTag(const QList<Attribute> &attributes, int maxWidth)
{
    constexpr int kBoxSide = 64;
    bool width = false;
    bool height = false;
    for (const Attribute &attribute : attributes) {
        if (attribute.name != u"width" && attribute.name != u"height")
            continue;
        bool ok = false;
        const double value = attribute.value.trimmed().toDouble(&ok);
        const bool usable = ok && value > 0 && !attribute.value.contains(u'%');
        width = width || (attribute.name == u"width" && usable);
        height = height || (attribute.name == u"height" && usable);
    }
    QList<Attribute> kept{ { u"src"_s, AnnouncementContent::pictureBoxSource.toString(), true } };
    if (width && height) {
        for (const Attribute &attribute : boundedImageSize(attributes, QSize(1, 1), maxWidth)) {
            if (attribute.name == u"width" || attribute.name == u"height")
                kept.append(attribute);
        }
    } else {
        kept.append({ u"width"_s, QString::number(std::min(kBoxSide, maxWidth)), true });
        kept.append({ u"height"_s, QString::number(kBoxSide), true });
    }
    return openingTag(u"img"_s, kept);
}

} // namespace

void TreeWriter::text(QStringView text)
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
        if (!isControl(c) && fitsBlankRun(c)) {
            // A letter of another script than the last starts a run, as does each change of
            // the level the layout orders the text at (a digit among right-to-left letters, a
            // sign between two Arabic-Indic digits).
            const QChar::Script script = runScript(c);
            const bool newScript = script > QChar::Script_Common && script != lastScript;
            Ordering ordered = ordering;
            const int levels = ordered.add(c);
            const int run = std::max(newScript ? kRunWeight : 0, levels * kDirectionRunWeight);
            if (!spend(weightHere(c) + run))
                return;
            if (newScript)
                lastScript = script;
            ordering = ordered;
            // A tab kept at the start of a line deep in lists reaches past the text's width, the
            // text after it with it: it is given a place to end the line before it.
            if (c == u'\t' && !stack.isEmpty() && stack.last().preformatted)
                result += QChar(0x200B);
            result += text.sliced(at, next - at);
            // Beside a replacement character the layout finds no place to end a line (a run of
            // them with letters and Arabic-Indic digits never wraps): it is given one.
            if (c == 0xFFFD)
                result += QChar(0x200B);
            separated = separated && QChar::isSpace(c);
            if (!QChar::isSpace(c)) {
                // Text after the end of a block (not a division's) starts a new one.
                if (blockEnded)
                    trailingInset = 0;
                blockEnded = false;
            }
        }
        at = next;
    }
}

int TreeWriter::Ordering::add(char32_t c)
{
    const QChar::Direction bidi = QChar::direction(c);
    if (endsDirectionContext(c))
        lastStrong = Direction::Neutral;
    // A mark takes the direction of what it marks, and a joiner or a soft hyphen that of what is
    // around it.
    if (bidi == QChar::DirBN || (bidi == QChar::DirNSM && neutrals == 0))
        return 0;
    std::array<Direction, 2> now{};
    for (const bool rtl : { false, true }) {
        Direction &direction = now[rtl];
        switch (bidi) {
        case QChar::DirL:
            direction = Direction::LeftToRight;
            break;
        case QChar::DirR:
        case QChar::DirAL:
            direction = Direction::RightToLeft;
            break;
        case QChar::DirAN:
            direction = Direction::Number;
            break;
        case QChar::DirEN:
            // A European digit goes with the letters before it in the paragraph; without one,
            // with the paragraph.
            direction = lastStrong == Direction::LeftToRight
                            || (lastStrong == Direction::Neutral && !rtl)
                    ? Direction::LeftToRight
                    : Direction::Number;
            break;
        default:
            break;
        }
    }
    if (now[0] == Direction::Neutral) {
        ++neutrals;
        oneSeparator = neutrals == 1 && bidi == QChar::DirCS;
        return 0;
    }
    int changes = 0;
    for (const bool rtl : { false, true }) {
        const Direction before = last[rtl];
        if (before == Direction::Neutral)
            continue;
        const int from = levelOf(before, rtl);
        const int to = levelOf(now[rtl], rtl);
        if (neutrals == 0) {
            changes = std::max(changes, from != to ? 1 : 0);
            continue;
        }
        // What lies between takes the direction of both sides where they agree (a number counts
        // as right to left, and one separator between numbers is one of them), else the
        // paragraph's.
        const auto side = [](Direction direction) {
            return direction == Direction::Number ? Direction::RightToLeft : direction;
        };
        int between = levelOf(Direction::Neutral, rtl);
        if (oneSeparator && before == Direction::Number && now[rtl] == Direction::Number)
            between = levelOf(Direction::Number, rtl);
        else if (side(before) == side(now[rtl]))
            between = levelOf(side(before), rtl);
        changes = std::max(changes, (from != between ? 1 : 0) + (between != to ? 1 : 0));
    }
    last = now;
    neutrals = 0;
    oneSeparator = false;
    if (bidi == QChar::DirL)
        lastStrong = Direction::LeftToRight;
    else if (bidi == QChar::DirR || bidi == QChar::DirAL)
        lastStrong = Direction::RightToLeft;
    return changes;
}

void TreeWriter::open(const QString &name, const QList<Attribute> &attributes)
{
    // A new block is a new paragraph, and a line break lies between the texts around it.
    if (separates(name))
        ordering.endParagraph();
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
            if (makesBlock(name))
                startBlock();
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

void TreeWriter::close(const QString &name)
{
    if (separates(name))
        ordering.endParagraph();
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

void TreeWriter::finish()
{
    popTo(0);
    if (cut)
        result += u"<p>"_s + AnnouncementContent::textCutMarker.toString() + u"</p>"_s;
}

bool TreeWriter::countElement()
{
    if (elements >= kMaxElements) {
        flattenTables();
        return false;
    }
    ++elements;
    return true;
}

bool TreeWriter::spend(int weight)
{
    const int cost = weight << std::max(0, keptTables - 1);
    if (cut || textWeight + cost > kMaxTextWeight) {
        cut = true;
        return false;
    }
    textWeight += cost;
    return true;
}

void TreeWriter::separate()
{
    if (separated || inTableFrame() || inListFrame() || !spend(kBreakWeight))
        return;
    result += u"<br>"_s;
    ordering.endParagraph();
    separated = true;
}

int TreeWriter::weightHere(char32_t c) const
{
    const bool preformatted = !stack.isEmpty() && stack.last().preformatted;
    if ((preformatted && isLineBreak(c)) || c == 0x2029)
        return kBreakWeight;
    if (preformatted && c == u'\t')
        return kBreakWeight / 4;
    return weight(c);
}

bool TreeWriter::fitsBlankRun(char32_t c)
{
    if (!QChar::isSpace(c)) {
        endBlankRun();
        return true;
    }
    const bool preformatted = !stack.isEmpty() && stack.last().preformatted;
    if (isLineBreak(c) && (preformatted || c == 0x2029)) {
        if (blankLines >= kMaxBlankLines)
            return false;
        ++blankLines;
        blankLineWidth = 0;
        return true;
    }
    if (blankLineWidth + blankWidth(c) > kMaxBlankWidth)
        return false;
    blankLineWidth += blankWidth(c);
    return true;
}

void TreeWriter::endBlankRun()
{
    blankLines = 0;
    blankLineWidth = 0;
}

int TreeWriter::indentOf(const QString &name) const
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

void TreeWriter::pushFitted(const QString &name, const QList<Attribute> &attributes, int indent)
{
    const int inset = styleInset(attributes);
    const bool insets = currentInset() + indent + inset <= kMaxInset;
    push(name, openingTag(name, attributes, insets), indent + (insets ? inset : 0));
}

void TreeWriter::push(const QString &name, const QString &tag, int inset)
{
    // Text keeps its line breaks and tabs in a pre (which wraps, see openingTag), in an element
    // whose style says so, and within either, unless a style says otherwise.
    const qsizetype keeps = tag.lastIndexOf(u"white-space:pre-wrap");
    const qsizetype collapses = tag.lastIndexOf(u"white-space:normal");
    const bool preformatted = keeps != collapses ? keeps > collapses
                                                 : !stack.isEmpty() && stack.last().preformatted;
    stack.append({ name, 0, currentInset() + inset, preformatted });
    result += tag;
    if (name == u"table")
        ++keptTables;
    separated = separated || separates(name);
    if (makesBlock(name))
        startBlock();
}

void TreeWriter::startBlock()
{
    trailingInset = 0;
    blockEnded = false;
}

void TreeWriter::popTo(qsizetype index)
{
    while (stack.size() > index) {
        const Open closed = stack.takeLast();
        result += u"</"_s + closed.name + u'>';
        if (closed.name == u"table")
            --keptTables;
        separated = separated || breaksAfter(closed.name);
        if (makesBlock(closed.name))
            trailingInset = std::max(trailingInset, closed.inset);
        // After a table the engine goes on after its frame, not in a block of its own.
        if (breaksAfter(closed.name) && closed.name != u"table")
            blockEnded = true;
    }
}

qsizetype TreeWriter::innermostTablePart() const
{
    for (qsizetype i = stack.size() - 1; i >= 0; --i) {
        if (isTableStructure(stack[i].name))
            return i;
    }
    return -1;
}

qsizetype TreeWriter::innermostTable() const
{
    for (qsizetype i = stack.size() - 1; i >= 0; --i) {
        if (stack[i].name == u"table")
            return i;
    }
    return -1;
}

int TreeWriter::tableDepth() const
{
    return int(std::count_if(stack.begin(), stack.end(),
                             [](const Open &open) { return open.name == u"table"; }));
}

bool TreeWriter::inTableFrame() const
{
    return !flat() && !stack.isEmpty()
            && (stack.last().name == u"table" || stack.last().name == u"tr");
}

void TreeWriter::closeWithin(QStringView name, std::initializer_list<QStringView> bounds)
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

void TreeWriter::flattenTables()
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

void TreeWriter::separateFlatCell(const QString &name)
{
    if (name == u"tr")
        separate();
    else if (spend(1))
        result += u' ';
}

void TreeWriter::openTable(const QList<Attribute> &attributes)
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

void TreeWriter::openRow()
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

void TreeWriter::openCell(const QString &name, const QList<Attribute> &attributes)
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

void TreeWriter::openImplicitCell()
{
    openCell(u"td"_s, {});
}

bool TreeWriter::inListFrame() const
{
    return !stack.isEmpty() && (stack.last().name == u"ul" || stack.last().name == u"ol");
}

void TreeWriter::openImplicitItem()
{
    open(u"li"_s, {});
    if (!inListFrame())
        return;
    // A cap left the item out: what follows goes after the list, not into the list itself,
    // which the engine would indent past the room counted for it. Its closing tag is still to
    // come.
    ++unmatched[stack.last().name];
    popTo(stack.size() - 1);
}

void TreeWriter::image(const QList<Attribute> &attributes)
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
    if (hasSource && !fetches && images < kMaxImages && elements < kMaxElements && countElement()) {
        ++images;
        const int inset = std::max(currentInset(), trailingInset);
        PicturePlace place{ source, attributes, kLeastWidth - inset };
        place.placeholder = placeholderTag(attributes, place.maxWidth);
        const qsizetype at = result.size();
        writeFallback(alt);
        place.fallback = result.sliced(at);
        result.truncate(at);
        place.at = at;
        pictures.append(std::move(place));
        separated = false;
        endBlankRun();
        return;
    }
    writeFallback(alt);
}

void TreeWriter::writeFallback(const QString &alt)
{
    if (!alt.isEmpty()) {
        text(u'[' + escapedText(alt) + u']');
    } else if (spend(kMarkerWeight)) {
        result += AnnouncementContent::pictureNotShownMarker;
        separated = false;
        endBlankRun();
    }
}

} // namespace AnnouncementTree
