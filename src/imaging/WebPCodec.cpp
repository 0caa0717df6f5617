#include "imaging/PictureCodec.h"

#include "imaging/Pictures.h"
#include "platform/Errors.h"

#include <QIODevice>

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

// WebP through libwebp: lossy, lossless and alpha, decoded at the size it is drawn at by
// the library's own scaling; of an animation, the first frame on its canvas.

namespace {
// Enough for the RIFF header and the first chunk's header, whichever the chunk is (VP8X,
// VP8 or VP8L).
constexpr int HeaderBytes = 64;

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

struct AnimationFree {
    void operator()(WebPAnimDecoder *decoder) const { WebPAnimDecoderDelete(decoder); }
};

// The first frame of an animation, composed on the canvas as a viewer shows it first.
QImage FirstFrame(const QByteArray &bytes, QSize canvas, bool alpha, const QString &name) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        throw EPictureError(name, StatusText(VP8_STATUS_INVALID_PARAM));
    options.color_mode = MODE_BGRA;
    options.use_threads = 0;
    const WebPData data{reinterpret_cast<const uint8_t *>(bytes.constData()),
                        size_t(bytes.size())};
    std::unique_ptr<WebPAnimDecoder, AnimationFree> decoder(WebPAnimDecoderNew(&data, &options));
    WebPAnimInfo info{};
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info) ||
        QSize(int(info.canvas_width), int(info.canvas_height)) != canvas)
        throw EPictureError(name, StatusText(VP8_STATUS_BITSTREAM_ERROR));
    uint8_t *pixels = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &pixels, &timestamp))
        throw EPictureError(name, StatusText(VP8_STATUS_BITSTREAM_ERROR));
    QImage image = NewPictureFrame(canvas, alpha, name);
    const size_t rowBytes = size_t(canvas.width()) * 4;
    for (int y = 0; y < canvas.height(); ++y)
        std::memcpy(image.scanLine(y), pixels + rowBytes * size_t(y), rowBytes);
    return image;
}

class WebP final : public PictureCodec {
public:
    QSize ReadSize(QIODevice &file, const QString &name) const override {
        const WebPBitstreamFeatures features = Features(ReadUpTo(file, HeaderBytes), name);
        return QSize(features.width, features.height);
    }

    QSize DecodedSize(QSize full, QSize target) const override {
        return target.width() < full.width() && target.height() < full.height() ? target : full;
    }

    QImage Decode(const QByteArray &bytes, QSize full, QSize target, const std::atomic<bool> *stop,
                  const QString &name) const override {
        ThrowIfStopped(stop, name);
        const WebPBitstreamFeatures features = Features(bytes, name);
        if (QSize(features.width, features.height) != full)
            throw EPictureError(name, StatusText(VP8_STATUS_BITSTREAM_ERROR));
        const QSize size = target.isEmpty() ? full : DecodedSize(full, target);
        if (features.has_animation) {
            const QImage first = FirstFrame(bytes, full, features.has_alpha, name);
            return size == full ? first
                                : first.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        QImage image = NewPictureFrame(size, features.has_alpha, name);
        WebPDecoderConfig config;
        if (!WebPInitDecoderConfig(&config))
            throw EPictureError(name, StatusText(VP8_STATUS_INVALID_PARAM));
        if (size != full) {
            config.options.use_scaling = 1;
            config.options.scaled_width = size.width();
            config.options.scaled_height = size.height();
        }
        // Straight alpha in the byte order of the image's 32-bit pixels.
        config.output.colorspace = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? MODE_BGRA : MODE_ARGB;
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = image.bits();
        config.output.u.RGBA.stride = int(image.bytesPerLine());
        config.output.u.RGBA.size = size_t(image.sizeInBytes());
        const VP8StatusCode status =
            WebPDecode(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()),
                       &config);
        WebPFreeDecBuffer(&config.output);
        if (status != VP8_STATUS_OK)
            throw EPictureError(name, StatusText(status));
        return image;
    }
};
} // namespace

const PictureCodec &WebPCodec() {
    static const WebP codec;
    return codec;
}
