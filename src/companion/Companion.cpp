#include "Companion.h"

#include "Activation.h"
#include "Errors.h"
#include "FileSystem.h"
#include "Paths.h"
#include "Pictures.h"
#include "Registry.h"
#include "TextFile.h"

namespace {
const QString NextValue = QStringLiteral("Next");

int ReadNumber(Registry &registry, const QString &name, int fallback) {
    bool ok = false;
    const int value = registry.ReadString(name).toInt(&ok);
    return ok ? value : fallback;
}
} // namespace

CompanionOutcome RunCompanion(Registry &registry, QSize screen) {
    CompanionOutcome outcome;
    registry.SetRootKey(RootKey::LocalMachine);
    registry.OpenKey(CurrentVersionKey, false);
    const QString windowsDir = registry.ReadString(QStringLiteral("SystemRoot"));
    registry.CloseKey();

    const QString stateFile = ProgramFile(windowsDir, QStringLiteral("System/Pictora.ini"));
    if (windowsDir.isEmpty() || !FileExists(stateFile) || !FileExists(ExportListPath(windowsDir)))
        return outcome;
    const QStringList lines = LoadLines(ExportListPath(windowsDir));
    if (lines.isEmpty())
        return outcome;

    registry.SetRootKey(RootKey::LocalMachine);
    registry.OpenKey(ProgramKey, true);
    const int bestWidth = ReadNumber(registry, QStringLiteral("BestWidth"), screen.width());
    const int bestHeight = ReadNumber(registry, QStringLiteral("BestHeight"), screen.height());
    // The first line was applied when the manager was enabled.
    const int next = ReadNumber(registry, NextValue, 1);
    registry.CloseKey();

    // Each line is "path|attribute"; the path is everything before the last "|".
    const int index = int(((next % lines.size()) + lines.size()) % lines.size());
    const QString &line = lines[index];
    const qsizetype bar = line.lastIndexOf(QLatin1Char('|'));
    WallpaperRequest request;
    request.Picture = bar < 0 ? line : line.left(bar);
    request.Attribute = bar < 0 ? QString() : line.mid(bar + 1);
    request.WindowsDir = windowsDir;
    request.StateFile = stateFile;
    request.Screen = screen;
    request.BestWidth = bestWidth;
    request.BestHeight = bestHeight;

    // The position moves on first, so a picture that cannot be read is skipped next time.
    registry.SetRootKey(RootKey::LocalMachine);
    registry.OpenKey(ProgramKey, true);
    registry.WriteString(NextValue, QString::number((index + 1) % lines.size()));
    registry.CloseKey();

    WorkBitmap bitmap;
    WorkJpeg jpeg;
    const WallpaperResult result = SetWallpaper(request, registry, bitmap, jpeg);
    outcome.Applied = true;
    outcome.Index = index;
    outcome.Wallpaper = result.Wallpaper;
    return outcome;
}
