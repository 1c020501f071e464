#include "support/announcementRecords.h"

namespace API {

template<>
Announcement fromJson<Announcement>(const QJsonObject &json)
{
    Announcement announcement;
    announcement.id = readInt(json, "id");
    announcement.title = readString(json, "title");
    announcement.content = readString(json, "content");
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
