// Previewing a 24-megapixel camera picture in the 210 x 158 box.
//   Scaled: our preview path, file to box (header, DCT-scaled decode, smooth scale).
//   Full:   the plain way, a full decode into a reused bitmap, then a smooth scale.
//   Limit:  the floor, libjpeg's 1/8 decode alone into a reused buffer.
// Full reports the ratios of the run: Scaled/Limit (goal <= 1.25) and Full/Scaled
// (goal >= 1.4).

#include "imaging/Pictures.h"
#include "platform/Errors.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>

#include "CameraPictures.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include <jpeglib.h>

namespace {

constexpr int PictureWidth = CameraPictureSize.width(), PictureHeight = CameraPictureSize.height();
// FitRect of a 3:2 picture in the 210 x 158 box.
const QRect Target(0, 9, 210, 140);

// The plain libjpeg decode into a frame kept across iterations.
void PlainDecode(const QString &path, int scale, QImage &frame) {
    FILE *input = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!input)
        return;
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, input);
    jpeg_read_header(&info, TRUE);
    info.scale_num = unsigned(scale);
    info.scale_denom = 8;
    info.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    const QSize size(int(info.output_width), int(info.output_height));
    if (frame.size() != size)
        frame = QImage(size, QImage::Format_RGB32);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = frame.scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(input);
}

double SecondsPerIteration(benchmark::State &state, std::chrono::steady_clock::time_point start) {
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return state.iterations() ? spent.count() / double(state.iterations()) : 0;
}

double LimitTime = 0, ScaledTime = 0;

void Limit(benchmark::State &state) {
    const QString path = CameraPicture();
    QImage frame;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        PlainDecode(path, 1, frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    LimitTime = SecondsPerIteration(state, start);
}

void Scaled(benchmark::State &state) {
    const QString path = CameraPicture();
    QImage box(210, 158, QImage::Format_RGB32);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        JpegPicture jpeg;
        jpeg.LoadFromFile(path);
        BitmapPicture bitmap;
        bitmap.Assign(jpeg);
        box.fill(Qt::black);
        QPainter painter(&box);
        StretchDraw(painter, Target, bitmap);
        painter.end();
        benchmark::DoNotOptimize(box.constBits());
    }
    ScaledTime = SecondsPerIteration(state, start);
}

void Full(benchmark::State &state) {
    const QString path = CameraPicture();
    QImage frame;
    QImage box(210, 158, QImage::Format_RGB32);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        PlainDecode(path, 8, frame);
        box.fill(Qt::black);
        QPainter painter(&box);
        painter.drawImage(Target.topLeft(), frame.scaled(Target.size(), Qt::IgnoreAspectRatio,
                                                         Qt::SmoothTransformation));
        painter.end();
        benchmark::DoNotOptimize(box.constBits());
    }
    const double fullTime = SecondsPerIteration(state, start);
    if (LimitTime > 0 && ScaledTime > 0) {
        state.counters["Scaled/Limit"] = ScaledTime / LimitTime;
        state.counters["Full/Scaled"] = fullTime / ScaledTime;
    }
}

const bool Registered = [] {
    benchmark::RegisterBenchmark("BM_Preview/Limit", Limit)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Preview/Scaled", Scaled)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Preview/Full", Full)->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
