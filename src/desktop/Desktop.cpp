#include "desktop/Desktop.h"

// Warnings by default; QT_LOGGING_RULES="pictora.desktop.info=true" shows the choice of
// back end and every call, to see why a wallpaper did not change.
Q_LOGGING_CATEGORY(lcDesktop, "pictora.desktop", QtWarningMsg)

QString FileForMonitorAt(const WallpaperSpec &spec, const QRect &geometry) {
    for (const MonitorWallpaper &monitor : spec.Monitors)
        if (monitor.Screen.Geometry == geometry && !monitor.File.isEmpty())
            return monitor.File;
    return spec.File;
}
