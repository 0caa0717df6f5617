/*
 * Reads cursor files into an image and hotspot and keeps one program-wide table of cursors by
 * index. ParseCursorFile checks the directory header, cuts out the image data that the entry at
 * byte 6 locates, and decodes it either as PNG or as an uncompressed bottom-up DIB whose colour
 * rows are followed by a 1-bit AND mask; the hotspot is then clamped into the image.
 * LoadCursorFile adds a file-size limit and logging and turns the result into a QCursor.
 * SetScreenCursor, ScreenCursor and ClearScreenCursors all work on the same function-local map.
 */
#include "imaging/CursorFile.h"

#include "imaging/ImagingLog.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QtEndian>

#include <map>

namespace {
quint16 U16(const QByteArray &b, qsizetype at) {
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(b.constData()) + at);
}
quint32 U32(const QByteArray &b, qsizetype at) {
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(b.constData()) + at);
}
qint32 I32(const QByteArray &b, qsizetype at) {
    return qint32(U32(b, at));
}

// Largest width or height accepted, for DIB and PNG images alike.
constexpr int MaxCursorSide = 256;

// Where the parts of a cursor's device-independent bitmap lie, and how they are read.
struct DibLayout {
    qint32 width = 0;
    int height = 0;
    quint16 bits = 0;
    quint32 colours = 0;
    // Offsets into the DIB bytes: the palette right after the header, colour rows after four bytes
    // per palette entry, mask rows after all colour rows.
    qsizetype paletteAt = 0;
    qsizetype pixelsAt = 0;
    // Row sizes padded to whole 32-bit words: a 20-pixel 24-bit row takes ((480 + 31) / 32) * 4 =
    // 60 bytes, and its mask row ((20 + 31) / 32) * 4 = 4 bytes.
    qsizetype colourStride = 0;
    qsizetype maskStride = 0;
    qsizetype maskAt = 0;
};

std::optional<DibLayout> ReadDibLayout(const QByteArray &data) {
    if (data.size() < 40)
        return std::nullopt;
    const quint32 headerSize = U32(data, 0);
    const qint32 width = I32(data, 4);
    const qint32 doubleHeight = I32(data, 8);
    const quint16 bits = U16(data, 14);
    const quint32 compression = U32(data, 16);
    quint32 colours = U32(data, 32);
    // Only uncompressed data is read; a header longer than 40 bytes is stepped over, since the
    // palette starts at the declared header size.
    if (headerSize < 40 || headerSize > quint32(data.size()) || compression != 0)
        return std::nullopt;
    // The stored height counts colour image and mask together, so it must be even and its half at
    // most MaxCursorSide.
    if (width <= 0 || width > MaxCursorSide || doubleHeight <= 0 || doubleHeight % 2 != 0 ||
        doubleHeight / 2 > MaxCursorSide)
        return std::nullopt;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return std::nullopt;
    const int height = doubleHeight / 2;
    // A palette count of zero means the full palette for the depth, 16 entries at 4 bits for
    // example; depths above 8 have no palette whatever the header says.
    if (bits <= 8 && colours == 0)
        colours = 1u << bits;
    if (bits > 8)
        colours = 0;
    if (colours > 256)
        return std::nullopt;
    DibLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bits = bits;
    layout.colours = colours;
    layout.paletteAt = headerSize;
    layout.pixelsAt = layout.paletteAt + qsizetype(colours) * 4;
    layout.colourStride = ((qsizetype(width) * bits + 31) / 32) * 4;
    layout.maskStride = ((qsizetype(width) + 31) / 32) * 4;
    layout.maskAt = layout.pixelsAt + layout.colourStride * height;
    // This one check covers every later read, palette lookups below `colours` included, since the
    // mask ends last; with sides of at most 256 the sums cannot overflow, and a cut-short file is
    // refused here.
    if (layout.maskAt + layout.maskStride * height > data.size())
        return std::nullopt;
    return layout;
}

// The colour of pixel x of a row; false when a palette index lies beyond the palette.
bool ReadDibPixel(const uchar *bytes, const DibLayout &layout, const uchar *row, int x,
                  QRgb &colour, bool &anyAlpha) {
    const quint16 bits = layout.bits;
    // 32-bit pixels keep their own alpha, and anyAlpha records whether any pixel has a nonzero
    // one.
    if (bits == 32) {
        const uchar *p = row + x * 4;
        colour = qRgba(p[2], p[1], p[0], p[3]);
        anyAlpha = anyAlpha || p[3] != 0;
    } else if (bits == 24) {
        const uchar *p = row + x * 3;
        colour = qRgb(p[2], p[1], p[0]);
    } else {
        // Indexed pixels are packed from the high bits: at 4 bits, x = 3 lies in byte 1 with shift
        // (2 - 1 - 1) * 4 = 0, the low nibble.
        const int perByte = 8 / bits;
        const int shift = (perByte - 1 - x % perByte) * bits;
        const quint32 index = (row[x / perByte] >> shift) & ((1u << bits) - 1);
        // An index past a short palette refuses the whole image instead of reading beyond the
        // palette.
        if (index >= layout.colours)
            return false;
        const uchar *p = bytes + layout.paletteAt + index * 4;
        colour = qRgb(p[2], p[1], p[0]);
    }
    return true;
}

