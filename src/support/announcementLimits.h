#pragma once

#include <QtGlobal>

// What the announcement body may hold, all in all and at once.
namespace AnnouncementLimits {

inline constexpr int kMaxDepth = 12; // open elements, the implicit rows and cells included
inline constexpr int kMaxTableDepth = 4; // tables inside tables
inline constexpr int kMaxElements = 1000;
inline constexpr int kMaxRows = 100;
inline constexpr int kMaxCells = 300;
inline constexpr int kMaxColumns = 12; // in one row, spans included
inline constexpr int kMaxImages = 32; // decoded, whether shown or not
// The width of the dialog's text; a picture's height at most twice that.
inline constexpr int kMaxWidth = 320;
inline constexpr int kMaxImageHeight = 2 * kMaxWidth;
// The width of the dialog's text in a window of its least width: a picture no wider keeps the
// size it is given in every window (the dialog's style sheet scales a wider one to the width of
// the text, its height with it only where none is given).
inline constexpr int kLeastWidth = 284;
// The pixels of one inline picture as decoded, and what decoding all of them may cost (in pixels
// weighed by the bytes the decoder makes of each, and rows, see announcementPictures.cpp).
inline constexpr qint64 kMaxImagePixels = 2048 * 2048;
inline constexpr qint64 kMaxDecodeCost = 3 * kMaxImagePixels;
// What drives a decoder beyond the size its header declares, bounded before it runs: a JPEG's
// scans and the blocks they walk, in steps of one Huffman-coded block (the ten scans of a camera's
// progression walk 14 times the blocks of one full-size component at most, libjpeg's over four
// components 24; an arithmetic-coded block costs some thirty decisions for each coefficient),
// its other segments, the data chunks of a PNG (a picture of the largest size of 16-bit samples
// that does not compress is written in some 4,100 of 8 KiB; its ancillary chunks are left out
// before decoding), the blocks before a GIF's first frame (the only one decoded).
inline constexpr int kMaxJpegScans = 32;
inline constexpr qint64 kMaxJpegWork = 32 * kMaxImagePixels / 64;
inline constexpr int kMaxJpegSegments = 256;
inline constexpr int kMaxPngDataChunks = 16384;
inline constexpr int kMaxGifBlocks = 256;
// The processor time that decoding the pictures of one body may take, all of them together
// (each written anew at its shown size included): a last guard against a decoder that does more
// than the bounds above let it, far above what the largest pictures within them cost.
inline constexpr qint64 kMaxDecodeMilliseconds = 5000;
// The bytes of the announcement list as it arrives, and of one body in it: a longer list is not
// read, a longer body is told as too large to show, not filtered (nor kept: the list keeps the
// rest).
inline constexpr qint64 kMaxListReplyBytes = 64 * 1024 * 1024;
inline constexpr qint64 kMaxBodyBytes = 8 * 1024 * 1024;
// The bytes of the decoded pictures kept for reuse, of every body: past them the picture used
// longest ago goes, and is decoded again if its body is shown again. A body's pictures at most (32
// of the largest shown size) fit.
inline constexpr qint64 kMaxKeptPictureBytes = 32 * 1024 * 1024;
// The room that margins, padding and the indents of lists and quotes take from the width, all
// nested ones together: the rest is left for the text.
inline constexpr int kMaxInset = kMaxWidth / 2;

} // namespace AnnouncementLimits
