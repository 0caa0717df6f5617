// Leaves the manager enabled with one picture in the exported list, as enabling would,
// for timing whole pict4 runs (bench/pict4-run.sh). Uses the same XDG folders as pict4.
//   pict4_setup PICTURE PLACEMENT WIDTH HEIGHT   (the working area: the primary monitor's
//   size gives every monitor its own)
#include "activation/ActivationFiles.h"
#include "activation/ActivationValues.h"
#include "platform/Registry.h"
#include "platform/TextFile.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Pictora"));
    QCoreApplication::setApplicationName(QStringLiteral("Pictora"));
    if (argc < 5) {
        std::fputs("usage: pict4_setup PICTURE PLACEMENT WIDTH HEIGHT\n", stderr);
        return 2;
    }
    Registry registry;
    const QString windowsDir = registry.WindowsDirectory();
    QDir().mkpath(windowsDir);
    WriteWorkingArea(registry, QString(argv[3]).toInt(), QString(argv[4]).toInt());
    const QString line =
        QDir(argv[1]).absolutePath() + QLatin1Char('|') + QString::fromLocal8Bit(argv[2]);
    SaveLines(ExportListPath(windowsDir), {line});
    SaveLines(StateFileFor(windowsDir), StateFileLines({}));
    return 0;
}
