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

// The file meant for the monitor at `geometry` (device pixels, as the window system gives
// it): the file composed for the monitor of that rectangle, or File when none matches.
QString FileForMonitorAt(const WallpaperSpec &spec, const QRect &geometry);

// The back end for this session. It is chosen on first use by the chooser the program
// installed (the null back end when none is installed), or set outright by a test.
Desktop &CurrentDesktop();
void SetCurrentDesktop(std::unique_ptr<Desktop> desktop);
using DesktopChooserFunction = std::function<std::unique_ptr<Desktop>()>;
void SetDesktopChooser(DesktopChooserFunction choose);
