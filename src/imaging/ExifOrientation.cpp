/*
 * Reads the orientation tag from an EXIF block and applies it. ExifOrientation gives a value from
 * 1 to 8, and 1 for anything missing or malformed. UprightSize swaps width and height for the
 * values that turn the picture a quarter. TurnUpright mirrors or rotates the stored pixels to
 * match.
 */
#include "imaging/JpegCodec.h"

#include <QTransform>

// The EXIF orientation of a picture, and its pixels turned upright by it.

int ExifOrientation(QByteArrayView exif) {
    // "Exif\0\0", then a TIFF header: byte order, 42, the offset of the first IFD.
    if (exif.size() < 6 + 8 || !exif.startsWith(QByteArrayView("Exif\0\0", 6)))
        return 1;
    const auto *tiff = reinterpret_cast<const uchar *>(exif.data()) + 6;
    const qsizetype size = exif.size() - 6;
    bool little;
    // The two byte-order marks decide how every later 16- and 32-bit field is put together; any
    // other pair is not TIFF.
    if (tiff[0] == 'I' && tiff[1] == 'I')
        little = true;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
        little = false;
    else
        return 1;
    const auto read16 = [&](qsizetype at) {
        return little ? quint32(tiff[at] | tiff[at + 1] << 8)
                      : quint32(tiff[at] << 8 | tiff[at + 1]);
    };
    const auto read32 = [&](qsizetype at) {
        return little ? read16(at) | read16(at + 2) << 16 : read16(at) << 16 | read16(at + 2);
    };
    if (read16(2) != 42)
        return 1;
    const quint32 first = read32(4);
    // The IFD offset must leave room inside the block for its 2-byte entry count.
    if (first > quint32(size - 2))
        return 1;
    const quint32 count = read16(first);
    for (quint32 i = 0; i < count; ++i) {
        // Entries are 12 bytes each and follow the count: with the IFD at 8, entry 0 starts at 10
        // and entry 1 at 22.
        const qint64 entry = qint64(first) + 2 + qint64(i) * 12;
        if (entry + 12 > size)
            break;
        if (read16(entry) != 0x0112)
            continue;
        const quint32 type = read16(entry + 2); // 3: SHORT, stored in the entry itself
        const quint32 value = read16(entry + 8);
        // Only the first orientation entry is used; a wrong type, a zero count or a value outside
        // 1 to 8 counts as upright.
        return type == 3 && read32(entry + 4) >= 1 && value >= 1 && value <= 8 ? int(value) : 1;
    }
    return 1;
}

// Values 5 to 8 swap the axes: a stored 4000x3000 picture with orientation 6 is 3000x4000 upright.
QSize UprightSize(QSize stored, int orientation) {
    return orientation >= 5 && orientation <= 8 ? stored.transposed() : stored;
}

QImage TurnUpright(const QImage &stored, int orientation) {
    switch (orientation) {
    case 2:
        return stored.mirrored(true, false);
    case 3:
        return stored.mirrored(true, true);
    case 4:
        return stored.mirrored(false, true);
    case 5: // transposed: the stored rows are the upright columns
        return stored.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6:
        return stored.transformed(QTransform().rotate(90));
    case 7:
        return stored.transformed(QTransform().rotate(270)).mirrored(true, false);
    case 8:
        return stored.transformed(QTransform().rotate(270));
    default:
        return stored;
    }
}
