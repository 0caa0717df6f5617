#pragma once

#include "activation/WorkingArea.h"
#include "desktop/DesktopTypes.h"
#include "imaging/Pictures.h"
#include "viewing/BestView.h"

#include <QPoint>
#include <QSize>

#include <functional>
#include <optional>
#include <vector>

// Best views composed for every monitor. Sizes and positions are device pixels. A working
// area of nothing stands for each monitor's own size.

// The working area to compose with: nothing for each monitor's own size, the area itself
// otherwise. `monitors` has the primary first.
std::optional<QSize> MonitorWorkingArea(int bestWidth, int bestHeight,
                                        const std::vector<Monitor> &monitors,
                                        AreaKind kind = AreaKind::Unmarked);

// One monitor's best view: a black bitmap of the monitor's size with the picture
// stretched into its best-view rectangle. No rectangle (and a black bitmap) when the
// picture or the working area has no width or height.
struct MonitorBestView {
    Monitor Screen;
    std::optional<EdgeRect> DrawRect; // in the monitor's own pixels
    BitmapPicture Bitmap;
};

// A bitmap for each monitor, in the order given. The picture is decoded once, at the
// smallest scale that still covers the largest monitor's best view.
std::vector<MonitorBestView> ComposeBestViews(const BitmapPicture &picture,
                                              const std::vector<Monitor> &monitors,
                                              std::optional<QSize> area);
// The same, handing each monitor's bitmap to `take` as soon as it is drawn, so that no
// more than one is held at a time. The picture's decoded pixels are given back first, and
// where every monitor shows the picture at one size it is scaled to that size once.
void ComposeBestViewsEach(const BitmapPicture &picture, const std::vector<Monitor> &monitors,
                          std::optional<QSize> area,
                          const std::function<void(MonitorBestView &&)> &take);

// Where each monitor's part lies in one picture spread across all monitors. The desktop
// stretches such a picture over the bounding box of its own layout of the monitors, so the
// parts are laid out as the desktop lays out the monitors: in device pixels where it does
// (X11, Windows, one scale), otherwise (a scaled Wayland session) in its logical layout
// drawn at the finest monitor's density. Origin is the box's top-left corner in that layout.
struct SpannedLayout {
    QPoint Origin;
    QSize Size;               // the picture's size
    std::vector<QRect> Parts; // one per monitor, in the order given, in the picture's pixels
};
SpannedLayout SpannedLayoutOf(const std::vector<Monitor> &monitors);

// One picture over the bounding box of all monitors, for a desktop that spreads one
// picture across them: the part over each monitor is that monitor's best view (resized to
// the part where monitors differ in scale), and what no monitor shows is black.
struct SpannedBestView {
    QPoint Origin;
    BitmapPicture Bitmap;
};
SpannedBestView ComposeSpannedBestView(const BitmapPicture &picture,
                                       const std::vector<Monitor> &monitors,
                                       std::optional<QSize> area);
