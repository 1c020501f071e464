/*
 * Reads a stored JSON configuration into the text of its outbounds and the list of their tags. A
 * scanner first walks the bytes and copies each outbound as it stands; if it gives up, Qt's JSON
 * parser reads the whole document again from the start. Both paths hand what they find to a
 * Collector, which alone decides what is kept, so the filtering and tag rules are the same either
 * way. Each path has a Collector of its own, because the scanner may give up after some outbounds
 * were already added.
 */
#include "storedConfig.h"

#include "coreconfig/jsonText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Compares without regard to letter case, so "Direct" is skipped like "direct". An empty type is
// not in the set, which means an outbound without a type is kept.
bool isSkippedType(const QString &type)
{
    static const QSet<QString> skipped
            = { u"selector"_s, u"urltest"_s, u"direct"_s, u"block"_s, u"dns"_s };
    // Most types are lower-case ASCII already: no lower-cased copy for them.
    const bool lower = std::all_of(type.cbegin(), type.cend(), [](QChar c) {
        // Non-ASCII text counts as not lower-case, which leaves its case rules to toLower.
        return c.unicode() < 0x80 && !(c >= u'A' && c <= u'Z');
    });
    return skipped.contains(lower ? type : type.toLower());
}

// Collects outbounds and their tags the way the stored document is read.
class Collector
{
public:
    void add(const QByteArray &json, const QString &type, const QString &tag)
    {
        if (isSkippedType(type))
            return;
        // A repeated or empty tag is not listed, yet its outbound is still stored below. The two
        // lists can therefore differ in length and must not be matched by index.
        if (!tag.isEmpty() && !m_seen.contains(tag)) {
            m_seen.insert(tag);
            m_subscription.tags.append(tag);
        }
        m_subscription.outbounds.append(json);
    }

    // Empties the collector by moving the result out, so it is the last call made on it.
    Subscription take() { return std::move(m_subscription); }

private:
    Subscription m_subscription;
    // Holds the same tags as the list, so that finding a duplicate is a hash lookup instead of a
    // search through the list.
    QSet<QString> m_seen;
};

// Reads the document with Qt's JSON parser; slower, for documents the scanner leaves alone.
std::optional<Subscription> readWithJsonDocument(QByteArrayView json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray());
    // Invalid JSON and a top-level array both end here. A missing "outbounds" does not: it reads
    // as an empty array and gives an empty Subscription.
    if (!document.isObject())
        return std::nullopt;
    Collector collector;
    for (const QJsonValue &value : document.object().value("outbounds"_L1).toArray()) {
        if (!value.isObject())
            continue;
        const QJsonObject outbound = value.toObject();
        // The object is written out anew, so spacing and key order may differ from the source,
        // unlike the scanner's copies. A type or tag that is not a string reads as empty.
        collector.add(QJsonDocument(outbound).toJson(QJsonDocument::Compact),
                      outbound.value("type"_L1).toString(), outbound.value("tag"_L1).toString());
    }
    return collector.take();
}

// A validating single-pass JSON scanner that keeps each outbound's text as written. It gives up
// (and the document goes to QJsonDocument) on anything it does not read: invalid syntax and
// repeated keys that matter.
class Scanner
{
public:
    // Keeps pointers into the caller's bytes, which must outlive the scanner.
    explicit Scanner(QByteArrayView json) : m_p(json.data()), m_end(json.data() + json.size()) { }

