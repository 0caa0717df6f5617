#include "app/Unit2.h"
#include "viewing/Unit2_2.h"

#include "viewing/BestView.h"
#include "viewing/DemonstrationLayout.h"
#include "platform/Desktop.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/PictureKind.h"
#include "platform/Screen.h"

#include <QPainter>

namespace {
// The screen as the desktop would show the picture with this placement. A picture
// without pixels, or a placement that is not one of the four codes, leaves the plain
// desktop colour.
QImage DemonstrationCanvas(QSize screen, const QString &attribute, const WorkBitmap &picture,
                           int bestWidth, int bestHeight) {
    QImage canvas(screen, QImage::Format_RGB32);
    canvas.fill(CurrentDesktop().BackgroundColor());
    if (picture.IsEmpty())
        return canvas;
    const int W = picture.Width();
    const int H = picture.Height();
    QPainter painter(&canvas);
    if (attribute == QLatin1String("B")) {
        if (const auto target =
                BestViewRect(screen.width(), screen.height(), bestWidth, bestHeight, W, H))
            StretchDraw(painter, target->ToQRect(), picture);
    } else if (attribute == QLatin1String("S")) {
        StretchDraw(painter, QRect(QPoint(0, 0), screen), picture);
    } else if (attribute == QLatin1String("N")) {
        if (const auto grid = TileLayout(screen.width(), screen.height(), W, H)) {
            // One textured fill over the tiles' area puts every pixel where the copies
            // drawn one by one would, without thousands of draws for a tiny picture.
            const QImage tile = picture.Image().convertToFormat(QImage::Format_RGB32);
            painter.setBrushOrigin(grid->Position(0, 0));
            painter.fillRect(grid->Covered().intersected(canvas.rect()), QBrush(tile));
        }
    } else if (attribute == QLatin1String("C")) {
        DrawUnscaled(painter, CentreOffset(screen.width(), screen.height(), W, H), picture);
    }
    return canvas;
}
} // namespace

void TForm1::sp4Click() {
    const std::optional<int> row = FirstSelectedEntry();
    if (!row)
        return;
    const PictureEntry entry = Pictures->Entry(*row);
    if (!FileExists(entry.Path))
        return;

    // Loaded and drawn aside: a picture that fails to decode shows its error, and neither
    // the viewer nor the work bitmap changes.
    ::WorkBitmap bitmap = WorkBitmap;
    ::WorkJpeg jpeg = WorkJpeg;
    // No picture of an entry of another kind: the plain desktop colour is shown.
    const bool loaded = LoadPictureByKind(PictureKindOfType(entry.Type), OtherKind::LoadsNothing,
                                          entry.Path, bitmap, jpeg);
    const QImage canvas = DemonstrationCanvas(ScreenSize(), entry.Attribute,
                                              loaded ? bitmap : ::WorkBitmap(), BestWidth,
                                              BestHeight);
    if (loaded) {
        WorkBitmap = bitmap;
        WorkJpeg = jpeg;
    }
    Form2->ShowFullScreen(canvas);
}
