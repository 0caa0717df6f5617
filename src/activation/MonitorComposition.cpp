#include "activation/MonitorComposition.h"

#include "imaging/JpegCodec.h"
#include "viewing/Composition.h"

#include <QPainter>

namespace {
std::optional<EdgeRect> RectFor(const BitmapPicture &picture, QSize monitor,
                                std::optional<QSize> area) {
    const QSize working = area.value_or(monitor);
    return BestViewRect(monitor.width(), monitor.height(), working.width(), working.height(),
                        picture.Width(), picture.Height());
}

// The picture's pixels, decoded once at the largest size any monitor draws it at.
BitmapPicture DecodedFor(const BitmapPicture &picture, const std::vector<Monitor> &monitors,
                         std::optional<QSize> area) {
    QSize largest(0, 0);
    for (const Monitor &monitor : monitors)
        if (const auto rect = RectFor(picture, monitor.Geometry.size(), area))
            largest = largest.expandedTo(rect->ToQRect().size());
    BitmapPicture decoded;
    if (!largest.isEmpty())
        decoded.SetImage(picture.ImageAtLeast(largest));
    // From here the composition holds the only copy: a picture composed once is not
    // kept decoded twice.
    picture.ForgetDecoded();
    return decoded;
}

QSize PictureSize(const BitmapPicture &picture) {
    return QSize(picture.Width(), picture.Height());
}
} // namespace

std::optional<QSize> MonitorWorkingArea(int bestWidth, int bestHeight,
                                        const std::vector<Monitor> &monitors) {
    const QSize area(bestWidth, bestHeight);
    if (!monitors.empty() && monitors.front().Geometry.size() == area)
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

void ComposeBestViewsEach(const BitmapPicture &picture, const std::vector<Monitor> &monitors,
                          std::optional<QSize> area,
                          const std::function<void(MonitorBestView &&)> &take) {
    BitmapPicture decoded = DecodedFor(picture, monitors, area);
    // The decode is scaled to each monitor's rectangle as its draw would scale it, once for
    // monitors alike; when every monitor shows the picture at one size, the larger decode
    // is let go as soon as it is scaled, before any bitmap is drawn.
    std::optional<QSize> common;
    bool alike = true;
    for (const Monitor &monitor : monitors)
        if (const auto rect = RectFor(picture, monitor.Geometry.size(), area)) {
            const QSize size = rect->ToQRect().size();
            alike = alike && (!common || *common == size);
            common = size;
        }
    BitmapPicture scaled;
    QSize scaledSize;
    for (const Monitor &monitor : monitors) {
        const QSize size = monitor.Geometry.size();
        MonitorBestView view{monitor, RectFor(picture, size, area), BitmapPicture()};
        const BitmapPicture *pixels = &decoded;
        if (view.DrawRect) {
            const QSize drawn = view.DrawRect->ToQRect().size();
            // Larger ones are drawn through the painter's transform, not scaled whole.
            const bool scalable = qint64(drawn.width()) * drawn.height() <= qint64(64) << 20;
            if (scalable && drawn != scaledSize && !decoded.IsEmpty() &&
                drawn != QSize(decoded.Width(), decoded.Height())) {
                scaled.SetImage(QImage()); // the previous size's pixels go first
                scaled.SetImage(
                    decoded.Image().scaled(drawn, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
                scaledSize = drawn;
                if (alike) {
                    decoded = BitmapPicture();
                    ReleaseIdleFrames();
                }
            }
            if (drawn == scaledSize)
                pixels = &scaled;
        }
        view.Bitmap.SetImage(Compose(Background::Plain(size, Qt::black),
                                     PictureLayout::BestViewIn(area.value_or(size)),
                                     PictureSize(picture), *pixels));
        take(std::move(view));
    }
}

SpannedBestView ComposeSpannedBestView(const BitmapPicture &picture,
                                       const std::vector<Monitor> &monitors,
                                       std::optional<QSize> area) {
    QRect box;
    for (const Monitor &monitor : monitors)
        box = box.united(monitor.Geometry);
    SpannedBestView spanned{box.topLeft(), BitmapPicture()};
    QImage canvas = Compose(Background::Plain(box.size(), Qt::black), PictureLayout::Nothing(),
                            BitmapPicture());
    const BitmapPicture decoded = DecodedFor(picture, monitors, area);
    if (!decoded.IsEmpty()) {
        QPainter painter(&canvas);
        for (const Monitor &monitor : monitors) {
            const QRect where = monitor.Geometry.translated(-box.topLeft());
            // A working area larger than the monitor reaches past its edges; that part
            // belongs to no other monitor's view.
            painter.setClipRect(where);
            DrawLaidOut(painter, where, PictureLayout::BestViewIn(area.value_or(where.size())),
                        PictureSize(picture), decoded);
        }
    }
    spanned.Bitmap.SetImage(canvas);
    return spanned;
}
