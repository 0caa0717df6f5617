#include "activation/MonitorComposition.h"

#include "imaging/AreaScale.h"
#include "imaging/ImageMemory.h"
#include "imaging/JpegCodec.h"
#include "viewing/Composition.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <new>

namespace {
std::optional<EdgeRect> RectFor(const BitmapPicture &picture, QSize monitor,
                                std::optional<QSize> area) {
    const QSize working = area.value_or(monitor);
    return BestViewRect(monitor.width(), monitor.height(), working.width(), working.height(),
                        picture.Width(), picture.Height());
}

// The picture's pixels, decoded once at the largest size any monitor draws it at; throws
// std::bad_alloc when they cannot be had, rather than leave the canvas black.
BitmapPicture DecodedFor(const BitmapPicture &picture, const std::vector<Monitor> &monitors,
                         std::optional<QSize> area) {
    QSize largest(0, 0);
    for (const Monitor &monitor : monitors)
        if (const auto rect = RectFor(picture, monitor.Geometry.size(), area))
            largest = largest.expandedTo(rect->ToQRect().size());
    BitmapPicture decoded;
    if (!largest.isEmpty()) {
        decoded.SetImage(picture.ImageAtLeast(largest));
        if (decoded.IsEmpty())
            throw std::bad_alloc();
    }
    // From here the composition holds the only copy: a picture composed once is not
    // kept decoded twice.
    picture.ForgetDecoded();
    return decoded;
}

QSize PictureSize(const BitmapPicture &picture) {
    return QSize(picture.Width(), picture.Height());
}

// A black canvas; throws std::bad_alloc when its memory cannot be had.
QImage BlackCanvas(QSize size) {
    QImage canvas =
        Compose(Background::Plain(size, Qt::black), PictureLayout::Nothing(), BitmapPicture());
    if (canvas.isNull() && !size.isEmpty())
        throw std::bad_alloc();
    return canvas;
}

// Draws the picture as DrawLaidOut does; throws std::bad_alloc when its pixels cannot be had,
// rather than leave that part of the canvas black.
void DrawOrFail(QPainter &painter, const QRect &where, const PictureLayout &layout,
                const BitmapPicture &picture, const BitmapPicture &decoded) {
    if (!DrawLaidOut(painter, where, layout, PictureSize(picture), decoded))
        throw std::bad_alloc();
}
} // namespace

std::optional<QSize> MonitorWorkingArea(int bestWidth, int bestHeight,
                                        const std::vector<Monitor> &monitors, AreaKind kind) {
    const QSize area(bestWidth, bestHeight);
    if (kind == AreaKind::EachScreen)
        return std::nullopt;
    if (kind == AreaKind::Unmarked && !monitors.empty() && monitors.front().Geometry.size() == area)
        return std::nullopt;
    return area;
}

std::vector<MonitorBestView> ComposeBestViews(const BitmapPicture &picture,
                                              const std::vector<Monitor> &monitors,
                                              std::optional<QSize> area) {
    std::vector<MonitorBestView> views;
    ComposeBestViewsEach(picture, monitors, area,
                         [&views](MonitorBestView &&view) { views.push_back(std::move(view)); });
    return views;
}

namespace {
// A black canvas of the monitor's size with the decoded picture reduced into its rectangle
// straight from the decode; null where that cannot be done (a picture smaller than its
// rectangle, a rectangle reaching past the monitor), so the caller draws it the plain way.
QImage ReducedOnBlack(const QImage &decoded, QSize size, const std::optional<EdgeRect> &rect) {
    if (decoded.isNull() || !rect)
        return QImage();
    const QRect where = rect->ToQRect();
    QImage canvas = NewLargeImage(size, QImage::Format_RGB32);
    if (canvas.isNull() || where.width() > decoded.width() || where.height() > decoded.height() ||
        !canvas.rect().contains(where))
        return QImage();
    // Black only where the picture does not go: every pixel is written once.
    const QRgb black = qRgb(0, 0, 0);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(canvas.scanLine(y));
        if (y < where.top() || y > where.bottom()) {
            std::fill_n(line, size.width(), black);
        } else {
            std::fill_n(line, where.left(), black);
            std::fill(line + where.right() + 1, line + size.width(), black);
        }
    }
    if (!DrawAreaScaled(decoded, canvas, where))
        return QImage();
    return canvas;
}
} // namespace

