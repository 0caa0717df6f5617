// The log-in change for a 24-megapixel camera picture in best view on three monitors (one
// 1920 x 1080 and two 3840 x 2160), the desktop back end null: composing and writing the
// three bitmaps into a temporary folder.
//   CompanionBestView: the whole change as the companion makes it.
//   DecodeAtScale:     its floor's first half, the DCT-scaled decode at the scale chosen.
//   WriteBitmaps:      its floor's second half, writing the same three bitmaps.
//   FullDecode:        the plain way, composing from the full-size decode and writing.
// FullDecode reports the ratios of the run: CompanionBestView/(DecodeAtScale+WriteBitmaps)
// (goal <= 1.5) and FullDecode/CompanionBestView (goal >= 2).

#include "activation/Activation.h"
#include "activation/MonitorComposition.h"
#include "desktop/Desktop.h"
#include "imaging/JpegCodec.h"
#include "imaging/Pictures.h"
#include "viewing/Composition.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "CameraPictures.h"

#include <benchmark/benchmark.h>

#include <chrono>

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

double SecondsPerIteration(benchmark::State &state, std::chrono::steady_clock::time_point start) {
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return state.iterations() ? spent.count() / double(state.iterations()) : 0;
}

void RemoveAll(const QStringList &files) {
    for (const QString &file : files)
        QFile::remove(file);
}

double CompanionTime = 0, DecodeTime = 0, WriteTime = 0;

void CompanionBestView(benchmark::State &state) {
    SetCurrentDesktop(std::make_unique<NullDesktop>());
    QTemporaryDir windows;
    const WallpaperRequest request = Request(windows.path());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        BitmapPicture bitmap;
        JpegPicture jpeg;
        const WallpaperResult result = PrepareWallpaper(request, bitmap, jpeg);
        state.PauseTiming();
        RemoveAll(result.Made);
        state.ResumeTiming();
    }
    CompanionTime = SecondsPerIteration(state, start);
}

// The largest best view of the three is 3240 x 2160: the scale that still covers it.
int ChosenScale() {
    return ChooseJpegScale(QSize(PictureWidth, PictureHeight), QSize(3240, 2160));
}

void DecodeAtScale(benchmark::State &state) {
    const int scale = ChosenScale();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QFile file(CameraPicture());
        file.open(QIODevice::ReadOnly);
        const QImage image = DecodeJpeg(file, scale);
        benchmark::DoNotOptimize(image.constBits());
    }
    DecodeTime = SecondsPerIteration(state, start);
    state.counters["scale_eighths"] = scale;
}

void WriteBitmaps(benchmark::State &state) {
    JpegPicture jpeg;
    jpeg.LoadFromFile(CameraPicture());
    BitmapPicture picture;
    picture.Assign(jpeg);
    const std::vector<MonitorBestView> views = ComposeBestViews(picture, Monitors(), std::nullopt);
    QTemporaryDir folder;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        int i = 0;
        for (const MonitorBestView &view : views)
            view.Bitmap.SaveToFile(folder.filePath(QStringLiteral("%1.bmp").arg(i++)));
    }
    WriteTime = SecondsPerIteration(state, start);
}

void FullDecode(benchmark::State &state) {
    QTemporaryDir folder;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QFile file(CameraPicture());
        file.open(QIODevice::ReadOnly);
        BitmapPicture full;
        full.SetImage(DecodeJpeg(file, 8));
        int i = 0;
        for (const Monitor &monitor : Monitors()) {
            const QSize size = monitor.Geometry.size();
            BitmapPicture bitmap;
            bitmap.SetImage(
                Compose(Background::Plain(size, Qt::black), PictureLayout::BestViewIn(size), full));
            bitmap.SaveToFile(folder.filePath(QStringLiteral("%1.bmp").arg(i++)));
        }
    }
    const double fullTime = SecondsPerIteration(state, start);
    if (CompanionTime > 0 && DecodeTime + WriteTime > 0) {
        state.counters["Companion/Floor"] = CompanionTime / (DecodeTime + WriteTime);
        state.counters["Full/Companion"] = fullTime / CompanionTime;
    }
}

const bool Registered = [] {
    benchmark::RegisterBenchmark("BM_CompanionBestView", CompanionBestView)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_DecodeAtScale", DecodeAtScale)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_WriteBitmaps", WriteBitmaps)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_CompanionBestView/FullDecode", FullDecode)
        ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
