/*
 * Shared helpers for the picture decoders: size and memory checks that throw EPictureError naming
 * the file, a stop-flag check, an in-place byte-to-pixel conversion, and an Exif orientation
 * reader. None of them keeps state between calls.
 */
#include "imaging/PictureCodec.h"

#include "imaging/JpegCodec.h"
#include "imaging/Pictures.h"
#include "platform/Errors.h"

#include <QIODevice>

// The checks and conversions every decoder shares; also linked by the decoders' plug-in.

QSize CheckedPictureSize(qint64 width, qint64 height, const QString &name) {
    // Checks for no pixels first, so a 0 x 500 picture gets that message rather than the size
    // limit's; the product is taken in qint64, so 70000 x 70000 is compared whole, not wrapped.
    if (width <= 0 || height <= 0)
        throw EPictureError(name, QStringLiteral("the picture has no pixels"));
    if (width * height > MaxPicturePixels)
        throw EPictureError(name, QStringLiteral("%1 x %2 pixels are more than the program takes")
                                      .arg(width)
                                      .arg(height));
    return QSize(int(width), int(height));
}

QImage NewPictureFrame(QSize size, bool alpha, const QString &name) {
    // A null frame is the only sign that the buffer could not be had, so it becomes an error
    // instead of reaching a decoder.
    QImage frame = ReusableFrame(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (frame.isNull())
        throw EPictureError(name, QStringLiteral("not enough memory for %1 x %2 pixels")
                                      .arg(size.width())
                                      .arg(size.height()));
    return frame;
}

void ThrowIfStopped(const std::atomic<bool> *stop, const QString &name) {
    // A null flag means the caller cannot stop the decode; the relaxed load is enough because only
    // the flag itself is read.
    if (stop && stop->load(std::memory_order_relaxed))
        throw EPictureError(name, QStringLiteral("the decode was stopped"));
}

void RgbaBytesToPixels(QImage &image) {
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        // The bytes of each pixel are read in R, G, B, A order before its own four bytes are
        // overwritten with one ARGB word, so the row converts in place; for bytes 10 20 30 FF the
        // word becomes FF0A141E.
        auto *row = reinterpret_cast<quint32 *>(image.scanLine(y));
        const auto *bytes = reinterpret_cast<const uchar *>(row);
        for (int x = 0; x < width; ++x, bytes += 4)
            row[x] = (quint32(bytes[3]) << 24) | (quint32(bytes[0]) << 16) |
                     (quint32(bytes[1]) << 8) | bytes[2];
    }
}

int OrientationOfExif(const QByteArray &exif) {
    static const QByteArray marker("Exif\0\0", 6);
    // ExifOrientation is always handed a block that starts with the six-byte Exif marker: the
    // marker is prefixed only when the given bytes lack it.
    return ExifOrientation(exif.startsWith(marker) ? exif : marker + exif);
}

QByteArray ReadUpTo(QIODevice &file, qint64 size) {
    // Returns fewer bytes than asked when the device ends first.
    return file.read(size);
}
