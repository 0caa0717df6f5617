#pragma once

#include "desktop/DesktopTypes.h"

#include <QColor>
#include <QLoggingCategory>
#include <QString>

#include <functional>
#include <memory>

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
    DesktopOutcome Apply(const WallpaperSpec &spec) override {
        const QString message = QStringLiteral(
            "no desktop of this session is known (XDG_CURRENT_DESKTOP, the session bus, "
            "SWAYSOCK, WAYLAND_DISPLAY and DISPLAY name none), so nothing was shown");
        qCWarning(lcDesktop).noquote() << message << "-" << spec.File;
        return {false, message};
    }
};

// The file meant for the monitor at `geometry` (device pixels, as the window system gives
// it): the file composed for the monitor of that rectangle, or File when none matches.
QString FileForMonitorAt(const WallpaperSpec &spec, const QRect &geometry);

// The back end for this session. It is chosen on first use by the chooser the program
// installed (the null back end when none is installed), or set outright by a test.
Desktop &CurrentDesktop();
void SetCurrentDesktop(std::unique_ptr<Desktop> desktop);
using DesktopChooserFunction = std::function<std::unique_ptr<Desktop>()>;
void SetDesktopChooser(DesktopChooserFunction choose);

// The colour under a picture on this desktop, without choosing a back end for it: the
// chosen back end's when there is one; otherwise the system's colour on Windows (which
// needs no session) and black elsewhere, as every other back end paints it.
QColor DesktopBackgroundColor();
