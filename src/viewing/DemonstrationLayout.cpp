/*
 * Places an unscaled picture on a screen, either centred or as a grid of tiles.
 */
#include "viewing/DemonstrationLayout.h"

QPoint CentreOffset(int screenWidth, int screenHeight, int width, int height) {
    return QPoint((screenWidth - width) / 2, (screenHeight - height) / 2);
}

std::optional<TileGrid> TileLayout(int screenWidth, int screenHeight, int width, int height) {
    if (width <= 0 || height <= 0)
        return std::nullopt;
    // 1024 / 300 = 3, so four 300-wide columns cover 1200 pixels.
    return TileGrid{screenWidth / width + 1, screenHeight / height + 1, width, height};
}
