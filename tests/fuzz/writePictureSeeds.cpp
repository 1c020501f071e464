// Writes the announcement fuzz target's seeds of costly raster pictures into a folder: bodies with
// pictures whose decoding does far more than their size says (a JPEG's scans, its arithmetic
// coding and components, a PNG's compressed chunks and data, a GIF's frames or screen, a BMP's
// runs), with neighbours on both sides of each bound, and the same shapes repeated to a megabyte
// in the target's own form ("\0" head "\0" part "\0" tail).
//
//     write_picture_seeds tests/fuzz/corpus/announcement
#include "testPictureFiles.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

using namespace TestPictures;

namespace {

QByteArray body(const QByteArray &type, const QByteArray &picture)
{
    return "<p>News</p><img src=\"" + dataUrl(type, picture).toLatin1() + "\"><p>End</p>";
}

// A body of one picture repeated to a megabyte: head, part and tail of its bytes, each a whole
// number of base64 groups but the tail, so that the repeated text decodes as the repeated bytes.
QByteArray repeated(const QByteArray &type, const QByteArray &head, const QByteArray &part,
                    const QByteArray &tail)
{
    Q_ASSERT(head.size() % 3 == 0 && part.size() % 3 == 0);
    return QByteArray(1, '\0') + "<img src=\"data:" + type + ";base64," + head.toBase64()
            + QByteArray(1, '\0') + part.toBase64() + QByteArray(1, '\0') + tail.toBase64() + "\">";
}

// The bytes with filler inserted at, of a length that makes the first size bytes a whole number
// of base64 groups: makeFiller(n) gives a filler of n, n + 1 or n + 2 bytes.
template<typename Filler>
QByteArray aligned(const QByteArray &bytes, qsizetype at, qsizetype size, Filler makeFiller)
{
    for (int extra = 0; extra < 3; ++extra) {
        const QByteArray filler = makeFiller(extra);
        if ((size + filler.size()) % 3 == 0)
            return bytes.first(at) + filler + bytes.sliced(at);
    }
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    bool written = true;
    const auto write = [&](const char *name, const QByteArray &seed) {
        QFile file(folder + QStringLiteral("/picture-") + QString::fromLatin1(name));
        written = file.open(QIODevice::WriteOnly) && file.write(seed) == seed.size() && written;
    };
    const QSize largest(2048, 2048);
    const qsizetype megabyte = 1024 * 1024;

    for (const int scans : { 1, 2, 32, 33, 100, 1000 })
        write(qPrintable(QStringLiteral("jpeg-scans-%1").arg(scans)),
              body("image/jpeg", progressiveJpeg(largest, scans)));
    write("jpeg-scans-1000-small", body("image/jpeg", progressiveJpeg({ 16, 16 }, 1000)));
    {
        // Without its end, the picture's head; one scan more, a part.
        const QByteArray none = progressiveJpeg(largest, 0);
        const QByteArray one = progressiveJpeg(largest, 1);
        const QByteArray head = none.first(none.size() - 2);
        const QByteArray scan = one.sliced(head.size(), one.size() - none.size());
        const QByteArray padded = aligned(head, 2, head.size(), [](int extra) {
            return jpegSegment(0xFE, QByteArray(extra, 'x'));
        });
        write("jpeg-scans-megabyte", repeated("image/jpeg", padded, scan.repeated(3), "\xFF\xD9"));
    }

    // Arithmetic-coded JPEGs (some thirty binary decisions at each coefficient of each block for
    // almost no bytes), sequential and progressive, of one to four full-size components, on both
    // sides of the bound; and Huffman-coded DC scans over four full-size components, repeated.
    for (const int components : { 1, 3, 4 }) {
        write(qPrintable(QStringLiteral("jpeg-arithmetic-%1").arg(components)),
              body("image/jpeg", arithmeticJpeg(largest, components, 1, 876)));
        write(qPrintable(QStringLiteral("jpeg-arithmetic-progressive-%1").arg(components)),
              body("image/jpeg", arithmeticJpeg(largest, components, 2, 100, 0xCA)));
    }
    write("jpeg-arithmetic-small", body("image/jpeg", arithmeticJpeg({ 32, 32 }, 3, 1, 200)));
    write("jpeg-arithmetic-3-scans-small",
          body("image/jpeg", arithmeticJpeg({ 16, 16 }, 3, 3, 50, 0xCA)));
    write("jpeg-dc-scans-4-components-1024",
          body("image/jpeg", interleavedDcScansJpeg({ 1024, 1024 }, 4, 2)));
    write("jpeg-dc-scans-4-components-small",
          body("image/jpeg", interleavedDcScansJpeg({ 64, 64 }, 4, 3)));
    // A photo turned by its EXIF orientation.
    write("jpeg-exif-orientation-6",
          body("image/jpeg", withExifOrientation(encoded(photo({ 48, 24 }), "jpeg", 75), 6)));
    // A PNG whose data inflates past what its header declares.
    write("png-inflating-data", body("image/png", pngWithInflatingData({ 1, 1 }, 8 * megabyte)));

    for (const int chunks : { 1, 2, 20 })
        write(qPrintable(QStringLiteral("png-ztxt-%1").arg(chunks)),
              body("image/png", pngWithCompressedChunks("zTXt", chunks, megabyte)));
    write("png-ztxt-2-large", body("image/png", pngWithCompressedChunks("zTXt", 2, 8 * megabyte)));
    write("png-itxt-2-large", body("image/png", pngWithCompressedChunks("iTXt", 2, 8 * megabyte)));
    write("png-iccp-large", body("image/png", pngWithCompressedChunks("iCCP", 1, 7000000)));
    {
        const QByteArray none = pngWithCompressedChunks("zTXt", 0, 8 * megabyte);
        const QByteArray one = pngWithCompressedChunks("zTXt", 1, 8 * megabyte);
        const qsizetype afterHeader = 8 + 25;
        write("png-ztxt-megabyte",
              repeated("image/png", none.first(afterHeader),
                       one.sliced(afterHeader, one.size() - none.size()).repeated(3),
                       none.sliced(afterHeader)));
    }

    for (const int frames : { 1, 2, 300, 1000 })
        write(qPrintable(QStringLiteral("gif-frames-%1").arg(frames)),
              body("image/gif", gifFrames({ 1024, 1024 }, frames)));
    {
        const QByteArray none = gifFrames({ 1024, 1024 }, 0);
        const QByteArray one = gifFrames({ 1024, 1024 }, 1);
        const QByteArray head = none.first(none.size() - 1);
        const QByteArray padded = aligned(head, head.size(), head.size(), [](int extra) {
            return QByteArray("\x21\xFE", 2) + char(1 + extra) + QByteArray(1 + extra, 'x')
                    + QByteArray(1, '\0');
        });
        write("gif-frames-megabyte",
              repeated("image/gif", padded, one.sliced(head.size(), 23).repeated(3), ";"));
    }

    // A screen far larger than the frame, which the reader takes for the frame's size and the
    // decoder fills, on both sides of where the reader stops believing it.
    for (const QSize screen :
         { QSize(2000, 2000), QSize(2010, 2010), QSize(8000, 8000), QSize(1024, 65280) })
        write(qPrintable(
                      QStringLiteral("gif-screen-%1x%2").arg(screen.width()).arg(screen.height())),
              body("image/gif", gifFrames(screen, 1)));

    write("bmp-runs-within", body("image/bmp", rleBmp({ 255, 4 }, 4, true)));
    write("bmp-runs-past-row", body("image/bmp", rleBmp({ 255, 4 }, 5)));
    write("bmp-runs-past-rows", body("image/bmp", rleBmp({ 255, 4 }, 5, true)));
    write("bmp-runs-many", body("image/bmp", rleBmp({ 1, 1 }, 1000)));

    if (!written)
        std::fprintf(stderr, "could not write every seed into %s\n", argv[1]);
    return written ? 0 : 1;
}
