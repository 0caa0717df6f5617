#pragma once

#include "activation/WorkingArea.h"
#include "desktop/DesktopTypes.h"
#include "viewing/BestView.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class BitmapPicture;
class ChangeJournal;
class Desktop;
class JpegPicture;
class Registry;

// One change of the wallpaper, as enabling and pict4 make it: the picture made ready
// first, then stored, then shown, and only then the earlier bitmaps removed.

// What the state file named before a change.
struct EarlierWallpaper {
    QStringList Made;  // every bitmap it names
    QStringList Shown; // those the desktop shows
};
EarlierWallpaper ReadEarlierWallpaper(const QString &stateFile);

// The first lines of the state file, read without trusting its size; empty when missing.
QStringList ReadStateLines(const QString &stateFile);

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
    QString DesktopNote;              // what the desktop that shows it said of it, or empty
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
WallpaperResult PrepareWallpaper(const WallpaperRequest &request, const Desktop &desktop,
                                 BitmapPicture &bitmap, JpegPicture &jpeg);
// Writes the state file and the desktop values, recording what was there before.
void WriteWallpaper(const WallpaperResult &wallpaper, const QString &stateFile, Registry &registry,
                    ChangeJournal &journal);
// Tells the running desktop, and only once it took the new wallpaper removes the bitmaps
// the state file named before (when it did not, it keeps the one still on screen and the
// new one, no more). Bitmaps the desktop drew for itself join wallpaper.Made. Returns why
// the desktop did not take it, or empty.
QString ShowThenRemoveEarlier(WallpaperResult &wallpaper, Desktop &desktop,
                              const QString &windowsDir);

// The error box's text when the running desktop did not take a wallpaper that enabling
// stored: what stays on screen, that nothing is lost, what to do; then the back end's
// own words.
QString DesktopRefusalText(const QString &detail);
