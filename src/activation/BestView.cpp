/*
 * Computes where a picture, fitted whole into a working area centred on the screen, lands in
 * screen coordinates. The side that limits decides the fit: the picture fills the area's height
 * and is centred across it, or fills its width and is centred down it.
 */
#include "BestView.h"

#include <cmath>

std::optional<EdgeRect> BestViewRect(int screenWidth, int screenHeight, int areaWidth,
                                     int areaHeight, int pictureWidth, int pictureHeight) {
    // A non-positive area or picture size gives no rectangle; the screen size is not checked.
    if (areaWidth <= 0 || areaHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0)
        return std::nullopt;
    const float fW = float(areaWidth);
    const float fH = float(areaHeight);
    const float pw = float(pictureWidth);
    const float ph = float(pictureHeight);
    const double SW = screenWidth;
    const double SH = screenHeight;
    auto trunc = [](double v) { return int(std::trunc(v)); };
    EdgeRect r;
    // Example: screen and area 1920×1080 with picture 800×600. The ratio 1.78 is at least 1.33, so
    // sw = 1080/600*800 = 1440. That gives Left 240, Top 0, Right 1680 and Bottom 540+540 = 1080.
    if (double(fW) / fH >= double(pw) / ph) {
        const double sw = double(fH) / ph * pw;
        r.Left = trunc((SW - fW) * 0.5 + (fW - sw) * 0.5);
        r.Top = trunc((SH - fH) * 0.5);
        r.Right = trunc((SW - fW) * 0.5 + fW - (fW - sw) * 0.5);
        // screenHeight / 2 is integer division, so an odd height is truncated here before fH is
        // added, unlike Top.
        r.Bottom = trunc(double(screenHeight / 2) + fH * 0.5);
    } else {
        const double sh = double(fW) / pw * ph;
        r.Left = trunc((SW - fW) * 0.5);
        r.Top = trunc((SH - fH) * 0.5 + (fH - sh) * 0.5);
        r.Right = trunc(double(screenWidth / 2) + fW * 0.5);
        r.Bottom = trunc((SH - fH) * 0.5 + fH - (fH - sh) * 0.5);
    }
    return r;
}
