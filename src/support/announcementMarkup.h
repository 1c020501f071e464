#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <utility>

// The announcement body's markup as the text engine reads it: names, attributes and character
// references; and text and attribute values written back escaped.
namespace AnnouncementMarkup {

struct Attribute
{
    QString name;
    QString value;
    bool hasValue = false;
};

bool isNameStart(QChar c);
bool isNameChar(QChar c);

// The character reference that starts at raw[at] (an '&'), as the text engine reads numeric ones
// and the common names: the character and where the reference ends; none when it is unknown or
// broken, and then it stays as written.
std::optional<std::pair<char32_t, qsizetype>> readReference(QStringView raw, qsizetype at);

QString escapedText(const QString &text);
QString escapedAttribute(const QString &value);

// The attributes of one tag, and the declarations of one style, that are read; any more are
// passed over.
inline constexpr int kMaxAttributes = 32;

// Reads the attributes of a tag from pos up to and past its '>', or to the end of the text.
// A character that cannot start a name (a stray quote, say) is passed over.
QList<Attribute> readAttributes(QStringView html, qsizetype &pos);

inline bool isOneOf(const QString &name, std::initializer_list<QStringView> names)
{
    return std::find(names.begin(), names.end(), QStringView(name)) != names.end();
}

} // namespace AnnouncementMarkup
