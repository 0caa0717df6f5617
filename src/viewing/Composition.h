#pragma once

#include "imaging/Pictures.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

class QPainter;

// Every canvas the program draws a picture on: the preview box, the options dialog's
// background preview, the full-size viewer, the demonstration and the best-view
// wallpaper. A canvas is a background with the picture laid out on it.

// What lies under the picture: a copy of a backdrop picture at its own size, or a plain
// canvas of one colour.
struct Background {
    QImage Backdrop; // when not null, the canvas; Size and Colour are then unused
    QSize Size;
    QColor Colour;

    static Background Picture(const QImage &backdrop) { return {backdrop, QSize(), QColor()}; }
    static Background Plain(QSize size, const QColor &colour) { return {QImage(), size, colour}; }
};

// How the picture is laid on the canvas.
struct PictureLayout {
    enum Kind {
        None,      // the background alone
        Fitted,    // stretched into Box at the top-left corner, proportions kept
        BestView,  // stretched into the best-view rectangle of a working area of Box
        Stretched, // stretched over the whole canvas
        Tiled,     // unscaled copies from the top-left corner
        Centred,   // unscaled, in the middle
    };
    Kind How = None;
    QSize Box;

    static PictureLayout Nothing() { return {None, QSize()}; }
    static PictureLayout FitInto(QSize box) { return {Fitted, box}; }
    static PictureLayout BestViewIn(QSize area) { return {BestView, area}; }
    static PictureLayout Stretch() { return {Stretched, QSize()}; }
    static PictureLayout Tile() { return {Tiled, QSize()}; }
    static PictureLayout Centre() { return {Centred, QSize()}; }
};

// The layout of a placement code on the screen: "B" the best view in a working area of
// `bestArea`, "S" stretched, "N" tiled, "C" centred. Any other code shows no picture.
PictureLayout PlacementLayout(const QString &code, QSize bestArea);

// Where a picture of `picture` lands on a canvas of `canvas`: the rectangle it is
// stretched into or, centred, drawn at; tiled, the part of the canvas the tiles cover.
// Nothing when no pixel of it is drawn by its layout's rule: no layout, a picture or a
// working area without width or height.
std::optional<QRect> PictureArea(QSize canvas, const PictureLayout &layout, QSize picture);

// Lays a picture out on a painter over the canvas at `canvas` on its device. The layout is
// measured from `measured`, the picture's true size; `pixels` is drawn, and for a
// stretched layout may hold a reduced decode of the picture. Throws the decoder's errors;
// false when the pixels to draw could not be had (memory for them): nothing was drawn.
bool DrawLaidOut(QPainter &painter, const QRect &canvas, const PictureLayout &layout,
                 QSize measured, const BitmapPicture &pixels);

// The background with the picture laid out on it, in 32-bit RGB. Throws the decoder's
// errors; nothing is drawn for a picture without pixels.
QImage Compose(const Background &background, const PictureLayout &layout,
               const BitmapPicture &picture);
// The same with the layout measured from `measured` (see DrawLaidOut).
QImage Compose(const Background &background, const PictureLayout &layout, QSize measured,
               const BitmapPicture &pixels);
