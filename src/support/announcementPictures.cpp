#include "support/announcementPictures.h"

#include "support/announcementLimits.h"

#include <QBuffer>
#include <QIODevice>
#include <QImageIOHandler>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <optional>
#include <zlib.h>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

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

// What decoding a picture costs, in pixels: its own, each weighed in quarters by the bytes its
// decoder makes of it (see pixelQuarters), and ten for each row (a picture of a million rows of
// one pixel takes as long as one of ten million pixels).
qint64 decodeCost(QSize size, int quarters)
{
    return qint64(size.width()) * size.height() * quarters / 4 + 10 * qint64(size.height());
}

bool withinBudget(QSize size, int quarters, qint64 budget)
{
    return qint64(size.width()) * size.height() <= kMaxImagePixels
            && decodeCost(size, quarters) <= budget;
}

struct RasterFormat
{
    QByteArray name; // as Qt's image readers name it
    QByteArray mediaType;
};

// The raster format the bytes are in, by the bytes they start with; none for any other (SVG and
// its compressed form, icons, TIFF and the like, whose cost or references their size does not
// show, and formats the client has no reader for).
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
    return std::nullopt;
}

quint8 byteAt(const QByteArray &bytes, qsizetype at)
{
    return at < bytes.size() ? quint8(bytes[at]) : 0;
}

quint32 bigEndian16(const QByteArray &bytes, qsizetype at)
{
    return quint32(byteAt(bytes, at)) << 8 | byteAt(bytes, at + 1);
}

quint32 bigEndian32(const QByteArray &bytes, qsizetype at)
{
    return bigEndian16(bytes, at) << 16 | bigEndian16(bytes, at + 2);
}

quint32 littleEndian16(const QByteArray &bytes, qsizetype at)
{
    return quint32(byteAt(bytes, at + 1)) << 8 | byteAt(bytes, at);
}

quint32 littleEndian32(const QByteArray &bytes, qsizetype at)
{
    return littleEndian16(bytes, at + 2) << 16 | littleEndian16(bytes, at);
}

