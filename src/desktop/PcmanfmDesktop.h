#pragma once

#include "desktop/Desktop.h"

#include <QString>
#include <QStringList>

#include <chrono>

// LXDE and LXQt: their file manager draws the desktop in a window of its own over the root
// window, so the wallpaper is handed to it the way its users do, through its command line
// (the running desktop instance takes the request and redraws).
class PcmanfmDesktop : public Desktop {
public:
    enum class Flavour { Lxde, Lxqt };
    explicit PcmanfmDesktop(Flavour flavour, QString program = QString(),
                            std::chrono::milliseconds timeout = std::chrono::seconds(10));
    QString Name() const override;
    QColor BackgroundColor() const override { return Qt::black; }
    // LXDE shows one picture across all monitors in its "screen" mode.
    bool SpansMonitors() const override { return Kind == Flavour::Lxde; }
    DesktopOutcome Apply(const WallpaperSpec &spec) override;

    static QString DefaultProgram(Flavour flavour);
    // The command's arguments for a wallpaper.
    static QStringList Arguments(Flavour flavour, const WallpaperSpec &spec);

private:
    Flavour Kind;
    QString Program;
    std::chrono::milliseconds Timeout;
};
