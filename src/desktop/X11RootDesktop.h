#pragma once

#include "desktop/Desktop.h"

#include <QImage>

// A bare X11 session: the wallpaper is the root window's background pixmap, drawn here for
// every monitor and published in _XROOTPMAP_ID and ESETROOT_PMAP_ID for compositors and
// terminals. The pixmap lives on its own connection kept after it closes; the previous
// setter's connection is killed, so repeated changes leak nothing.
class X11RootDesktop : public Desktop {
public:
    explicit X11RootDesktop(QString display = QString()); // empty: $DISPLAY
    QString Name() const override { return QStringLiteral("X11 root window"); }
    QColor BackgroundColor() const override { return Qt::black; }
    bool DrawsWallpaper() const override { return true; }
    DesktopOutcome Apply(const WallpaperSpec &spec) override;

    // The whole root drawn: each monitor's picture placed in its rectangle on the border colour.
    // Fails (a null image) when a picture cannot be read; the unreadable file is put in failed.
    static QImage Compose(const WallpaperSpec &spec, QSize rootSize,
                          const std::vector<Monitor> &monitors, QString *failed);

private:
    QString Display;
};