// What a JPEG's decoder does, counted from its segments before it runs, in steps of about one
// Huffman-coded block: each scan walks every block of the components it carries (a component's
// blocks as its sampling factors make them, padded to whole units), and each of its restarts costs
// a step. An arithmetic-coded block costs some thirty binary decisions for each coefficient the
// scan carries, and a file with arithmetic conditioning (DAC) is counted so whatever its frame.
// None for a JPEG the decoder would not read as one picture of 8-bit samples: a second frame,
// a lossless or hierarchical one, other than one to four components, a scan before the frame or
// over components it lacks, a segment whose length does not hold what it declares, bytes between
// segments.
std::optional<qint64> jpegWork(const QByteArray &bytes)
{
    constexpr qint64 kArithmeticDecisions = 30;
    int scans = 0;
    int segments = 0;
    bool arithmetic = false;
    QList<std::pair<quint8, qint64>> components; // id, blocks
    qint64 work = 0;
    qsizetype pos = 2;
    while (pos < bytes.size()) {
        if (byteAt(bytes, pos) != 0xFF)
            return std::nullopt;
        while (pos < bytes.size() && byteAt(bytes, pos) == 0xFF)
            ++pos;
        const quint8 marker = byteAt(bytes, pos++);
        if (marker == 0xD9)
            return work;
        if (marker == 0xD8 || marker == 0x00)
            return std::nullopt;
        if (++segments > kMaxJpegSegments)
            return std::nullopt;
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue;
        const quint32 length = bigEndian16(bytes, pos);
        if (length < 2)
            return std::nullopt;
        const qsizetype body = pos + 2;
        pos += length;
        if (marker == 0xCC)
            arithmetic = true;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8
                && marker != 0xCC;
        if (frame) {
            // Baseline, extended and progressive, Huffman- or arithmetic-coded.
            if (!components.isEmpty()
                || !(marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9
                     || marker == 0xCA))
                return std::nullopt;
            arithmetic = arithmetic || marker >= 0xC9;
            const quint32 height = bigEndian16(bytes, body + 1);
            const quint32 width = bigEndian16(bytes, body + 3);
            const int count = byteAt(bytes, body + 5);
            if (byteAt(bytes, body) != 8 || width == 0 || height == 0 || count < 1 || count > 4
                || length != quint32(8 + 3 * count))
                return std::nullopt;
            int hMax = 1;
            int vMax = 1;
            for (int i = 0; i < count; ++i) {
                const quint8 factors = byteAt(bytes, body + 7 + 3 * i);
                hMax = std::max(hMax, factors >> 4);
                vMax = std::max(vMax, factors & 0xF);
            }
            const qint64 unitsAcross = (width + 8 * hMax - 1) / (8 * hMax);
            const qint64 unitsDown = (height + 8 * vMax - 1) / (8 * vMax);
            for (int i = 0; i < count; ++i) {
                const quint8 id = byteAt(bytes, body + 6 + 3 * i);
                const quint8 factors = byteAt(bytes, body + 7 + 3 * i);
                const int h = factors >> 4;
                const int v = factors & 0xF;
                if (h < 1 || h > 4 || v < 1 || v > 4)
                    return std::nullopt;
                for (const auto &[known, blocks] : std::as_const(components)) {
                    if (known == id)
                        return std::nullopt;
                }
                components.append({ id, unitsAcross * h * unitsDown * v });
            }
        }
        if (marker != 0xDA)
            continue;
        if (++scans > kMaxJpegScans || components.isEmpty())
            return std::nullopt;
        const int count = byteAt(bytes, body);
        if (count < 1 || count > 4 || length != quint32(6 + 2 * count))
            return std::nullopt;
        qint64 blocks = 0;
        for (int i = 0; i < count; ++i) {
            const quint8 id = byteAt(bytes, body + 1 + 2 * i);
            const auto found = std::find_if(components.cbegin(), components.cend(),
                                            [id](const auto &c) { return c.first == id; });
            if (found == components.cend())
                return std::nullopt;
            blocks += found->second;
        }
        const int first = byteAt(bytes, body + 1 + 2 * count);
        const int last = byteAt(bytes, body + 2 + 2 * count);
        const qint64 coefficients = std::clamp(last - first + 1, 1, 64);
        work += arithmetic ? blocks * coefficients * kArithmeticDecisions : blocks;
        // The scan's data runs to the next marker that is not a restart; a restart begins at a
        // block at the earliest.
        qint64 restarts = 0;
        while (pos + 1 < bytes.size()) {
            pos = bytes.indexOf('\xFF', pos);
            if (pos < 0) {
                pos = bytes.size();
                break;
            }
            const quint8 next = byteAt(bytes, pos + 1);
            if (next == 0x00) {
                pos += 2;
            } else if (next >= 0xD0 && next <= 0xD7) {
                if (++restarts > blocks)
                    return std::nullopt;
                pos += 2;
            } else if (next == 0xFF) {
                ++pos;
            } else {
                break;
            }
        }
        work += restarts;
        if (work > kMaxJpegWork)
            return std::nullopt;
    }
    // Cut short: the decoder ends it as if complete.
    return work;
}

