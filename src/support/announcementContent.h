#pragma once

#include <QString>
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
QString withoutFetchedResources(const QString &html);

// Where an image was left out that had no alt text: an element the body itself cannot spell
// (its class attribute is never kept), for the page to fill in with its words.
inline constexpr QStringView pictureNotShownMarker = u"<span class=\"picture-not-shown\"></span>";

// Where the text was cut, in a paragraph of its own at the end, for the page to say so.
inline constexpr QStringView textCutMarker = u"<span class=\"text-cut\"></span>";

} // namespace AnnouncementContent
