// The log-in change for a 24-megapixel camera picture in best view on three monitors (one
// 1920 x 1080 and two 3840 x 2160), the desktop back end null: composing and writing the
// three bitmaps into a temporary folder. Every run starts as a fresh process does: no decode
// frame kept from the run before, no bitmap left from it.
//   CompanionBestView: the whole change as the companion makes it.
//   DecodeAtScale:     its floor's first half, the DCT-scaled decode at the scale chosen.
//   WriteBitmaps:      its floor's second half, writing the same three bitmaps.
//   FullDecode:        the plain way, composing from the full-size decode and writing.
//   Ratios:            the four in turn, round by round; the medians and the ratios
//                      CompanionBestView/(DecodeAtScale+WriteBitmaps) (goal <= 1.5) and
//                      FullDecode/CompanionBestView (goal >= 2).

#include "activation/ActivationFiles.h"
#include "activation/MonitorComposition.h"
#include "activation/OwnBitmaps.h"
#include "activation/WallpaperChange.h"
#include "desktop/Desktop.h"
#include "imaging/JpegCodec.h"
#include "imaging/Pictures.h"
#include "viewing/Composition.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "CameraPictures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr int PictureWidth = CameraPictureSize.width(), PictureHeight = CameraPictureSize.height();

const std::vector<Monitor> &Monitors() {
    static const std::vector<Monitor> monitors = {
        {QStringLiteral("A"), QRect(0, 0, 1920, 1080), true},
        {QStringLiteral("B"), QRect(1920, 0, 3840, 2160), false},
        {QStringLiteral("C"), QRect(5760, 0, 3840, 2160), false},
    };
    return monitors;
}

WallpaperRequest Request(const QString &windowsDir) {
    WallpaperRequest request;
    request.Picture = CameraPicture();
    request.Attribute = QStringLiteral("B");
    request.WindowsDir = windowsDir;
    request.StateFile = windowsDir + QStringLiteral("/state");
    request.Screen = QSize(1920, 1080);
    request.Monitors = Monitors();
    request.BestWidth = 1920; // the primary's size: each monitor's own
    request.BestHeight = 1080;
    return request;
}

using Clock = std::chrono::steady_clock;
double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// What a fresh process such as pict4 starts with: no file written before, no decode frame
// kept from an earlier picture. Done between timed runs, on both sides alike.
void StartAfresh(const QStringList &files) {
    for (const QString &file : files)
        QFile::remove(file);
    ReleaseIdleFrames();
}

// The change as the companion makes it; returns the bitmaps written.
QStringList Companion(const WallpaperRequest &request) {
    BitmapPicture bitmap;
    JpegPicture jpeg;
    const NullDesktop desktop;
    return PrepareWallpaper(request, desktop, bitmap, jpeg).Made;
}

// The largest best view of the three is 3240 x 2160: the scale that still covers it.
int ChosenScale() {
    return ChooseJpegScale(QSize(PictureWidth, PictureHeight), QSize(3240, 2160));
}

QImage Decode(int scale) {
    QFile file(CameraPicture());
    file.open(QIODevice::ReadOnly);
    return DecodeJpeg(file, scale);
}

// The plain way: the whole picture decoded, each monitor composed from it by the generic
// canvas code and written under a fresh name, as the companion writes.
QStringList FromFullDecode(const QString &windowsDir) {
    BitmapPicture full;
    full.SetImage(Decode(8));
    QStringList made;
    for (const Monitor &monitor : Monitors()) {
        const QSize size = monitor.Geometry.size();
        BitmapPicture bitmap;
        bitmap.SetImage(
            Compose(Background::Plain(size, Qt::black), PictureLayout::BestViewIn(size), full));
        made << NewBitmapPath(CameraPicture(), windowsDir);
        bitmap.SaveToFile(made.last());
    }
    return made;
}

// The floor's second half: writing bitmaps composed beforehand.
QStringList WriteAll(const std::vector<MonitorBestView> &views, const QString &windowsDir) {
    QStringList made;
    for (const MonitorBestView &view : views) {
        made << NewBitmapPath(CameraPicture(), windowsDir);
        view.Bitmap.SaveToFile(made.last());
    }
    return made;
}

