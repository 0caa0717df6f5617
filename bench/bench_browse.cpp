// Browsing a folder of 24-megapixel camera pictures in the real main window, with the
// pictures decoded ahead on the worker thread (Prefetch) and without (Plain).
//   BM_Browse:     arrow-key steps through 20 different pictures, 150 ms on each; the time
//                  from the selection change to the preview drawn, median of the steps.
//                  Goal: Prefetch at most 16 ms, Plain/Prefetch at least 4.
//   BM_ViewerOpen: 500 ms on a picture, then a click on the preview; the time until the
//                  viewer's picture is drawn, median. Goal: Plain/Prefetch at least 4.
// The reported time of each is that median; Plain reports the ratio of the run.

#include "app/AppWindows.h"
#include "app/Unit2.h"
#include "desktop/DesktopSession.h"
#include "platform/Autostart.h"
#include "platform/Errors.h"
#include "platform/FileRegistry.h"
#include "platform/Registry.h"
#include "viewing/PreviewPrefetch.h"
#include "viewing/Unit2_2.h"
#include "widgets/FileBrowser.h"
#include "widgets/ImageBox.h"

#include "CameraPictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int PictureCount = 20;
const QSize PictureSize(6000, 4000);
const QSize BenchScreen(1920, 1080);

// Twenty different camera-like pictures, made once and kept in the cache folder.
QString PictureFolder() {
    static const QString folder = [] {
        const QString path = BenchCacheFolder(QStringLiteral("browse"));
        for (int i = 0; i < PictureCount; ++i) {
            const QString file =
                path + QStringLiteral("/photo_%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
            if (!IsJpegOfSize(file, PictureSize))
                SaveProgramJpeg(CameraLikeImage(PictureSize, 0x9E3779B9u * quint32(i + 1),
                                                QSize(180 + 12 * i, 140 + 7 * i)),
                                file);
        }
        return path;
    }();
    return folder;
}

void RunEventsFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The program's windows as the entry point makes them, in a scratch program folder with
// its own registry store, browsing the picture folder.
class Session {
public:
    Session() {
        const QString supplied = QCoreApplication::applicationDirPath();
        for (const QString &name :
             {QStringLiteral("pics/fon.bmp"), QStringLiteral("pics/not.bmp"),
              QStringLiteral("pics/fon2.bmp"), QStringLiteral("zoom in.cur"),
              QStringLiteral("zoom out.cur"), QStringLiteral("def_options.ini")}) {
            QDir().mkpath(QFileInfo(Program.filePath(name)).path());
            QFile::copy(supplied + QLatin1Char('/') + name, Program.filePath(name));
        }
        SetSystemRegistry(
            std::make_shared<FileRegistryBackend>(Store.filePath(QStringLiteral("registry"))));
        SetSystemAutostartFolder(Store.filePath(QStringLiteral("autostart")));
        Desktop.SetScreenSize(BenchScreen);
        SavedErrorBox = SetErrorBox([](const QString &, const QString &message) {
            std::fprintf(stderr, "error box: %s\n", qPrintable(message));
        });
        Saved = QDir::currentPath();
        QDir::setCurrent(Program.path());
        CreateAppWindows(Desktop);
        Form1->show();
        Form1->dir1->SetDirectory(PictureFolder());
        // Both ways read the files from memory, not from the disk.
        for (int i = 0; i < Form1->file1->FileCount(); ++i) {
            QFile file(Form1->file1->FilePath(i));
            if (file.open(QIODevice::ReadOnly))
                while (!file.read(1 << 20).isEmpty()) {
                }
        }
        RunEventsFor(50);
    }
    ~Session() {
        DestroyAppWindows();
        QDir::setCurrent(Saved);
        SetSystemRegistry(nullptr);
        SetSystemAutostartFolder(QString());
        SetErrorBox(SavedErrorBox);
    }

    // A selection change, as an arrow key makes it, until the preview is drawn; ms.
    static double Select(int row) {
        const auto start = std::chrono::steady_clock::now();
        Form1->file1->setCurrentRow(row);
        Form1->image1->repaint();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    }

    // A click on the preview until the viewer's picture is drawn; ms.
    static double OpenViewer() {
        const auto start = std::chrono::steady_clock::now();
        emit Form1->image1->Clicked();
        Form2->Image1->repaint();
        const double spent =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        Form2->hide();
        return spent;
    }

private:
    DesktopSession Desktop; // the null back end: the windows show no wallpaper here
    QTemporaryDir Program;
    QTemporaryDir Store;
    QString Saved;
    ErrorBoxFunction SavedErrorBox;
};

double BrowsePrefetch = 0, ViewerPrefetch = 0;

void Browse(benchmark::State &state, bool prefetch) {
    PictureFolder();
    Session session;
    Form1->Prefetch->SetEnabled(prefetch);
    double median = 0;
    for (auto _ : state) {
        Form1->file1->clearSelection();
        std::vector<double> steps;
        for (int row = 0; row < PictureCount; ++row) {
            steps.push_back(Session::Select(row));
            RunEventsFor(150);
        }
        median = Median(steps);
        state.SetIterationTime(median / 1000);
        state.counters["max_ms"] = *std::max_element(steps.begin(), steps.end());
    }
    if (prefetch)
        BrowsePrefetch = median;
    else if (BrowsePrefetch > 0)
        state.counters["Plain/Prefetch"] = median / BrowsePrefetch;
}

void ViewerOpen(benchmark::State &state, bool prefetch) {
    PictureFolder();
    Session session;
    Form1->Prefetch->SetEnabled(prefetch);
    // The first showing of the viewer makes its window; neither way is timed on it.
    Session::Select(PictureCount - 1);
    Session::OpenViewer();
    double median = 0;
    for (auto _ : state) {
        std::vector<double> opens;
        for (int row = 0; row < 8; ++row) {
            Session::Select(row);
            RunEventsFor(500);
            opens.push_back(Session::OpenViewer());
            RunEventsFor(20);
        }
        median = Median(opens);
        state.SetIterationTime(median / 1000);
    }
    if (prefetch)
        ViewerPrefetch = median;
    else if (ViewerPrefetch > 0)
        state.counters["Plain/Prefetch"] = median / ViewerPrefetch;
}

const bool Registered = [] {
    for (const auto &[name, prefetch] : {std::pair{"Prefetch", true}, std::pair{"Plain", false}}) {
        benchmark::RegisterBenchmark((std::string("BM_Browse/") + name).c_str(), Browse, prefetch)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
    }
    for (const auto &[name, prefetch] : {std::pair{"Prefetch", true}, std::pair{"Plain", false}}) {
        benchmark::RegisterBenchmark((std::string("BM_ViewerOpen/") + name).c_str(), ViewerOpen,
                                     prefetch)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
    }
    return true;
}();

} // namespace
