#pragma once

// Pictures that are not raster pictures, for announcement bodies under test: SVG (plain and
// compressed), ICO, ICNS and TIFF as inline data; and files outside the body that an SVG picture
// may name, with a watch on whether anything opened them.

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace TestPictures {

inline QString dataUrl(const QByteArray &mimeType, const QByteArray &bytes)
{
    return QStringLiteral("data:") + QString::fromLatin1(mimeType) + QStringLiteral(";base64,")
            + QString::fromLatin1(bytes.toBase64());
}

// An SVG whose groups fan out: each level uses the one below ten times, so that depth levels draw
// 10^depth shapes from a few hundred bytes.
inline QByteArray fanningOutSvg(int depth)
{
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                     "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"200\" height=\"200\">"
                     "<defs><g id=\"l0\"><rect width=\"1\" height=\"1\"/></g>";
    for (int level = 1; level <= depth; ++level) {
        svg += "<g id=\"l" + QByteArray::number(level) + "\">";
        for (int i = 0; i < 10; ++i)
            svg += "<use xlink:href=\"#l" + QByteArray::number(level - 1) + "\"/>";
        svg += "</g>";
    }
    return svg + "</defs><use xlink:href=\"#l" + QByteArray::number(depth) + "\"/></svg>";
}

// An SVG that draws the picture at path, a file of the computer.
inline QByteArray svgNaming(const QString &path)
{
    const QByteArray url = "file://" + path.toUtf8();
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "width=\"40\" height=\"40\"><image x=\"0\" y=\"0\" width=\"40\" height=\"40\" "
           "xlink:href=\""
            + url + "\"/><image width=\"40\" height=\"40\" href=\"" + path.toUtf8() + "\"/></svg>";
}

inline quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFF;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// The bytes in gzip's format, as an .svgz file holds its SVG.
inline QByteArray gzipped(const QByteArray &bytes)
{
    // qCompress gives a length, then a zlib stream: its two-byte header, the deflated data and a
    // four-byte check.
    const QByteArray zlib = qCompress(bytes, 9);
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    out += zlib.sliced(6, zlib.size() - 10);
    char trailer[8];
    qToLittleEndian<quint32>(crc32(bytes), trailer);
    qToLittleEndian<quint32>(quint32(bytes.size()), trailer + 4);
    return out + QByteArray(trailer, 8);
}

inline QByteArray png(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// An icon file of one PNG picture.
inline QByteArray ico(QSize size)
{
    const QByteArray picture = png(size);
    QByteArray out(22, '\0');
    qToLittleEndian<quint16>(1, out.data() + 2); // an icon
    qToLittleEndian<quint16>(1, out.data() + 4); // one picture
    out[6] = char(size.width() & 0xFF);
    out[7] = char(size.height() & 0xFF);
    qToLittleEndian<quint16>(1, out.data() + 10); // planes
    qToLittleEndian<quint16>(32, out.data() + 12); // bits
    qToLittleEndian<quint32>(quint32(picture.size()), out.data() + 14);
    qToLittleEndian<quint32>(22, out.data() + 18);
    return out + picture;
}

// An Apple icon file of one 128-pixel PNG picture.
inline QByteArray icns()
{
    const QByteArray picture = png({ 128, 128 });
    QByteArray out = "icns" + QByteArray(4, '\0') + "ic07" + QByteArray(4, '\0') + picture;
    qToBigEndian<quint32>(quint32(out.size()), out.data() + 4);
    qToBigEndian<quint32>(quint32(8 + picture.size()), out.data() + 12);
    return out;
}

// A TIFF of width x height grey pixels, uncompressed, in one strip.
inline QByteArray tiff(int width, int height)
{
    const quint16 entries = 8;
    const quint32 pixelsAt = 8 + 2 + entries * 12 + 4;
    QByteArray out("II*\0", 4);
    out += QByteArray(4, '\0');
    qToLittleEndian<quint32>(8, out.data() + 4);
    const auto add = [&out](quint16 tag, quint16 type, quint32 value) {
        char entry[12] = {};
        qToLittleEndian<quint16>(tag, entry);
        qToLittleEndian<quint16>(type, entry + 2);
        qToLittleEndian<quint32>(1, entry + 4);
        if (type == 3)
            qToLittleEndian<quint16>(quint16(value), entry + 8);
        else
            qToLittleEndian<quint32>(value, entry + 8);
        out += QByteArray(entry, 12);
    };
    char count[2];
    qToLittleEndian<quint16>(entries, count);
    out += QByteArray(count, 2);
    add(256, 4, quint32(width)); // width
    add(257, 4, quint32(height)); // height
    add(258, 3, 8); // bits per sample
    add(259, 3, 1); // no compression
    add(262, 3, 1); // black is zero
    add(273, 4, pixelsAt); // where the strip starts
    add(278, 4, quint32(height)); // rows in the strip
    add(279, 4, quint32(width * height)); // the strip's bytes
    out += QByteArray(4, '\0'); // no further directory
    return out + QByteArray(qsizetype(width) * height, char(0x80));
}

// Raster pictures whose header is small and whose decoding is not: the work their decoder does
// grows with what the header does not declare (a JPEG's scans, a PNG's compressed ancillary
// chunks, a GIF's frames, a BMP's runs).

// Bits written most significant first, with a zero byte after each 0xFF, as a JPEG's scan data.
class JpegBits
{
public:
    void put(quint32 bits, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            m_byte = quint8((m_byte << 1) | ((bits >> i) & 1));
            if (++m_count == 8)
                flush();
        }
    }
    QByteArray take()
    {
        while (m_count != 0)
            put(1, 1);
        return std::exchange(m_out, {});
    }

private:
    void flush()
    {
        m_out += char(m_byte);
        if (m_byte == 0xFF)
            m_out += '\0';
        m_byte = 0;
        m_count = 0;
    }
    QByteArray m_out;
    quint8 m_byte = 0;
    int m_count = 0;
};

inline QByteArray jpegSegment(quint8 marker, const QByteArray &body)
{
    QByteArray out("\xFF", 1);
    out += char(marker);
    char length[2];
    qToBigEndian<quint16>(quint16(body.size() + 2), length);
    return out + QByteArray(length, 2) + body;
}

// A component of a JPEG frame: its id and its sampling factors.
struct JpegComponent
{
    quint8 id;
    quint8 h = 1;
    quint8 v = 1;
};

// The start of a JPEG, a quantization table and its frame: of the marker given (0xC0 baseline,
// 0xC2 progressive, 0xC9 and 0xCA their arithmetic-coded forms), size and components.
inline QByteArray jpegHead(quint8 frameMarker, QSize size, const QList<JpegComponent> &components)
{
    QByteArray out("\xFF\xD8", 2);
    out += jpegSegment(0xDB, QByteArray(1, '\0') + QByteArray(64, '\1'));
    QByteArray frame(1, '\x08');
    char side[2];
    qToBigEndian<quint16>(quint16(size.height()), side);
    frame += QByteArray(side, 2);
    qToBigEndian<quint16>(quint16(size.width()), side);
    frame += QByteArray(side, 2);
    frame += char(components.size());
    for (const JpegComponent &component : components) {
        frame += char(component.id);
        frame += char(component.h << 4 | component.v);
        frame += '\0';
    }
    return out + jpegSegment(frameMarker, frame);
}

// A progressive JPEG of one grey (its DC scan), then scans AC scans of the same coefficients
// again and again, each an end-of-block run over every block: a few bytes a scan, and each
// scan makes the decoder walk every block of the picture once more.
inline QByteArray progressiveJpeg(QSize size, int scans)
{
    QByteArray out = jpegHead(0xC2, size, { { 1 } });
    // DC: one symbol, a difference of nothing, coded as "0".
    QByteArray dc("\x00\x01", 2);
    dc += QByteArray(15, '\0') + QByteArray(1, '\0');
    out += jpegSegment(0xC4, dc);
    // AC: the end-of-block runs of 2^14 (coded "0") and of 2^r for r < 14 (five bits each).
    QByteArray ac("\x10\x01\x00\x00\x00\x0E", 6);
    ac += QByteArray(11, '\0');
    ac += char(0xE0);
    for (int r = 0; r < 14; ++r)
        ac += char(r << 4);
    out += jpegSegment(0xC4, ac);
    const int blocks = ((size.width() + 7) / 8) * ((size.height() + 7) / 8);
    JpegBits bits;
    for (int i = 0; i < blocks; ++i)
        bits.put(0, 1);
    out += jpegSegment(0xDA, QByteArray("\x01\x01\x00\x00\x00\x00", 6)) + bits.take();
    for (int left = blocks; left > 0;) {
        const int run = std::min(left, 32767);
        const int r = 31 - qCountLeadingZeroBits(quint32(run));
        if (r == 14)
            bits.put(0, 1);
        else
            bits.put(0x10 + r, 5);
        bits.put(quint32(run - (1 << r)), r);
        left -= run;
    }
    const QByteArray acScan
            = jpegSegment(0xDA, QByteArray("\x01\x01\x00\x01\x3F\x00", 6)) + bits.take();
    return out + acScan.repeated(scans) + QByteArray("\xFF\xD9", 2);
}

// A scan's header over the components of the ids given, of coefficients ss to se at the
// approximation ah, al; every component's tables the first.
inline QByteArray jpegScanHeader(const QByteArray &ids, int ss, int se, int ah = 0, int al = 0)
{
    QByteArray scan(1, char(ids.size()));
    for (const char id : ids) {
        scan += id;
        scan += '\0';
    }
    scan += char(ss);
    scan += char(se);
    scan += char(ah << 4 | al);
    return jpegSegment(0xDA, scan);
}

// Bytes as a scan carries them, the same for every seed: none a marker.
inline QByteArray scanNoise(qsizetype size, quint32 seed = 1)
{
    QByteArray out;
    out.reserve(size);
    while (out.size() < size) {
        seed = seed * 1103515245 + 12345;
        const char byte = char(seed >> 16);
        out += byte;
        if (quint8(byte) == 0xFF)
            out += '\0';
    }
    return out;
}

inline QList<JpegComponent> fullSizeComponents(int count)
{
    QList<JpegComponent> components;
    for (int i = 1; i <= count; ++i)
        components.append(JpegComponent{ quint8(i) });
    return components;
}

// An arithmetic-coded JPEG (0xC9 sequential, 0xCA progressive) of full-size components, its
// conditioning in a DAC segment, then scans over all of them (progressive: DC scans) of
// dataBytes bytes each: the decoder takes binary decisions at each block of each scan, however
// few the bytes (past them it decodes zeros).
inline QByteArray arithmeticJpeg(QSize size, int components, int scans, qsizetype dataBytes,
                                 quint8 frameMarker = 0xC9)
{
    QByteArray out = jpegHead(frameMarker, size, fullSizeComponents(components));
    out += jpegSegment(0xCC, QByteArray("\x00\x10\x10\x05", 4));
    QByteArray ids;
    for (int i = 1; i <= components; ++i)
        ids += char(i);
    const bool progressive = frameMarker == 0xCA;
    for (int scan = 0; scan < scans; ++scan)
        out += jpegScanHeader(ids, 0, progressive ? 0 : 63) + scanNoise(dataBytes, quint32(scan));
    return out + QByteArray("\xFF\xD9", 2);
}

// A progressive JPEG of components full-size components and scans DC scans over all of them,
// one bit a block: each scan makes the decoder walk every block of every component.
inline QByteArray interleavedDcScansJpeg(QSize size, int components, int scans)
{
    QByteArray out = jpegHead(0xC2, size, fullSizeComponents(components));
    // DC: one symbol, a difference of nothing, coded as "0".
    QByteArray dc("\x00\x01", 2);
    dc += QByteArray(15, '\0') + QByteArray(1, '\0');
    out += jpegSegment(0xC4, dc);
    QByteArray ids;
    for (int i = 1; i <= components; ++i)
        ids += char(i);
    const qsizetype bits
            = qsizetype((size.width() + 7) / 8) * ((size.height() + 7) / 8) * components;
    const QByteArray scan = jpegScanHeader(ids, 0, 0) + QByteArray((bits + 7) / 8, '\0');
    return out + scan.repeated(scans) + QByteArray("\xFF\xD9", 2);
}

// A baseline JPEG of full-size components, grey, whose scans each carry one component, as an
// encoder may write a sequential picture: the first scan leaves out the others.
inline QByteArray componentScansJpeg(QSize size, int components)
{
    QByteArray out = jpegHead(0xC0, size, fullSizeComponents(components));
    // DC: a difference of nothing; AC: the end of the block; each coded as "0".
    QByteArray dc("\x00\x01", 2);
    dc += QByteArray(15, '\0') + QByteArray(1, '\0');
    out += jpegSegment(0xC4, dc);
    QByteArray ac("\x10\x01", 2);
    ac += QByteArray(15, '\0') + QByteArray(1, '\0');
    out += jpegSegment(0xC4, ac);
    const qsizetype blocks = qsizetype((size.width() + 7) / 8) * ((size.height() + 7) / 8);
    for (int i = 1; i <= components; ++i)
        out += jpegScanHeader(QByteArray(1, char(i)), 0, 63)
                + QByteArray((2 * blocks + 7) / 8, '\0');
    return out + QByteArray("\xFF\xD9", 2);
}

// A picture of smooth colours and some detail, as a photo holds.
inline QImage photo(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb((x * 255) / size.width(), (y * 255) / size.height(),
                           ((x ^ y) & 0x3F) + ((x * y) >> 12 & 0x7F));
    }
    return image;
}

// A picture of smooth colours alone, as a screenshot of a gradient holds: it compresses well.
inline QImage gradient(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb((x * 255) / size.width(), (y * 255) / size.height(), 128);
    }
    return image;
}

// The image encoded by Qt's writer of the format given, with its options (for JPEG: a quality and
// whether progressive).
inline QByteArray encoded(const QImage &image, const char *format, int quality = -1,
                          bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// A JPEG with an EXIF segment after its start that gives the orientation (1 to 8).
inline QByteArray withExifOrientation(const QByteArray &jpeg, quint16 orientation)
{
    QByteArray exif("Exif\0\0MM\0\x2A\0\0\0\x08", 14);
    exif += QByteArray("\0\x01\x01\x12\0\x03\0\0\0\x01", 10);
    char value[2];
    qToBigEndian<quint16>(orientation, value);
    exif += QByteArray(value, 2) + QByteArray(2, '\0') + QByteArray(4, '\0');
    return jpeg.first(2) + jpegSegment(0xE1, exif) + jpeg.sliced(2);
}

inline QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    char length[4];
    qToBigEndian<quint32>(quint32(data.size()), length);
    char check[4];
    qToBigEndian<quint32>(crc32(type + data), check);
    return QByteArray(length, 4) + type + data + QByteArray(check, 4);
}

// The image as a PNG of 16-bit samples, interlaced (Adam7), as some screenshot tools write it: of
// the pictures the decoder takes, among the slowest to decode for their size.
inline QByteArray interlacedPng16(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(rgb.width()), header.data());
    qToBigEndian<quint32>(quint32(rgb.height()), header.data() + 4);
    header[8] = 16; // bits per sample
    header[9] = 2; // RGB
    header[12] = 1; // Adam7
    static constexpr int kPasses[7][4]
            = { { 0, 0, 8, 8 }, { 4, 0, 8, 8 }, { 0, 4, 4, 8 }, { 2, 0, 4, 4 },
                { 0, 2, 2, 4 }, { 1, 0, 2, 2 }, { 0, 1, 1, 2 } };
    QByteArray data;
    for (const auto &[x0, y0, xStep, yStep] : kPasses) {
        if (x0 >= rgb.width())
            continue;
        for (int y = y0; y < rgb.height(); y += yStep) {
            const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
            QByteArray row;
            for (int x = x0; x < rgb.width(); x += xStep) {
                for (const int sample : { qRed(line[x]), qGreen(line[x]), qBlue(line[x]) })
                    row.append(2, char(sample));
            }
            // Each byte less the one of the pixel before (the Sub filter): it compresses.
            data += '\1';
            for (qsizetype i = 0; i < row.size(); ++i)
                data += char(quint8(row[i]) - (i >= 6 ? quint8(row[i - 6]) : 0));
        }
    }
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header)
            + pngChunk("IDAT", qCompress(data, 6).sliced(4)) + pngChunk("IEND", {});
}

