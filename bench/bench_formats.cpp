// The further kinds (PNG, WebP, HEIF, AVIF, JPEG XL), each with a 24-megapixel picture made
// from the camera picture by the format's own encoder:
//   Header:  measuring it at adding, the header alone.
//   Full:    loading and decoding the whole picture. Reports Full/Header (goal >= 100).
//   Preview: our preview path, file to the 210 x 158 box.
//   Floor:   the fastest decode the format's library offers for that box: libwebp's own
//            scaling into a reused buffer; for the others, whose libraries decode nothing
//            smaller with the same pixels, the library's whole decode alone. Reports
//            Preview/Floor (goal <= 1.25).

#include "imaging/PictureKind.h"
#include "imaging/Pictures.h"

#include "CameraPictures.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <map>
#include <vector>

#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>
#include <libheif/heif.h>
#include <spng.h>
#include <webp/decode.h>
#include <webp/encode.h>

namespace {
// A 3:2 picture fitted to width 210 is 140 high, and (158 - 140) / 2 = 9 centres it vertically.
const QRect Target(0, 9, 210, 140); // FitRect of a 3:2 picture in the 210 x 158 box

QImage CameraImage() {
    // Decoded once per process, since every format's source picture comes from it.
    static const QImage image = [] {
        BitmapPicture bitmap;
        bitmap.LoadPicture(CameraPicture(), PictureKind::Jpeg);
        return bitmap.Image();
    }();
    return image;
}

bool Run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    // Waits with no timeout. It returns false when the program fails to finish or exits with a
    // non-zero code.
    return process.waitForFinished(-1) && process.exitCode() == 0;
}

// The picture of a kind, made once and kept in the benchmarks' cache folder.
QString PictureOf(const QString &extension) {
    const QString folder = BenchCacheFolder(QString());
    // The PNG is always made first: heif-enc and cjxl read it as their input, and it is also the
    // PNG format's own picture.
    const QString png = folder + QStringLiteral("/camera_6000x4000.png");
    if (!QFileInfo::exists(png))
        CameraImage().save(png, "PNG", 50);
    const QString file = folder + QStringLiteral("/camera_6000x4000.") + extension;
    // An existing file is reused, so each encoder runs only when its output is missing.
    if (QFileInfo::exists(file))
        return file;
    if (extension == QStringLiteral("webp")) {
        // WebPEncodeRGB takes packed 3-byte pixels, with bytesPerLine passed as the row stride.
        // The 90 is the lossy quality.
        const QImage rgb = CameraImage().convertToFormat(QImage::Format_RGB888);
        uint8_t *out = nullptr;
        const size_t size = WebPEncodeRGB(rgb.constBits(), rgb.width(), rgb.height(),
                                          int(rgb.bytesPerLine()), 90, &out);
        QFile output(file);
        if (output.open(QIODevice::WriteOnly))
            output.write(reinterpret_cast<const char *>(out), qint64(size));
        // Releases the encoder's output buffer once it has been written.
        WebPFree(out);
    } else if (extension == QStringLiteral("heic")) {
        Run(QStringLiteral("heif-enc"), {"-q", "80", "-p", "preset=ultrafast", png, "-o", file});
    } else if (extension == QStringLiteral("avif")) {
        Run(QStringLiteral("heif-enc"), {"-A", "-q", "80", "-p", "speed=9", png, "-o", file});
    } else if (extension == QStringLiteral("jxl")) {
        Run(QStringLiteral("cjxl"), {png, file, "-d", "1", "-e", "3", "--quiet"});
    }
    return file;
}

QByteArray Contents(const QString &path) {
    QFile file(path);
    // Yields an empty array when the file cannot be opened.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

double Seconds(benchmark::State &state, std::chrono::steady_clock::time_point start) {
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return state.iterations() ? spent.count() / double(state.iterations()) : 0;
}

// Keyed by format name. Header and Preview fill these, and Full and Floor read them. operator[]
// inserts 0 for a name not yet timed, so the > 0 checks then skip the ratio.
std::map<QString, double> HeaderTimes, PreviewTimes;

// ---- each library's floor for the preview box

void PngFloor(const QByteArray &bytes, std::vector<uchar> &buffer) {
    spng_ctx *context = spng_ctx_new(0);
    spng_set_png_buffer(context, bytes.constData(), size_t(bytes.size()));
    size_t size = 0;
    // Asks for the byte size of the whole picture as 8-bit RGBA, so the buffer fits before
    // decoding.
    spng_decoded_image_size(context, SPNG_FMT_RGBA8, &size);
    // The buffer is kept across iterations, so after the first call resizing to the same size does
    // not allocate again.
    buffer.resize(size);
    spng_decode_image(context, buffer.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
    spng_ctx_free(context);
}

void WebPFloor(const QByteArray &bytes, std::vector<uchar> &buffer) {
    WebPDecoderConfig config;
    WebPInitDecoderConfig(&config);
    // libwebp scales while decoding, straight to Target's 210 x 140 instead of the full picture.
    config.options.use_scaling = 1;
    config.options.scaled_width = Target.width();
    config.options.scaled_height = Target.height();
    config.output.colorspace = MODE_BGRA;
    // 210 * 140 * 4 = 117600 bytes, with rows 840 bytes apart as set by the stride below.
    buffer.resize(size_t(Target.width()) * size_t(Target.height()) * 4);
    // The decoder writes into the caller's buffer, so no picture-sized allocation is timed.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = buffer.data();
    config.output.u.RGBA.stride = Target.width() * 4;
    config.output.u.RGBA.size = buffer.size();
    WebPDecode(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()), &config);
}

void HeifFloor(const QByteArray &bytes, std::vector<uchar> &) {
    heif_context *context = heif_context_alloc();
    // The context reads the bytes in place, so they must outlive it, which holds because
    // everything is freed before the function returns.
    heif_context_read_from_memory_without_copy(context, bytes.constData(), size_t(bytes.size()),
                                               nullptr);
    heif_image_handle *handle = nullptr;
    heif_context_get_primary_image_handle(context, &handle);
    heif_image *image = nullptr;
    // The whole picture is decoded to interleaved RGB and then released. The buffer argument is
    // unused because libheif owns the pixels.
    heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr);
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_context_free(context);
}