void ComposeBestViewsEach(const BitmapPicture &picture, const std::vector<Monitor> &monitors,
                          std::optional<QSize> area,
                          const std::function<void(MonitorBestView &&)> &take) {
    BitmapPicture decoded = DecodedFor(picture, monitors, area);
    // Monitors of one size show the same bitmap: it is drawn once, for the first of them. The
    // decode goes as soon as the last bitmap drawn from it is done.
    std::vector<MonitorBestView> views;
    size_t lastDrawn = 0;
    for (size_t i = 0; i < monitors.size(); ++i) {
        const QSize size = monitors[i].Geometry.size();
        views.push_back({monitors[i], RectFor(picture, size, area), BitmapPicture()});
        if (i == 0 || size != monitors[i - 1].Geometry.size())
            lastDrawn = i;
    }
    BitmapPicture previous;
    for (size_t i = 0; i < views.size(); ++i) {
        MonitorBestView &view = views[i];
        const QSize size = view.Screen.Geometry.size();
        if (i > 0 && size == views[i - 1].Screen.Geometry.size()) {
            view.Bitmap = previous;
        } else {
            previous = BitmapPicture(); // the previous size's pixels go first
            QImage reduced =
                ReducedOnBlack(decoded.IsEmpty() ? QImage() : decoded.Image(), size, view.DrawRect);
            if (reduced.isNull()) {
                reduced = BlackCanvas(size);
                QPainter painter(&reduced);
                DrawOrFail(painter, reduced.rect(), PictureLayout::BestViewIn(area.value_or(size)),
                           picture, decoded);
            }
            view.Bitmap.SetImage(reduced);
            previous = view.Bitmap;
        }
        if (i == lastDrawn) {
            decoded = BitmapPicture();
            ReleaseIdleFrames();
        }
        take(std::move(view));
    }
}

namespace {
QRect LayoutOf(const Monitor &monitor) {
    return monitor.Layout.isEmpty() ? monitor.Geometry : monitor.Layout;
}

bool LaidOutAsDevice(const std::vector<Monitor> &monitors) {
    return std::all_of(monitors.begin(), monitors.end(),
                       [](const Monitor &m) { return m.Layout.isEmpty(); });
}
} // namespace

SpannedLayout SpannedLayoutOf(const std::vector<Monitor> &monitors) {
    SpannedLayout layout;
    QRect box;
    for (const Monitor &monitor : monitors)
        box = box.united(LayoutOf(monitor));
    layout.Origin = box.topLeft();
    if (LaidOutAsDevice(monitors)) {
        layout.Size = box.size();
        for (const Monitor &monitor : monitors)
            layout.Parts.push_back(monitor.Geometry.translated(-box.topLeft()));
        return layout;
    }
    // The desktop stretches the picture over its own layout. Drawn at the finest monitor's
    // density, every part is at least as sharp as its monitor.
    qreal density = 1;
    for (const Monitor &monitor : monitors) {
        const QRect where = LayoutOf(monitor);
        if (where.width() > 0)
            density = std::max(density, qreal(monitor.Geometry.width()) / where.width());
    }
    auto scaled = [density](int value) { return int(std::lround(value * density)); };
    layout.Size = QSize(scaled(box.width()), scaled(box.height()));
    for (const Monitor &monitor : monitors) {
        const QRect where = LayoutOf(monitor).translated(-box.topLeft());
        // Edges are scaled, not sizes, so that parts that meet still meet.
        layout.Parts.push_back(QRect(QPoint(scaled(where.left()), scaled(where.top())),
                                     QPoint(scaled(where.left() + where.width()) - 1,
                                            scaled(where.top() + where.height()) - 1)));
    }
    return layout;
}

SpannedBestView ComposeSpannedBestView(const BitmapPicture &picture,
                                       const std::vector<Monitor> &monitors,
                                       std::optional<QSize> area) {
    const SpannedLayout layout = SpannedLayoutOf(monitors);
    SpannedBestView spanned{layout.Origin, BitmapPicture()};
    QImage canvas = BlackCanvas(layout.Size);
    if (LaidOutAsDevice(monitors)) {
        const BitmapPicture decoded = DecodedFor(picture, monitors, area);
        if (!decoded.IsEmpty()) {
            QPainter painter(&canvas);
            for (size_t i = 0; i < monitors.size(); ++i) {
                const QRect where = layout.Parts[i];
                // A working area larger than the monitor reaches past its edges; that part
                // belongs to no other monitor's view.
                painter.setClipRect(where);
                DrawOrFail(painter, where, PictureLayout::BestViewIn(area.value_or(where.size())),
                           picture, decoded);
            }
        }
    } else {
        // Each monitor's own view, resized to its part where the densities differ.
        const std::vector<MonitorBestView> views = ComposeBestViews(picture, monitors, area);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (size_t i = 0; i < views.size(); ++i)
            painter.drawImage(layout.Parts[i], views[i].Bitmap.Image());
    }
    spanned.Bitmap.SetImage(canvas);
    return spanned;
}
