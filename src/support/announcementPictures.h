#pragma once

#include "support/announcementMarkup.h"

#include <QList>
#include <QSize>
#include <QString>

#include <optional>

// The announcement body's pictures: raster pictures of inline data decoded within a budget, and
// shown at a bounded size.
namespace AnnouncementPictures {

bool isInlineData(const QString &source);

// A picture that decoded: its size, and the data URL it is shown from.
struct Picture
{
    QSize size;
    QString source;
};

// The picture that source holds, when it is inline data of a raster picture (PNG, JPEG, GIF, BMP
// or WebP, told by its bytes and read as such by Qt's own readers, whatever type the URL names)
// whose header says a size that budget (what is left for decoding) allows, and that decodes to a
// picture of that size; else none. Decoding spends from the budget whether it succeeds or not; a
// picture whose header says no size, or one too large, is not decoded. Its source is a data URL
// written anew for these very bytes, so that the text engine reads nothing but what was checked.
std::optional<Picture> decodedPicture(const QString &source, qint64 &budget);

// A picture's width and height attributes, clamped together so that its shape stays: at most
// maxWidth wide and kMaxImageHeight high.
QList<AnnouncementMarkup::Attribute>
boundedImageSize(const QList<AnnouncementMarkup::Attribute> &attributes, QSize natural,
                 int maxWidth);

} // namespace AnnouncementPictures
