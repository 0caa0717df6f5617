#include "imaging/BmpCodec.h"

#include "imaging/Pictures.h"

#include <QImageReader>
#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace {

constexpr int FileHeaderSize = 14;
constexpr int CoreHeaderSize = 12; // OS/2 1.x: 16-bit dimensions, 3-byte palette entries
// Bit masks follow a 40-byte info header; the larger headers hold them at the same place.
constexpr int MasksAt = FileHeaderSize + 40;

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
        QImageReader::setAllocationLimit(int(MaxPicturePixels * 4 / (1024 * 1024)) + 1);
        return true;
    }();
    (void)done;
}

QImage::Format QtFormatFor(int bitsPerPixel) {
    if (bitsPerPixel == 1)
        return QImage::Format_Mono;
    if (bitsPerPixel <= 8)
        return QImage::Format_Indexed8;
    return QImage::Format_RGB32;
}

bool OneRunOfBits(quint32 mask) {
    return ((mask + (mask & (~mask + 1))) & mask) == 0; // adding the lowest bit clears the run
}

// The red, green, blue and alpha masks of a 16- or 32-bit file; false when they cannot
// describe its pixels. Plain files have fixed masks, whatever a large header holds.
bool ReadMasks(const QByteArray &head, quint32 infoSize, quint32 compression, int bits,
               quint32 masks[4]) {
    if (compression == 0) {
        const quint32 plain16[4] = {0x7C00, 0x03E0, 0x001F, 0};
        const quint32 plain32[4] = {0xFF0000, 0xFF00, 0xFF, 0};
        std::memcpy(masks, bits == 16 ? plain16 : plain32, sizeof plain16);
        return true;
    }
    const bool hasAlpha = compression == 6 || infoSize >= 108;
    if (head.size() < MasksAt + (hasAlpha ? 16 : 12))
        return false;
    for (int i = 0; i < 4; ++i)
        masks[i] = i < 3 || hasAlpha ? U32(head, MasksAt + 4 * i) : 0;
    const quint32 inPixel = bits == 32 ? 0xFFFFFFFFu : 0xFFFFu;
    masks[3] &= inPixel; // alpha is never shown: a wider mask is no reason to refuse
    quint32 taken = 0;
    for (int i = 0; i < 4; ++i) {
        if ((masks[i] & ~inPixel) || !OneRunOfBits(masks[i]) || (masks[i] & taken))
            return false;
        taken |= masks[i];
    }
    return true;
}

// One channel of a masked pixel, scaled so that the channel's largest value is 255.
class ChannelScale {
public:
    explicit ChannelScale(quint32 mask)
        : Mask(mask), Shift(mask ? std::countr_zero(mask) : 0),
          Max(mask ? (quint64(1) << std::popcount(mask)) - 1 : 0) {
        if (Max <= 0xFFFF) {
            Table.resize(size_t(Max) + 1);
            for (quint64 value = 0; value <= Max; ++value)
                Table[size_t(value)] = Scaled(value);
        }
    }
    uint operator()(quint32 pixel) const {
        const quint32 value = (pixel & Mask) >> Shift;
        return Table.empty() ? Scaled(value) : Table[value];
    }

private:
    // Max is odd, so the rounding never meets a tie.
    uchar Scaled(quint64 value) const { return Max ? uchar((value * 255 + Max / 2) / Max) : 0; }

    quint32 Mask;
    int Shift;
    quint64 Max;
    std::vector<uchar> Table; // every value for channels up to 16 bits wide
};

// Reads the uncompressed rows in file order and hands each to `convert` with its line
// of the picture; null when the data is not all there.
template <typename Convert>
QImage DecodeRows(QIODevice &device, const BmpHeader &header, Convert convert) {
    QImage image(header.size, QImage::Format_RGB32);
    if (image.isNull() || !device.seek(header.dataOffset))
        return QImage();
    const int height = header.size.height();
    const qint64 stride = ((qint64(header.size.width()) * header.bitsPerPixel + 31) / 32) * 4;
    QByteArray row(qsizetype(stride), Qt::Uninitialized);
    for (int y = 0; y < height; ++y) {
        if (device.read(row.data(), stride) != stride)
            return QImage();
        convert(reinterpret_cast<const uchar *>(row.constData()),
                reinterpret_cast<QRgb *>(image.scanLine(header.topDown ? y : height - 1 - y)));
    }
    return image;
}

QImage DecodeMasked(QIODevice &device, const BmpHeader &header) {
    const int width = header.size.width();
    const ChannelScale red(header.masks[0]), green(header.masks[1]), blue(header.masks[2]);
    if (header.bitsPerPixel == 16) {
        return DecodeRows(device, header, [&](const uchar *in, QRgb *out) {
            for (int x = 0; x < width; ++x) {
                const quint32 pixel = qFromLittleEndian<quint16>(in + 2 * x);
                out[x] = qRgb(red(pixel), green(pixel), blue(pixel));
            }
        });
    }
    if (header.masks[0] == 0xFF0000 && header.masks[1] == 0xFF00 && header.masks[2] == 0xFF) {
        return DecodeRows(device, header, [&](const uchar *in, QRgb *out) {
            for (int x = 0; x < width; ++x)
                out[x] = 0xFF000000u | qFromLittleEndian<quint32>(in + 4 * x);
        });
    }
    return DecodeRows(device, header, [&](const uchar *in, QRgb *out) {
        for (int x = 0; x < width; ++x) {
            const quint32 pixel = qFromLittleEndian<quint32>(in + 4 * x);
            out[x] = qRgb(red(pixel), green(pixel), blue(pixel));
        }
    });
}

