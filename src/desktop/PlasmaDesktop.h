#pragma once

#include "desktop/Desktop.h"

#include <QDBusConnection>
#include <QImage>

#include <chrono>

// KDE Plasma 5 and 6 through the shell's D-Bus interface. A script sets every desktop of
// every activity and a second one reads the values back; where scripts are refused, Plasma
// 6's setWallpaper still sets each screen of the current activity.
class PlasmaDesktop : public Desktop {
public:
    // Tiled pictures go into the wallpaper's bitmap folder, or tileFolder without one.
    PlasmaDesktop(QDBusConnection bus, std::chrono::milliseconds waitForShell,
                  QString tileFolder = DefaultTileFolder());
    QString Name() const override { return QStringLiteral("Plasma"); }
    QColor BackgroundColor() const override { return Qt::black; }
    DesktopOutcome Apply(const WallpaperSpec &spec) override;

    static int FillMode(WallpaperFit fit);
    // The image for the shell: a percent-encoded file URL, so '#' is not taken for a fragment.
    static QString ImageUrl(const QString &file);
    // Prints the shell's version, a space and the number of its desktops (0 while the shell
    // is still starting).
    static QString ProbeScript();
    // Sets the wallpaper on every desktop of every activity: each desktop gets the file of
    // the monitor at its screen's geometry, or File.
    static QString SetScript(const WallpaperSpec &spec);
    // Prints "<desktops holding the wallpaper>/<desktops>", then a line for each desktop
    // holding something else: its id, a space and the image it holds.
    static QString ReadBackScript(const WallpaperSpec &spec);
    // Whether the shell's layout file locks (with "[$i]") the image of this desktop, the
    // containment of that id: the shell then shows a new one but never stores it.
    static bool ImageLockedIn(const QString &layoutFile, const QString &desktop);
    // The picture repeated from the top-left corner over a bitmap of the given size.
    static QImage Tiled(const QImage &picture, QSize size);
    static QString DefaultTileFolder();

private:
    QDBusConnection Bus;
    std::chrono::milliseconds WaitForShell;
    QString TileFolder;
};