// The bytes a PNG's picture data inflates to, as its header declares them: each row of each pass
// (seven passes where interlaced) its filter byte and its samples; none for a header the decoder
// does not read, or of more pixels than a picture may have.
std::optional<qint64> pngDataSize(const QByteArray &header)
{
    const qint64 width = bigEndian32(header, 16);
    const qint64 height = bigEndian32(header, 20);
    const int depth = byteAt(header, 24);
    const int channels = [](quint8 colourType) {
        switch (colourType) {
        case 0:
        case 3:
            return 1;
        case 2:
            return 3;
        case 4:
            return 2;
        case 6:
            return 4;
        default:
            return 0;
        }
    }(byteAt(header, 25));
    if (channels == 0 || (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16)
        || width * height > kMaxImagePixels)
        return std::nullopt;
    const auto rows = [&](qint64 across, qint64 down) {
        return across > 0 && down > 0 ? down * (1 + (across * channels * depth + 7) / 8) : 0;
    };
    if (byteAt(header, 28) == 0)
        return rows(width, height);
    // Adam7: each pass's first column and row, and its steps.
    static constexpr int kPasses[7][4]
            = { { 0, 0, 8, 8 }, { 4, 0, 8, 8 }, { 0, 4, 4, 8 }, { 2, 0, 4, 4 },
                { 0, 2, 2, 4 }, { 1, 0, 2, 2 }, { 0, 1, 1, 2 } };
    qint64 size = 0;
    for (const auto &[x, y, xStep, yStep] : kPasses)
        size += rows((width - x + xStep - 1) / xStep, (height - y + yStep - 1) / yStep);
    return size;
}

// Whether a PNG's picture data inflates to no more than its header declares: its decoder inflates
// all of it, the rows it does not need too (a picture of one pixel whose data inflates to
// gigabytes). Inflated here, chunk by chunk, up to a window past that.
bool pngDataWithinSize(const QByteArray &png, const DecodeBudget &budget)
{
    const std::optional<qint64> declared = pngDataSize(png);
    if (!declared)
        return false;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    char window[16384];
    qint64 inflated = 0;
    int result = Z_OK;
    for (qsizetype pos = 8; pos + 12 <= png.size() && result == Z_OK && inflated <= *declared;) {
        const quint32 length = bigEndian32(png, pos);
        if (png.sliced(pos + 4, 4) == "IDAT") {
            stream.next_in
                    = reinterpret_cast<Bytef *>(const_cast<char *>(png.constData())) + pos + 8;
            stream.avail_in = length;
            while (result == Z_OK && stream.avail_in > 0 && inflated <= *declared) {
                if (budget.stopped()) {
                    inflateEnd(&stream);
                    return false;
                }
                stream.next_out = reinterpret_cast<Bytef *>(window);
                stream.avail_out = sizeof window;
                result = inflate(&stream, Z_NO_FLUSH);
                inflated += qint64(sizeof window - stream.avail_out);
            }
        }
        pos += 12 + qsizetype(length);
    }
    inflateEnd(&stream);
    return inflated <= *declared;
}

// A PNG as its decoder needs it: the signature and its critical chunks with transparency, each as
// written; its ancillary chunks (compressed text and colour profiles, which the decoder inflates
// whatever their size) left out. None for a PNG whose chunks run past its end, that does not
// start with its header, holds a critical chunk the decoder does not know, or too many data
// chunks.
std::optional<QByteArray> pngCriticalChunks(const QByteArray &bytes)
{
    QByteArray kept = bytes.first(8);
    int dataChunks = 0;
    qsizetype pos = 8;
    while (pos + 12 <= bytes.size()) {
        const quint32 length = bigEndian32(bytes, pos);
        if (length > quint64(bytes.size() - pos - 12))
            return std::nullopt;
        const QByteArray type = bytes.sliced(pos + 4, 4);
        const qsizetype size = 12 + qsizetype(length);
        if ((pos == 8) != (type == "IHDR"))
            return std::nullopt;
        if (type == "IDAT" && ++dataChunks > kMaxPngDataChunks)
            return std::nullopt;
        const bool critical = (quint8(type[0]) & 0x20) == 0;
        if (type == "IHDR" || type == "PLTE" || type == "IDAT" || type == "IEND" || type == "tRNS")
            kept += bytes.sliced(pos, size);
        else if (critical)
            return std::nullopt;
        pos += size;
        if (type == "IEND")
            return kept;
    }
    return std::nullopt;
}

// The sub-blocks of a GIF from pos: where they end (past their terminator), or -1.
qsizetype gifSubBlocksEnd(const QByteArray &bytes, qsizetype pos)
{
    while (pos < bytes.size()) {
        const quint8 length = byteAt(bytes, pos);
        pos += 1 + length;
        if (length == 0)
            return pos;
    }
    return -1;
}

