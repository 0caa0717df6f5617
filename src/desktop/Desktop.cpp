#include "desktop/Desktop.h"

#ifdef Q_OS_WIN
#include "desktop/Win32Desktop.h"
#endif

// Warnings by default; QT_LOGGING_RULES="pictora.desktop.info=true" shows the choice of
// back end and every call, to see why a wallpaper did not change.
Q_LOGGING_CATEGORY(lcDesktop, "pictora.desktop", QtWarningMsg)

namespace {
std::unique_ptr<Desktop> &Current() {
    static std::unique_ptr<Desktop> desktop;
    return desktop;
}

DesktopChooserFunction &Chooser() {
    static DesktopChooserFunction choose;
    return choose;
}
} // namespace

Desktop &CurrentDesktop() {
    // Chosen on first use, so a program that never shows a wallpaper never asks the session.
    if (!Current()) {
        std::unique_ptr<Desktop> chosen = Chooser() ? Chooser()() : nullptr;
        Current() = chosen ? std::move(chosen) : std::make_unique<NullDesktop>();
    }
    return *Current();
}

void SetCurrentDesktop(std::unique_ptr<Desktop> desktop) {
    Current() = desktop ? std::move(desktop) : std::make_unique<NullDesktop>();
}

void SetDesktopChooser(DesktopChooserFunction choose) {
    Chooser() = std::move(choose);
    Current().reset();
}

QColor DesktopBackgroundColor() {
    if (Current())
        return Current()->BackgroundColor();
#ifdef Q_OS_WIN
    return Win32Desktop().BackgroundColor();
#else
    return Qt::black;
#endif
}

QString FileForMonitorAt(const WallpaperSpec &spec, const QRect &geometry) {
    for (const MonitorWallpaper &monitor : spec.Monitors)
        if (monitor.Screen.Geometry == geometry && !monitor.File.isEmpty())
            return monitor.File;
    return spec.File;
}
