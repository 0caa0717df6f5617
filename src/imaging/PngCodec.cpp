#include "imaging/PictureCodec.h"

#include "imaging/Pictures.h"
#include "platform/Errors.h"

#include "imaging/JpegCodec.h"

#include <QBuffer>
#include <QIODevice>
#include <QtEndian>

#include <spng.h>

#include <memory>

// PNG through libspng: every colour type and depth, palette and tRNS transparency,
// interlaced files; decoded row by row, so that a stop takes effect within a few rows.
// Upright by the orientation of an eXIf chunk before the pixel data, as a JPEG by its EXIF.

namespace {
// The signature and the IHDR chunk.
constexpr int HeaderBytes = 8 + 8 + 13 + 4;
// No chunk of a picture the program takes needs more; a file that claims more is refused
// before the memory is taken.
constexpr size_t ChunkLimit = size_t(64) << 20;

struct ContextFree {
    void operator()(spng_ctx *context) const { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, ContextFree>;

QString Reason(int code) {
    return QString::fromUtf8(spng_strerror(code));
}

Context Open(const QByteArray &bytes, const QString &name) {
    Context context(spng_ctx_new(0));
    if (!context)
        throw EPictureError(name, QStringLiteral("not enough memory"));
    int code = spng_set_chunk_limits(context.get(), ChunkLimit, ChunkLimit);
    if (!code)
        code = spng_set_png_buffer(context.get(), bytes.constData(), size_t(bytes.size()));
    if (code)
        throw EPictureError(name, Reason(code));
    return context;
}

spng_ihdr Header(spng_ctx *context, const QString &name) {
    spng_ihdr header{};
    if (const int code = spng_get_ihdr(context, &header))
        throw EPictureError(name, Reason(code));
    CheckedPictureSize(header.width, header.height, name);
    return header;
}

// The orientation of an eXIf chunk before the pixel data, read from just after the IHDR
// chunk by skipping the chunks between; 1 without one.
int Orientation(QIODevice &file) {
    constexpr int MostChunks = 256;
    constexpr quint32 LongestExif = 1 << 20;
    for (int chunk = 0; chunk < MostChunks; ++chunk) {
        const QByteArray head = ReadUpTo(file, 8);
        if (head.size() < 8 || head.endsWith("IDAT"))
            return 1;
        const quint32 length = qFromBigEndian<quint32>(head.constData());
        if (head.endsWith("eXIf"))
            return length <= LongestExif ? OrientationOfExif(ReadUpTo(file, length)) : 1;
        if (!file.seek(file.pos() + qint64(length) + 4))
            return 1;
    }
    return 1;
}

bool HasAlpha(spng_ctx *context, const spng_ihdr &header) {
    if (header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
        header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA)
        return true;
    spng_trns transparency{};
    return spng_get_trns(context, &transparency) == 0;
}

class Png final : public PictureCodec {
public:
    QSize ReadSize(QIODevice &file, const QString &name) const override {
        const QByteArray head = ReadUpTo(file, HeaderBytes);
        const Context context = Open(head, name);
        const spng_ihdr header = Header(context.get(), name);
        return UprightSize(QSize(int(header.width), int(header.height)), Orientation(file));
    }

    QImage Decode(const QByteArray &bytes, QSize, QSize, const std::atomic<bool> *stop,
                  const QString &name) const override {
        const Context context = Open(bytes, name);
        spng_ctx *png = context.get();
        const spng_ihdr header = Header(png, name);
        const int flags = SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE;
        // Reads the chunks up to the pixel data, tRNS among them.
        if (const int code = spng_decode_image(png, nullptr, 0, SPNG_FMT_RGBA8, flags))
            throw EPictureError(name, Reason(code));
        QImage image = NewPictureFrame(QSize(int(header.width), int(header.height)),
                                       HasAlpha(png, header), name);
        const size_t rowBytes = size_t(header.width) * 4;
        for (int rows = 0;; ++rows) {
            if (rows % 64 == 0)
                ThrowIfStopped(stop, name);
            spng_row_info row{};
            int code = spng_get_row_info(png, &row);
            if (!code)
                code = spng_decode_row(png, image.scanLine(int(row.row_num)), rowBytes);
            if (code == SPNG_EOI)
                break;
            if (code)
                throw EPictureError(name, Reason(code));
        }
        RgbaBytesToPixels(image);
        QBuffer file;
        file.setData(bytes);
        file.open(QIODevice::ReadOnly);
        file.seek(HeaderBytes);
        const int orientation = Orientation(file);
        return orientation == 1 ? image : TurnUpright(image, orientation);
    }
};
} // namespace

const PictureCodec &PngCodec() {
    static const Png codec;
    return codec;
}
