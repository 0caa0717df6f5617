#include "WindowPlacement.h"

#include "Screen.h"

#include <QWidget>

void PlaceScreenCentred(QWidget *window) {
    const QSize screen = ScreenSize();
    window->move((screen.width() - window->width()) / 2, (screen.height() - window->height()) / 2);
}