// A GIF of its first frame only (the decoder reads no other), with the control block before it
// (its transparency); none for a GIF whose first frame is not within its screen, or comes after
// too many blocks or none at all.
std::optional<QByteArray> gifFirstFrame(const QByteArray &bytes)
{
    const quint8 packed = byteAt(bytes, 10);
    qsizetype pos = 13 + ((packed & 0x80) ? 3 << ((packed & 7) + 1) : 0);
    if (pos > bytes.size())
        return std::nullopt;
    QByteArray kept = bytes.first(pos);
    QByteArray control;
    for (int blocks = 0; blocks < kMaxGifBlocks; ++blocks) {
        const quint8 introducer = byteAt(bytes, pos);
        if (introducer == 0x21) {
            const qsizetype end = gifSubBlocksEnd(bytes, pos + 2);
            if (end < 0)
                return std::nullopt;
            if (byteAt(bytes, pos + 1) == 0xF9)
                control = bytes.sliced(pos, end - pos);
            pos = end;
            continue;
        }
        if (introducer != 0x2C)
            return std::nullopt;
        const quint32 left = littleEndian16(bytes, pos + 1);
        const quint32 top = littleEndian16(bytes, pos + 3);
        if (left + littleEndian16(bytes, pos + 5) > littleEndian16(bytes, 6)
            || top + littleEndian16(bytes, pos + 7) > littleEndian16(bytes, 8))
            return std::nullopt;
        const quint8 local = byteAt(bytes, pos + 9);
        const qsizetype data = pos + 10 + ((local & 0x80) ? 3 << ((local & 7) + 1) : 0) + 1;
        const qsizetype end = gifSubBlocksEnd(bytes, data);
        if (end < 0)
            return std::nullopt;
        return kept + control + bytes.sliced(pos, end - pos) + ';';
    }
    return std::nullopt;
}

// The screen a GIF's decoder fills, whatever the size its reader reports: the reader takes a
// screen far larger than the first frame for that frame's size.
QSize gifScreen(const QByteArray &bytes)
{
    return QSize(int(littleEndian16(bytes, 6)), int(littleEndian16(bytes, 8)));
}

// A BMP compressed as runs (RLE8, RLE4) whose runs and moves stay within the size its header
// declares: a row's runs fill at most the row, and the rows at most the picture. Others hold no
// runs.
bool bmpWithinBounds(const QByteArray &bytes)
{
    if (littleEndian32(bytes, 14) < 40)
        return true;
    const quint32 compression = littleEndian32(bytes, 30);
    if (compression != 1 && compression != 2)
        return true;
    const qint64 width = qint32(littleEndian32(bytes, 18));
    const qint64 height = qint32(littleEndian32(bytes, 22));
    if (width <= 0 || height <= 0)
        return false;
    qint64 x = 0;
    qint64 y = 0;
    qsizetype pos = littleEndian32(bytes, 10);
    while (pos + 1 < bytes.size()) {
        const quint8 count = byteAt(bytes, pos);
        const quint8 value = byteAt(bytes, pos + 1);
        pos += 2;
        if (count > 0) {
            x += count;
        } else if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            return true;
        } else if (value == 2) {
            x += byteAt(bytes, pos);
            y += byteAt(bytes, pos + 1);
            pos += 2;
        } else {
            x += value;
            const qsizetype written = compression == 1 ? value : (value + 1) / 2;
            pos += written + (written & 1);
        }
        if (x > width || y > height)
            return false;
    }
    return true;
}

// What a pixel costs its decoder, in quarters of an 8-bit RGBA one: a PNG of 16-bit samples
// makes twice the bytes of each, and an interlaced one goes over them a pass at a time.
int pixelQuarters(const QByteArray &name, const QByteArray &bytes)
{
    if (name != "png")
        return 4;
    const int quarters = byteAt(bytes, 24) == 16 ? 8 : 4;
    return byteAt(bytes, 28) == 1 ? quarters + quarters / 4 : quarters;
}

