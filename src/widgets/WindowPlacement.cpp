/*
 * Computes where a top-level window goes: the centre of the primary screen area, clamped so its
 * frame stays inside the available area of the window's screen. The frame margins are the real
 * ones once the window is shown, or estimated from the style before that.
 */
#include "widgets/WindowPlacement.h"

#include "desktop/Screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

void PlaceScreenCentred(QWidget *window) {
    const QRect screen = PrimaryScreenArea();
    // A 400x300 window on a 1024x768 area at the origin is centred at (312, 234) before clamping.
    const QPoint centred(screen.x() + (screen.width() - window->width()) / 2,
                         screen.y() + (screen.height() - window->height()) / 2);
    // On a screen too small for it, the title bar stays on the screen.
    const QMargins frame = WindowFrameMargins(window);
    window->move(PlaceWithin(AvailableScreenArea(window), window->size().grownBy(frame), centred));
}

QPoint PlaceWithin(const QRect &available, const QSize &frame, const QPoint &wanted) {
    const auto clamp = [](int value, int low, int high) {
        // When high is below low, the max wins, so an oversized frame's corner sits at the area's
        // left or top edge.
        return std::max(low, std::min(value, high));
    };
    return {
        clamp(wanted.x(), available.left(), available.left() + available.width() - frame.width()),
        clamp(wanted.y(), available.top(), available.top() + available.height() - frame.height())};
}

QMargins WindowFrameMargins(const QWidget *window) {
    if (window->isVisible() && window->frameGeometry() != window->geometry()) {
        const QRect frame = window->frameGeometry();
        const QRect client = window->geometry();
        return {client.left() - frame.left(), client.top() - frame.top(),
                frame.right() - client.right(), frame.bottom() - client.bottom()};
    }
    const int border = window->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    // Before the window is shown, the title bar's height is added to the top margin only.
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    return {border, border + title, border, border};
}

QRect AvailableScreenArea(const QWidget *window) {
    QScreen *screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen at all, the window system's screen size is used, placed at the origin.
    return screen ? screen->availableGeometry() : QRect(QPoint(0, 0), WindowSystemScreenSize());
}
