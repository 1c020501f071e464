#pragma once

#include "network/api.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <vector>

class QThread;

// Reply records of the announcements.
namespace API {

struct Announcement
{
    int id = 0;
    QString title;
    QString content;
    // The content was longer than the client reads (see announcementListReply): left out.
    bool contentTooLarge = false;
    bool show = false;
    bool pinned = false;
    bool popup = false;
    qint64 created_at = 0;
    qint64 updated_at = 0;
};

struct AnnouncementListResponse
{
    struct Data
    {
        int total = 0;
        std::vector<Announcement> announcements;
    };

    QString msg;
    Data data;
};

// The announcement list's reply from its bytes: each text in it longer than maxTextBytes of UTF-8
// (as the backend sent it) left out, an object {"tooLarge": true} in its place, and the rest read
// as JSON. Costs one pass over the bytes besides reading what is left; meant for a thread beside
// the window's.
QJsonObject announcementListReply(const QByteArray &reply, qint64 maxTextBytes);

// The announcement list's reply read into its records, as announcementListReply reads it: the
// envelope ("msg", and "data" without its announcements) and the list.
struct ListRecords
{
    QJsonObject envelope;
    AnnouncementListResponse response;
};

// Meant for a thread beside the window's: reading a list of megabytes takes what the window's
// thread cannot spare between two frames.
ListRecords readAnnouncementList(const QByteArray &reply, qint64 maxTextBytes);

// Tells watcher the thread of every list read from now on (an empty function: nothing); for
// tests, which check that the window's thread reads none.
void watchListReading(std::function<void(QThread *)> watcher);

template<>
Announcement fromJson<Announcement>(const QJsonObject &json);
template<>
AnnouncementListResponse fromJson<AnnouncementListResponse>(const QJsonObject &json);

} // namespace API