std::vector<MonitorBestView> ComposedViews() {
    JpegPicture jpeg;
    jpeg.LoadFromFile(CameraPicture());
    BitmapPicture picture;
    picture.Assign(jpeg);
    return ComposeBestViews(picture, Monitors(), std::nullopt);
}

void CompanionBestView(benchmark::State &state) {
    QTemporaryDir windows;
    const WallpaperRequest request = Request(windows.path());
    for (auto _ : state) {
        const QStringList made = Companion(request);
        state.PauseTiming();
        StartAfresh(made);
        state.ResumeTiming();
    }
}

void DecodeAtScale(benchmark::State &state) {
    const int scale = ChosenScale();
    for (auto _ : state) {
        const QImage image = Decode(scale);
        benchmark::DoNotOptimize(image.constBits());
        state.PauseTiming();
        StartAfresh({});
        state.ResumeTiming();
    }
    state.counters["scale_eighths"] = scale;
}

void WriteBitmaps(benchmark::State &state) {
    const std::vector<MonitorBestView> views = ComposedViews();
    QTemporaryDir windows;
    for (auto _ : state) {
        const QStringList made = WriteAll(views, windows.path());
        state.PauseTiming();
        StartAfresh(made);
        state.ResumeTiming();
    }
}

void FullDecode(benchmark::State &state) {
    QTemporaryDir windows;
    for (auto _ : state) {
        const QStringList made = FromFullDecode(windows.path());
        state.PauseTiming();
        StartAfresh(made);
        state.ResumeTiming();
    }
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The goals' ratios, from runs taken in turn, so that a machine busy with other work slows
// both sides of each ratio alike: round by round the companion, its floor (the scaled decode,
// then writing the same bitmaps), the full-size decode alone and the plain way. Medians of the
// rounds, in milliseconds.
void Ratios(benchmark::State &state) {
    QTemporaryDir windows;
    const WallpaperRequest request = Request(windows.path());
    const std::vector<MonitorBestView> views = ComposedViews();
    const int scale = ChosenScale();
    StartAfresh({});
    std::vector<double> companion, decode, write, fullDecode, full;
    for (auto _ : state) {
        auto start = Clock::now();
        QStringList made = Companion(request);
        companion.push_back(SecondsSince(start) * 1000);
        StartAfresh(made);

        start = Clock::now();
        benchmark::DoNotOptimize(Decode(scale).constBits());
        decode.push_back(SecondsSince(start) * 1000);
        StartAfresh({});

        start = Clock::now();
        made = WriteAll(views, windows.path());
        write.push_back(SecondsSince(start) * 1000);
        StartAfresh(made);

        // The plain way's first step alone, to tell its decode from its composing.
        start = Clock::now();
        benchmark::DoNotOptimize(Decode(8).constBits());
        fullDecode.push_back(SecondsSince(start) * 1000);
        StartAfresh({});

        start = Clock::now();
        made = FromFullDecode(windows.path());
        full.push_back(SecondsSince(start) * 1000);
        StartAfresh(made);
    }
    const double c = Median(companion), d = Median(decode), w = Median(write), f = Median(full);
    state.counters["companion_ms"] = c;
    state.counters["decode_ms"] = d;
    state.counters["write_ms"] = w;
    state.counters["full_ms"] = f;
    state.counters["full_decode_ms"] = Median(fullDecode);
    if (c > 0 && d + w > 0) {
        state.counters["Companion/Floor"] = c / (d + w); // goal <= 1.5
        state.counters["Full/Companion"] = f / c;        // goal >= 2
    }
}

const bool Registered = [] {
    benchmark::RegisterBenchmark("BM_CompanionBestView", CompanionBestView)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_DecodeAtScale", DecodeAtScale)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_WriteBitmaps", WriteBitmaps)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_CompanionBestView/FullDecode", FullDecode)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_CompanionBestView/Ratios", Ratios)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(7)
        ->UseRealTime();
    return true;
}();

} // namespace
