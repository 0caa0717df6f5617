/*
 * Turns placement codes into layouts, works out where a picture lands on a canvas under each
 * layout, and paints it. PictureArea holds the geometry, DrawLaidOut paints through it onto a
 * painter, and Compose builds an RGB32 canvas from a backdrop or a plain colour and draws on it.
 * An unknown code, a layout of None or a picture with no size leaves the background as it is.
 */
#include "viewing/Composition.h"

#include "viewing/BestView.h"
#include "viewing/DemonstrationLayout.h"
#include "viewing/PictureFit.h"
#include "viewing/Placement.h"

#include <QBrush>
#include <QPainter>

PictureLayout PlacementLayout(const QString &code, QSize bestArea) {
    const std::optional<Placement> placement = PlacementOfCode(code);
    if (!placement)
        return PictureLayout::Nothing();
    switch (*placement) {
    case Placement::Best:
        // Only best view takes the working area; the other placements use the whole canvas.
        return PictureLayout::BestViewIn(bestArea);
    case Placement::Stretch:
        return PictureLayout::Stretch();
    case Placement::Tile:
        return PictureLayout::Tile();
    case Placement::Centre:
        return PictureLayout::Centre();
    }
    // Reached only by a Placement value outside the listed cases.
    return PictureLayout::Nothing();
}

std::optional<QRect> PictureArea(QSize canvas, const PictureLayout &layout, QSize picture) {
    const int W = picture.width();
    const int H = picture.height();
    // A zero or negative measured size has no area under any layout.
    if (W <= 0 || H <= 0)
        return std::nullopt;
    switch (layout.How) {
    case PictureLayout::None:
        return std::nullopt;
    case PictureLayout::Fitted:
        // A fitted picture is placed by its box alone; the canvas size is not used.
        return FitRect(W, H, layout.Box.width(), layout.Box.height()).ToQRect();
    case PictureLayout::BestView:
        if (const auto rect = BestViewRect(canvas.width(), canvas.height(), layout.Box.width(),
                                           layout.Box.height(), W, H))
            return rect->ToQRect();
        return std::nullopt;
    case PictureLayout::Stretched:
        // A stretched picture covers the whole canvas, whatever its proportions.
        return QRect(QPoint(0, 0), canvas);
    case PictureLayout::Tiled:
        // The tiles' covered rectangle is clipped to the canvas, since edge tiles may reach past
        // it.
        return TileLayout(canvas.width(), canvas.height(), W, H)
            ->Covered()
            .intersected(QRect(QPoint(0, 0), canvas));
    case PictureLayout::Centred:
        return QRect(CentreOffset(canvas.width(), canvas.height(), W, H), picture);
    }
    return std::nullopt;
}

bool DrawLaidOut(QPainter &painter, const QRect &canvas, const PictureLayout &layout,
                 QSize measured, const BitmapPicture &pixels) {
    const std::optional<QRect> area = PictureArea(canvas.size(), layout, measured);
    // Nothing to draw counts as success; false comes only from a drawing step that failed.
    if (!area || pixels.IsEmpty())
        return true;
    // The area is relative to the canvas and is shifted to the device here.
    const QRect onDevice = area->translated(canvas.topLeft());
    switch (layout.How) {
    case PictureLayout::Tiled: {
        // One textured fill over the tiles' area puts every pixel where the copies drawn
        // one by one would, without thousands of draws for a tiny picture.
        const QImage tile = OpaqueOverBlack(pixels.Image());
        if (tile.isNull())
            return false;
        const QPoint origin = painter.brushOrigin();
        // Tiles start at the canvas corner; the old origin is restored afterwards so the caller's
        // later fills keep their own origin.
        painter.setBrushOrigin(canvas.topLeft());
        painter.fillRect(onDevice, QBrush(tile));
        painter.setBrushOrigin(origin);
        return true;
    }
    case PictureLayout::Centred:
        return DrawUnscaled(painter, onDevice.topLeft(), pixels);
    default:
        return StretchDraw(painter, onDevice, pixels);
    }
}

namespace {
QImage Canvas(const Background &background) {
    if (!background.Backdrop.isNull())
        return background.Backdrop.convertToFormat(QImage::Format_RGB32);
    QImage canvas(background.Size, QImage::Format_RGB32);
    canvas.fill(background.Colour);
    return canvas;
}
} // namespace

QImage Compose(const Background &background, const PictureLayout &layout, QSize measured,
               const BitmapPicture &pixels) {
    QImage canvas = Canvas(background);
    // The background is returned unpainted when there is nothing to draw, without opening a
    // painter.
    if (canvas.isNull() || pixels.IsEmpty() || !PictureArea(canvas.size(), layout, measured))
        return canvas;
    QPainter painter(&canvas);
    DrawLaidOut(painter, canvas.rect(), layout, measured, pixels);
    return canvas;
}

QImage Compose(const Background &background, const PictureLayout &layout,
               const BitmapPicture &picture) {
    // The picture's own size serves as the measured size.
    return Compose(background, layout, QSize(picture.Width(), picture.Height()), picture);
}
