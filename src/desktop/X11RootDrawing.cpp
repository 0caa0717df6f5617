/*
 * Draws the picture for the X11 root window. Compose paints a whole-root RGB32 image on the border
 * colour. With a spanned spec it draws one picture at the origin; otherwise it places each
 * monitor's picture in that monitor's rectangle according to the fit. Pictures come from
 * spec.Drawn or are read from the file, and each file is looked up only once. DrawnMonitors lets
 * the caller skip the whole-root image when the drawn monitor pictures can be used as they are.
 * SwapPixelBytes reverses each 32-bit pixel for a server of the other byte order.
 */
#include "desktop/X11RootDesktop.h"
#include "desktop/X11RootParts.h"

#include "imaging/PictureKind.h"
#include "imaging/Pictures.h"

#include <QPainter>
#include <QtEndian>

#include <map>

// The root window's picture drawn here: each monitor's picture placed on the border colour.

namespace {
void DrawPlaced(QPainter &painter, const QImage &picture, const QRect &area, WallpaperFit fit) {
    painter.save();
    painter.setClipRect(area);
    switch (fit) {
    case WallpaperFit::Tile:
        // Copies are laid from the area's top-left corner, one picture size apart, and the clip
        // cuts off whatever runs past the area.
        for (int y = area.top(); y <= area.bottom(); y += picture.height())
            for (int x = area.left(); x <= area.right(); x += picture.width())
                painter.drawImage(QPoint(x, y), picture);
        break;
    case WallpaperFit::Stretch:
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(area, picture);
        break;
    case WallpaperFit::Centre:
    case WallpaperFit::Composed: {
        // Composed pictures have the monitor's size already, so centring shows them as they are.
        const QPoint at(area.x() + (area.width() - picture.width()) / 2,
                        area.y() + (area.height() - picture.height()) / 2);
        painter.drawImage(at, picture);
        break;
    }
    }
    painter.restore();
}
} // namespace

namespace x11 {
void SwapPixelBytes(QImage &image) {
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qbswap(line[x]);
    }
}

std::optional<std::vector<PlacedImage>> DrawnMonitors(const WallpaperSpec &spec,
                                                      const std::vector<Monitor> &monitors,
                                                      QSize rootSize, bool swapped) {
    // Pictures are used as drawn only when each one goes on a single monitor unscaled and needs no
    // byte swap.
    if (spec.Spanned || spec.Drawn.isEmpty() || swapped ||
        (spec.Fit != WallpaperFit::Composed && spec.Fit != WallpaperFit::Centre))
        return std::nullopt;
    std::vector<PlacedImage> drawn;
    for (const Monitor &monitor : monitors) {
        const auto it = spec.Drawn.constFind(FileForMonitorAt(spec, monitor.Geometry));
        // If any monitor lacks an exact-size RGB32 drawing, or lies partly outside the root, every
        // monitor falls back to Compose.
        if (it == spec.Drawn.constEnd() || it->size() != monitor.Geometry.size() ||
            it->format() != QImage::Format_RGB32 ||
            !QRect(QPoint(0, 0), rootSize).contains(monitor.Geometry))
            return std::nullopt;
        drawn.emplace_back(monitor.Geometry, *it);
    }
    return drawn;
}
} // namespace x11

QImage X11RootDesktop::Compose(const WallpaperSpec &spec, QSize rootSize,
                               const std::vector<Monitor> &monitors, QString *failed) {
    QImage root(rootSize, QImage::Format_RGB32);
    root.fill(spec.Border);
    std::map<QString, QImage> pictures;
    // A failed load is cached as a null image, so a file is tried once and the name of the
    // unreadable file goes to *failed.
    auto picture = [&](const QString &file) -> const QImage * {
        auto it = pictures.find(file);
        if (it == pictures.end()) {
            // What the program just drew, or the file read with the program's own decoders,
            // so that the desktop shows what the program's views show.
            QImage image = spec.Drawn.value(file).convertToFormat(QImage::Format_RGB32);
            if (image.isNull())
                try {
                    BitmapPicture bitmap;
                    JpegPicture jpeg;
                    if (LoadPictureByKind(PictureKindOfPath(file), OtherKind::ReadAsJpeg, file,
                                          bitmap, jpeg))
                        image = OpaqueOverBlack(bitmap.Image());
                } catch (...) {
                    image = QImage();
                }
            it = pictures.emplace(file, image).first;
        }
        if (it->second.isNull()) {
            if (failed)
                *failed = file;
            return nullptr;
        }
        return &it->second;
    };

    QPainter painter(&root);
    if (spec.Spanned) {
        const QImage *whole = picture(spec.File);
        if (!whole)
            return QImage();
        painter.drawImage(QPoint(0, 0), *whole);
        return root;
    }
    for (const Monitor &monitor : monitors) {
        const QImage *image = picture(FileForMonitorAt(spec, monitor.Geometry));
        if (!image)
            return QImage();
        DrawPlaced(painter, *image, monitor.Geometry, spec.Fit);
    }
    return root;
}
