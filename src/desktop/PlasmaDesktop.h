#pragma once

#include "desktop/Desktop.h"

#include <QDBusConnection>

#include <chrono>

// KDE Plasma 5 and 6 through the shell's D-Bus interface. Plasma 6 takes the wallpaper per
// screen with setWallpaper; Plasma 5 only runs scripts, so the values travel inside one.
class PlasmaDesktop : public Desktop {
public:
    PlasmaDesktop(QDBusConnection bus, std::chrono::milliseconds waitForShell);
    QString Name() const override { return QStringLiteral("Plasma"); }
    QColor BackgroundColor() const override { return Qt::black; }
    DesktopOutcome Apply(const WallpaperSpec &spec) override;

    static int FillMode(WallpaperFit fit);
    // The image for the shell: a percent-encoded file URL, so '#' is not taken for a fragment.
    static QString ImageUrl(const QString &file);
    // Lists the screen of every desktop, comma-separated; empty while the shell has none.
    static QString ScreensScript();
    // Sets the wallpaper on every desktop of every screen and prints "<confirmed>/<desktops>".
    static QString Plasma5Script(const WallpaperSpec &spec);

private:
    QDBusConnection Bus;
    std::chrono::milliseconds WaitForShell;
};
