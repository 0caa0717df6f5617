// The picture list at a million entries.
//   ListFileLoad:  read and parse a list file, then put the entries into the list model.
//   ListFileSave:  format the list and replace the file atomically.
//   RemoveRepeated: our one pass with a hash set and one ranged removal from the model;
//   RemoveRepeatedQuadratic: the plain reference, every pair compared and each repeat
//   erased in place. At 20000 entries it reports Quadratic/Hashed (goal >= 100).
// Every list holds each path twice, as a list that was loaded and added to again would.

#include "list/ListFile.h"
#include "list/PictureList.h"
#include "list/RepeatedEntries.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>

namespace {

std::vector<PictureEntry> MakeEntries(int count) {
    std::vector<PictureEntry> entries;
    entries.reserve(size_t(count));
    const int distinct = qMax(1, count / 2);
    for (int i = 0; i < count; ++i) {
        const int n = (i * 7919) % distinct;
        PictureEntry entry;
        entry.Path = QStringLiteral("/home/user/Pictures/Holidays %1/IMG_%2.jpg")
                         .arg(n % 97)
                         .arg(n, 6, 10, QLatin1Char('0'));
        entry.Name = QStringLiteral("IMG_%1").arg(n, 6, 10, QLatin1Char('0'));
        entry.Attribute = QStringLiteral("B");
        entry.Type = QStringLiteral("JPG");
        entry.Size = QStringLiteral("4000x3000");
        entries.push_back(std::move(entry));
    }
    return entries;
}

QTemporaryDir &Folder() {
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/pictora_bench_list-XXXXXX"));
    return folder;
}

// Written once per size and reused by every load.
QString ListFileOf(int count) {
    static std::map<int, QString> files;
    auto found = files.find(count);
    if (found != files.end())
        return found->second;
    const QString path = Folder().filePath(QStringLiteral("load_%1.iml").arg(count));
    WriteListFile(path, MakeEntries(count));
    return files[count] = path;
}

void BM_ListFileLoad(benchmark::State &state) {
    const QString path = ListFileOf(int(state.range(0)));
    PictureList list;
    for (auto _ : state) {
        list.ReplaceAll(ReadListFile(path));
        benchmark::DoNotOptimize(list.Count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListFileLoad)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ListFileSave(benchmark::State &state) {
    const std::vector<PictureEntry> entries = MakeEntries(int(state.range(0)));
    const QString path = Folder().filePath(QStringLiteral("save.iml"));
    for (auto _ : state)
        WriteListFile(path, entries);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListFileSave)->Arg(1000000)->Unit(benchmark::kMillisecond);

double HashedSeconds = 0;

void BM_RemoveRepeated(benchmark::State &state) {
    const std::vector<PictureEntry> entries = MakeEntries(int(state.range(0)));
    PictureList list;
    double spent = 0;
    for (auto _ : state) {
        state.PauseTiming();
        list.ReplaceAll(entries);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        list.RemoveRows(RepeatedEntryFlags(list.AllEntries()));
        spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(list.Count());
    }
    if (state.range(0) == 20000 && state.iterations())
        HashedSeconds = spent / double(state.iterations());
}
BENCHMARK(BM_RemoveRepeated)->Arg(20000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_RemoveRepeatedQuadratic(benchmark::State &state) {
    const std::vector<PictureEntry> entries = MakeEntries(int(state.range(0)));
    double spent = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<PictureEntry> list = entries;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        for (size_t i = 0; i + 1 < list.size(); ++i)
            for (size_t j = i + 1; j < list.size();)
                if (list[j].Path == list[i].Path)
                    list.erase(list.begin() + ptrdiff_t(j));
                else
                    ++j;
        spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(list.size());
    }
    if (HashedSeconds > 0 && state.iterations())
        state.counters["Quadratic/Hashed"] = spent / double(state.iterations()) / HashedSeconds;
}
BENCHMARK(BM_RemoveRepeatedQuadratic)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace
