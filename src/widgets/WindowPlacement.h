#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Places a window in the middle of the screen, kept on its available area.
void PlaceScreenCentred(QWidget *window);

// The top-left corner for a window frame of `frame` size: `wanted` when the whole frame
// fits there, otherwise the nearest point that keeps it inside `available`; a frame larger
// than the area keeps its top-left corner (the title bar) on it.
QPoint PlaceWithin(const QRect &available, const QSize &frame, const QPoint &wanted);

// What the window system adds around a window's client area: the real margins once the
// window is shown, an estimate from the style's title bar before.
QMargins WindowFrameMargins(const QWidget *window);

// The part of the window's screen that windows may cover (without panels and docks).
QRect AvailableScreenArea(const QWidget *window);
