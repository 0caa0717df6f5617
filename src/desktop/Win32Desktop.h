#pragma once

#include "desktop/Desktop.h"

// Windows: the caller has written WallpaperStyle and TileWallpaper; this makes Windows read
// them and show the file now.
class Win32Desktop : public Desktop {
public:
    QString Name() const override { return QStringLiteral("Windows"); }
    QColor BackgroundColor() const override;
    DesktopOutcome Apply(const WallpaperSpec &spec) override;
};
