/*
 * Runs one log-in rotation. It reads the Windows folder, takes the activation lock and removes
 * crash leftovers, checks the state file and the exported list, then reads the best size and the
 * stored position. From that position it walks the list to the first line that can be prepared.
 * LineContext carries the per-run values to every line, while CompanionOutcome gathers skips,
 * status and messages along the way. Only a shown line reaches ApplyShown, which records and
 * writes everything through one ChangeJournal before the desktop is asked to show it.
 */
#include "companion/Companion.h"

#include "activation/ActivationFiles.h"
#include "activation/ActivationValues.h"
#include "activation/ChangeJournal.h"
#include "activation/LineReader.h"
#include "activation/OwnBitmaps.h"
#include "activation/WallpaperChange.h"
#include "companion/Excerpt.h"
#include "desktop/DesktopSession.h"
#include "imaging/Pictures.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/Registry.h"

#include <QElapsedTimer>
#include <QFileInfo>

namespace {
// A missing or non-numeric value gives the fallback, since toLongLong then reports failure: "abc"
// yields the fallback, "12" yields 12.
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

QString ReadWindowsDir(Registry &registry) {
    const QString windowsDir = registry.WindowsDirectory();
    if (windowsDir.isEmpty())
        throw PlatformError(QStringLiteral(
            "the registry names no Windows folder (\"SystemRoot\"); its store may be damaged"));
    return windowsDir;
}

// What every line's wallpaper is made with, whatever the line names.
struct LineContext {
    QString WindowsDir;
    QString StateFile;
    // Borrowed from RunCompanion's caller; it must outlive the run.
    const CompanionRequest *Request = nullptr;
    Desktop *Shows = nullptr; // the back end that shows the wallpaper
    qint64 BestWidth = 0;
    qint64 BestHeight = 0;
    AreaKind BestArea = AreaKind::Unmarked;
};

// The size defaults to the request's screen and is replaced only when both stored values pass
// IsStorableScreenSize. If the key cannot be opened, BestArea stays Unmarked. CloseKey runs
// whether or not the open succeeded.
void ReadBestSize(Registry &registry, LineContext &context) {
    registry.SetRootKey(RootKey::LocalMachine);
    context.BestWidth = context.Request->Screen.width();
    context.BestHeight = context.Request->Screen.height();
    if (registry.OpenKey(ProgramKey, false)) {
        const qint64 width = ReadNumber(registry, QStringLiteral("BestWidth"), context.BestWidth);
        const qint64 height =
            ReadNumber(registry, QStringLiteral("BestHeight"), context.BestHeight);
        // A damaged value never decides how much memory a run takes.
        if (IsStorableScreenSize(width, height)) {
            context.BestWidth = width;
            context.BestHeight = height;
        }
        // An enable that wrote no kind leaves the numbers to decide, as they always did.
        context.BestArea = AreaKindOfValue(registry.ReadString(AreaKindValue));
    }
    registry.CloseKey();
}

// The position lives under the current user, while the best size is read under the local machine.
qint64 ReadPosition(Registry &registry) {
    registry.SetRootKey(RootKey::CurrentUser);
    qint64 position = 1; // the first line was shown when the manager was enabled
    if (registry.OpenKey(ProgramKey, false))
        position = ReadNumber(registry, PositionValue, position);
    registry.CloseKey();
    return position;
}

WallpaperRequest MakeWallpaperRequest(const ExportedLine &line, const LineContext &context) {
    WallpaperRequest wallpaper;
    wallpaper.Picture = line.Path;
    wallpaper.Attribute = line.Attribute;
    wallpaper.WindowsDir = context.WindowsDir;
    wallpaper.StateFile = context.StateFile;
    wallpaper.Screen = context.Request->Screen;
    wallpaper.Monitors = context.Request->Monitors;
    // Clamping keeps the narrowing to int defined whatever the qint64 holds.
    wallpaper.BestWidth = int(qBound(qint64(INT_MIN), context.BestWidth, qint64(INT_MAX)));
    wallpaper.BestHeight = int(qBound(qint64(INT_MIN), context.BestHeight, qint64(INT_MAX)));
    wallpaper.BestArea = context.BestArea;
    return wallpaper;
}

// Tries the line just read; a line that cannot be shown is recorded as skipped.
void TryLine(const LineReader &reader, const QByteArray &bytes, qint64 index,
             const LineContext &context, BitmapPicture &bitmap, JpegPicture &jpeg,
             std::optional<WallpaperResult> &shown, CompanionOutcome &outcome) {
    // An empty line is rejected before any decoding.
    if (bytes.isEmpty()) {
        Skip(outcome, index, QString(), QStringLiteral("empty line"));
        return;
    }
    const QString text = reader.Text(bytes);
    if (reader.TooLong()) {
        Skip(outcome, index, text, QStringLiteral("line longer than any path"));
        return;
    }
    const ExportedLine line = ParseExportedLine(text);
    if (!line.Problem.isEmpty()) {
        Skip(outcome, index, text, line.Problem);
        return;
    }
    const WallpaperRequest wallpaper = MakeWallpaperRequest(line, context);
    try {
        // Index is set only on success, and a set `shown` ends the caller's loop.
        shown = PrepareWallpaper(wallpaper, *context.Shows, bitmap, jpeg);
        outcome.Index = index;
    } catch (const EDiskFullError &) {
        // Not the picture's fault: every other would fail alike.
        throw;
    } catch (const PlatformError &error) {
        Skip(outcome, index, text, error.message());
    }
}

// Walks the list once from the remembered position and stops at the first line shown.
std::optional<WallpaperResult> ShowFirstUsableLine(LineReader &reader, qint64 position,
                                                   qint64 count, const LineContext &context,
                                                   CompanionOutcome &outcome) {
    // Normalizes any stored position into 0..count-1, negatives too: position 7 with count 5 gives
    // 2, and position -3 with count 5 gives ((-3 % 5) + 5) % 5 = 2.
    const qint64 start = ((position % count) + count) % count;
    QByteArray bytes;
    // Lines before the start are read and discarded to bring the reader to the start line.
    for (qint64 i = 0; i < start; ++i)
        reader.Next(bytes);

    // One bitmap and one jpeg are reused across every line tried.
    BitmapPicture bitmap;
    JpegPicture jpeg;
    std::optional<WallpaperResult> shown;
    // At most count lines are tried, so the list is gone round at most once.
    for (qint64 k = 0; k < count && !shown; ++k) {
        const qint64 index = (start + k) % count;
        // Wrapping to index 0 needs the reader back at the file's start. With count 5 and start 3,
        // the order is 3, 4, rewind, 0, 1, 2.
        if (index == 0 && k > 0)
            reader.Rewind();
        if (!reader.Next(bytes))
            break; // the file shrank under us; what is left was tried
        TryLine(reader, bytes, index, context, bitmap, jpeg, shown, outcome);
    }
    return shown;
}

void ApplyShown(Registry &registry, const WallpaperResult &shown, qint64 count,
                const LineContext &context, CompanionOutcome &outcome) {
    // A copy, so NoteEarlierWallpaper can add to it while `shown` stays untouched.
    WallpaperResult change = shown;
    NoteEarlierWallpaper(change, context.StateFile);
    {
        // Each file made for the wallpaper is recorded in the journal before the values are
        // written, and all of it is committed together at the end of the block.
        ChangeJournal journal(registry);
        for (const QString &made : change.Made)
            journal.Created(made);
        // The next run starts past the shown line: Index 4 with count 5 stores 0. The screen size
        // is written only when it was measured, otherwise an empty size.
        WriteRotation(registry, journal, (outcome.Index + 1) % count,
                      context.Request->ScreenIsReal ? context.Request->Screen : QSize());
        WriteWallpaper(change, context.StateFile, registry, journal);
        journal.Commit();
    }
    outcome.Status = CompanionStatus::Shown;
    outcome.Applied = true;
    outcome.Wallpaper = change.Wallpaper;
    // The desktop is asked only after the commit, so a failure here leaves the new wallpaper
    // stored and shows up as a non-empty DesktopMessage.
    outcome.DesktopMessage = ShowThenRemoveEarlier(change, *context.Shows, context.WindowsDir);
    outcome.DesktopNote = change.DesktopNote;
}
} // namespace

