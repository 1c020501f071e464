#pragma once

#include "network/api.h"

#include <QJsonObject>
#include <QString>

#include <vector>

// Reply records of the announcements.
namespace API {

struct Announcement
{
    int id = 0;
    QString title;
    QString content;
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

template<>
Announcement fromJson<Announcement>(const QJsonObject &json);
template<>
AnnouncementListResponse fromJson<AnnouncementListResponse>(const QJsonObject &json);

} // namespace API
