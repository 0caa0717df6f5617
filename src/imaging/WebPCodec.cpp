/*
 * Decodes WebP files through libwebp. ReadSize parses the bitstream features from the first 64
 * bytes, rewinds, and looks for an EXIF orientation to report the upright size. Decode checks the
 * header against that upright size, turned back to stored orientation. It picks the decode size,
 * has libwebp scale a still picture straight into the frame's memory or composes an animation's
 * first frame and scales it smoothly, then turns the result upright. Sizes from callers are always
 * upright, while libwebp sees only stored sizes, so Stored converts between the two.
 */
#include "imaging/PictureCodec.h"

#include "imaging/Pictures.h"
#include "platform/Errors.h"

#include "imaging/JpegCodec.h"

#include <QBuffer>
#include <QIODevice>
#include <QtEndian>

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

// WebP through libwebp: lossy, lossless and alpha, decoded at the size it is drawn at by
// the library's own scaling; of an animation, the first frame on its canvas. Upright by the
// orientation of an EXIF chunk, as a JPEG by its EXIF.

namespace {
// Enough for the RIFF header and the first chunk's header, whichever the chunk is (VP8X,
// VP8 or VP8L).
constexpr int HeaderBytes = 64;

// VP8_STATUS_OK and any value not listed fall through to "unknown error".
QString StatusText(VP8StatusCode status) {
    switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
        return QStringLiteral("not enough memory");
    case VP8_STATUS_INVALID_PARAM:
        return QStringLiteral("invalid parameter");
    case VP8_STATUS_BITSTREAM_ERROR:
        return QStringLiteral("bitstream error");
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        return QStringLiteral("unsupported feature");
    case VP8_STATUS_SUSPENDED:
        return QStringLiteral("suspended");
    case VP8_STATUS_USER_ABORT:
        return QStringLiteral("the decode was stopped");
    case VP8_STATUS_NOT_ENOUGH_DATA:
        return QStringLiteral("not enough data");
    case VP8_STATUS_OK:
        break;
    }
    return QStringLiteral("unknown error");
}

WebPBitstreamFeatures Features(const QByteArray &bytes, const QString &name) {
    WebPBitstreamFeatures features{};
    const VP8StatusCode status = WebPGetFeatures(
        reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()), &features);
    if (status != VP8_STATUS_OK)
        throw EPictureError(name, StatusText(status));
    CheckedPictureSize(features.width, features.height, name);
    return features;
}

// The orientation of an EXIF chunk, which a VP8X header announces; 1 without one. The
// device is at the file's start.
int Orientation(QIODevice &file) {
    constexpr int MostChunks = 256;
    constexpr quint32 LongestExif = 1 << 20;
    const QByteArray head = ReadUpTo(file, 21);
    // The 12-byte RIFF header puts the first chunk's tag at offset 12, and the byte at 20 is the
    // first VP8X flags byte, where 0x08 announces EXIF; without both there is no EXIF to look for.
    if (head.size() < 21 || head.mid(12, 4) != "VP8X" || !(uchar(head[20]) & 0x08))
        return 1;
    // The walk starts at the VP8X chunk itself; each step skips the 8-byte chunk header, the
    // payload and one pad byte when the size is odd; e.g. a VP8X of size 10 moves `at` from 12 to
    // 30.
    qint64 at = 12;
    // Bounded both by a count of chunks and by a failing seek, so a corrupt size field cannot loop
    // forever.
    for (int chunk = 0; chunk < MostChunks && file.seek(at); ++chunk) {
        const QByteArray chunkHead = ReadUpTo(file, 8);
        if (chunkHead.size() < 8)
            return 1;
        const quint32 size = qFromLittleEndian<quint32>(chunkHead.constData() + 4);
        if (chunkHead.startsWith("EXIF"))
            return size <= LongestExif ? OrientationOfExif(ReadUpTo(file, size)) : 1;
        at += 8 + qint64(size) + (size & 1);
    }
    return 1;
}

int Orientation(const QByteArray &bytes) {
    QBuffer file;
    file.setData(bytes);
    file.open(QIODevice::ReadOnly);
    return Orientation(file);
}

QSize Stored(QSize upright, int orientation) {
    // Orientations 5 to 8 swap the axes: an upright 600x800 picture with orientation 6 is stored
    // as 800x600.
    return orientation >= 5 ? upright.transposed() : upright;
}

struct AnimationFree {
    void operator()(WebPAnimDecoder *decoder) const { WebPAnimDecoderDelete(decoder); }
};

