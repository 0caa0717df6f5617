/*
 * Runs the registered benchmarks inside an offscreen application; an argument the benchmark
 * library does not know ends the run with status 1.
 */
#include <benchmark/benchmark.h>

#include <QApplication>

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv); // the browsing benchmarks run the real windows
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