    bool readDocument(Collector &collector)
    {
        skipSpace();
        if (!consume('{'))
            return false;
        bool seenOutbounds = false;
        if (!skipSpaceAndCheck('}')) {
            do {
                Key key;
                if (!readKey(&key) || !readColon())
                    return false;
                if (key.is("outbounds"_L1)) {
                    // A second "outbounds" key makes the scanner give up, leaving the choice
                    // between the two to Qt's parser. The exchange sets the flag and tests its
                    // former value in one step.
                    if (std::exchange(seenOutbounds, true))
                        return false;
                    if (peek() == '[') {
                        if (!readOutbounds(collector))
                            return false;
                        // In a do-while loop this jumps to the nextMember condition, so the comma
                        // or closing brace after the array is still read.
                        continue;
                    }
                }
                if (!skipValue())
                    return false;
            } while (nextMember('}'));
            // nextMember also returns false on an error, so the end of the loop alone does not
            // prove that the object was closed.
            if (m_failed)
                return false;
        }
        skipSpace();
        // Anything but white space after the closing brace makes the document fail.
        return m_p == m_end;
    }

private:
    bool readOutbounds(Collector &collector)
    {
        ++m_p; // '['
        if (skipSpaceAndCheck(']'))
            return true;
        do {
            // White space is passed before the start is noted, so the stored text begins exactly
            // at the opening brace.
            skipSpace();
            const char *start = m_p;
            // Elements that are not objects are checked for syntax but not collected, as on the
            // other path.
            if (peek() != '{') {
                if (!skipValue())
                    return false;
                continue;
            }
            QString type, tag;
            if (!readOutbound(&type, &tag))
                return false;
            // The position is now just past the outbound's closing brace, so the difference is its
            // exact length.
            collector.add(QByteArray(start, m_p - start), type, tag);
        } while (nextMember(']'));
        return !m_failed;
    }

    // An outbound object; its "type" and "tag" when they are strings.
    bool readOutbound(QString *type, QString *tag)
    {
        ++m_p; // '{'
        if (skipSpaceAndCheck('}'))
            return true;
        bool seenType = false, seenTag = false;
        do {
            Key key;
            if (!readKey(&key) || !readColon())
                return false;
            const bool isType = key.is("type"_L1), isTag = key.is("tag"_L1);
            // Only the flag of the key at hand is changed, because the exchange runs only when the
            // name matches.
            if ((isType && std::exchange(seenType, true))
                || (isTag && std::exchange(seenTag, true)))
                return false;
            // A "type" or "tag" with another kind of value is skipped and its text stays empty,
            // which matches what toString gives on the other path.
            if ((isType || isTag) && peek() == '"') {
                if (!readString(isType ? type : tag))
                    return false;
            } else if (!skipValue()) {
                return false;
            }
        } while (nextMember('}'));
        return !m_failed;
    }

    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    // Moves past white space as well, so afterwards the position is at the token itself. The zero
    // returned at the end of input matches no expected character.
    char peek()
    {
        skipSpace();
        return m_p < m_end ? *m_p : '\0';
    }

    bool consume(char c)
    {
        if (peek() != c)
            return false;
        ++m_p;
        return true;
    }

    bool skipSpaceAndCheck(char close) { return consume(close); }

    bool readColon() { return consume(':'); }

    // After a member or element: true at ",", false at the closing bracket (or on an error,
    // which sets m_failed).
    bool nextMember(char close)
    {
        // A comma promises another member, so a trailing comma as in [1,] fails when the next
        // value is read.
        if (consume(','))
            return true;
        if (!consume(close))
            m_failed = true;
        return false;
    }

    bool skipValue(int depth = 0)
    {
        // Bounds the recursion, so that deeply nested input cannot use up the stack.
        if (depth > 512)
            return false;
        switch (peek()) {
        case '"':
            return readString(nullptr);
        case '{':
            ++m_p;
            if (skipSpaceAndCheck('}'))
                return true;
            do {
                // Keys at this level are only checked for syntax; repeated ones are accepted here.
                if (!readString(nullptr) || !readColon() || !skipValue(depth + 1))
                    return false;
            } while (nextMember('}'));
            return !m_failed;
        case '[':
            ++m_p;
            if (skipSpaceAndCheck(']'))
                return true;
            do {
                if (!skipValue(depth + 1))
                    return false;
            } while (nextMember(']'));
            return !m_failed;
        case 't':
            return skipWord("true");
        case 'f':
            return skipWord("false");
        case 'n':
            return skipWord("null");
        default:
            // Also takes whatever starts no value, including the end of input; skipNumber finds no
            // digit there and fails.
            return skipNumber();
        }
    }

    bool skipWord(QByteArrayView word)
    {
        // Only the prefix is compared. In "truex" the word passes, and the caller then fails on
        // the "x".
        if (QByteArrayView(m_p, m_end - m_p).startsWith(word)) {
            m_p += word.size();
            return true;
        }
        return false;
    }

