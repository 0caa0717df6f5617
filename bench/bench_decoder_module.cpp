// The header of a 24-megapixel HEIF, AVIF and JPEG XL picture read through the decoders'
// plug-in, as both programs read it, beside the same decoder linked in:
//   Linked: the decoder called directly.
//   Module: the same through PictureCodecOf, which loads the plug-in on first use.
// Reports Module/Linked (goal: about 1).
#include "imaging/PictureCodec.h"

#include "CameraPictures.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>

namespace {
struct Kind {
    const char *Name;
    const char *Extension;
    PictureKind Of;
    const PictureCodec &(*Linked)();
};

std::map<std::string, double> LinkedTimes;

// The pictures BM_Formats makes (run it first).
QString CameraPicture(const char *extension) {
    return BenchCacheFolder(QString()) + QStringLiteral("/camera_6000x4000.") +
           QLatin1String(extension);
}

double ReadHeaders(benchmark::State &state, const Kind &kind, const PictureCodec &codec) {
    const QString path = CameraPicture(kind.Extension);
    if (!QFile::exists(path)) {
        state.SkipWithError("no picture: run BM_Formats first");
        return 0;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(codec.ReadSize(file, path));
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
           double(state.iterations());
}

const bool Registered = [] {
    for (const Kind &kind : {Kind{"HEIF", "heic", PictureKind::Heif, HeifCodec},
                             Kind{"AVIF", "avif", PictureKind::Avif, HeifCodec},
                             Kind{"JXL", "jxl", PictureKind::JpegXl, JpegXlCodec}}) {
        const std::string name = std::string("BM_DecoderModule/") + kind.Name;
        benchmark::RegisterBenchmark((name + "/Linked").c_str(), [kind](benchmark::State &state) {
            LinkedTimes[kind.Name] = ReadHeaders(state, kind, kind.Linked());
        })->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((name + "/Module").c_str(), [kind](benchmark::State &state) {
            const double module = ReadHeaders(state, kind, *PictureCodecOf(kind.Of));
            if (LinkedTimes[kind.Name] > 0)
                state.counters["Module/Linked"] = module / LinkedTimes[kind.Name];
        })->Unit(benchmark::kMicrosecond);
    }
    return true;
}();
} // namespace