// A PNG whose header declares the size given (8-bit RGB) and whose picture data inflates to
// inflated bytes of zeros: its decoder inflates all of them, whatever the rows need.
inline QByteArray pngWithInflatingData(QSize size, qsizetype inflated)
{
    const QByteArray plain = png(size);
    const qsizetype afterHeader = 8 + 25; // the signature and IHDR
    const QByteArray zlib = qCompress(QByteArray(inflated, '\0'), 9).sliced(4);
    return plain.first(afterHeader) + pngChunk("IDAT", zlib) + pngChunk("IEND", {});
}

// The PNG with its picture data split into count data chunks, as an encoder that writes them
// small does.
inline QByteArray pngInDataChunks(const QByteArray &png, int count)
{
    QByteArray kept = png.first(8);
    QByteArray data;
    QByteArray end;
    for (qsizetype pos = 8; pos + 12 <= png.size();) {
        const qsizetype length = qFromBigEndian<quint32>(png.constData() + pos);
        const QByteArray type = png.sliced(pos + 4, 4);
        if (type == "IDAT")
            data += png.sliced(pos + 8, length);
        else if (data.isEmpty())
            kept += png.sliced(pos, 12 + length);
        else
            end += png.sliced(pos, 12 + length);
        pos += 12 + length;
    }
    for (int i = 0; i < count; ++i) {
        const qsizetype from = data.size() * i / count;
        kept += pngChunk("IDAT", data.sliced(from, data.size() * (i + 1) / count - from));
    }
    return kept + end;
}

