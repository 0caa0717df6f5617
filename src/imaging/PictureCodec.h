#pragma once

#include "imaging/PictureKind.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>

class QIODevice;

// A decoder of one picture format beyond BMP and JPEG, each through the library made for
// its format. Pictures are given upright and in straight (not premultiplied) colour:
// Format_RGB32 when the file has no alpha, Format_ARGB32 when it has, so that drawing
// composes them over whatever lies below.
//
// Every failure throws EPictureError naming `name` (the file) with the library's reason,
// a picture that declares more than MaxPicturePixels included, before its pixels take
// any memory.
class PictureCodec {
public:
    virtual ~PictureCodec() = default;

    // The upright dimensions from the file's header, reading no more of `file` (open, at
    // its start) than the header needs.
    virtual QSize ReadSize(QIODevice &file, const QString &name) const = 0;

    // The size Decode gives for a picture of `full` size drawn at least `target` in both
    // directions; the full size unless the library decodes smaller by itself.
    virtual QSize DecodedSize(QSize full, QSize target) const {
        (void)target;
        return full;
    }

    // Decodes a whole file's bytes at DecodedSize(full, target); an empty target asks for
    // the full size. Setting `stop` may end the decode early (EPictureError).
    virtual QImage Decode(const QByteArray &bytes, QSize full, QSize target,
                          const std::atomic<bool> *stop, const QString &name) const = 0;
};

// The decoder of a kind; null for BMP, JPEG, Other and kinds this build leaves out.
const PictureCodec *PictureCodecOf(PictureKind kind);

// The decoders' own pieces, for the table in PictureCodecs.cpp.
const PictureCodec &PngCodec();
const PictureCodec &WebPCodec();
const PictureCodec &HeifCodec();
const PictureCodec &JpegXlCodec();

// Shared checks of the decoders: a size the program takes (at least 1 x 1 and at most
// MaxPicturePixels), or EPictureError.
QSize CheckedPictureSize(qint64 width, qint64 height, const QString &name);
// A frame to decode into, its pixels not yet set; EPictureError when the memory cannot
// be had.
QImage NewPictureFrame(QSize size, bool alpha, const QString &name);
// Throws EPictureError when another thread asked the decode to stop.
void ThrowIfStopped(const std::atomic<bool> *stop, const QString &name);
// Turns rows of R, G, B, A bytes, as the libraries give them, into the image's own 32-bit
// pixels (0xAARRGGBB) in place.
void RgbaBytesToPixels(QImage &image);
// The orientation (1 to 8) an EXIF block gives, with or without the "Exif\0\0" that starts
// it in a JPEG; 1 when it gives none.
int OrientationOfExif(const QByteArray &exif);
// Reads up to `size` bytes from the device's current position.
QByteArray ReadUpTo(QIODevice &file, qint64 size);
