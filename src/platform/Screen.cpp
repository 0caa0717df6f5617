/*
 * Gives the screen size from a valid override first, then the primary screen, and 1024 by 768 when
 * there is no primary screen.
 */
#include "Screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
QSize &Override() {
    // A default QSize is invalid, so there is no override until one is set.
    static QSize size;
    return size;
}
} // namespace

QSize ScreenSize() {
    if (Override().isValid())
        return Override();
    if (auto *screen = QGuiApplication::primaryScreen())
        return screen->size();
    return QSize(1024, 768);
}

void SetScreenSizeOverride(QSize size) { Override() = size; }
