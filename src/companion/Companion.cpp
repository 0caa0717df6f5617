#include "companion/Companion.h"

#include "activation/Activation.h"
#include "activation/ChangeJournal.h"
#include "activation/LineReader.h"
#include "companion/ExportedLine.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/Pictures.h"
#include "platform/Registry.h"

#include <QFileInfo>

namespace {
qint64 ReadNumber(Registry &registry, const QString &name, qint64 fallback) {
    bool ok = false;
    const qint64 value = registry.ReadString(name).toLongLong(&ok);
    return ok ? value : fallback;
}

void Skip(CompanionOutcome &outcome, qint64 index, const QString &text, const QString &reason) {
    ++outcome.SkippedCount;
    if (outcome.Skipped.size() < size_t(MaxReportedSkips))
        outcome.Skipped.push_back({index + 1, Excerpt(text), Excerpt(reason, 300)});
}
} // namespace

QSize LastKnownScreen(Registry &registry) {
    registry.SetRootKey(RootKey::CurrentUser);
    QSize size;
    if (registry.OpenKey(ProgramKey, false))
        size = QSize(int(ReadNumber(registry, ScreenWidthValue, -1)),
                     int(ReadNumber(registry, ScreenHeightValue, -1)));
    registry.CloseKey();
    return size.width() > 0 && size.height() > 0 ? size : QSize();
}

CompanionOutcome RunCompanion(Registry &registry, QSize screen) {
    CompanionRequest request;
    request.Screen = screen;
    return RunCompanion(registry, request);
}

CompanionOutcome RunCompanion(Registry &registry, const CompanionRequest &request) {
    CompanionOutcome outcome;
    registry.SetRootKey(RootKey::LocalMachine);
    registry.OpenKey(CurrentVersionKey, false);
    const QString windowsDir = registry.ReadString(QStringLiteral("SystemRoot"));
    registry.CloseKey();
    if (windowsDir.isEmpty())
        throw PlatformError(QStringLiteral(
            "the registry names no Windows folder (\"SystemRoot\"); its store may be damaged"));

    // One run at a time, from reading the position to deleting the earlier bitmap.
    ActivationLock lock(windowsDir);
    if (!lock.Acquire(request.LockWaitMs)) {
        outcome.Status = CompanionStatus::Busy;
        return outcome;
    }

    const QString stateFile = StateFileFor(windowsDir);
    const QString exportPath = ExportListPath(windowsDir);
    if (!QFileInfo(stateFile).isFile())
        return outcome;
    if (!QFileInfo(exportPath).isFile()) {
        outcome.Status = CompanionStatus::NothingShowable;
        outcome.Message =
            QStringLiteral("the exported list %1 is missing; enable the manager again")
                .arg(exportPath);
        return outcome;
    }

    registry.SetRootKey(RootKey::LocalMachine);
    qint64 bestWidth = request.Screen.width();
    qint64 bestHeight = request.Screen.height();
    if (registry.OpenKey(ProgramKey, false)) {
        bestWidth = ReadNumber(registry, QStringLiteral("BestWidth"), bestWidth);
        bestHeight = ReadNumber(registry, QStringLiteral("BestHeight"), bestHeight);
    }
    registry.CloseKey();
    registry.SetRootKey(RootKey::CurrentUser);
    qint64 position = 1; // the first line was shown when the manager was enabled
    if (registry.OpenKey(ProgramKey, false))
        position = ReadNumber(registry, PositionValue, position);
    registry.CloseKey();

    LineReader reader(exportPath);
    const qint64 count = CountLines(reader);
    if (count == 0) {
        outcome.Status = CompanionStatus::NothingShowable;
        outcome.Message = QStringLiteral("the exported list %1 is empty").arg(exportPath);
        return outcome;
    }
    const qint64 start = ((position % count) + count) % count;
    QByteArray bytes;
    for (qint64 i = 0; i < start; ++i)
        reader.Next(bytes);

    WorkBitmap bitmap;
    WorkJpeg jpeg;
    std::optional<WallpaperResult> shown;
    for (qint64 k = 0; k < count && !shown; ++k) {
        const qint64 index = (start + k) % count;
        if (index == 0 && k > 0)
            reader.Rewind();
        if (!reader.Next(bytes))
            break; // the file shrank under us; what is left was tried
        if (bytes.isEmpty()) {
            Skip(outcome, index, QString(), QStringLiteral("empty line"));
            continue;
        }
        const QString text = QString::fromLocal8Bit(bytes);
        if (reader.TooLong()) {
            Skip(outcome, index, text, QStringLiteral("line longer than any path"));
            continue;
        }
        const ExportedLine line = ParseExportedLine(text);
        if (!line.Problem.isEmpty()) {
            Skip(outcome, index, text, line.Problem);
            continue;
        }
        WallpaperRequest wallpaper;
        wallpaper.Picture = line.Path;
        wallpaper.Attribute = line.Attribute;
        wallpaper.WindowsDir = windowsDir;
        wallpaper.StateFile = stateFile;
        wallpaper.Screen = request.Screen;
        wallpaper.Monitors = request.Monitors;
        wallpaper.BestWidth = int(qBound(qint64(INT_MIN), bestWidth, qint64(INT_MAX)));
        wallpaper.BestHeight = int(qBound(qint64(INT_MIN), bestHeight, qint64(INT_MAX)));
        try {
            shown = PrepareWallpaper(wallpaper, bitmap, jpeg);
            outcome.Index = index;
        } catch (const PlatformError &error) {
            Skip(outcome, index, text, error.message());
        }
    }
    if (!shown) {
        outcome.Status = CompanionStatus::NothingShowable;
        outcome.Message = QStringLiteral("no line of the exported list %1 can be shown; "
                                         "the wallpaper stays as it was")
                              .arg(exportPath);
        return outcome;
    }

    {
        ChangeJournal journal(registry);
        for (const QString &made : shown->Made)
            journal.Created(made);
        WriteRotation(registry, journal, (outcome.Index + 1) % count,
                      request.ScreenIsReal ? request.Screen : QSize());
        WriteWallpaper(*shown, stateFile, registry, journal);
        journal.Commit();
    }
    outcome.Status = CompanionStatus::Shown;
    outcome.Applied = true;
    outcome.Wallpaper = shown->Wallpaper;
    // The earlier bitmap may still be on screen until the desktop takes the new one.
    outcome.DesktopMessage = ShowOnDesktop(*shown);
    if (outcome.DesktopMessage.isEmpty())
        RemoveEarlierBitmaps(*shown, windowsDir);
    return outcome;
}

QStringList ReportLines(const CompanionOutcome &outcome) {
    QStringList lines;
    for (const SkippedLine &skipped : outcome.Skipped)
        lines << QStringLiteral("skipped line %1 \"%2\": %3")
                     .arg(skipped.Line)
                     .arg(skipped.Text, skipped.Reason);
    if (outcome.SkippedCount > qint64(outcome.Skipped.size()))
        lines << QStringLiteral("… and %1 more lines skipped")
                     .arg(outcome.SkippedCount - qint64(outcome.Skipped.size()));
    if (outcome.Status == CompanionStatus::NothingShowable)
        lines << outcome.Message;
    if (!outcome.DesktopMessage.isEmpty())
        lines << QStringLiteral("the new wallpaper is stored, but the desktop did not take it: %1")
                     .arg(Excerpt(outcome.DesktopMessage, 1000));
    return lines;
}