// Files with a 12-byte header; Qt's reader takes a full palette from them whatever
// their data offset says.
QImage DecodeCoreIndexed(QIODevice &device, const BmpHeader &header) {
    QRgb palette[256];
    std::fill(std::begin(palette), std::end(palette), qRgb(0, 0, 0));
    if (!device.seek(FileHeaderSize + CoreHeaderSize))
        return QImage();
    const QByteArray entries = device.read(header.colors * 3);
    if (entries.size() != header.colors * 3)
        return QImage();
    const auto *entry = reinterpret_cast<const uchar *>(entries.constData());
    for (int i = 0; i < header.colors; ++i)
        palette[i] = qRgb(entry[3 * i + 2], entry[3 * i + 1], entry[3 * i]);
    const int width = header.size.width(), bits = header.bitsPerPixel;
    return DecodeRows(device, header, [&](const uchar *in, QRgb *out) {
        for (int x = 0; x < width; ++x) {
            const int index = bits == 8   ? in[x]
                              : bits == 4 ? (in[x / 2] >> (x % 2 ? 0 : 4)) & 0xF
                                          : (in[x / 8] >> (7 - x % 8)) & 1;
            out[x] = palette[index];
        }
    });
}

// The fields of the info header that decide whether and how the pixels can be read.
struct InfoFields {
    qint64 width = 0;
    qint64 height = 0;
    int planes = 0;
    int bits = 0;
    quint32 compression = 0;
    quint32 colorsUsed = 0;
};

InfoFields ReadInfoFields(const QByteArray &head, quint32 infoSize) {
    InfoFields fields;
    if (infoSize == CoreHeaderSize) {
        fields.width = qint16(U16(head, 18));
        fields.height = qint16(U16(head, 20));
        fields.planes = U16(head, 22);
        fields.bits = U16(head, 24);
    } else {
        fields.width = qint32(U32(head, 18));
        fields.height = qint32(U32(head, 22));
        fields.planes = U16(head, 26);
        fields.bits = U16(head, 28);
        fields.compression = U32(head, 30);
        fields.colorsUsed = U32(head, 46);
    }
    return fields;
}

bool SupportedLayout(const InfoFields &fields) {
    const int bits = fields.bits;
    const quint32 compression = fields.compression;
    if (fields.planes != 1 || fields.width <= 0 || fields.height == 0)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    return compression == 0 || (compression == 1 && bits == 8) || (compression == 2 && bits == 4) ||
           ((compression == 3 || compression == 6) && (bits == 16 || bits == 32));
}

// Where the palette or bit masks after the info header end; none when the palette is too big.
// Sets the number of palette colours.
std::optional<qint64> ColourTableEnd(const InfoFields &fields, quint32 infoSize, qint64 offset,
                                     int &colors) {
    qint64 tableEnd = FileHeaderSize + infoSize;
    colors = 0;
    if (fields.bits <= 8) {
        colors =
            fields.colorsUsed ? int(qMin<quint32>(fields.colorsUsed, 1u << 16)) : 1 << fields.bits;
        if (colors > 256)
            return std::nullopt;
        // A 12-byte header does not count its palette: it ends where the pixels begin.
        if (infoSize == CoreHeaderSize)
            colors = int(qMin<qint64>(colors, (offset - tableEnd) / 3));
        tableEnd += qint64(colors) * (infoSize == CoreHeaderSize ? 3 : 4);
    } else if (fields.compression == 3 && infoSize == 40) {
        tableEnd += 12;
    } else if (fields.compression == 6 && infoSize == 40) {
        tableEnd += 16;
    }
    return tableEnd;
}

} // namespace