void JxlFloor(const QByteArray &bytes, std::vector<uchar> &buffer) {
    JxlDecoder *decoder = JxlDecoderCreate(nullptr);
    // Decodes on a thread pool with the library's default worker count.
    void *runner =
        JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads());
    JxlDecoderSetParallelRunner(decoder, JxlThreadParallelRunner, runner);
    JxlDecoderSubscribeEvents(decoder, JXL_DEC_FULL_IMAGE);
    JxlDecoderSetInput(decoder, reinterpret_cast<const uint8_t *>(bytes.constData()),
                       size_t(bytes.size()));
    // All input is given at once, so the decoder needs no further input.
    JxlDecoderCloseInput(decoder);
    // Four 8-bit channels in native byte order, matching the RGBA buffer sized below.
    const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    // Supplies an output buffer when the decoder asks for one. Any other status ends the loop: the
    // subscribed full-image event, success or an error.
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(decoder);
        if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
            size_t size = 0;
            JxlDecoderImageOutBufferSize(decoder, &format, &size);
            buffer.resize(size);
            JxlDecoderSetImageOutBuffer(decoder, &format, buffer.data(), size);
        } else {
            break;
        }
    }
    JxlThreadParallelRunnerDestroy(runner);
    JxlDecoderDestroy(decoder);
}

struct Format {
    QString Name;
    QString Extension;
    PictureKind Kind;
    // Decodes a picture's bytes as the library's fastest route to the preview, using the buffer as
    // reusable scratch space.
    std::function<void(const QByteArray &, std::vector<uchar> &)> Floor;
};

const std::vector<Format> &Formats() {
    static const std::vector<Format> formats = {
        {"PNG", "png", PictureKind::Png, PngFloor},
        {"WEBP", "webp", PictureKind::WebP, WebPFloor},
        {"HEIF", "heic", PictureKind::Heif, HeifFloor},
        {"AVIF", "avif", PictureKind::Avif, HeifFloor},
        {"JXL", "jxl", PictureKind::JpegXl, JxlFloor},
    };
    return formats;
}

void Header(benchmark::State &state, const Format &format) {
    const QString path = PictureOf(format.Extension);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadPictureSize(path, format.Kind));
    // Stored for the Full step of the same format, which runs after it.
    HeaderTimes[format.Name] = Seconds(state, start);
}

void Full(benchmark::State &state, const Format &format) {
    const QString path = PictureOf(format.Extension);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // A fresh bitmap each iteration, so no decoded state carries over between loads.
        BitmapPicture bitmap;
        bitmap.LoadPicture(path, format.Kind);
        benchmark::DoNotOptimize(bitmap.Image().constBits());
    }
    const double full = Seconds(state, start);
    if (HeaderTimes[format.Name] > 0)
        state.counters["Full/Header"] = full / HeaderTimes[format.Name];
}

void Preview(benchmark::State &state, const Format &format) {
    const QString path = PictureOf(format.Extension);
    QImage box(210, 158, QImage::Format_RGB32);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        BitmapPicture bitmap;
        bitmap.LoadPicture(path, format.Kind);
        // Black fill first so the margins outside Target are drawn as the preview box shows them.
        box.fill(Qt::black);
        QPainter painter(&box);
        StretchDraw(painter, Target, bitmap);
        // The painter is ended before the pixels are read, so the drawing is finished.
        painter.end();
        benchmark::DoNotOptimize(box.constBits());
    }
    PreviewTimes[format.Name] = Seconds(state, start);
}

void Floor(benchmark::State &state, const Format &format) {
    const QString path = PictureOf(format.Extension);
    std::vector<uchar> buffer;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Reading the file is inside the timed loop, as Preview's load also reads it each time.
        format.Floor(Contents(path), buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
    const double floor = Seconds(state, start);
    // Uses the Preview time of the same format, which is registered just before this step.
    if (floor > 0)
        state.counters["Preview/Floor"] = PreviewTimes[format.Name] / floor;
}

const bool Registered = [] {
    for (const Format &format : Formats()) {
        // Skips kinds this build has no decoder for, so their steps are never registered.
        if (!PictureKindIsBuilt(format.Kind))
            continue;
        const std::string name = "BM_Formats/" + format.Name.toStdString();
        // Registers the steps in this order because Full reads Header's time and Floor reads
        // Preview's time, giving names such as BM_Formats/WEBP/Floor.
        for (const auto &[step, function] :
             std::vector<std::pair<const char *, void (*)(benchmark::State &, const Format &)>>{
                 {"/Header", Header}, {"/Full", Full}, {"/Preview", Preview}, {"/Floor", Floor}})
            benchmark::RegisterBenchmark((name + step).c_str(), function, format)
                ->Unit(benchmark::kMillisecond);
    }
    return true;
}();
} // namespace
