/*
 * Checks a BMP's headers before anything is decoded, decodes it through Qt's reader into a
 * prepared image, and writes 24-bit BMPs. ParseBmpHeader reads the 14-byte file header and the
 * info header. It refuses unknown header sizes, unknown plane, bit and compression pairs, too many
 * pixels, and palettes or pixel rows that would run past fileSize. DecodeBmp sizes and formats its
 * target image from that BmpHeader and returns RGB32. EncodeBmp24 writes a bottom-up file with a
 * 40-byte info header.
 */
#include "BmpCodec.h"

#include "Pictures.h"

#include <QImageReader>
#include <QIODevice>
#include <QtEndian>

#include <cstring>

namespace {

constexpr int FileHeaderSize = 14;
constexpr int CoreHeaderSize = 12; // OS/2 1.x: 16-bit dimensions, 3-byte palette entries

// No bounds check: callers first make sure the bytes at `at` exist.
quint32 U32(const QByteArray &b, int at) {
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(b.constData()) + at);
}
quint16 U16(const QByteArray &b, int at) {
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(b.constData()) + at);
}

// The info-header sizes Qt's reader understands.
bool KnownInfoHeader(quint32 size) {
    return size == 12 || size == 40 || size == 64 || size == 108 || size == 124;
}

void EnsureAllocationLimit() {
    // Qt's default (128 MiB) refuses ordinary large photos; our own limit rules instead.
    static const bool done = [] {
        // MaxPicturePixels at 4 bytes a pixel, turned into MiB; the +1 makes up for the integer
        // division rounding down. The static runs this once per process.
        QImageReader::setAllocationLimit(int(MaxPicturePixels * 4 / (1024 * 1024)) + 1);
        return true;
    }();
    (void)done;
}

// 1 bit gives Mono, 4 and 8 bits give Indexed8, and 16, 24 and 32 bits give RGB32.
QImage::Format QtFormatFor(int bitsPerPixel) {
    if (bitsPerPixel == 1)
        return QImage::Format_Mono;
    if (bitsPerPixel <= 8)
        return QImage::Format_Indexed8;
    return QImage::Format_RGB32;
}

} // namespace

std::optional<BmpHeader> ParseBmpHeader(const QByteArray &head, qint64 fileSize) {
    // The 14 file-header bytes plus the 4-byte info size that follows them.
    if (head.size() < FileHeaderSize + 4 || head[0] != 'B' || head[1] != 'M')
        return std::nullopt;
    const quint32 infoSize = U32(head, 14);
    if (!KnownInfoHeader(infoSize) || FileHeaderSize + qint64(infoSize) > fileSize ||
        head.size() < FileHeaderSize + int(infoSize))
        return std::nullopt;

    qint64 width, height;
    int planes, bits;
    quint32 compression = 0, colorsUsed = 0;
    if (infoSize == CoreHeaderSize) {
        // The 12-byte header holds signed 16-bit dimensions at other offsets than the larger
        // headers.
        width = qint16(U16(head, 18));
        height = qint16(U16(head, 20));
        planes = U16(head, 22);
        bits = U16(head, 24);
    } else {
        width = qint32(U32(head, 18));
        height = qint32(U32(head, 22));
        planes = U16(head, 26);
        bits = U16(head, 28);
        compression = U32(head, 30);
        colorsUsed = U32(head, 46);
    }
    // A negative height marks top-down rows and is allowed; the width must be positive.
    if (planes != 1 || width <= 0 || height == 0)
        return std::nullopt;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return std::nullopt;
    // Type 1 is RLE8 and goes only with 8 bits, type 2 is RLE4 and goes with 4 bits, and type 3 is
    // bit masks, which go with 16 or 32 bits.
    const bool fits = compression == 0 || (compression == 1 && bits == 8) ||
                      (compression == 2 && bits == 4) ||
                      (compression == 3 && (bits == 16 || bits == 32));
    if (!fits)
        return std::nullopt;
    if (height < 0)
        height = -height;
    // 64-bit arithmetic, so 65535 × 65535 cannot overflow.
    if (width * height > MaxPicturePixels)
        return std::nullopt;

    // Palette or bit masks follow the info header and must be in the file.
    qint64 tableEnd = FileHeaderSize + infoSize;
    int colors = 0;
    if (bits <= 8) {
        // Zero colours used means a full palette: 4 bits with zero gives 16 entries of 4 bytes, 64
        // bytes after the header.
        colors = colorsUsed ? int(qMin<quint32>(colorsUsed, 1u << 16)) : 1 << bits;
        if (colors > 256)
            return std::nullopt;
        tableEnd += qint64(colors) * (infoSize == CoreHeaderSize ? 3 : 4);
    } else if (compression == 3 && infoSize == 40) {
        tableEnd += 12;
    }
    if (tableEnd > fileSize)
        return std::nullopt;

    const qint64 offset = U32(head, 10);
    if (offset < FileHeaderSize + qint64(infoSize) || offset >= fileSize)
        return std::nullopt;
    // Only uncompressed and bit-mask data have a fixed size. Rows are padded to 4 bytes, so 3
    // pixels at 24 bits take (72 + 31) / 32 × 4 = 12 bytes.
    if (compression == 0 || compression == 3) {
        const qint64 stride = ((width * bits + 31) / 32) * 4;
        if (offset + stride * height > fileSize)
            return std::nullopt;
    }
    BmpHeader header;
    header.size = QSize(int(width), int(height));
    header.bitsPerPixel = bits;
    header.compression = int(compression);
    header.colors = colors;
    return header;
}

