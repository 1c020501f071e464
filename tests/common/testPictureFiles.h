#pragma once

// Pictures that are not raster pictures, for announcement bodies under test: SVG (plain and
// compressed), ICO, ICNS and TIFF as inline data; and files outside the body that an SVG picture
// may name, with a watch on whether anything opened them.

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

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