// A PNG of one pixel with count ancillary chunks of the type given ("zTXt", "iTXt" or "iCCP")
// before its picture data, each holding inflated bytes of zeros compressed.
inline QByteArray pngWithCompressedChunks(const QByteArray &type, int count, qsizetype inflated)
{
    const QByteArray plain = png({ 1, 1 });
    // qCompress gives a length, then the zlib stream.
    QByteArray plainData(inflated, '\0');
    if (type == "iCCP") {
        // A profile's header as the decoder checks it before it inflates the rest: its length,
        // version, class, colour spaces, signature and illuminant.
        char *header = plainData.data();
        qToBigEndian<quint32>(quint32(inflated), header);
        qToBigEndian<quint32>(0x02100000, header + 8);
        memcpy(header + 12, "mntrRGB XYZ ", 12);
        memcpy(header + 36, "acsp", 4);
        qToBigEndian<quint32>(0x0000F6D6, header + 68);
        qToBigEndian<quint32>(0x00010000, header + 72);
        qToBigEndian<quint32>(0x0000D32D, header + 76);
    }
    const QByteArray zlib = qCompress(plainData, 9).sliced(4);
    QByteArray data;
    if (type == "iTXt")
        data = QByteArray("Comment\0\1\0\0\0", 12) + zlib;
    else
        data = QByteArray("Comment\0\0", 9) + zlib;
    const qsizetype afterHeader = 8 + 25; // the signature and IHDR
    return plain.first(afterHeader) + pngChunk(type, data).repeated(count)
            + plain.sliced(afterHeader);
}