// An old-style 32-bit cursor without alpha: the AND mask decides.
void ApplyAndMask(QImage &image, const uchar *bytes, const DibLayout &layout) {
    const int height = layout.height;
    for (int y = 0; y < height; ++y) {
        const uchar *mask = bytes + layout.maskAt + layout.maskStride * (height - 1 - y);
        for (int x = 0; x < layout.width; ++x) {
            // A set mask bit clears the pixel; every other pixel is forced opaque, since its
            // stored alpha is zero.
            const bool transparent = (mask[x / 8] >> (7 - x % 8)) & 1;
            const QRgb c = image.pixel(x, y);
            image.setPixel(x, y, transparent ? qRgba(0, 0, 0, 0) : (c | 0xff000000u));
        }
    }
}

// A device-independent bitmap of double height: the colour image, then the 1-bit AND mask.
std::optional<QImage> DecodeDib(const QByteArray &data) {
    const std::optional<DibLayout> layout = ReadDibLayout(data);
    if (!layout)
        return std::nullopt;
    const int width = layout->width, height = layout->height;
    QImage image(width, height, QImage::Format_ARGB32);
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    bool anyAlpha = false;
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom-up, so image row y reads colour and mask row height - 1 - y.
        const uchar *row = bytes + layout->pixelsAt + layout->colourStride * (height - 1 - y);
        const uchar *mask = bytes + layout->maskAt + layout->maskStride * (height - 1 - y);
        for (int x = 0; x < width; ++x) {
            QRgb colour = 0;
            if (!ReadDibPixel(bytes, *layout, row, x, colour, anyAlpha))
                return std::nullopt;
            const bool transparent = (mask[x / 8] >> (7 - x % 8)) & 1;
            // Below 32 bits the AND mask decides transparency at once; at 32 bits it waits until
            // all pixels show whether the file carries alpha.
            if (layout->bits != 32 && transparent)
                colour = qRgba(0, 0, 0, 0);
            image.setPixel(x, y, colour);
        }
    }
    // A 32-bit image with zero alpha everywhere would show nothing, so the mask decides instead.
    if (layout->bits == 32 && !anyAlpha)
        ApplyAndMask(image, bytes, *layout);
    return image;
}

// One table for the whole program, created on first use; indexes need not be contiguous.
std::map<int, QCursor> &CursorTable() {
    static std::map<int, QCursor> table;
    return table;
}
} // namespace

std::optional<CursorImage> ParseCursorFile(const QByteArray &bytes) {
    // Needs the 6-byte directory header and one 16-byte entry; the first three 16-bit fields must
    // read 0, 2 and a nonzero count, and only the entry at byte 6 is used.
    if (bytes.size() < 6 + 16 || U16(bytes, 0) != 0 || U16(bytes, 2) != 2 || U16(bytes, 4) == 0)
        return std::nullopt;
    const quint32 size = U32(bytes, 6 + 8);
    const quint32 offset = U32(bytes, 6 + 12);
    // Written as a subtraction so that offset plus size cannot wrap around in 32 bits.
    if (offset > quint32(bytes.size()) || size > quint32(bytes.size()) - offset)
        return std::nullopt;
    const QByteArray data = bytes.mid(offset, size);
    std::optional<QImage> image;
    // Data that starts with the PNG signature is read as PNG; anything else must be a DIB.
    if (data.startsWith("\x89PNG")) {
        QBuffer buffer;
        buffer.setData(data);
        QImageReader reader(&buffer, "png");
        // The declared size is checked before read, so an oversized PNG is refused without
        // decoding its pixels.
        const QSize declared = reader.size();
        if (!declared.isValid() || declared.width() > MaxCursorSide ||
            declared.height() > MaxCursorSide)
            return std::nullopt;
        QImage png = reader.read();
        // A PNG that fails to decode leaves `image` empty, and the file is refused.
        if (!png.isNull())
            image = png.convertToFormat(QImage::Format_ARGB32);
    } else {
        image = DecodeDib(data);
    }
    if (!image)
        return std::nullopt;
    // A hotspot outside the image is clamped onto its edge.
    const QPoint hotSpot(qBound(0, int(U16(bytes, 6 + 4)), image->width() - 1),
                         qBound(0, int(U16(bytes, 6 + 6)), image->height() - 1));
    // A hotspot x of 40 on a 32-pixel-wide image, for example, comes back as 31.
    return CursorImage{*image, hotSpot};
}

std::optional<QCursor> LoadCursorFile(const QString &path) {
    QFile file(path);
    // Files over 1 MiB are refused before reading; the warning gives the open error, or the size
    // when the open worked.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024) {
        qCWarning(lcImaging).noquote()
            << "cursor not loaded:" << path << "-"
            << (file.isOpen() ? QStringLiteral("too large") : file.errorString());
        return std::nullopt;
    }
    const auto parsed = ParseCursorFile(file.readAll());
    if (!parsed) {
        qCWarning(lcImaging).noquote() << "cursor not loaded:" << path << "- not a cursor file";
        return std::nullopt;
    }
    // The cursor carries the decoded pixels as a pixmap and the clamped hotspot.
    return QCursor(QPixmap::fromImage(parsed->Image), parsed->HotSpot.x(), parsed->HotSpot.y());
}

// Replaces any cursor already stored under `index`.
void SetScreenCursor(int index, const QCursor &cursor) {
    CursorTable()[index] = cursor;
}

// Empty for an index never set, or set before ClearScreenCursors; otherwise the stored cursor.
std::optional<QCursor> ScreenCursor(int index) {
    const auto it = CursorTable().find(index);
    if (it == CursorTable().end())
        return std::nullopt;
    return it->second;
}

// Drops every stored cursor, so ScreenCursor is empty for all indexes afterwards.
void ClearScreenCursors() {
    CursorTable().clear();
}