// The bytes the decoder is given: within the bounds of what drives it, stripped of what it need
// not read; none where they exceed them.
std::optional<QByteArray> forDecoding(const QByteArray &name, const QByteArray &bytes)
{
    if (name == "png")
        return pngCriticalChunks(bytes);
    if (name == "gif")
        return gifFirstFrame(bytes);
    if (name == "jpeg") {
        const std::optional<qint64> work = jpegWork(bytes);
        return work && *work <= kMaxJpegWork ? std::optional(bytes) : std::nullopt;
    }
    return bmpWithinBounds(bytes) ? std::optional(bytes) : std::nullopt;
}

// The processor time this thread has used: what decoding costs, which other threads and a busy
// machine do not add to.
qint64 pictureThreadMilliseconds()
{
#ifdef Q_OS_WIN
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
        return 0;
    const auto ticks = [](const FILETIME &time) {
        return qint64(time.dwHighDateTime) << 32 | time.dwLowDateTime;
    };
    return (ticks(kernel) + ticks(user)) / 10000;
#else
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
#endif
}

// The bytes of a picture for its reader, which reads them through this device (Qt's JPEG reader
// would read a QBuffer's memory at once and never ask again); a JPEG's a piece at a time, at most
// kReadPiece bytes and never past the start of a marker, so that each scan's data is asked for
// (the other readers ask for what they need as they go). Past the deadline, or once the budget
// says stop, the picture reads as cut short, and the decoder ends it.
class PacedDevice : public QIODevice
{
public:
    static constexpr qint64 kReadPiece = 4096;

    PacedDevice(const QByteArray &bytes, bool jpeg, qint64 deadline, const DecodeBudget &budget)
        : m_bytes(bytes), m_jpeg(jpeg), m_deadline(deadline), m_budget(budget)
    { }

    qint64 size() const override { return m_bytes.size(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_budget.stopped() || pictureThreadMilliseconds() > m_deadline)
            return -1;
        const qint64 from = pos();
        qint64 count = std::min(maxSize, qint64(m_bytes.size()) - from);
        if (count <= 0)
            return 0;
        if (m_jpeg)
            count = std::min(count, kReadPiece);
        for (qint64 at = from + 1; m_jpeg && at + 1 < from + count; ++at) {
            const quint8 next = quint8(m_bytes[at + 1]);
            if (quint8(m_bytes[at]) == 0xFF && next != 0x00 && next != 0xFF
                && (next < 0xD0 || next > 0xD7)) {
                count = at - from;
                break;
            }
        }
        memcpy(data, m_bytes.constData() + from, size_t(count));
        return count;
    }

    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray &m_bytes;
    bool m_jpeg;
    qint64 m_deadline;
    const DecodeBudget &m_budget;
};

// The size a picture is drawn at: from its width and height attributes, else its own.
QSize shownSize(const QList<Attribute> &attributes, QSize natural)
{
    QSize shown = natural;
    for (const Attribute &attribute : attributes) {
        if (attribute.name == u"width")
            shown.setWidth(attribute.value.toInt());
        else if (attribute.name == u"height")
            shown.setHeight(attribute.value.toInt());
    }
    return shown;
}

// A buffer in memory that takes no more once the budget says stop: the writer then ends.
class StoppableBuffer : public QBuffer
{
public:
    StoppableBuffer(QByteArray *bytes, const DecodeBudget &budget)
        : QBuffer(bytes), m_budget(budget)
    { }

protected:
    qint64 writeData(const char *data, qint64 length) override
    {
        return m_budget.stopped() ? -1 : QBuffer::writeData(data, length);
    }

private:
    const DecodeBudget &m_budget;
};

