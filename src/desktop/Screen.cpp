/*
 * Turns the toolkit's screens into monitors in device pixels. WindowSystemMonitors copies every
 * QScreen into a LogicalScreen and passes the list to DeviceMonitors. That function scales each
 * size by its screen's ratio and keeps the logical top-left unless the scaled rectangles overlap;
 * in that case ChainedPositions rebuilds x and y separately by chaining touching edges. Monitors
 * and the primary-screen helpers supply 1024x768 defaults when no screen exists.
 */
#include "desktop/Screen.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <functional>

namespace {
QSize Scaled(QSize size, qreal ratio) {
    // Each side is rounded to the nearest pixel: 1366x768 at ratio 1.5 gives 2049x1152.
    return QSize(int(std::lround(size.width() * ratio)), int(std::lround(size.height() * ratio)));
}

// QRect::intersects is false for rectangles that only share an edge, so screens placed side by
// side do not count as overlapping.
bool AnyOverlap(const std::vector<QRect> &rects) {
    for (size_t i = 0; i < rects.size(); ++i)
        for (size_t j = i + 1; j < rects.size(); ++j)
            if (rects[i].intersects(rects[j]))
                return true;
    return false;
}

// Device positions along one axis: a screen whose logical near edge meets another's far
// edge starts at that screen's device far edge; one that meets none keeps its logical
// position scaled by its ratio.
std::vector<int> ChainedPositions(const std::vector<LogicalScreen> &screens,
                                  const std::vector<QSize> &sizes, bool horizontal) {
    const size_t n = screens.size();
    std::vector<int> position(n, 0);
    // A screen still being resolved is skipped as a neighbour, so a chain of screens that leads
    // back to itself ends instead of recursing without end.
    std::vector<int> state(n, 0); // 0 not yet, 1 in progress, 2 done
    std::function<int(size_t)> resolve = [&](size_t i) -> int {
        if (state[i] == 2)
            return position[i];
        state[i] = 1;
        const QRect &g = screens[i].Geometry;
        const int near = horizontal ? g.x() : g.y();
        // The default position is the logical one times the screen's own ratio: x 1280 at ratio 2
        // gives 2560.
        int at = int(std::lround(near * screens[i].Ratio));
        for (size_t j = 0; j < n; ++j) {
            if (j == i || state[j] == 1)
                continue;
            const QRect &o = screens[j].Geometry;
            // Screen j meets screen i when j's far edge lies on i's near edge and the two overlap
            // along the other axis. Example: A at logical (0,0,1280,800) with ratio 2 has a device
            // width of 2560, so B at logical x 1280 gets device x 0 + 2560 = 2560.
            const bool meets = horizontal ? (o.x() + o.width() == near && o.top() <= g.bottom() &&
                                             g.top() <= o.bottom())
                                          : (o.y() + o.height() == near && o.left() <= g.right() &&
                                             g.left() <= o.right());
            if (meets) {
                at = resolve(j) + (horizontal ? sizes[j].width() : sizes[j].height());
                // The first screen found to meet it decides the position; any others are not
                // checked.
                break;
            }
        }
        position[i] = at;
        state[i] = 2;
        return at;
    };
    for (size_t i = 0; i < n; ++i)
        resolve(i);
    return position;
}
} // namespace

std::vector<Monitor> DeviceMonitors(const std::vector<LogicalScreen> &screens, bool logicalLayout) {
    std::vector<QSize> sizes;
    std::vector<QRect> kept;
    for (const LogicalScreen &screen : screens) {
        sizes.push_back(Scaled(screen.Geometry.size(), screen.Ratio));
        // The overlap test uses the logical top-left with the device size: screens (0,0,1280,800)
        // at ratio 2 and (1280,0,1920,1080) at ratio 1 become (0,0,2560,1600) and
        // (1280,0,1920,1080), which overlap.
        kept.emplace_back(screen.Geometry.topLeft(), sizes.back());
    }
    std::vector<QRect> device = kept;
    const bool overlap = AnyOverlap(kept);
    if (overlap) {
        const std::vector<int> xs = ChainedPositions(screens, sizes, true);
        const std::vector<int> ys = ChainedPositions(screens, sizes, false);
        for (size_t i = 0; i < screens.size(); ++i)
            device[i] = QRect(QPoint(xs[i], ys[i]), sizes[i]);
    }
    std::vector<Monitor> monitors;
    for (size_t i = 0; i < screens.size(); ++i) {
        Monitor monitor{screens[i].Name, device[i], screens[i].Primary,
                        logicalLayout || overlap ? screens[i].Geometry : QRect()};
        // A primary screen goes to the front; the others keep their given order.
        if (monitor.Primary)
            monitors.insert(monitors.begin(), monitor);
        else
            monitors.push_back(monitor);
    }
    return monitors;
}

std::vector<Monitor> Monitors() {
    std::vector<Monitor> monitors = WindowSystemMonitors();
    if (monitors.empty())
        return {Monitor{QString(), QRect(0, 0, 1024, 768), true}};
    return monitors;
}

std::vector<Monitor> WindowSystemMonitors() {
    // Without a QGuiApplication, no screens are asked for and the result is empty.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return {};
    std::vector<LogicalScreen> screens;
    const QScreen *primary = QGuiApplication::primaryScreen();
    for (const QScreen *screen : QGuiApplication::screens())
        screens.push_back(
            {screen->name(), screen->geometry(), screen->devicePixelRatio(), screen == primary});
    if (screens.empty())
        return {};
    // A Wayland compositor tells its clients the layout it draws in: logical pixels.
    return DeviceMonitors(screens,
                          QGuiApplication::platformName().startsWith(QLatin1String("wayland")));
}

QSize WindowSystemScreenSize() {
    if (auto *screen = QGuiApplication::primaryScreen())
        return Scaled(screen->size(), screen->devicePixelRatio());
    return QSize(1024, 768);
}

qreal PrimaryPixelRatio() {
    if (auto *screen = QGuiApplication::primaryScreen())
        return screen->devicePixelRatio();
    return 1;
}

QRect PrimaryScreenArea() {
    const auto *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}
