#pragma once

#include <QPoint>
#include <QRect>

#include <optional>

// Where an unscaled picture of W x H goes on a screen of SW x SH.

// Centred: each half taken with integer division toward zero, so a picture larger than
// the screen gets negative offsets and is cut on all sides.
QPoint CentreOffset(int screenWidth, int screenHeight, int width, int height);

// Tiles from the top-left corner: columns 0 .. SW div W and rows 0 .. SH div H, both
// inclusive, so the last column and row may lie partly or wholly beyond the screen.
struct TileGrid {
    int Columns = 0;
    int Rows = 0;
    int Width = 0;
    int Height = 0;
    QPoint Position(int column, int row) const { return QPoint(Width * column, Height * row); }
    // The area all tiles together cover.
    QRect Covered() const { return QRect(0, 0, Width * Columns, Height * Rows); }
};

// Nothing for a picture without pixels.
std::optional<TileGrid> TileLayout(int screenWidth, int screenHeight, int width, int height);
