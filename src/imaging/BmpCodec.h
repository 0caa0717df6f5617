#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include "platform/AtomicWriter.h"

#include <optional>

class QIODevice;

// What a BMP file's headers declare, after checking them against the file's size.
struct BmpHeader {
    QSize size; // height made positive
    bool topDown = false;
    int bitsPerPixel = 0;
    int compression = 0;     // 0 none, 1 RLE8, 2 RLE4, 3 bit fields, 6 bit fields with alpha
    int colors = 0;          // palette entries, 0 above 8 bits per pixel
    bool coreHeader = false; // 12-byte header: 3-byte palette entries
    qint64 dataOffset = 0;
    // Red, green, blue and alpha at 16 and 32 bits per pixel, each one run of bits
    // inside the pixel and none overlapping; the defaults when the file has none.
    quint32 masks[4] = {};
};

// Enough of the file's start for ParseBmpHeader.
inline constexpr int BmpHeaderBytes = 14 + 124 + 12;

// Null when the bytes are not a BMP we can read whole: wrong signature or header size,
// bad dimensions or depth, bad bit masks, a palette or pixel data reaching past
// `fileSize`, or more than MaxPicturePixels. Looks at `head` only; never allocates for
// the picture.
std::optional<BmpHeader> ParseBmpHeader(const QByteArray &head, qint64 fileSize);

// Decodes the whole device (from its start) as Format_RGB32; null when the pixel data
// cannot be read. 16- and 32-bit pixels are scaled from their masks so that a
// channel's largest value is 255; alpha is not shown. Pixels the file does not set
// (RLE streams that stop early) are palette entry 0 every time.
QImage DecodeBmp(QIODevice &device, const BmpHeader &header);

// A bottom-up, uncompressed 24-bit BMP.
QByteArray EncodeBmp24(const QImage &image);
// The same file written piece by piece through `sink`; false when a write failed.
bool WriteBmp24(const QImage &image, const ByteSink &sink);