std::optional<BmpHeader> ParseBmpHeader(const QByteArray &head, qint64 fileSize) {
    if (head.size() < FileHeaderSize + 4 || head[0] != 'B' || head[1] != 'M')
        return std::nullopt;
    const quint32 infoSize = U32(head, 14);
    if (!KnownInfoHeader(infoSize) || FileHeaderSize + qint64(infoSize) > fileSize ||
        head.size() < FileHeaderSize + int(infoSize))
        return std::nullopt;

    const InfoFields fields = ReadInfoFields(head, infoSize);
    if (!SupportedLayout(fields))
        return std::nullopt;
    const qint64 width = fields.width;
    qint64 height = fields.height;
    const int bits = fields.bits;
    const quint32 compression = fields.compression;
    const bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (width * height > MaxPicturePixels)
        return std::nullopt;

    const qint64 offset = U32(head, 10);
    if (offset < FileHeaderSize + qint64(infoSize) || offset >= fileSize)
        return std::nullopt;

    // Palette or bit masks follow the info header and must be in the file.
    int colors = 0;
    const std::optional<qint64> tableEnd = ColourTableEnd(fields, infoSize, offset, colors);
    if (!tableEnd || *tableEnd > fileSize)
        return std::nullopt;
    BmpHeader header;
    if ((bits == 16 || bits == 32) && !ReadMasks(head, infoSize, compression, bits, header.masks))
        return std::nullopt;
    if (compression != 1 && compression != 2) { // run-length data has no fixed size
        const qint64 stride = ((width * bits + 31) / 32) * 4;
        if (offset + stride * height > fileSize)
            return std::nullopt;
    }
    header.size = QSize(int(width), int(height));
    header.topDown = topDown;
    header.bitsPerPixel = bits;
    header.compression = int(compression);
    header.colors = colors;
    header.coreHeader = infoSize == CoreHeaderSize;
    header.dataOffset = offset;
    return header;
}

QImage DecodeBmp(QIODevice &device, const BmpHeader &header) {
    // Qt's reader shows bit-field files wrong (channels wider than 8 bits come out as
    // 0, narrow ones too dark) and misreads short palettes after a 12-byte header.
    if (header.bitsPerPixel == 16 || header.bitsPerPixel == 32)
        return DecodeMasked(device, header);
    if (header.coreHeader && header.bitsPerPixel <= 8)
        return DecodeCoreIndexed(device, header);
    EnsureAllocationLimit();
    if (!device.seek(0))
        return QImage();
    // Qt's reader decodes into an image of its own format and size when it gets one;
    // a filled one makes pixels that the file leaves unset the same every time.
    QImage image(header.size, QtFormatFor(header.bitsPerPixel));
    if (image.isNull())
        return QImage();
    if (header.colors > 0)
        image.setColorCount(header.colors);
    image.fill(0);
    QImageReader reader(&device, "bmp");
    reader.setAutoTransform(false);
    // The header says it is a bitmap: no image-format plugin is asked (or loaded) first.
    reader.setAutoDetectImageFormat(false);
    if (!reader.read(&image) || image.size() != header.size)
        return QImage();
    if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono) {
        // Indexes past a short palette are black, not whatever Qt makes of them.
        QList<QRgb> table = image.colorTable();
        const int full = image.format() == QImage::Format_Mono ? 2 : 256;
        while (table.size() < full)
            table.append(qRgb(0, 0, 0));
        image.setColorTable(table);
    }
    return image.format() == QImage::Format_RGB32 ? image
                                                  : image.convertToFormat(QImage::Format_RGB32);
}

bool WriteBmp24(const QImage &source, const ByteSink &sink) {
    // A composed bitmap is RGB32 already, so this copies nothing.
    const QImage image = OpaqueOverBlack(source);
    const qint64 width = image.width(), height = image.height();
    const qint64 stride = ((width * 24 + 31) / 32) * 4;
    const qint64 dataSize = stride * height;
    const qint64 offset = FileHeaderSize + 40;
    uchar header[FileHeaderSize + 40] = {};
    header[0] = 'B';
    header[1] = 'M';
    qToLittleEndian<quint32>(quint32(offset + dataSize), header + 2);
    qToLittleEndian<quint32>(quint32(offset), header + 10);
    qToLittleEndian<quint32>(40, header + 14);
    qToLittleEndian<qint32>(qint32(width), header + 18);
    qToLittleEndian<qint32>(qint32(height), header + 22); // positive: bottom-up rows
    qToLittleEndian<quint16>(1, header + 26);
    qToLittleEndian<quint16>(24, header + 28);
    qToLittleEndian<quint32>(quint32(dataSize), header + 34);
    if (!sink(reinterpret_cast<const char *>(header), offset))
        return false;
    // Rows go out in batches of about a megabyte: few writes, and no second copy of the
    // picture in memory.
    const qint64 rowsPerBatch =
        std::max<qint64>(1, (qint64(1) << 20) / std::max<qint64>(stride, 1));
    QByteArray batch(qsizetype(std::min(height, rowsPerBatch) * stride), '\0');
    for (qint64 y = 0; y < height;) {
        const qint64 rows = std::min(rowsPerBatch, height - y);
        for (qint64 r = 0; r < rows; ++r, ++y) {
            const auto *in =
                reinterpret_cast<const QRgb *>(image.constScanLine(int(height - 1 - y)));
            auto *row = reinterpret_cast<uchar *>(batch.data()) + r * stride;
            for (qint64 x = 0; x < width; ++x) {
                row[3 * x] = uchar(qBlue(in[x]));
                row[3 * x + 1] = uchar(qGreen(in[x]));
                row[3 * x + 2] = uchar(qRed(in[x]));
            }
        }
        if (!sink(batch.constData(), qsizetype(rows * stride)))
            return false;
    }
    return true;
}

QByteArray EncodeBmp24(const QImage &image) {
    QByteArray bytes;
    WriteBmp24(image, [&bytes](const char *data, qsizetype size) {
        bytes.append(data, size);
        return true;
    });
    return bytes;
}
