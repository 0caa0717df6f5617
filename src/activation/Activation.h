#pragma once

#include "activation/ActivationFiles.h"
#include "activation/WorkingArea.h"
#include "desktop/DesktopTypes.h"
#include "list/PictureList.h"
#include "viewing/BestView.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class ChangeJournal;
class Registry;
class BitmapPicture;
class JpegPicture;

// Under HKEY_LOCAL_MACHINE: the working-area size for the companion program.
inline const QString VendorKey = QStringLiteral("Software\\Quillmarsh");
inline const QString ProgramKey = QStringLiteral("Software\\Quillmarsh\\Pictora");
// The Run value that starts the companion program at log-in.
inline const QString CompanionValueName = QStringLiteral("Pict4.exe");
// Under HKEY_CURRENT_USER, ProgramKey: the rotation position (the line of the exported
// list the next log-in starts from) and the last screen size known, kept per user.
inline const QString PositionValue = QStringLiteral("Next");
inline const QString ScreenWidthValue = QStringLiteral("ScreenWidth");
inline const QString ScreenHeightValue = QStringLiteral("ScreenHeight");

// The companion program beside this one.
QString CompanionProgramPath(const QString &programDir);
// What the log-in entry passes the companion: it may wait for a desktop still starting.
inline const QString CompanionLogInOption = QStringLiteral("--login");

// Beside "BestWidth" and "BestHeight": "1" when the area is each monitor's own size
// ("Scan"; the numbers are then the primary monitor's size at enabling, which is what
// readers that know no such value take for it), "0" when it is the numbers as they stand.
// An enable that wrote no such value left the area Unmarked.
inline const QString AreaKindValue = QStringLiteral("BestScan");
AreaKind AreaKindOfValue(const QString &value);

// Writes "BestWidth", "BestHeight" and the area's kind under the program's key, creating it.
void WriteWorkingArea(Registry &registry, int bestWidth, int bestHeight,
                      AreaKind kind = AreaKind::Fixed);

// Writes the entries in the order drawn from `seed` to the exported list file, one
// "path|attribute" line each. Returns the index of the entry on the first line, or -1 for
// an empty list (nothing is written then).
int ExportPictureList(const std::vector<PictureEntry> &entries, quint32 seed,
                      const QString &exportPath);
// Writes the entries in the given order, replacing the file.
void SaveExportedList(const std::vector<PictureEntry> &entries, const std::vector<int> &order,
                      const QString &exportPath);

// Registers the companion program to start at every log-in.
void RegisterCompanion(Registry &registry, const QString &programDir);

// A fresh file name in the program's own folder for a bitmap made from `picture`,
// reserved on disk so that no other run takes it. Throws EFCreateError.
QString NewBitmapPath(const QString &picture, const QString &windowsDir);
// True for a .bmp file directly in the program's own folder: the only files that a
// state file may have deleted. Neither the folder nor the file may be a link: nothing is
// ever deleted through one.
bool IsOwnBitmap(const QString &path, const QString &windowsDir);
// Deletes the file when it is one of the program's own bitmaps; anything else stays.
void RemoveOwnBitmap(const QString &path, const QString &windowsDir);
// Removes the program's own bitmaps, all but those in `keep`.
void RemoveOwnBitmapsExcept(const QString &windowsDir, const QStringList &keep);
// Removes what a run that crashed while writing a bitmap left in the program's own folder:
// hidden temporaries and reserved names that were never written. Call with the run lock
// held.
void RemoveCrashLeftovers(const QString &windowsDir);

// What the state file named before a change.
struct EarlierWallpaper {
    QStringList Made;  // every bitmap it names
    QStringList Shown; // those the desktop shows
};
EarlierWallpaper ReadEarlierWallpaper(const QString &stateFile);

struct WallpaperRequest {
    QString Picture;
    QString Attribute;
    QString WindowsDir;
    QString StateFile;
    QSize Screen;                  // the primary monitor, when no monitors are given
    std::vector<Monitor> Monitors; // device pixels, primary first
    int BestWidth = 0;
    int BestHeight = 0;
    AreaKind BestArea = AreaKind::Unmarked;
};