QImage DecodeBmp(QIODevice &device, const BmpHeader &header) {
    EnsureAllocationLimit();
    // The reader must start at the file header, wherever the device was left.
    if (!device.seek(0))
        return QImage();
    // Qt's reader decodes into an image of its own format and size when it gets one;
    // a filled one makes pixels that the file leaves unset the same every time.
    QImage image(header.size, QtFormatFor(header.bitsPerPixel));
    if (image.isNull())
        return QImage();
    // The palette is sized before filling, so index 0 is defined.
    if (header.colors > 0)
        image.setColorCount(header.colors);
    image.fill(0);
    QImageReader reader(&device, "bmp");
    reader.setAutoTransform(false);
    // A size other than the one parsed is refused.
    if (!reader.read(&image) || image.size() != header.size)
        return QImage();
    if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono) {
        // Indexes past a short palette are black, not whatever Qt makes of them.
        QList<QRgb> table = image.colorTable();
        // Mono needs 2 entries and Indexed8 needs 256.
        const int full = image.format() == QImage::Format_Mono ? 2 : 256;
        while (table.size() < full)
            table.append(qRgb(0, 0, 0));
        image.setColorTable(table);
    }
    return image.format() == QImage::Format_RGB32 ? image
                                                  : image.convertToFormat(QImage::Format_RGB32);
}

QByteArray EncodeBmp24(const QImage &source) {
    const QImage image = source.format() == QImage::Format_RGB32
                             ? source
                             : source.convertToFormat(QImage::Format_RGB32);
    const qint64 width = image.width(), height = image.height();
    const qint64 stride = ((width * 24 + 31) / 32) * 4;
    const qint64 dataSize = stride * height;
    const qint64 offset = FileHeaderSize + 40;
    // Zero-filled, so row padding and the unset header fields (compression, resolution, colours)
    // are zero.
    QByteArray bytes(qsizetype(offset + dataSize), '\0');
    auto *out = reinterpret_cast<uchar *>(bytes.data());
    out[0] = 'B';
    out[1] = 'M';
    qToLittleEndian<quint32>(quint32(offset + dataSize), out + 2);
    qToLittleEndian<quint32>(quint32(offset), out + 10);
    qToLittleEndian<quint32>(40, out + 14);
    qToLittleEndian<qint32>(qint32(width), out + 18);
    qToLittleEndian<qint32>(qint32(height), out + 22); // positive: bottom-up rows
    qToLittleEndian<quint16>(1, out + 26);
    qToLittleEndian<quint16>(24, out + 28);
    qToLittleEndian<quint32>(quint32(dataSize), out + 34);
    for (qint64 y = 0; y < height; ++y) {
        // Rows are stored bottom-up, so file row y comes from image row height − 1 − y.
        const auto *in = reinterpret_cast<const QRgb *>(image.constScanLine(int(height - 1 - y)));
        uchar *row = out + offset + y * stride;
        for (qint64 x = 0; x < width; ++x) {
            // Each pixel is written as blue, green, red.
            row[3 * x] = uchar(qBlue(in[x]));
            row[3 * x + 1] = uchar(qGreen(in[x]));
            row[3 * x + 2] = uchar(qRed(in[x]));
        }
    }
    return bytes;
}
