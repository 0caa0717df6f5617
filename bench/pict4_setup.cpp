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
    registry.SetRootKey(RootKey::LocalMachine);
    registry.OpenKey(CurrentVersionKey, false);
    const QString windowsDir = registry.ReadString(QStringLiteral("SystemRoot"));
    registry.CloseKey();
    QDir().mkpath(windowsDir);
    WriteWorkingArea(registry, QString(argv[3]).toInt(), QString(argv[4]).toInt());
    const QString line = QString::fromLocal8Bit(
        ExportedLineBytes(QDir(argv[1]).absolutePath(), QString::fromLocal8Bit(argv[2])));
    SaveLines(ExportListPath(windowsDir), {line.trimmed()});
    SaveLines(StateFileFor(windowsDir), StateFileLines({}));
    return 0;
}
