#pragma once

#include "support/announcementTree.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace AnnouncementContent {

// The announcement body is rich text from the backend. The result is the body rebuilt as a tree
// of known elements from its own reading of the markup: every tag written out anew with quoted,
// escaped attributes, so the text engine sees exactly the tags checked here, and sized so that
// any body lays out at once in the announcement dialog. One depth limit holds for every element
// (the table rows and cells a stray cell would make included), the elements, rows and cells of
// the whole body are capped, past the caps tables are flattened to their text, and sizes are
// clamped to what the dialog can show. What a cap leaves out leaves a line break in its place, so
// that texts never run together. The text is kept up to a weight (what its characters, its runs
// of script or direction and its tags cost the layout, more inside tables within tables), and
// where it is cut, textCutMarker ends the body; control characters are left out; a run of white
// space that the layout keeps keeps a line or two of it. Nested indents keep room for the text,
// text directly in a list goes in an item (or after the list where a cap leaves no room for one),
// a picture is sized for the block the engine draws it in, and preformatted lines wrap, so that
// nothing but a table is wider than the dialog's text when the dialog wraps long words. Nothing is
// fetched or read outside the body: an image is kept only with inline data of a raster picture
// (PNG, JPEG, GIF or BMP, told by its bytes) whose decoder's work is bounded before it runs and
// that decodes, within a budget of pixels and processor time for all of them, to a picture of
// bounded size; it is shown from a plain PNG written anew from what was
// decoded, at most as wide as the text and twice as high, keeping its shape;
// any other stands as its alt text in brackets, or, without one, as pictureNotShownMarker. Style
// sheets, scripts, comments and other references that would be fetched (a "background" attribute, a
// style that names a url or an import) are left out.
// Decodes the body's pictures in place, on the calling thread: the whole filter at once.
QString withoutFetchedResources(const QString &html);

// The body filtered as withoutFetchedResources() does it, with a place for each picture of
// inline data instead of the picture: the text is known at once, and the pictures (decoded apart,
// in order, within one budget) fill their places later.
struct FilteredBody
{
    QString text; // without the pictures' places
    QList<AnnouncementTree::PicturePlace> pictures;

    // The text with each picture's place holding markup[i] (none left out).
    QString withPictures(const QStringList &markup) const;
    // The text with every picture's place holding its placeholder.
    QString withPlaceholders() const;
};
FilteredBody filteredBody(const QString &html);

// The tag that shows a decoded picture from source, with the attributes its check kept.
QString pictureTag(const QString &source, const QList<AnnouncementMarkup::Attribute> &attributes);

// The source a picture's place shows while the picture is decoded: a neutral box from the image
// provider of the QML engine that shows the body (named imageProviderId).
inline constexpr QStringView imageProviderId = u"announcement";
inline constexpr QStringView pictureBoxSource = u"image://announcement/box";

// Where an image was left out that had no alt text: an element the body itself cannot spell
// (its class attribute is never kept), for the page to fill in with its words.
inline constexpr QStringView pictureNotShownMarker = u"<span class=\"picture-not-shown\"></span>";

// A body too large to show, in its place: a paragraph of its own for the page to say so.
inline constexpr QStringView tooLargeMarker = u"<span class=\"too-large\"></span>";

// Where the text was cut, in a paragraph of its own at the end, for the page to say so.
inline constexpr QStringView textCutMarker = u"<span class=\"text-cut\"></span>";

} // namespace AnnouncementContent