// The first frame of an animation, composed on the canvas as a viewer shows it first, at
// `size` (scaled smoothly: the library scales no animation).
QImage FirstFrame(const QByteArray &bytes, QSize canvas, QSize size, bool alpha,
                  const QString &name) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        throw EPictureError(name, StatusText(VP8_STATUS_INVALID_PARAM));
    options.color_mode = MODE_BGRA;
    options.use_threads = 0;
    const WebPData data{reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())};
    std::unique_ptr<WebPAnimDecoder, AnimationFree> decoder(WebPAnimDecoderNew(&data, &options));
    WebPAnimInfo info{};
    // A canvas that differs from the size the features reported is treated as a bitstream error,
    // so the frame buffer always matches what was checked.
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info) ||
        QSize(int(info.canvas_width), int(info.canvas_height)) != canvas)
        throw EPictureError(name, StatusText(VP8_STATUS_BITSTREAM_ERROR));
    uint8_t *pixels = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &pixels, &timestamp))
        throw EPictureError(name, StatusText(VP8_STATUS_BITSTREAM_ERROR));
    QImage image = NewPictureFrame(canvas, alpha, name);
    const size_t rowBytes = size_t(canvas.width()) * 4;
    // The decoder's rows are exactly width*4 bytes apart; each is copied into the image's own scan
    // line.
    for (int y = 0; y < canvas.height(); ++y)
        std::memcpy(image.scanLine(y), pixels + rowBytes * size_t(y), rowBytes);
    return size == canvas ? image
                          : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

class WebP final : public PictureCodec {
public:
    QSize ReadSize(QIODevice &file, const QString &name) const override {
        const WebPBitstreamFeatures features = Features(ReadUpTo(file, HeaderBytes), name);
        // Orientation expects the device at the file's start, and ReadUpTo has moved it.
        file.seek(0);
        return UprightSize(QSize(features.width, features.height), Orientation(file));
    }

    QSize DecodedSize(QSize full, QSize target) const override {
        // The target is used only when it is smaller in both directions: full 4000x3000 with
        // target 1000x750 gives 1000x750, while target 1000x3000 gives the full size.
        return target.width() < full.width() && target.height() < full.height() ? target : full;
    }

    QImage Decode(const QByteArray &bytes, QSize full, QSize target, const std::atomic<bool> *stop,
                  const QString &name) const override {
        // The stop is checked only once, before decoding; neither libwebp call below is
        // interrupted.
        ThrowIfStopped(stop, name);
        const WebPBitstreamFeatures features = Features(bytes, name);
        const int orientation = Orientation(bytes);
        // The caller's full size must match this file's header once turned to stored orientation,
        // or the bytes are refused.
        if (QSize(features.width, features.height) != Stored(full, orientation))
            throw EPictureError(name, StatusText(VP8_STATUS_BITSTREAM_ERROR));
        // Sizes are upright; the library decodes the stored pixels, turned afterwards.
        const QSize upright = target.isEmpty() ? full : DecodedSize(full, target);
        const QSize size = Stored(upright, orientation);
        const QImage image =
            features.has_animation
                ? FirstFrame(bytes, Stored(full, orientation), size, features.has_alpha, name)
                : DecodeStill(bytes, Stored(full, orientation), size, features.has_alpha, name);
        return orientation == 1 ? image : TurnUpright(image, orientation);
    }

private:
    static QImage DecodeStill(const QByteArray &bytes, QSize full, QSize size, bool alpha,
                              const QString &name) {
        QImage image = NewPictureFrame(size, alpha, name);
        WebPDecoderConfig config;
        if (!WebPInitDecoderConfig(&config))
            throw EPictureError(name, StatusText(VP8_STATUS_INVALID_PARAM));
        // Scaling options are set only when a smaller size was chosen, so a full-size decode is
        // not resampled.
        if (size != full) {
            config.options.use_scaling = 1;
            config.options.scaled_width = size.width();
            config.options.scaled_height = size.height();
        }
        // Straight alpha in the byte order of the image's 32-bit pixels.
        config.output.colorspace = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? MODE_BGRA : MODE_ARGB;
        // With external memory libwebp writes straight into the frame; freeing the decode buffer
        // afterwards, on success or failure, leaves the frame's memory to the QImage.
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = image.bits();
        config.output.u.RGBA.stride = int(image.bytesPerLine());
        config.output.u.RGBA.size = size_t(image.sizeInBytes());
        const VP8StatusCode status = WebPDecode(
            reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()), &config);
        WebPFreeDecBuffer(&config.output);
        if (status != VP8_STATUS_OK)
            throw EPictureError(name, StatusText(status));
        return image;
    }
};
} // namespace

// One codec object, built on first use and shared by every caller.
const PictureCodec &WebPCodec() {
    static const WebP codec;
    return codec;
}
