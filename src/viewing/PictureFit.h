#pragma once

#include <QRect>
#include <QString>

// Left, top, right, bottom with right and bottom exclusive, as the drawing code uses them.
struct EdgeRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    QRect ToQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
    bool operator==(const EdgeRect &) const = default;
};

// Fits a W x H picture into a box at (0, 0): a picture of 4:3 or wider fills the width,
// any other fills the height; edges rounded up. W and H must be positive.
EdgeRect FitRect(int width, int height, int boxWidth, int boxHeight);
// True when the picture's aspect ratio is 4:3 or wider.
bool IsWide(int width, int height);
// True when the picture is exactly 4:3.
bool IsStandard(int width, int height);
// "1024x768"
QString DimensionsText(int width, int height);
// "1.234.567"
QString FormatThousands(qint64 value);
// Dimensions, the 4:3 verdict and the byte count, as the information line shows them.
QString InformationText(int width, int height, qint64 bytes);
