#include "viewing/BestView.h"

#include <cmath>

std::optional<EdgeRect> BestViewRect(int screenWidth, int screenHeight, int areaWidth,
                                     int areaHeight, int pictureWidth, int pictureHeight) {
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
    // The fitted size is kept in single precision like its inputs: in double, a quotient
    // such as 768 / 351 * 351 lands a hair under the whole number and a square picture's
    // left edge would come out one pixel off centre.
    if (double(fW) / fH >= double(pw) / ph) {
        const float sw = float(double(fH) / ph * pw);
        r.Left = trunc((SW - fW) * 0.5 + (fW - double(sw)) * 0.5);
        r.Top = trunc((SH - fH) * 0.5);
        r.Right = trunc((SW - fW) * 0.5 + fW - (fW - double(sw)) * 0.5);
        r.Bottom = trunc(double(screenHeight / 2) + fH * 0.5);
    } else {
        const float sh = float(double(fW) / pw * ph);
        r.Left = trunc((SW - fW) * 0.5);
        r.Top = trunc((SH - fH) * 0.5 + (fH - double(sh)) * 0.5);
        r.Right = trunc(double(screenWidth / 2) + fW * 0.5);
        r.Bottom = trunc((SH - fH) * 0.5 + fH - (fH - double(sh)) * 0.5);
    }
    return r;
}
