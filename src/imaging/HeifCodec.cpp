/*
 * Decodes HEIF and AVIF pictures with libheif behind the program's PictureCodec interface.
 * ReadSize feeds libheif straight from the open device through DeviceReader and reports the
 * primary image's upright size. Decode parses the whole file from memory and checks that this size
 * still matches. It then decodes to interleaved 8-bit RGB or RGBA and packs each pixel into a
 * 32-bit frame. Every libheif object is held by a unique_ptr with its matching release call, so
 * each exception path frees them, and libheif failures become EPictureError with the file name and
 * libheif's message.
 */
#include "imaging/PictureCodec.h"

#include "imaging/Pictures.h"
#include "platform/Errors.h"

#include <QIODevice>

#include <libheif/heif.h>

#include <cstring>
#include <memory>

// HEIF and AVIF through libheif: the primary image, turned and mirrored by the file's own
// transformations (irot, imir), which libheif applies. Those are the orientation of the
// picture; an EXIF orientation in the file says the same and is not applied again.

namespace {
struct ContextFree {
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct HandleFree {
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
struct ImageFree {
    void operator()(heif_image *image) const { heif_image_release(image); }
};
struct OptionsFree {
    void operator()(heif_decoding_options *options) const { heif_decoding_options_free(options); }
};
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleFree>;

// Turns any libheif status other than success into an EPictureError, so callers can chain calls
// without checking each result.
void Check(const heif_error &error, const QString &name) {
    if (error.code != heif_error_Ok)
        throw EPictureError(name, QString::fromUtf8(error.message));
}

Context NewContext(const QString &name) {
    Context context(heif_context_alloc());
    if (!context)
        throw EPictureError(name, QStringLiteral("not enough memory"));
    return context;
}

// The primary image's upright size, checked against the program's limit.
Handle Primary(heif_context *context, const QString &name, QSize *size) {
    heif_image_handle *handle = nullptr;
    Check(heif_context_get_primary_image_handle(context, &handle), name);
    // The handle is owned before the size is checked, so it is released even if that check throws.
    Handle primary(handle);
    *size = CheckedPictureSize(heif_image_handle_get_width(handle),
                               heif_image_handle_get_height(handle), name);
    return primary;
}

// libheif reads the boxes it needs through this, so that the header costs no read of the
// coded pixels.
const heif_reader DeviceReader = {
    1,
    [](void *device) -> int64_t { return static_cast<QIODevice *>(device)->pos(); },
    [](void *data, size_t size, void *device) -> int {
        // libheif takes 0 as success; a short read is a failure.
        return static_cast<QIODevice *>(device)->read(static_cast<char *>(data), qint64(size)) ==
                       qint64(size)
                   ? 0
                   : 1;
    },
    [](int64_t position, void *device) -> int {
        return static_cast<QIODevice *>(device)->seek(position) ? 0 : 1;
    },
    [](int64_t size, void *device) {
        // Growth is never waited for: the device's size is final, so a request past it is reported
        // as beyond the end of the file.
        return size > static_cast<QIODevice *>(device)->size()
                   ? heif_reader_grow_status_size_beyond_eof
                   : heif_reader_grow_status_size_reached;
    },
};

class Heif final : public PictureCodec {
public:
    QSize ReadSize(QIODevice &file, const QString &name) const override {
        const Context context = NewContext(name);
        Check(heif_context_read_from_reader(context.get(), &DeviceReader, &file, nullptr), name);
        QSize size;
        Primary(context.get(), name, &size);
        return size;
    }

    QImage Decode(const QByteArray &bytes, QSize full, QSize, const std::atomic<bool> *stop,
                  const QString &name) const override {
        // A decode asked to stop before it starts throws at once.
        ThrowIfStopped(stop, name);
        const Context context = NewContext(name);
        // Without copy: libheif reads straight from bytes, which must outlive the context; both
        // end with this call.
        Check(heif_context_read_from_memory_without_copy(context.get(), bytes.constData(),
                                                         size_t(bytes.size()), nullptr),
              name);
        QSize size;
        const Handle primary = Primary(context.get(), name, &size);
        // Comparing with full catches a file that changed between reading its size and decoding
        // it.
        if (size != full)
            throw EPictureError(name, QStringLiteral("the file changed"));
        // Pictures without alpha are decoded as 3-byte RGB and given alpha 255 when packed.
        const bool alpha = heif_image_handle_has_alpha_channel(primary.get());
        std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
        // High-bit-depth pictures come out as 8 bits per channel, which the packing loop assumes.
        options->convert_hdr_to_8bit = 1;
        heif_image *decoded = nullptr;
        Check(heif_decode_image(primary.get(), &decoded, heif_colorspace_RGB,
                                alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                                options.get()),
              name);
        const std::unique_ptr<heif_image, ImageFree> result(decoded);
        int stride = 0;
        const uint8_t *pixels =
            heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
        // The plane must exist and have the checked size, since the loop reads exactly that many
        // pixels from it.
        if (!pixels || heif_image_get_width(decoded, heif_channel_interleaved) != size.width() ||
            heif_image_get_height(decoded, heif_channel_interleaved) != size.height())
            throw EPictureError(name, QStringLiteral("the decoder gave no picture of its size"));
        QImage image = NewPictureFrame(size, alpha, name);
        for (int y = 0; y < size.height(); ++y) {
            // Rows are stride bytes apart, which may be more than the packed width.
            const uint8_t *in = pixels + qsizetype(stride) * y;
            auto *out = reinterpret_cast<quint32 *>(image.scanLine(y));
            // Example: RGBA bytes 10, 20, 30, 40 pack to 0x280A141E, with alpha in the top byte,
            // then red, green and blue.
            for (int x = 0; x < size.width(); ++x, in += alpha ? 4 : 3)
                out[x] = (quint32(alpha ? in[3] : 255) << 24) | (quint32(in[0]) << 16) |
                         (quint32(in[1]) << 8) | in[2];
        }
        return image;
    }
};
} // namespace

const PictureCodec &HeifCodec() {
    // A single codec object with no members, built on first use.
    static const Heif codec;
    return codec;
}