// Both sides must be positive and at most 16384, and the product at most 7680·4320·2 = 66,355,200.
// 3840×2160 passes, but 16384×16384 = 268,435,456 fails. The sides' bound keeps the product far
// inside qint64.
bool IsStorableScreenSize(qint64 width, qint64 height) {
    return width > 0 && height > 0 && width <= MaxStoredSide && height <= MaxStoredSide &&
           width * height <= MaxStoredPixels;
}

// A missing value stays -1, which fails the check, so an invalid QSize is returned.
QSize LastKnownScreen(Registry &registry) {
    registry.SetRootKey(RootKey::CurrentUser);
    qint64 width = -1;
    qint64 height = -1;
    if (registry.OpenKey(ProgramKey, false)) {
        width = ReadNumber(registry, ScreenWidthValue, -1);
        height = ReadNumber(registry, ScreenHeightValue, -1);
    }
    registry.CloseKey();
    return IsStorableScreenSize(width, height) ? QSize(int(width), int(height)) : QSize();
}

// Wraps a bare screen size in a request with every other field at its default.
CompanionOutcome RunCompanion(Registry &registry, QSize screen, DesktopSession &session) {
    CompanionRequest request;
    request.Screen = screen;
    return RunCompanion(registry, request, session);
}

CompanionOutcome RunCompanion(Registry &registry, const CompanionRequest &request,
                              DesktopSession &session) {
    CompanionOutcome outcome;
    // Read before the lock, because the lock's place depends on the folder; an empty result
    // throws.
    const QString windowsDir = ReadWindowsDir(registry);

    // One run at a time, from reading the position to deleting the earlier bitmap.
    ActivationLock lock(windowsDir);
    // Timed so a lock that fails quickly can be told apart from one held past the wait.
    QElapsedTimer waited;
    waited.start();
    // The message is chosen in this order: a problem the lock reports; a wait that ran out, with
    // its seconds rounded up (2500 ms gives 3 s); otherwise the lock could not be made.
    if (!lock.Acquire(request.LockWaitMs)) {
        outcome.Status = CompanionStatus::Busy;
        // A lock that cannot be made at all is no busy holder: say why, at once.
        outcome.Message =
            !lock.Problem().isEmpty() ? QStringLiteral("%1; nothing changed").arg(lock.Problem())
            : waited.elapsed() >= request.LockWaitMs
                ? QStringLiteral("another pict4 run, or Pictora enabling or disabling, held "
                                 "the lock %1 for more than %2 s; nothing changed")
                      .arg(RunLockPath(windowsDir))
                      .arg((request.LockWaitMs + 999) / 1000)
                : QStringLiteral("the lock %1 cannot be made (a full disk, or a folder "
                                 "that may not be written?); nothing changed")
                      .arg(RunLockPath(windowsDir));
        return outcome;
    }
    // Done only while the lock is held, so no other run is mid-change.
    RemoveCrashLeftovers(windowsDir);

    const QString stateFile = StateFileFor(windowsDir);
    const QString exportPath = ExportListPath(windowsDir);
    // No state file means the manager is not enabled; the default NotEnabled outcome goes back
    // with no message.
    if (!QFileInfo(stateFile).isFile())
        return outcome;
    if (!QFileInfo(exportPath).isFile()) {
        outcome.Status = CompanionStatus::NothingShowable;
        outcome.Message =
            QStringLiteral("the exported list %1 is missing; enable the manager again")
                .arg(exportPath);
        return outcome;
    }

    LineContext context;
    context.WindowsDir = windowsDir;
    context.StateFile = stateFile;
    context.Request = &request;
    // Asked once, when there is a wallpaper to show.
    context.Shows = &session.BackEnd();
    // Both reads are skipped entirely once the list is known to be missing.
    ReadBestSize(registry, context);
    const qint64 position = ReadPosition(registry);

    LineReader reader(exportPath);
    const qint64 count = CountLines(reader);
    // Counting first gives the modulus for the start position and the bound on tries.
    if (count == 0) {
        outcome.Status = CompanionStatus::NothingShowable;
        outcome.Message = QStringLiteral("the exported list %1 is empty").arg(exportPath);
        return outcome;
    }
    std::optional<WallpaperResult> shown;
    try {
        shown = ShowFirstUsableLine(reader, position, count, context, outcome);
    } catch (const EDiskFullError &error) {
        // A full disk ends the run as a PlatformError instead of skipping every remaining line.
        throw PlatformError(QStringLiteral("the disk is full: %1").arg(error.message()));
    }
    if (!shown) {
        outcome.Status = CompanionStatus::NothingShowable;
        outcome.Message = QStringLiteral("no line of the exported list %1 can be shown; "
                                         "the wallpaper stays as it was")
                              .arg(exportPath);
        return outcome;
    }
    ApplyShown(registry, *shown, count, context, outcome);
    return outcome;
}

// Lists each kept skip, then how many went unlisted: 25 skipped with 20 kept adds "… and 5 more".
// Message is added only for NothingShowable or Busy, and desktop texts are cut to 1000 characters.
QStringList ReportLines(const CompanionOutcome &outcome) {
    QStringList lines;
    for (const SkippedLine &skipped : outcome.Skipped)
        lines << QStringLiteral("skipped line %1 \"%2\": %3")
                     .arg(skipped.Line)
                     .arg(skipped.Text, skipped.Reason);
    if (outcome.SkippedCount > qint64(outcome.Skipped.size()))
        lines << QStringLiteral("… and %1 more lines skipped")
                     .arg(outcome.SkippedCount - qint64(outcome.Skipped.size()));
    if (outcome.Status == CompanionStatus::NothingShowable ||
        outcome.Status == CompanionStatus::Busy)
        lines << outcome.Message;
    if (!outcome.DesktopMessage.isEmpty())
        lines << QStringLiteral("the new wallpaper is stored, but the desktop did not take it: %1")
                     .arg(Excerpt(outcome.DesktopMessage, 1000));
    if (!outcome.DesktopNote.isEmpty())
        lines << Excerpt(outcome.DesktopNote, 1000);
    return lines;
}
