/*
 * Presents the stored announcements to QML as a flat list, one role for each field shown.
 * setAnnouncements is where the rows change: it hands the old and new lists to the base class's
 * refill, with one function that gives a row's key and one that names the roles in which two
 * versions differ. A role added to data() needs its name in roleNames() and its comparison there
 * too.
 */
#include "support/announcementModel.h"

AnnouncementListModel::AnnouncementListModel(QObject *parent) : KeyedListModel(parent) { }

int AnnouncementListModel::rowCount(const QModelIndex &parent) const
{
    // A list has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(rows.size());
}

QVariant AnnouncementListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const API::Announcement &announcement = rows[std::size_t(index.row())];
    switch (role) {
    case AnnouncementIdRole:
        return announcement.id;
    case Qt::DisplayRole:
    case TitleRole:
        // Blank titles read as none: the page names such a row by its place.
        return announcement.title.trimmed();
    case PinnedRole:
        return announcement.pinned;
    case PopupRole:
        return announcement.popup;
    case CreatedAtRole:
        // A double is what a JavaScript number holds; whole numbers are exact up to 2^53.
        return double(announcement.created_at);
    case UpdatedAtRole:
        return double(announcement.updated_at);
    default:
        return {};
    }
}

QHash<int, QByteArray> AnnouncementListModel::roleNames() const
{
    return {
        { AnnouncementIdRole, "announcementId" },
        { TitleRole, "title" },
        { PinnedRole, "pinned" },
        { PopupRole, "popup" },
        { CreatedAtRole, "createdAt" },
        { UpdatedAtRole, "updatedAt" },
    };
}

void AnnouncementListModel::setAnnouncements(const std::vector<API::Announcement> &announcements)
{
    refill(
            rows, announcements,
            [](const API::Announcement &announcement) { return announcement.id; },
            [](const API::Announcement &was, const API::Announcement &now) {
                QList<int> roles;
                // Compared untrimmed, so a change in outer spaces alone is reported too. Both
                // roles are named because data() answers both with the title.
                if (was.title != now.title)
                    roles << Qt::DisplayRole << TitleRole;
                if (was.pinned != now.pinned)
                    roles << PinnedRole;
                if (was.popup != now.popup)
                    roles << PopupRole;
                if (was.created_at != now.created_at)
                    roles << CreatedAtRole;
                if (was.updated_at != now.updated_at)
                    roles << UpdatedAtRole;
                return roles;
            });
}
