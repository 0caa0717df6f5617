/*
 * Reads JPEG XL through libjxl behind PictureCodec. ReadSize feeds ever longer prefixes of the
 * file to a fresh decoder that listens only for basic information. It stops when that information
 * appears, when the file ends, or at 1 MiB. Decode runs one decoder over the whole file with a
 * thread-pool runner, and checks the size against `full`. It decodes the first frame into a
 * NewPictureFrame buffer, then turns the RGBA bytes into pixels. Every failure throws
 * EPictureError through Fail.
 */
#include "imaging/PictureCodec.h"

#include "imaging/Pictures.h"
#include "platform/Errors.h"

#include <QIODevice>

#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>

#include <memory>

// JPEG XL through libjxl: the first frame in 8 bits per channel, oriented by the
// decoder as the file says.

namespace {
// The basic information sits near the start of the file; a container may put other boxes
// before the code stream.
constexpr qint64 FirstRead = 4096;
// At this many bytes (1 << 20 = 1 MiB) the head is treated as complete, so a file without basic
// information fails instead of being read whole.
constexpr qint64 LongestHeader = qint64(1) << 20;

// Deleters let unique_ptr release libjxl objects on every path, including the throws from Fail.
struct DecoderFree {
    void operator()(JxlDecoder *decoder) const { JxlDecoderDestroy(decoder); }
};
using Decoder = std::unique_ptr<JxlDecoder, DecoderFree>;
struct RunnerFree {
    void operator()(void *runner) const { JxlThreadParallelRunnerDestroy(runner); }
};

// [[noreturn]] lets callers use Fail where a throw would stand, with no return after it.
[[noreturn]] void Fail(const QString &name, const QString &reason) {
    throw EPictureError(name, reason);
}

// ProcessInput stops only at the subscribed events; a null decoder or a refused subscription is
// reported as lack of memory.
Decoder NewDecoder(int events, const QString &name) {
    Decoder decoder(JxlDecoderCreate(nullptr));
    if (!decoder || JxlDecoderSubscribeEvents(decoder.get(), events) != JXL_DEC_SUCCESS)
        Fail(name, QStringLiteral("not enough memory"));
    return decoder;
}

// The basic information from the bytes given: true when they hold it, false when more
// bytes are needed.
bool BasicInfo(const QByteArray &bytes, bool complete, JxlBasicInfo *info, const QString &name) {
    // A fresh decoder on each call, so each attempt parses the longer prefix from byte 0.
    const Decoder decoder = NewDecoder(JXL_DEC_BASIC_INFO, name);
    JxlDecoderSetInput(decoder.get(), reinterpret_cast<const uint8_t *>(bytes.constData()),
                       size_t(bytes.size()));
    // Once input is closed, NEED_MORE_INPUT means the file ends before the basic information,
    // which falls through to the "ends early" failure.
    if (complete)
        JxlDecoderCloseInput(decoder.get());
    const JxlDecoderStatus status = JxlDecoderProcessInput(decoder.get());
    if (status == JXL_DEC_NEED_MORE_INPUT && !complete)
        return false;
    if (status != JXL_DEC_BASIC_INFO ||
        JxlDecoderGetBasicInfo(decoder.get(), info) != JXL_DEC_SUCCESS)
        Fail(name, status == JXL_DEC_NEED_MORE_INPUT ? QStringLiteral("the file ends early")
                                                     : QStringLiteral("not a valid code stream"));
    // Empty or oversized dimensions throw here, before any pixel memory is taken.
    CheckedPictureSize(info->xsize, info->ysize, name);
    return true;
}

class JpegXl final : public PictureCodec {
public:
    QSize ReadSize(QIODevice &file, const QString &name) const override {
        QByteArray head = ReadUpTo(file, FirstRead);
        JxlBasicInfo info{};
        // Each pass doubles the head: 4096, 8192, 16384 bytes and so on, until BasicInfo succeeds
        // or throws. After 8 doublings the head reaches 1048576 bytes, and the next pass counts as
        // complete.
        for (;;) {
            const bool complete = file.atEnd() || head.size() >= LongestHeader;
            if (BasicInfo(head, complete, &info, name))
                return QSize(int(info.xsize), int(info.ysize));
            head += ReadUpTo(file, head.size());
        }
    }

    QImage Decode(const QByteArray &bytes, QSize full, QSize, const std::atomic<bool> *stop,
                  const QString &name) const override {
        const Decoder decoder = NewDecoder(JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE, name);
        JxlDecoder *jxl = decoder.get();
        // The library decodes groups of the picture on every core.
        const std::unique_ptr<void, RunnerFree> runner(JxlThreadParallelRunnerCreate(
            nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads()));
        if (!runner || JxlDecoderSetParallelRunner(jxl, JxlThreadParallelRunner, runner.get()) !=
                           JXL_DEC_SUCCESS)
            Fail(name, QStringLiteral("not enough memory"));
        JxlDecoderSetInput(jxl, reinterpret_cast<const uint8_t *>(bytes.constData()),
                           size_t(bytes.size()));
        // The whole file is given at once, so NEED_MORE_INPUT can only mean a truncated file; the
        // final branch reports it.
        JxlDecoderCloseInput(jxl);
        // Four 8-bit channels with no row alignment, so rows are packed at width × 4 bytes, the
        // same as a 32-bit QImage's rows.
        const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
        QImage image;
        bool alpha = false;
        for (;;) {
            // The stop flag is checked once per event, between calls into the library.
            ThrowIfStopped(stop, name);
            const JxlDecoderStatus status = JxlDecoderProcessInput(jxl);
            if (status == JXL_DEC_BASIC_INFO) {
                JxlBasicInfo info{};
                // `full` is the size read earlier; any other size here means the file changed
                // between the two reads.
                if (JxlDecoderGetBasicInfo(jxl, &info) != JXL_DEC_SUCCESS ||
                    CheckedPictureSize(info.xsize, info.ysize, name) != full)
                    Fail(name, QStringLiteral("the file changed"));
                // Chooses an ARGB32 frame over an RGB32 one, so it must be known before the buffer
                // is requested.
                alpha = info.alpha_bits > 0;
            } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
                image = NewPictureFrame(full, alpha, name);
                if (JxlDecoderSetImageOutBuffer(jxl, &format, image.bits(),
                                                size_t(image.sizeInBytes())) != JXL_DEC_SUCCESS)
                    Fail(name, QStringLiteral("the decoder refused the picture's buffer"));
            } else if (status == JXL_DEC_FULL_IMAGE) {
                // Later frames of an animation are never decoded.
                break; // the first frame is the picture
            } else {
                Fail(name, status == JXL_DEC_NEED_MORE_INPUT
                               ? QStringLiteral("the file ends early")
                               : QStringLiteral("not a valid code stream"));
            }
        }
        // Converts the R, G, B, A bytes libjxl wrote into 0xAARRGGBB pixels in place.
        RgbaBytesToPixels(image);
        return image;
    }
};
} // namespace

// A function-local static, built once on the first call.
const PictureCodec &JpegXlCodec() {
    static const JpegXl codec;
    return codec;
}
