#include "support/announcementPictures.h"

#include "support/announcementLimits.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;
using namespace AnnouncementLimits;
using AnnouncementMarkup::Attribute;

namespace AnnouncementPictures {

namespace {

// The bytes of a data URL, as the engine decodes them.
QByteArray dataUrlBytes(const QString &source)
{
    const QString url = source.trimmed();
    const qsizetype comma = url.indexOf(u',');
    if (comma < 0)
        return {};
    const QString meta = url.sliced(5, comma - 5).trimmed();
    const QByteArray data = QByteArray::fromPercentEncoding(url.sliced(comma + 1).toUtf8());
    if (meta.endsWith(u";base64"_s, Qt::CaseInsensitive))
        return QByteArray::fromBase64(data);
    return data;
}

// What decoding a picture costs, in pixels: its own, and ten for each row (a picture of a million
// rows of one pixel takes as long as one of ten million pixels).
qint64 decodeCost(QSize size)
{
    return qint64(size.width()) * size.height() + 10 * qint64(size.height());
}

bool withinBudget(QSize size, qint64 budget)
{
    return qint64(size.width()) * size.height() <= kMaxImagePixels && decodeCost(size) <= budget;
}

struct RasterFormat
{
    QByteArray name; // as Qt's image readers name it
    QByteArray mediaType;
};

// The raster format the bytes are in, by the bytes they start with; none for any other (SVG and
// its compressed form, icons, TIFF and the like, whose cost or references their size does not
// show).
std::optional<RasterFormat> rasterFormat(const QByteArray &bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return RasterFormat{ "png", "image/png" };
    if (bytes.startsWith("\xff\xd8\xff"))
        return RasterFormat{ "jpeg", "image/jpeg" };
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return RasterFormat{ "gif", "image/gif" };
    if (bytes.startsWith("BM"))
        return RasterFormat{ "bmp", "image/bmp" };
    if (bytes.startsWith("RIFF") && bytes.size() >= 12 && bytes.sliced(8, 4) == "WEBP")
        return RasterFormat{ "webp", "image/webp" };
    return std::nullopt;
}

} // namespace

bool isInlineData(const QString &source)
{
    return source.trimmed().startsWith(u"data:"_s, Qt::CaseInsensitive);
}

std::optional<Picture> decodedPicture(const QString &source, qint64 &budget)
{
    if (!isInlineData(source))
        return std::nullopt;
    QByteArray bytes = dataUrlBytes(source);
    const std::optional<RasterFormat> format = rasterFormat(bytes);
    if (!format)
        return std::nullopt;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The text engine reads the picture by its bytes alone: no plugin of Qt's (an SVG's, an
    // icon's) may take them for its own before the raster format's reader does.
    if (QImageReader::imageFormat(&buffer) != format->name)
        return std::nullopt;
    buffer.seek(0);
    QImageReader reader(&buffer, format->name);
    reader.setAutoDetectImageFormat(false);
    // The size the header declares bounds this reader (Qt's allocation limit is the process's).
    const QSize declared = reader.size();
    if (!declared.isValid() || !withinBudget(declared, budget))
        return std::nullopt;
    budget -= decodeCost(declared);
    const QImage image = reader.read();
    if (image.isNull() || image.size() != declared)
        return std::nullopt;
    return Picture{ image.size(),
                    u"data:"_s + QString::fromLatin1(format->mediaType) + u";base64,"_s
                            + QString::fromLatin1(bytes.toBase64()) };
}

QList<Attribute> boundedImageSize(const QList<Attribute> &attributes, QSize natural, int maxWidth)
{
    double width = natural.width();
    double height = natural.height();
    bool declared = false;
    QList<Attribute> rest;
    for (const Attribute &attribute : attributes) {
        if (attribute.name != u"width" && attribute.name != u"height") {
            rest.append(attribute);
            continue;
        }
        bool ok = false;
        const double value = attribute.value.trimmed().toDouble(&ok);
        if (!ok || value <= 0 || attribute.value.contains(u'%'))
            continue;
        // A declared side scales the other with it unless that is declared too.
        if (attribute.name == u"width") {
            height = declared ? height : height * value / std::max(1.0, width);
            width = value;
        } else {
            width = declared ? width : width * value / std::max(1.0, height);
            height = value;
        }
        declared = true;
    }
    // Without a usable declared size, the picture's own size, clamped the same way; one that fits
    // keeps it without attributes.
    const double scale = std::min(
            { 1.0, maxWidth / std::max(1.0, width), kMaxImageHeight / std::max(1.0, height) });
    if (!declared && scale >= 1.0)
        return rest;
    rest.append({ u"width"_s, QString::number(std::max(1, qRound(width * scale))), true });
    rest.append({ u"height"_s, QString::number(std::max(1, qRound(height * scale))), true });
    return rest;
}

} // namespace AnnouncementPictures
