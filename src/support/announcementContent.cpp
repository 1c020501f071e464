/*
 * Filters an announcement's HTML and puts markup for its pictures back into the filtered text. A
 * single forward pass in filteredBody() splits the HTML into text runs and tags and hands them to
 * a TreeWriter, which yields the new text and a list of picture places. withPictures() then
 * splices one string into each place, matched by index. The strings are placeholders while
 * pictures are still to be decoded, or, in withoutFetchedResources(), finished tags and fallbacks.
 */
#include "support/announcementContent.h"

#include "support/announcementMarkup.h"
#include "support/announcementPictures.h"
#include "support/announcementStyle.h"
#include "support/announcementTree.h"

#include <QStringView>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace AnnouncementMarkup;

namespace {

// Elements whose content the engine does not show, left out with it.
bool hidesContent(const QString &name)
{
    return isOneOf(name, { u"style", u"script", u"title", u"textarea" });
}

} // namespace

namespace AnnouncementContent {

// Each place's at is an offset into text as it stands without pictures, so the places must be in
// ascending order and within the text. With text "abcd", places at 1 and 3 and markup X and Y, the
// pieces are "a", X, "bc", Y, "d".
QString FilteredBody::withPictures(const QStringList &markup) const
{
    QString joined;
    qsizetype size = text.size();
    for (const QString &one : markup)
        size += one.size();
    joined.reserve(size);
    qsizetype from = 0;
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        joined += QStringView(text).sliced(from, pictures[i].at - from);
        // value() gives an empty string past the end of markup, so a short list leaves its last
        // places empty.
        joined += markup.value(i);
        from = pictures[i].at;
    }
    joined += QStringView(text).sliced(from);
    return joined;
}

QString FilteredBody::withPlaceholders() const
{
    QStringList markup;
    for (const AnnouncementTree::PicturePlace &place : pictures)
        markup.append(place.placeholder);
    return withPictures(markup);
}

QString pictureTag(const QString &source, const QList<Attribute> &attributes)
{
    // Its own source, written anew, in place of every source the tag names.
    QList<Attribute> kept{ { u"src"_s, source, true } };
    for (const Attribute &attribute : attributes) {
        if (isOneOf(attribute.name, { u"alt", u"width", u"height", u"align" }))
            kept.append(attribute);
    }
    return AnnouncementStyle::openingTag(u"img"_s, kept);
}

QString withoutFetchedResources(const QString &html)
{
    const FilteredBody body = filteredBody(html);
    // One budget serves the whole loop, so pictures are tried in body order and one that gives no
    // result takes its fallback.
    AnnouncementPictures::DecodeBudget budget;
    QStringList markup;
    for (const AnnouncementTree::PicturePlace &place : body.pictures) {
        const auto picture = AnnouncementPictures::shownPicture(place.source, place.attributes,
                                                                place.maxWidth, budget);
        markup.append(picture ? pictureTag(picture->source, picture->attributes) : place.fallback);
    }
    return body.withPictures(markup);
}

FilteredBody filteredBody(const QString &html)
{
    AnnouncementTree::TreeWriter writer;
    // The text kept is bounded (see TreeWriter), whatever the body's size.
    writer.result.reserve(std::min<qsizetype>(html.size(), 64 * 1024));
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
            // The search for the end starts after the opening dashes: in "<!--a-->b", p is 1, the
            // search starts at 4, finds 5, and pos becomes 8, at "b". Without an end, the rest of
            // the body is dropped.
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
        // No name follows, so the '<' is plain text. Only that one character is passed, and any
        // spaces or slash after it are read again as text.
        if (p >= length || !isNameStart(text[p])) {
            if (hidden.isEmpty())
                writer.text(u"&lt;");
            ++pos;
            continue;
        }
        const qsizetype nameStart = p;
        while (p < length && isNameChar(text[p]))
            ++p;
        // Lower case lets "</STYLE>" end what "<style>" began.
        const QString name = text.sliced(nameStart, p - nameStart).toString().toLower();
        const QList<Attribute> attributes = readAttributes(text, p);
        pos = p;

        // Inside a hidden element only its own closing tag counts; nesting is not tracked, and an
        // element never closed hides the rest of the body.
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
    // Also runs when the cap ended the loop early, and must come before the result is moved out.
    writer.finish();
    return { std::move(writer.result), std::move(writer.pictures) };
}

} // namespace AnnouncementContent
