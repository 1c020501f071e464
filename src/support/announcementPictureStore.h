#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

// The decoded pictures of the announcement bodies on show, by an id of their own, for the QML
// engine's image provider: the dialog draws them as they are, never decoding anything. Safe from
// any thread.
namespace AnnouncementPictureStore {

// Keeps image; its id, never given out again in this process.
QString keep(const QImage &image);
void release(const QStringList &ids);
// The picture of id; a null image when it was released or never kept (the neutral box's id
// names the box a place shows while its picture is decoded).
QImage find(const QString &id);

inline constexpr QStringView boxId = u"box";

} // namespace AnnouncementPictureStore
