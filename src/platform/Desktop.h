#pragma once

#include <QColor>
#include <QLoggingCategory>
#include <QRect>
#include <QString>

#include <memory>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcDesktop)

// How a wallpaper file is laid on a monitor. Composed means the file was already drawn
// at the monitor's size (a best view), so the desktop must show it pixel for pixel.
enum class WallpaperFit { Centre, Tile, Stretch, Composed };

// One monitor, in device pixels, in the desktop's coordinate space.
struct Monitor {
    QString Name; // the output's name ("HDMI-1", "eDP-1"), empty when unknown
    QRect Geometry;
    bool Primary = false;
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
};

// What came of telling the desktop. A back end that cannot reach its desktop says why in
// Message (one line, for the error box or standard error); it never throws.
struct DesktopOutcome {
    bool Applied = false;
    QString Message;
};

// The running desktop: its background colour and telling it about a new wallpaper.
class Desktop {
public:
    virtual ~Desktop() = default;
    virtual QString Name() const = 0;
    virtual QColor BackgroundColor() const = 0;
    // True when the desktop shows one picture across all monitors (the GNOME family), so
    // a per-monitor composition must be spanned into one file.
    virtual bool SpansMonitors() const { return false; }
    virtual DesktopOutcome Apply(const WallpaperSpec &spec) = 0;
};

// The null back end: black background, applying changes nothing and says so.
class NullDesktop : public Desktop {
public:
    QString Name() const override { return QStringLiteral("none"); }
    QColor BackgroundColor() const override { return Qt::black; }
    DesktopOutcome Apply(const WallpaperSpec &spec) override {
        qCWarning(lcDesktop).noquote()
            << "no desktop back end for this session; not shown:" << spec.File;
        return {true, QString()};
    }
};

// The back end chosen for this session (the null one until one is chosen or set).
Desktop &CurrentDesktop();
void SetCurrentDesktop(std::unique_ptr<Desktop> desktop);