// The picture as a plain PNG data URL, no larger than it is shown (never larger than decoded):
// its pixels alone, without the text, colour profile or other data the original carried. Empty
// once the budget says stop, checked at each step.
QString writtenAnew(const QImage &image, QSize shown, const DecodeBudget &budget)
{
    const QSize target = image.size().boundedTo(shown).expandedTo({ 1, 1 });
    if (budget.stopped())
        return {};
    const QImage scaled = target == image.size()
            ? image
            : image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (budget.stopped())
        return {};
    QImage pixels(target, scaled.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    pixels.fill(Qt::transparent);
    QPainter painter(&pixels);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, scaled);
    painter.end();
    if (budget.stopped())
        return {};
    QByteArray png;
    StoppableBuffer buffer(&png, budget);
    // own-files: a buffer in memory
    buffer.open(QIODevice::WriteOnly);
    // own-files: into that buffer
    QImageWriter writer(&buffer, "png");
    // Quick to write and to read: Qt's PNG writer maps this quality to zlib's fastest level.
    writer.setQuality(80);
    if (!writer.write(pixels) || budget.stopped())
        return {};
    return u"data:image/png;base64,"_s + QString::fromLatin1(png.toBase64());
}

// A step that tests put at the start of each decode (see AnnouncementPictures_Testing).
std::atomic<std::function<void()> *> decodeStep = nullptr;

} // namespace

bool isInlineData(const QString &source)
{
    return source.trimmed().startsWith(u"data:"_s, Qt::CaseInsensitive);
}

std::optional<Picture> shownPicture(const QString &source, const QList<Attribute> &attributes,
                                    int maxWidth, DecodeBudget &budget)
{
    if (const auto *step = decodeStep.load())
        (*step)();
    if (!isInlineData(source) || budget.milliseconds <= 0 || budget.stopped())
        return std::nullopt;
    const QByteArray original = dataUrlBytes(source);
    const std::optional<RasterFormat> format = rasterFormat(original);
    if (!format)
        return std::nullopt;
    std::optional<QByteArray> bytes = forDecoding(format->name, original);
    if (!bytes)
        return std::nullopt;
    const qint64 start = pictureThreadMilliseconds();
    PacedDevice device(*bytes, format->name == "jpeg", start + budget.milliseconds, budget);
    device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // The text engine reads the picture by its bytes alone: no plugin of Qt's (an SVG's, an
    // icon's) may take them for its own before the raster format's reader does.
    if (QImageReader::imageFormat(&device) != format->name)
        return std::nullopt;
    device.seek(0);
    QImageReader reader(&device, format->name);
    reader.setAutoDetectImageFormat(false);
    // Upright, as an EXIF orientation says: turned a quarter, the picture decodes to its declared
    // size transposed.
    reader.setAutoTransform(true);
    // The size the header declares bounds this reader (Qt's allocation limit is the process's).
    const QSize declared = reader.size();
    const int quarters = pixelQuarters(format->name, *bytes);
    if (!declared.isValid() || !withinBudget(declared, quarters, budget.pixels))
        return std::nullopt;
    // A picture that would decode to another size than declared is never shown: not decoded.
    if (format->name == "gif" && gifScreen(*bytes) != declared)
        return std::nullopt;
    const QSize upright = reader.transformation() & QImageIOHandler::TransformationRotate90
            ? declared.transposed()
            : declared;
    budget.pixels -= decodeCost(declared, quarters);
    if (format->name == "png" && !pngDataWithinSize(*bytes, budget))
        return std::nullopt;
    const QImage image = reader.read();
    std::optional<Picture> picture;
    if (!image.isNull() && image.size() == upright && !budget.stopped()) {
        QList<Attribute> shown = boundedImageSize(attributes, image.size(), maxWidth);
        QString written = writtenAnew(image, shownSize(shown, image.size()), budget);
        if (!written.isEmpty())
            picture = Picture{ image.size(), std::move(written), std::move(shown) };
    }
    // A decode past the time left is not shown, and leaves no time for another.
    budget.milliseconds -= pictureThreadMilliseconds() - start;
    if (budget.milliseconds < 0)
        return std::nullopt;
    return picture;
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

void AnnouncementPictures_Testing::setDecodeStep(std::function<void()> step)
{
    // Set once, before any decode: the step lives as long as the process.
    AnnouncementPictures::decodeStep = new std::function<void()>(std::move(step));
}
