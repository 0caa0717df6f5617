#pragma once

#include "viewing/PictureFit.h"

#include <optional>

// The best-view rectangle: the working area centred on the screen, the picture fitted
// inside it with its proportions kept. Inputs are taken in single precision and the
// expressions evaluated in the order below, so results match the wallpaper the companion
// program composes to the pixel. Nothing when a size is zero or negative.
std::optional<EdgeRect> BestViewRect(int screenWidth, int screenHeight, int areaWidth,
                                     int areaHeight, int pictureWidth, int pictureHeight);
