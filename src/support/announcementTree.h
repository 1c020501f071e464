#pragma once

#include "support/announcementLimits.h"
#include "support/announcementMarkup.h"
#include "support/announcementPictures.h"

#include <QChar>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <initializer_list>

namespace AnnouncementTree {

using AnnouncementMarkup::Attribute;

// A picture of inline data the body keeps a place for, to be decoded apart from the text: its
// tag's source and attributes, the width it may take there, the tag of its place while it is
// decoded, and what stands in its place when it is not shown (its alt text, or the marker).
struct PicturePlace
{
    QString source;
    QList<Attribute> attributes;
    int maxWidth = 0;
    QString placeholder;
    QString fallback;
    qsizetype at = 0; // where in the result it goes
};

// The body rebuilt as a tree: what is open, what was counted, and the text written so far.
class TreeWriter
{
public:
    QString result;
    // The places of the pictures, in the order of the text; result holds none of them.
    QList<PicturePlace> pictures;

    // The text is cut: the rest of the body is left out.
    bool isCut() const { return cut; }

    // A tag or declaration read, kept or not: it weighs as much as a character, so that a body
    // of tags is cut as one of text is.
    void tag() { spend(1); }

    // Text as it comes, in whole characters and references, until its weight reaches the cap;
    // control characters are left out (the engine shows none, and can fail to break a line
    // among them).
    void text(QStringView text);

    void open(const QString &name, const QList<Attribute> &attributes);

    void close(const QString &name);

    // Closes what is open, and says where the text was cut.
    void finish();

    // How the layout orders a character, as far as its runs go (see Ordering::add()): as the
    // letters written left to right, as those written right to left, as a number, or as the
    // characters around it.
    enum class Direction { Neutral, LeftToRight, RightToLeft, Number };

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
    int keptTables = 0; // tables open whose structure is kept
    bool capped = false; // past a cap: tables are flattened from here on
    int elements = 0;
    int rows = 0;
    int cells = 0;
    int images = 0; // pictures given a place, whether shown or not
    // The levels the layout gives the text written so far, as far as its runs go: in a
    // paragraph written left to right and in one written right to left, for a paragraph takes
    // its direction from its first letter, which may come later.
    struct Ordering
    {
        std::array<Direction, 2> last{}; // of the last character that has a direction
        int neutrals = 0; // characters without a direction since then
        bool oneSeparator = false; // those are one separator of numbers (a comma)
        Direction lastStrong = Direction::Neutral; // of the last letter in the paragraph

        // Takes c: the changes of level it makes, the characters before it included (where
        // white space or punctuation between two numbers takes a level of its own).
        int add(char32_t c);
        // A line or paragraph ends (a block, a line break): what follows is apart from the
        // letters before it.
        void endParagraph()
        {
            lastStrong = Direction::Neutral;
            ++neutrals;
            oneSeparator = false;
        }
    };

    int textWeight = 0;
    QChar::Script lastScript = QChar::Script_Unknown; // of the last letter written
    Ordering ordering;
    int blankLines = 0; // line breaks in the white space written since the last other character
    int blankLineWidth = 0; // tabs and spaces of that white space since its last line break
    bool cut = false; // the text reached its cap
    bool separated = true; // nothing written since the last break between texts
    // After elements ended, the engine goes on in the last block it made, at that block's inset:
    // a picture with no block of its own is drawn there, as is text after a division. This is
    // that inset where it is deeper than the open elements', until the engine makes a new block.
    int trailingInset = 0;
    bool blockEnded = false; // an element ended whose end gives the text after it a new block

    bool countElement();

    // Takes weight from what is left for the text; where it does not fit, the text is cut. The
    // engine lays a cell out again for each table around it: inside tables within tables, weight
    // counts double for each table past the first (as measured).
    bool spend(int weight);

    // Keeps the text before apart from the text after where an element that would have done so
    // is left out: one line break between two texts (in a list, its items keep them apart).
    void separate();

    int currentInset() const { return stack.isEmpty() ? 0 : stack.last().inset; }

    // A character's weight where it stands: in preformatted text a line break takes a line, and a
    // tab up to a fourth of one; a paragraph separator takes a line anywhere.
    int weightHere(char32_t c) const;

    // Whether a character fits the run of white space it is in, or ends the run (any other
    // character does).
    bool fitsBlankRun(char32_t c);
    void endBlankRun();

    // The room a list or quote takes from the width, as the engine indents it; an item outside a
    // list is put in one.
    int indentOf(const QString &name) const;

    // Opens an element that takes indent from the width (a list's or a quote's indent), with its
    // style's margins and padding where they leave the text its room.
    void pushFitted(const QString &name, const QList<Attribute> &attributes, int indent = 0);

    void push(const QString &name, const QString &tag, int inset = 0);

    // The engine makes a block for the element just written: nothing trails any more.
    void startBlock();

    // Closes the elements from index on.
    void popTo(qsizetype index);

    qsizetype innermostTablePart() const;

    qsizetype innermostTable() const;

    // Table parts are left out: inside a table too deep, or past a cap.
    bool flat() const { return capped || flatTables > 0; }

    int tableDepth() const;

    // A table or row is open with no cell inside it yet.
    bool inTableFrame() const;

    // Closes the innermost open element named name unless one of the bounds lies in between.
    void closeWithin(QStringView name, std::initializer_list<QStringView> bounds);

    // From here on, tables show only their text.
    void flattenTables();

    // A flattened table keeps its cells' text apart, its rows on lines of their own.
    void separateFlatCell(const QString &name);

    void openTable(const QList<Attribute> &attributes);

    void openRow();

    // A cell: in the open row, else in a new row of the open table; outside a table its text
    // stays without it.
    void openCell(const QString &name, const QList<Attribute> &attributes);

    void openImplicitCell();

    // A list is open with no item inside it yet. Text or another element there would be indented
    // by the engine for the lists around it and, where an empty item holds the list, once more
    // for that item's list; in an item of its own it is indented once.
    bool inListFrame() const;

    // Puts what follows in an item of the open list; where a cap leaves the item out, the list
    // ends instead.
    void openImplicitItem();

    // A picture of inline data is given a place, counted as an element and weighed as what stands
    // for it when it is not shown, so that the text around it is the same either way; any other
    // stands as its alt text, or as the marker of a picture not shown.
    void image(const QList<Attribute> &attributes);

    // What stands for a picture not shown: its alt text, else the marker.
    void writeFallback(const QString &alt);
};

} // namespace AnnouncementTree
