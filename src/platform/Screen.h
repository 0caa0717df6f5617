#pragma once

#include <QSize>

// The screen's size in pixels. Tests fix it with SetScreenSizeOverride.
QSize ScreenSize();
void SetScreenSizeOverride(QSize size); // an invalid size removes the override