struct WallpaperResult {
    QString Wallpaper;                // the file written as "Wallpaper"
    QString Tile;                     // "TileWallpaper", empty when not written
    QString Style;                    // "WallpaperStyle", empty when not written
    std::optional<EdgeRect> DrawRect; // the primary monitor's best-view rectangle
    QStringList StateLines;           // what the state file now holds
    QString DesktopMessage;           // why the running desktop did not take it, or empty
    QStringList Made;                 // the bitmaps made for it, Wallpaper first
    WallpaperFit Fit = WallpaperFit::Centre;
    WallpaperSpec Spec; // what the running desktop is asked to show
    // The state file the change writes and what it named before: kept on disk until the
    // desktop takes the new wallpaper.
    QString StateFile;
    EarlierWallpaper Earlier;
};

// Notes what the state file names before `wallpaper` replaces it, and which lines it then
// holds: the new bitmaps, and those the desktop still shows until it takes them.
void NoteEarlierWallpaper(WallpaperResult &wallpaper, const QString &stateFile);

// Loads the picture into the given work objects (callers pass copies) and, for a JPEG or
// a best view, writes new bitmaps under fresh names in the program's own folder: a best
// view is composed for every monitor, or spanned over all of them for a desktop that
// shows one picture across them. Checks that the file can be shown: throws the loader's
// or writer's error, and then nothing is left on disk.
WallpaperResult PrepareWallpaper(const WallpaperRequest &request, BitmapPicture &bitmap,
                                 JpegPicture &jpeg);
// Writes the state file and the desktop values, recording what was there before.
void WriteWallpaper(const WallpaperResult &wallpaper, const QString &stateFile, Registry &registry,
                    ChangeJournal &journal);
// Tells the running desktop, and only once it took the new wallpaper removes the bitmaps
// the state file named before (when it did not, it keeps the one still on screen and the
// new one, no more). Bitmaps the desktop drew for itself join wallpaper.Made. Returns why
// the desktop did not take it, or empty.
QString ShowThenRemoveEarlier(WallpaperResult &wallpaper, const QString &windowsDir);

// The error box's text when the running desktop did not take a wallpaper that enabling
// stored: what stays on screen, that nothing is lost, what to do; then the back end's
// own words.
QString DesktopRefusalText(const QString &detail);

// Makes the picture the desktop wallpaper now: makes the new file, writes the state
// file and the desktop values, tells the running desktop, and only then deletes the
// previous temporary bitmap. On an error nothing is changed.
WallpaperResult SetWallpaper(const WallpaperRequest &request, Registry &registry,
                             BitmapPicture &bitmap, JpegPicture &jpeg);

// Writes the rotation position and the screen size under the user's part of the
// program's key, recording what was there before.
void WriteRotation(Registry &registry, ChangeJournal &journal, qint64 position, QSize screen);

struct EnableRequest {
    QString ProgramDir;
    QString WindowsDir;
    QString StateFile;
    QSize Screen;
    std::vector<Monitor> Monitors; // device pixels, primary first; empty: Screen alone
    int BestWidth = 0;
    int BestHeight = 0;
    bool BestIsScreen = false; // "Scan": each monitor's own size, the numbers unused
    quint32 Seed = 0;
    QString ListName;   // the list's name, for the hint on "Выключить"
    int LockWaitMs = 0; // how long a companion run at work is waited for; 0: the default
};

// Thrown when a command cannot take the run lock: nothing was changed.
QString LockRefusalText(const QString &problem);

// The whole enable: the working area, the exported list in a random order, the log-in
// registration, a fresh rotation, and the first picture of the order as the wallpaper.
// The pictures are loaded into `bitmap` and `jpeg` (pass copies). Nothing for an empty
// list. On an error everything is as it was before, and the error is thrown.
std::optional<WallpaperResult> EnableActivation(const std::vector<PictureEntry> &entries,
                                                const EnableRequest &request, Registry &registry,
                                                BitmapPicture &bitmap, JpegPicture &jpeg);

// The first lines of the state file, read without trusting its size; empty when missing.
QStringList ReadStateLines(const QString &stateFile);

// Removes the program's key, the exported list, the bitmaps made for the wallpaper but the
// one the desktop shows (the desktop's setting never names a missing file), the state
// file, the Run value, the log-in entry and the rotation position. Missing items are
// skipped, so a disable cut short can be finished. Waits for a companion run at work;
// throws PlatformError, with nothing changed, when it cannot take the run lock.
void RemoveActivation(Registry &registry, const QString &windowsDir, const QString &stateFile,
                      int lockWaitMs = 0);

// True while anything an enable makes is left: the state file, the Run value, the log-in
// entry or the per-user key. Then there is something for "Выключить" to remove.
bool AnyActivationLeft(Registry &registry, const QString &stateFile);
