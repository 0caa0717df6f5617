#pragma once

#include "activation/WorkingArea.h"
#include "desktop/DesktopTypes.h"
#include "imaging/PictureKind.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// What becomes of a picture on its way to the desktop, decided without touching a file:
// the work to do, the bitmaps it makes, the desktop values and the state file's lines.
// Carrying it out is PrepareWallpaper's job.

enum class PictureUse {
    AsIs,    // the file itself is the wallpaper
    Convert, // a JPEG becomes a bitmap of its own size
    Compose, // a best view is drawn at every monitor's size
};

struct WallpaperPlanInput {
    QString Picture;
    QString Attribute;             // the placement code; anything else places nothing
    std::vector<Monitor> Monitors; // device pixels, primary first; at least one
    bool DesktopSpans = false;     // the desktop shows one picture across all monitors
    int BestWidth = 0;
    int BestHeight = 0;
    AreaKind BestArea = AreaKind::Unmarked;
    // What the file is, as its content shows; by default what its name says.
    std::optional<PictureKind> Kind;
};

struct WallpaperPlan {
    QString Picture;
    PictureUse Use = PictureUse::AsIs;
    WallpaperFit Fit = WallpaperFit::Centre;
    bool KeepPlacement = false; // no placement code: the desktop keeps its own
    QString Tile;               // "TileWallpaper", empty when not written
    QString Style;              // "WallpaperStyle", empty when not written
    // For a composition: the monitors and the working area (nothing: each monitor's own
    // size). One bitmap per monitor, or one spanned over all of them.
    std::vector<Monitor> Monitors;
    std::optional<QSize> Area;
    bool Spanned = false;
    // The bitmaps' paths in the program's own folder, BitmapCount() of them, the primary
    // monitor's (or the spanned one) first. Set once they are reserved.
    QStringList Bitmaps;

    int BitmapCount() const;
};

WallpaperPlan PlanWallpaper(const WallpaperPlanInput &input);

// Written as "Wallpaper": the first bitmap made, or the picture itself.
QString WallpaperValue(const WallpaperPlan &plan);
// What the state file holds once the wallpaper is set.
QStringList PlannedStateLines(const WallpaperPlan &plan);
// What the running desktop is asked to show.
WallpaperSpec PlannedSpec(const WallpaperPlan &plan);
