#pragma once

#include "activation/ActivationLock.h"
#include "desktop/DesktopTypes.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

class DesktopSession;
class Registry;

enum class CompanionStatus {
    NotEnabled,      // no state file or no exported list: nothing to do
    Busy,            // the lock was not had (held past the wait, or not made): nothing changed
    Shown,           // a picture became the wallpaper
    NothingShowable, // no line of the list can be shown: nothing changed
};

struct SkippedLine {
    qint64 Line = 0; // counted from 1
    QString Text;    // cut to a printable length
    QString Reason;
};

// What the companion did at a log-in.
struct CompanionOutcome {
    CompanionStatus Status = CompanionStatus::NotEnabled;
    bool Applied = false;             // a picture became the wallpaper
    qint64 Index = -1;                // the line of the exported list that became the wallpaper
    QString Wallpaper;                // the file written as "Wallpaper"
    std::vector<SkippedLine> Skipped; // the first of the lines skipped
    qint64 SkippedCount = 0;          // all of them
    QString DesktopMessage;           // why the running desktop did not take it, or empty
    QString DesktopNote;              // what the desktop said of a wallpaper it shows, or empty
    QString Message;                  // why nothing could be shown, or the lock was not had
};

struct CompanionRequest {
    QSize Screen;                  // the primary monitor, when no monitors are given
    std::vector<Monitor> Monitors; // the monitors to compose a best view for, primary first
    bool ScreenIsReal = true;      // false for a size remembered or guessed
    int LockWaitMs = CompanionLockWaitMs;
};

// How many skipped lines are told one by one.
inline constexpr int MaxReportedSkips = 20;

// The companion's work at every log-in: while the manager is enabled (the state file
// exists), the next picture of the exported list that can be shown becomes the
// wallpaper with its placement, and the position moves past it. Lines that cannot be
// shown are skipped and reported; the list is tried at most once round. The new
// wallpaper is made and stored first, then shown, and only then is the earlier bitmap
// deleted; the session's back end shows it. Throws PlatformError when the stored values
// cannot be read or written; then nothing is changed.
CompanionOutcome RunCompanion(Registry &registry, const CompanionRequest &request,
                              DesktopSession &session);
CompanionOutcome RunCompanion(Registry &registry, QSize screen, DesktopSession &session);

// The largest screen a stored size may describe: a 16K screen's side, and pixels that
// fit a composed bitmap into a few hundred megabytes.
inline constexpr qint64 MaxStoredSide = 16384;
inline constexpr qint64 MaxStoredPixels = qint64(7680) * 4320 * 2;
bool IsStorableScreenSize(qint64 width, qint64 height);

// The screen size the last run or enable knew; invalid when none, or when the stored
// values are beyond any screen (damaged).
QSize LastKnownScreen(Registry &registry);

// What pict4 prints on standard error for an outcome, one line each.
QStringList ReportLines(const CompanionOutcome &outcome);
