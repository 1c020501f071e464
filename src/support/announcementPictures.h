#pragma once

#include "support/announcementLimits.h"
#include "support/announcementMarkup.h"

#include <QList>
#include <QSize>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

// The announcement body's pictures: raster pictures of inline data decoded within a budget, and
// shown at a bounded size.
namespace AnnouncementPictures {

bool isInlineData(const QString &source);

// What decoding the pictures of one body may still cost: pixels (as the headers declare them,
// see announcementPictures.cpp) and processor time (a last guard); and, where given, what stops
// the decoding at its next check (a read of the picture's bytes, a step of the check) once it is
// set: the picture is then not shown.
struct DecodeBudget
{
    qint64 pixels = AnnouncementLimits::kMaxDecodeCost;
    qint64 milliseconds = AnnouncementLimits::kMaxDecodeMilliseconds;
    const std::atomic_bool *stop = nullptr;

    bool stopped() const { return stop && *stop; }
};

// A picture that decoded: its size as decoded, the data URL it is shown from, and the tag's
// attributes with its shown size.
struct Picture
{
    QSize size;
    QString source;
    QList<AnnouncementMarkup::Attribute> attributes;
};

// The picture that source holds, when it is inline data of a raster picture (PNG, JPEG, GIF or
// BMP, told by its bytes and read as such by Qt's own readers, whatever type the URL names) whose
// header says a size that the budget allows, whose decoder's work beyond that size (a JPEG's
// scans over the blocks of their components, arithmetic-coded ones at their cost; a PNG's data
// inflating past its declared size, its ancillary chunks; a GIF's frames; a BMP's runs) stays
// within bounds counted before it runs, and that decodes to a picture of that size, turned upright
// as its EXIF orientation says; else none. Processor time is only a last guard, far above what
// pictures within those bounds cost. Decoding spends from the budget whether it succeeds or not.
// The picture is shown at most maxWidth wide (see boundedImageSize), from a plain PNG written
// anew at that size: the text engine draws it at once and reads nothing of the original bytes.
// Shares nothing between calls: callable on any thread.
std::optional<Picture> shownPicture(const QString &source,
                                    const QList<AnnouncementMarkup::Attribute> &attributes,
                                    int maxWidth, DecodeBudget &budget);

// A picture's width and height attributes, clamped together so that its shape stays: at most
// maxWidth wide and kMaxImageHeight high.
QList<AnnouncementMarkup::Attribute>
boundedImageSize(const QList<AnnouncementMarkup::Attribute> &attributes, QSize natural,
                 int maxWidth);

} // namespace AnnouncementPictures

// For tests: step runs at the start of each picture's decoding, on its thread, before any check
// of the budget (a decoder that does not look at its stop). Set once, before any decoding.
namespace AnnouncementPictures_Testing {
void setDecodeStep(std::function<void()> step);
}
