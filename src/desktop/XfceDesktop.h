#pragma once

#include "desktop/Desktop.h"

#include <QDBusConnection>
#include <QStringList>

// Xfce through xfconf's D-Bus service: the xfce4-desktop channel, which xfdesktop follows.
// Property names changed between Xfce versions, so the ones that exist are updated; they
// are created only when there are none.
class XfceDesktop : public Desktop {
public:
    explicit XfceDesktop(QDBusConnection bus);
    QString Name() const override { return QStringLiteral("Xfce"); }
    QColor BackgroundColor() const override { return Qt::black; }
    DesktopOutcome Apply(const WallpaperSpec &spec) override;

    static int ImageStyle(WallpaperFit fit, bool spanned);

private:
    QDBusConnection Bus;
};
