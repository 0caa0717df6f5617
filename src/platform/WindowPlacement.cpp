/*
 * Centres a window on the primary screen area; the halves round toward zero, so an area 1024 wide
 * and a window 800 wide give x 112 from the area's left.
 */
#include "WindowPlacement.h"

#include "Screen.h"

#include <QWidget>

void PlaceScreenCentred(QWidget *window) {
    const QRect screen = PrimaryScreenArea();
    window->move(screen.x() + (screen.width() - window->width()) / 2,
                 screen.y() + (screen.height() - window->height()) / 2);
}
