#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <vector>

// What the program tells a desktop and what it hears back, as plain values: the screen,
// the placement and the composition code use them without the back-end interface.

// How a wallpaper file is laid on a monitor. Composed means the file was already drawn
// at the monitor's size (a best view), so the desktop must show it pixel for pixel.
enum class WallpaperFit { Centre, Tile, Stretch, Composed };

// One monitor, in device pixels, in the desktop's coordinate space.
struct Monitor {
    QString Name; // the output's name ("HDMI-1", "eDP-1"), empty when unknown
    QRect Geometry;
    bool Primary = false;
    // Where the desktop itself places the monitor when that differs from Geometry: the
    // logical layout of a scaled Wayland session. Empty: Geometry.
    QRect Layout = QRect();
};

// A file meant for one monitor.
struct MonitorWallpaper {
    Monitor Screen;
    QString File;
};

// What the desktop is asked to show.
struct WallpaperSpec {
    QString File; // shown on every monitor not named below
    WallpaperFit Fit = WallpaperFit::Centre;
    QColor Border = Qt::black;              // around a centred picture
    std::vector<MonitorWallpaper> Monitors; // per-monitor files; empty: File everywhere
    bool Spanned = false;                   // File is one picture across all monitors
    // No placement was chosen: Fit and Border are not written, the desktop keeps its own.
    bool KeepPlacement = false;
    // The program's folder for wallpaper bitmaps: a desktop that needs a picture drawn anew
    // (a tile it would otherwise lay out its own way) puts it there. Empty: none.
    QString BitmapFolder = QString();
    // The pictures of the files above as the program just wrote them, for a back end that
    // draws the wallpaper itself (Desktop::DrawsWallpaper): it need not read them back.
    // A file missing here is read.
    QHash<QString, QImage> Drawn = {};
};

// What came of telling the desktop. A back end that cannot reach its desktop says why in
// Message (one line, for the error box or standard error); it never throws. A desktop that
// shows the new wallpaper but will not keep it past this session is Applied, with a Message
// that says so.
struct DesktopOutcome {
    bool Applied = false;
    QString Message;
    // Bitmaps the desktop drew into BitmapFolder for this wallpaper: the caller records them
    // with its own, so they go when the wallpaper does.
    QStringList Made = {};
};
