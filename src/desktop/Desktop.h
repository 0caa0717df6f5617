#pragma once

#include "desktop/DesktopTypes.h"

#include <QColor>
#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcDesktop)

// The running desktop: its background colour and telling it about a new wallpaper.
class Desktop {
public:
    virtual ~Desktop() = default;
    virtual QString Name() const = 0;
    virtual QColor BackgroundColor() const = 0;
    // True when the desktop shows one picture across all monitors (the GNOME family), so
    // a per-monitor composition must be spanned into one file.
    virtual bool SpansMonitors() const { return false; }
    // True when the back end draws the wallpaper from the pictures' pixels itself (a bare X
    // server's root window): the bitmaps just written are then handed over in memory, in
    // WallpaperSpec::Drawn, instead of being read back.
    virtual bool DrawsWallpaper() const { return false; }
    virtual DesktopOutcome Apply(const WallpaperSpec &spec) = 0;
};

// The null back end: black background; applying shows nothing, and the outcome says so.
class NullDesktop : public Desktop {
public:
    QString Name() const override { return QStringLiteral("none"); }
    QColor BackgroundColor() const override { return Qt::black; }
    // The caller says it where it belongs: once.
    DesktopOutcome Apply(const WallpaperSpec &) override {
        return {false, QStringLiteral("no desktop of this session is known (XDG_CURRENT_DESKTOP, "
                                      "the session bus, SWAYSOCK, WAYLAND_DISPLAY and DISPLAY "
                                      "name none), so nothing was shown")};
    }
};

// The file meant for the monitor at `geometry` (device pixels, as the window system gives
// it): the file composed for the monitor of that rectangle, or File when none matches.
QString FileForMonitorAt(const WallpaperSpec &spec, const QRect &geometry);
