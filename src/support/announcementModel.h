#pragma once

#include "models/keyedListModel.h"
#include "support/announcementRecords.h"

#include <QtQml/qqmlregistration.h>

#include <vector>

// The announcements of the page as the handler last stored them, pinned ones first, kept by
// announcement id, and the page list's load state.
class AnnouncementListModel : public KeyedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the announcement handler")

public:
    enum Role {
        AnnouncementIdRole = Qt::UserRole + 1,
        TitleRole,
        PinnedRole,
        PopupRole,
        CreatedAtRole,
        UpdatedAtRole,
    };
    Q_ENUM(Role)

    explicit AnnouncementListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setAnnouncements(const std::vector<API::Announcement> &announcements);

private:
    std::vector<API::Announcement> rows;
};
