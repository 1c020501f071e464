#pragma once

#include "support/announcementLimits.h"

#include <QCache>
#include <QImage>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>

// The decoded pictures of the announcement bodies, each by an id of its own, for the QML engine's
// image provider: the dialog draws them as they are, never decoding anything. What is kept for
// reuse is bounded by bytes: past the bound the picture used longest ago goes (its body decodes it
// again when it is shown again). Safe from any thread. Shared by what keeps pictures in it and
// what draws them (the bodies, the provider): it goes with the last of them.
class AnnouncementPictureStore
{
public:
    // The store of the process while anything holds it; a new one once nothing does.
    static std::shared_ptr<AnnouncementPictureStore> shared();

    explicit AnnouncementPictureStore(qint64 maxBytes = AnnouncementLimits::kMaxKeptPictureBytes);

    // Keeps image, as the picture used last; its id, never given out again in this process.
    QString keep(const QImage &image);
    // Whether the picture of id is kept; it counts as used now.
    bool holds(const QString &id);
    void release(const QStringList &ids);
    // The picture of id, which counts as used now; a null image when it went or was never kept.
    // The neutral box's id names the box a place shows while its picture is decoded.
    QImage find(const QString &id);
    // The bytes of the pictures kept.
    qint64 bytes() const;

    static constexpr QStringView boxId = u"box";

private:
    mutable QMutex m_mutex;
    QCache<QString, QImage> m_pictures;
};
