#pragma once

#include "support/announcementMarkup.h"

#include <QList>
#include <QSize>
#include <QString>

// The announcement body's pictures: inline data decoded within a budget, and shown at a bounded
// size.
namespace AnnouncementPictures {

bool isInlineData(const QString &source);

// The size of the picture that source holds, when it is inline data whose header says a size
// that budget (what is left for decoding) allows, and that decodes to a picture of that size;
// else an invalid size. Decoding spends from the budget whether it succeeds or not; a picture
// whose header says no size, or one too large, is not decoded.
QSize decodedImageSize(const QString &source, qint64 &budget);

// A picture's width and height attributes, clamped together so that its shape stays: at most
// maxWidth wide and kMaxImageHeight high.
QList<AnnouncementMarkup::Attribute>
boundedImageSize(const QList<AnnouncementMarkup::Attribute> &attributes, QSize natural,
                 int maxWidth);

} // namespace AnnouncementPictures
