#pragma once

#include "desktop/DesktopTypes.h"

#include <QRect>
#include <QSize>

#include <vector>

// What the window system reports. A program asks its DesktopSession, which may stand a
// screen of a given size in for it.

// The primary monitor's size in device pixels; 1024x768 without any.
QSize WindowSystemScreenSize();

// The primary monitor in the window system's coordinates (logical pixels), where a window
// covering it or centred on it goes.
QRect PrimaryScreenArea();
// Device pixels per logical pixel on the primary monitor.
qreal PrimaryPixelRatio();

// Every monitor in device pixels, primary first; without any, one of 1024x768.
std::vector<Monitor> Monitors();
// The monitors the window system has now, whatever the override says; empty without any.
std::vector<Monitor> WindowSystemMonitors();

// A screen as the toolkit reports it: logical geometry and its device pixel ratio.
struct LogicalScreen {
    QString Name;
    QRect Geometry;
    qreal Ratio = 1;
    bool Primary = false;
};

// The screens' device-pixel geometries, primary first (otherwise in the given order).
// Sizes are scaled by each screen's ratio. Positions are where the screens meet: where
// the toolkit kept the window system's device positions (X11, Windows) they are kept;
// where it reports a logical layout (the scaled screens then overlap), each screen is put
// right after the device edge of the screen it touches on its left or top, so scaled
// monitors tile without gaps or overlaps. The logical geometry is kept as each monitor's
// Layout (where the desktop itself places it) in that case, or when logicalLayout says the
// window system lays its screens out so (Wayland).
std::vector<Monitor> DeviceMonitors(const std::vector<LogicalScreen> &screens,
                                    bool logicalLayout = false);
