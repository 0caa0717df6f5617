#pragma once

#include <QImage>
#include <QRect>

// Smooth reduction by area averaging: each pixel of the result is the mean of the part of
// the source it covers, as a larger picture looks from further away. It draws straight into
// a canvas, so that a picture reduced for a screen needs no image of its own in between.

// Draws `source` (32-bit RGB) reduced to `target` on `canvas` (32-bit RGB). False, with
// nothing drawn, when `target` is larger than `source` in a direction, does not lie inside
// the canvas, or either image is of another format.
bool DrawAreaScaled(const QImage &source, QImage &canvas, const QRect &target);
