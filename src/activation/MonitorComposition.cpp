#include "activation/MonitorComposition.h"

#include <QPainter>

namespace {
std::optional<EdgeRect> RectFor(const WorkBitmap &picture, QSize monitor,
                                std::optional<QSize> area) {
    const QSize working = area.value_or(monitor);
    return BestViewRect(monitor.width(), monitor.height(), working.width(), working.height(),
                        picture.Width(), picture.Height());
}

// The picture's pixels, decoded once at the largest size any monitor draws it at.
WorkBitmap DecodedFor(const WorkBitmap &picture, const std::vector<Monitor> &monitors,
                      std::optional<QSize> area) {
    QSize largest(0, 0);
    for (const Monitor &monitor : monitors)
        if (const auto rect = RectFor(picture, monitor.Geometry.size(), area))
            largest = largest.expandedTo(rect->ToQRect().size());
    WorkBitmap decoded;
    if (!largest.isEmpty())
        decoded.SetImage(picture.ImageAtLeast(largest));
    return decoded;
}

QImage BlackCanvas(QSize size) {
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    return canvas;
}
} // namespace

std::optional<QSize> MonitorWorkingArea(int bestWidth, int bestHeight,
                                        const std::vector<Monitor> &monitors) {
    const QSize area(bestWidth, bestHeight);
    if (!monitors.empty() && monitors.front().Geometry.size() == area)
        return std::nullopt;
    return area;
}

std::vector<MonitorBestView> ComposeBestViews(const WorkBitmap &picture,
                                              const std::vector<Monitor> &monitors,
                                              std::optional<QSize> area) {
    const WorkBitmap decoded = DecodedFor(picture, monitors, area);
    std::vector<MonitorBestView> views;
    for (const Monitor &monitor : monitors) {
        const QSize size = monitor.Geometry.size();
        QImage canvas = BlackCanvas(size);
        const auto rect = RectFor(picture, size, area);
        if (rect && !decoded.IsEmpty()) {
            QPainter painter(&canvas);
            StretchDraw(painter, rect->ToQRect(), decoded);
        }
        MonitorBestView view{monitor, rect, WorkBitmap()};
        view.Bitmap.SetImage(canvas);
        views.push_back(std::move(view));
    }
    return views;
}

SpannedBestView ComposeSpannedBestView(const WorkBitmap &picture,
                                       const std::vector<Monitor> &monitors,
                                       std::optional<QSize> area) {
    QRect box;
    for (const Monitor &monitor : monitors)
        box = box.united(monitor.Geometry);
    SpannedBestView spanned{box.topLeft(), WorkBitmap()};
    QImage canvas = BlackCanvas(box.size());
    const WorkBitmap decoded = DecodedFor(picture, monitors, area);
    if (!decoded.IsEmpty()) {
        QPainter painter(&canvas);
        for (const Monitor &monitor : monitors) {
            const QRect where = monitor.Geometry.translated(-box.topLeft());
            const auto rect = RectFor(picture, where.size(), area);
            if (!rect)
                continue;
            // A working area larger than the monitor reaches past its edges; that part
            // belongs to no other monitor's view.
            painter.setClipRect(where);
            StretchDraw(painter, rect->ToQRect().translated(where.topLeft()), decoded);
        }
    }
    spanned.Bitmap.SetImage(canvas);
    return spanned;
}
