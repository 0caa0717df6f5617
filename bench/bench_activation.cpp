// Enabling a list of a million entries: the export (seeded draw-and-redraw order, lines,
// atomic save) against its floor, a plain std::shuffle order written the same way.
// BM_Export reports Export/Floor; goal for BM_Export/1000000: under 2 s.

#include "activation/ActivationFiles.h"
#include "activation/ExportedList.h"
#include "activation/Shuffle.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <random>

namespace {

// Builds count distinct entries, cycling the second field through the four codes, with each name
// and path numbered by i.
std::vector<PictureEntry> Entries(int count) {
    static const QString codes[] = {QStringLiteral("C"), QStringLiteral("N"), QStringLiteral("S"),
                                    QStringLiteral("B")};
    std::vector<PictureEntry> entries;
    entries.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        entries.push_back({QStringLiteral("IMG_%1").arg(i), codes[i % 4], QStringLiteral("JPG"),
                           QStringLiteral("4000x3000"),
                           QStringLiteral("/home/user/Фото/2023/отпуск/IMG_%1.jpg").arg(i)});
    return entries;
}

// Written by ExportFloor and read by Export. BM_ExportFloor is registered first so that in an
// unfiltered run it is set in time. While it stays 0, Export reports no ratio.
double FloorTime = 0;

// Wall time from before the loop to now, divided by the iteration count. It returns 0 when nothing
// ran, which avoids a division by zero.
double SecondsPerIteration(benchmark::State &state, std::chrono::steady_clock::time_point start) {
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return state.iterations() ? spent.count() / double(state.iterations()) : 0;
}

// Runs the same entries, seed and SaveExportedList writer as Export, so the ratio isolates the
// cost of its ordering.
void ExportFloor(benchmark::State &state) {
    const auto entries = Entries(int(state.range(0)));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("PictoraPics.ini"));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The order is rebuilt inside the loop so that filling and shuffling it are timed along
        // with the write.
        std::vector<int> order(entries.size());
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), std::mt19937(ShuffleSeed()));
        SaveExportedList(entries, order, path);
    }
    FloorTime = SecondsPerIteration(state, start);
}

void Export(benchmark::State &state) {
    const auto entries = Entries(int(state.range(0)));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("PictoraPics.ini"));
    const auto start = std::chrono::steady_clock::now();
    // DoNotOptimize keeps the call's result, so the export cannot be dropped as unused.
    for (auto _ : state)
        benchmark::DoNotOptimize(ExportPictureList(entries, ShuffleSeed(), path));
    const double time = SecondsPerIteration(state, start);
    // The ratio is only reported when the floor ran first in this process.
    if (FloorTime > 0)
        state.counters["Export/Floor"] = time / FloorTime;
}

// Runs while the program's statics are initialized, so both benchmarks are registered before the
// runner starts.
const bool Registered = [] {
    benchmark::RegisterBenchmark("BM_ExportFloor", ExportFloor)
        ->Arg(1000000)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Export", Export)->Arg(1000000)->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
