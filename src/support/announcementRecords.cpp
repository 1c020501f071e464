/*
 * Turns the raw bytes of an announcement list reply into records, cutting over-long texts out
 * before the JSON is parsed. The bytes are scanned string by string, each one measured as the
 * UTF-8 it decodes to, and the shortened copy goes to QJsonDocument. Records are filled from the
 * parsed object first, and only then is the list dropped from the envelope. The one state shared
 * between calls is the watcher, kept behind a mutex.
 */
#include "support/announcementRecords.h"

#include "coreconfig/jsonText.h"

#include <QJsonDocument>
#include <QMutex>
#include <QThread>

namespace API {

namespace {

// An object rather than a string, so a real text with these same characters is not mistaken for
// it. Its key must match the one read into contentTooLarge.
constexpr char kLeftOutText[] = R"({"tooLarge":true})";

// The UTF-16 unit of the escape \uXXXX at at, or -1.
int escapedUnit(const QByteArray &text, qsizetype at)
{
    // Also covers a position past the end, which textEnd can pass when it looks for a second
    // escape.
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
        return -1;
    int unit = 0;
    for (qsizetype i = at + 2; i < at + 6; ++i) {
        const int digit = JsonText::hexValue(text[i]);
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

// Where the JSON text that starts at the quote at from ends (past its closing quote, or the end
// of the bytes), and its bytes of UTF-8 once its escapes are read.
std::pair<qsizetype, qint64> textEnd(const QByteArray &json, qsizetype from)
{
    qint64 bytes = 0;
    qsizetype at = from + 1;
    while (at < json.size() && json[at] != '"') {
        if (json[at] != '\\') {
            ++bytes;
            ++at;
            continue;
        }
        const int unit = escapedUnit(json, at);
        if (unit < 0) {
            // A short escape such as \n counts as one byte. Skipping both characters keeps an
            // escaped quote from ending the text.
            ++bytes;
            at += 2;
        } else if (unit >= 0xD800 && unit < 0xDC00 && escapedUnit(json, at + 6) >= 0xDC00
                   && escapedUnit(json, at + 6) < 0xE000) {
            bytes += 4;
            at += 12;
        } else {
            bytes += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
            at += 6;
        }
    }
    // Without a closing quote, or after a trailing backslash, the position could lie past the end,
    // so it is capped.
    return { std::min(at + 1, json.size()), bytes };
}

struct ReadingWatch
{
    QMutex lock;
    std::function<void(QThread *)> watcher;
};

ReadingWatch &readingWatch()
{
    static ReadingWatch watch;
    return watch;
}

} // namespace

void watchListReading(std::function<void(QThread *)> watcher)
{
    const QMutexLocker locker(&readingWatch().lock);
    readingWatch().watcher = std::move(watcher);
}

ListRecords readAnnouncementList(const QByteArray &reply, qint64 maxTextBytes)
{
    {
        // The lock is held during the call, so a watcher must not call watchListReading itself. It
        // is released before the parsing.
        const QMutexLocker locker(&readingWatch().lock);
        if (readingWatch().watcher)
            readingWatch().watcher(QThread::currentThread());
    }
    ListRecords records;
    records.envelope = announcementListReply(reply, maxTextBytes);
    records.response = fromJson<AnnouncementListResponse>(records.envelope);
    // What the window's thread is handed of the JSON is small: the records hold the list.
    const QJsonValue data = records.envelope.value(QLatin1StringView("data"));
    if (data.isObject()) {
        // This is a copy, so it has to be inserted again below.
        QJsonObject rest = data.toObject();
        rest.remove(QLatin1StringView("announcements"));
        records.envelope.insert(QLatin1StringView("data"), rest);
    }
    return records;
}

QJsonObject announcementListReply(const QByteArray &reply, qint64 maxTextBytes)
{
    QByteArray kept;
    kept.reserve(reply.size());
    qsizetype at = 0;
    while (at < reply.size()) {
        // The search resumes after a whole string, so the quote found opens the next one, be it
        // key or value.
        const qsizetype quote = reply.indexOf('"', at);
        if (quote < 0) {
            kept.append(QByteArrayView(reply).sliced(at));
            break;
        }
        kept.append(QByteArrayView(reply).sliced(at, quote - at));
        const auto [end, bytes] = textEnd(reply, quote);
        // A text of exactly maxTextBytes stays. The marker replaces the quotes too.
        if (bytes > maxTextBytes)
            kept.append(kLeftOutText);
        else
            kept.append(QByteArrayView(reply).sliced(quote, end - quote));
        at = end;
    }
    // Bytes that do not parse, or a top-level array, give an empty object.
    return QJsonDocument::fromJson(kept).object();
}

template<>
Announcement fromJson<Announcement>(const QJsonObject &json)
{
    Announcement announcement;
    announcement.id = readInt(json, "id");
    announcement.title = readString(json, "title");
    announcement.content = readString(json, "content");
    // For ordinary string content toObject is empty, so this reads false.
    announcement.contentTooLarge = json.value(QLatin1StringView("content"))
                                           .toObject()
                                           .value(QLatin1StringView("tooLarge"))
                                           .toBool();
    announcement.show = readBool(json, "show");
    announcement.pinned = readBool(json, "pinned");
    announcement.popup = readBool(json, "popup");
    announcement.created_at = readInt64(json, "created_at");
    announcement.updated_at = readInt64(json, "updated_at");
    return announcement;
}

template<>
AnnouncementListResponse fromJson<AnnouncementListResponse>(const QJsonObject &json)
{
    return listReplyFromJson<AnnouncementListResponse,
                             &AnnouncementListResponse::Data::announcements>(json, "announcements");
}

} // namespace API