    bool skipDigits()
    {
        const char *start = m_p;
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        return m_p > start;
    }

    bool skipNumber()
    {
        if (m_p < m_end && *m_p == '-')
            ++m_p;
        // A leading zero must stand alone: for 012 the number ends after the 0, and the 1 is then
        // rejected as neither comma nor bracket.
        if (m_p < m_end && *m_p == '0')
            ++m_p;
        else if (!skipDigits())
            return false;
        if (m_p < m_end && *m_p == '.') {
            ++m_p;
            if (!skipDigits())
                return false;
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (!skipDigits())
                return false;
        }
        return true;
    }

    bool readHex4(char16_t *unit)
    {
        if (m_end - m_p < 4)
            return false;
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = JsonText::hexValue(*m_p++);
            if (digit < 0)
                return false;
            // For 00e9 the value goes 0, 0, 14 and then 14 * 16 + 9 = 233.
            value = value * 16 + digit;
        }
        *unit = char16_t(value);
        return true;
    }

    // A member name: the text as written when it holds no escape, else decoded.
    struct Key
    {
        // Points into the document, without the quotes; compared directly, so that ordinary keys
        // need no QString.
        QByteArrayView raw;
        QString decoded;
        bool escaped = false;

        bool is(QLatin1StringView name) const
        {
            return escaped ? decoded == name : raw == QByteArrayView(name.data(), name.size());
        }
    };

    bool readKey(Key *key)
    {
        skipSpace();
        const char *start = m_p;
        if (!readString(nullptr))
            return false;
        // The position is past the closing quote, so one byte is dropped at each end.
        key->raw = QByteArrayView(start + 1, m_p - 1);
        if (!key->raw.contains('\\'))
            return true;
        key->escaped = true;
        m_p = start;
        return readString(&key->decoded);
    }

    // A string at the current position; decoded into text when it is given.
    bool readString(QString *text)
    {
        if (peek() != '"')
            return false;
        ++m_p;
        // Start of the stretch not yet added to text. For a\nb, "a" is added at the backslash,
        // then the line feed, and "b" at the closing quote.
        const char *run = m_p;
        // As Qt's parser reads a string: without escapes through QString::fromUtf8, which drops
        // a leading U+FEFF; with escapes one character at a time, every U+FEFF kept.
        bool escaped = false;
        while (m_p < m_end) {
            const char c = *m_p;
            if (c == '"') {
                if (text) {
                    const QByteArrayView last(run, m_p - run);
                    text->append(escaped ? JsonText::textFromUtf8(last) : QString::fromUtf8(last));
                }
                ++m_p;
                return true;
            }
            // JSON allows no raw control characters in strings. Without the cast, bytes from 0x80
            // up would be negative where char is signed, and all non-ASCII text would be refused.
            if (uchar(c) < 0x20)
                return false;
            if (c != '\\') {
                ++m_p;
                continue;
            }
            escaped = true;
            if (text)
                text->append(JsonText::textFromUtf8(QByteArrayView(run, m_p - run)));
            if (++m_p == m_end)
                return false;
            char16_t unit = 0;
            switch (*m_p++) {
            case '"':
                unit = u'"';
                break;
            case '\\':
                unit = u'\\';
                break;
            case '/':
                unit = u'/';
                break;
            case 'b':
                unit = u'\b';
                break;
            case 'f':
                unit = u'\f';
                break;
            case 'n':
                unit = u'\n';
                break;
            case 'r':
                unit = u'\r';
                break;
            case 't':
                unit = u'\t';
                break;
            case 'u':
                if (!readHex4(&unit))
                    return false;
                break;
            default:
                return false;
            }
            if (text)
                text->append(QChar(unit));
            run = m_p;
        }
        return false;
    }

    const char *m_p;
    const char *m_end;
    // Set by nextMember and never cleared; loops check it to tell an error from a closing bracket.
    bool m_failed = false;
};

} // namespace

std::optional<Subscription> readStoredConfig(QByteArrayView json)
{
    Collector collector;
    // On failure this collector is dropped with whatever it holds, and the fallback starts with an
    // empty one.
    if (Scanner(json).readDocument(collector))
        return collector.take();
    return readWithJsonDocument(json);
}