// A GIF of the screen size given whose frames, count of them, each draw one pixel.
inline QByteArray gifFrames(QSize screen, int count)
{
    QByteArray out("GIF89a", 6);
    char side[2];
    qToLittleEndian<quint16>(quint16(screen.width()), side);
    out += QByteArray(side, 2);
    qToLittleEndian<quint16>(quint16(screen.height()), side);
    out += QByteArray(side, 2);
    out += QByteArray("\x80\x00\x00\xff\xff\xff\x00\x00\x00", 9);
    const QByteArray frame("!\xF9\x04\x00\x00\x00\x00\x00"
                           ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
                           "D\x01\x00",
                           23);
    return out + frame.repeated(count) + ";";
}

// An 8-bit BMP of the size given, compressed as runs (RLE8): count runs of 255 pixels each, then
// the end of the picture; each run a row of its own where rowEnds, else one after another past the
// end of the row.
inline QByteArray rleBmp(QSize size, int count, bool rowEnds = false)
{
    const QByteArray run = rowEnds ? QByteArray("\xFF\x01\x00\x00", 4) : QByteArray("\xFF\x01", 2);
    const QByteArray runs = run.repeated(count) + QByteArray("\x00\x01", 2);
    const quint32 pixelsAt = 14 + 40 + 2 * 4;
    QByteArray out(qsizetype(pixelsAt), '\0');
    out[0] = 'B';
    out[1] = 'M';
    qToLittleEndian<quint32>(quint32(pixelsAt + runs.size()), out.data() + 2);
    qToLittleEndian<quint32>(pixelsAt, out.data() + 10);
    char *info = out.data() + 14;
    qToLittleEndian<quint32>(40, info);
    qToLittleEndian<qint32>(size.width(), info + 4);
    qToLittleEndian<qint32>(size.height(), info + 8);
    qToLittleEndian<quint16>(1, info + 12); // planes
    qToLittleEndian<quint16>(8, info + 14); // bits
    qToLittleEndian<quint32>(1, info + 16); // RLE8
    qToLittleEndian<quint32>(quint32(runs.size()), info + 20);
    qToLittleEndian<quint32>(2, info + 32); // colours
    // The palette: black, then white (blue, green, red, nothing).
    out[pixelsAt - 4] = char(0xFF);
    out[pixelsAt - 3] = char(0xFF);
    out[pixelsAt - 2] = char(0xFF);
    return out + runs;
}

// A picture file and a FIFO in a folder of their own, outside anything a body holds, with a watch
// on them from the start.
class OutsideFiles
{
public:
    OutsideFiles()
    {
        const QString folder = m_folder.path();
        QFile picture(folder + QStringLiteral("/picture.png"));
        if (picture.open(QIODevice::WriteOnly))
            picture.write(png({ 40, 40 }));
        picture.close();
        m_ready = ::mkfifo(QFile::encodeName(fifo()).constData(), 0600) == 0;
        m_watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        m_ready = m_ready && m_watch >= 0
                && ::inotify_add_watch(m_watch, QFile::encodeName(folder).constData(),
                                       IN_OPEN | IN_ACCESS)
                        >= 0;
    }

    ~OutsideFiles()
    {
        if (m_watch >= 0)
            ::close(m_watch);
    }

    OutsideFiles(const OutsideFiles &) = delete;
    OutsideFiles &operator=(const OutsideFiles &) = delete;

    bool isReady() const { return m_ready && m_folder.isValid(); }
    QString picture() const { return m_folder.filePath(QStringLiteral("picture.png")); }
    QString fifo() const { return m_folder.filePath(QStringLiteral("fifo")); }

    // Whether anything opened or read the picture since the watch began, or waits on the FIFO
    // (a reader there is let go at once: it reads an empty file).
    bool touched()
    {
        char events[4096];
        while (::read(m_watch, events, sizeof events) > 0)
            m_touched = true;
        const int writer = ::open(QFile::encodeName(fifo()).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) {
            m_touched = true;
            ::close(writer);
        }
        return m_touched;
    }

private:
    QTemporaryDir m_folder;
    int m_watch = -1;
    bool m_ready = false;
    bool m_touched = false;
};

} // namespace TestPictures
