// Adding a folder of camera pictures with their sizes.
//   BM_MeasureFolder/Read4K:     the floor, opening each file and reading its first 4 KiB.
//   BM_MeasureFolder/Header:     our measuring path (the entry built from the header).
//   BM_MeasureFolder/FullDecode: the plain way, every picture decoded in full.
// FullDecode reports the ratios of the run: FullDecode/Header (goal >= 100) and
// Header/Read4K (goal <= 5).
//   BM_AddFolder/100000: the batch's path for 100,000 files without measuring.

#include "CameraPictures.h"
#include "imaging/Pictures.h"
#include "list/AddPicture.h"
#include "list/PictureList.h"
#include "platform/Errors.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

constexpr int FolderSize = 50;
constexpr int PictureWidth = 4000, PictureHeight = 3000;

// Made once and kept in the cache folder: gradients, soft shapes and sensor-like noise,
// each file with a mark of its own.
const std::vector<QString> &CameraFolder() {
    static const std::vector<QString> paths = [] {
        const QString folder = BenchCacheFolder(QStringLiteral("camera_folder_4000x3000"));
        std::vector<QString> files;
        for (int i = 0; i < FolderSize; ++i)
            files.push_back(JoinPath(folder, QStringLiteral("IMG_%1.jpg").arg(1000 + i)));
        QImage base;
        for (int i = 0; i < FolderSize; ++i) {
            if (IsJpegOfSize(files[size_t(i)], QSize(PictureWidth, PictureHeight)))
                continue;
            if (base.isNull())
                base = CameraLikeImage(QSize(PictureWidth, PictureHeight), 0x9E3779B9,
                                       QSize(250, 180));
            QImage image = base;
            QPainter(&image).fillRect(100 + i * 70, 200, 60, 400,
                                      QColor::fromHsv(i * 7 % 360, 200, 220));
            SaveProgramJpeg(image, files[size_t(i)]);
        }
        return files;
    }();
    return paths;
}

double SecondsPerIteration(benchmark::State &state, std::chrono::steady_clock::time_point start) {
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return state.iterations() ? spent.count() / double(state.iterations()) : 0;
}

double Read4KTime = 0, HeaderTime = 0;

void Read4K(benchmark::State &state) {
    const std::vector<QString> &files = CameraFolder();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (const QString &path : files) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                state.SkipWithError("cannot open a picture");
            benchmark::DoNotOptimize(file.read(4096).constData());
        }
    }
    Read4KTime = SecondsPerIteration(state, start);
}

void Header(benchmark::State &state) {
    const std::vector<QString> &files = CameraFolder();
    const AddingOptions measure{QStringLiteral("R"), true, 1024, 768};
    BitmapPicture bitmap;
    JpegPicture jpeg;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (const QString &path : files) {
            const PictureEntry entry = MakePictureEntry(path, measure, bitmap, jpeg);
            benchmark::DoNotOptimize(entry.Size.constData());
        }
    }
    HeaderTime = SecondsPerIteration(state, start);
}

void FullDecode(benchmark::State &state) {
    const std::vector<QString> &files = CameraFolder();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (const QString &path : files) {
            JpegPicture jpeg;
            jpeg.LoadFromFile(path);
            BitmapPicture bitmap;
            bitmap.Assign(jpeg);
            const QImage pixels = bitmap.Image();
            benchmark::DoNotOptimize(pixels.constBits());
        }
    }
    const double fullTime = SecondsPerIteration(state, start);
    if (HeaderTime > 0)
        state.counters["FullDecode/Header"] = fullTime / HeaderTime;
    if (Read4KTime > 0 && HeaderTime > 0)
        state.counters["Header/Read4K"] = HeaderTime / Read4KTime;
}

// As a batch does it: the file list's paths, entries built without opening the files and
// appended in one go.
void AddFolder(benchmark::State &state) {
    const int count = int(state.range(0));
    const QString folder = QStringLiteral("/home/user/Pictures/Holiday");
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(QStringLiteral("IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0')));
    const AddingOptions plain{QStringLiteral("C"), false, 1024, 768};
    BitmapPicture bitmap;
    JpegPicture jpeg;
    for (auto _ : state) {
        PictureList list;
        std::vector<PictureEntry> entries;
        for (const QString &name : names)
            entries.push_back(MakePictureEntry(JoinPath(folder, name), plain, bitmap, jpeg));
        list.AppendMany(std::move(entries));
        benchmark::DoNotOptimize(list.Count());
    }
}

const bool Registered = [] {
    benchmark::RegisterBenchmark("BM_MeasureFolder/Read4K", Read4K)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_MeasureFolder/Header", Header)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_MeasureFolder/FullDecode", FullDecode)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
    benchmark::RegisterBenchmark("BM_AddFolder", AddFolder)
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
