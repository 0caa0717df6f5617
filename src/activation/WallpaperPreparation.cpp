// Making a picture ready to be the wallpaper: loaded, checked, and the bitmaps the
// desktop needs written under fresh names.
#include "activation/WallpaperChange.h"

#include "activation/ActivationFiles.h"
#include "activation/MonitorComposition.h"
#include "activation/OwnBitmaps.h"
#include "activation/WallpaperPlan.h"
#include "desktop/Desktop.h"
#include "imaging/PictureKind.h"
#include "imaging/Pictures.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFileInfo>

#include <new>

namespace {
std::vector<Monitor> RequestedMonitors(const WallpaperRequest &request) {
    if (!request.Monitors.empty())
        return request.Monitors;
    return {Monitor{QString(), QRect(QPoint(0, 0), request.Screen), true}};
}

// The largest monitor in each direction: a picture the desktop stretches over every
// monitor need not be larger than this.
QSize LargestMonitor(const std::vector<Monitor> &monitors) {
    QSize largest(0, 0);
    for (const Monitor &monitor : monitors)
        largest = largest.expandedTo(monitor.Geometry.size());
    return largest;
}

void RemoveMade(const QStringList &saved, const QString &windowsDir) {
    for (const QString &path : saved)
        DeleteFileAt(path);
    QDir().rmdir(OwnBitmapFolder(windowsDir)); // only when nothing else is in it
}

// Draws the bitmaps the plan makes, in the plan's order, and saves each under a fresh
// name as soon as it is drawn, so that no more than one is in memory besides the
// picture. A failed save, or memory that cannot be had, leaves none of them behind.
// When `drawn` is given (a desktop that draws the wallpaper itself), each bitmap's pixels
// are kept there by its path instead, all of them until the desktop has them.
QStringList MakePlannedBitmaps(const WallpaperPlan &plan, const std::vector<Monitor> &monitors,
                               const BitmapPicture &picture, const QString &windowsDir,
                               QHash<QString, QImage> *drawn) {
    QStringList saved;
    const auto save = [&](const BitmapPicture &bitmap) {
        saved << NewBitmapPath(plan.Picture, windowsDir);
        bitmap.SaveToFile(saved.last());
        if (drawn)
            drawn->insert(saved.last(), bitmap.Image());
    };
    try {
        if (plan.Use == PictureUse::Convert && plan.Fit == WallpaperFit::Stretch) {
            // The desktop stretches it over each monitor: a decode that still covers the
            // largest one shows the same, for a fraction of the memory and time.
            BitmapPicture reduced;
            reduced.SetImage(picture.ImageAtLeast(LargestMonitor(monitors)));
            picture.ForgetDecoded();
            if (reduced.IsEmpty())
                throw std::bad_alloc();
            save(reduced);
        } else if (plan.Use == PictureUse::Convert) {
            save(picture);
        } else if (plan.Use == PictureUse::Compose && plan.Spanned) {
            save(ComposeSpannedBestView(picture, plan.Monitors, plan.Area).Bitmap);
        } else if (plan.Use == PictureUse::Compose) {
            ComposeBestViewsEach(picture, plan.Monitors, plan.Area,
                                 [&](MonitorBestView &&view) { save(view.Bitmap); });
        }
    } catch (const std::bad_alloc &) {
        RemoveMade(saved, windowsDir);
        throw EOutOfMemory(plan.Picture);
    } catch (...) {
        RemoveMade(saved, windowsDir);
        throw;
    }
    return saved;
}
} // namespace

WallpaperResult PrepareWallpaper(const WallpaperRequest &request, const Desktop &desktop,
                                 BitmapPicture &bitmap, JpegPicture &jpeg) {
    const QString &p = request.Picture;
    WallpaperPlanInput input;
    input.Picture = p;
    input.Attribute = request.Attribute;
    input.Monitors = RequestedMonitors(request);
    input.DesktopSpans = desktop.SpansMonitors();
    input.BestWidth = request.BestWidth;
    input.BestHeight = request.BestHeight;
    input.BestArea = request.BestArea;
    const PictureKind kind = PictureKindOfPath(p);
    input.Kind = PictureKindOfFile(p, kind);
    WallpaperPlan plan = PlanWallpaper(input);

    // The desktop is never pointed at a file that is not there.
    if (p.isEmpty() || !QFileInfo(p).isFile())
        throw EFOpenError(p);

    // Only a picture of a kind the program lists becomes the wallpaper; a desktop shown any
    // other file shows nothing, or a picture of its own choosing.
    if (kind == PictureKind::Other)
        throw EInvalidGraphic();
    WallpaperResult result;
    QHash<QString, QImage> drawn;
    if (plan.Use == PictureUse::AsIs) {
        // Shown as it is, but a bitmap only when it is one at all.
        ReadBmpSize(p);
    } else {
        LoadPictureByKind(kind, OtherKind::ReadAsJpeg, p, bitmap, jpeg);
        // A JPEG cut short would become a wallpaper grey below the cut.
        bitmap.RequireCompleteData();
        if (plan.Use == PictureUse::Compose) {
            // A picture or working area without width or height has no fit: it stays black.
            const QSize primary = plan.Monitors.front().Geometry.size();
            const QSize area = plan.Area.value_or(primary);
            result.DrawRect = BestViewRect(primary.width(), primary.height(), area.width(),
                                           area.height(), bitmap.Width(), bitmap.Height());
        }
        // A desktop that draws the wallpaper itself gets the pixels just written with them.
        plan.Bitmaps = MakePlannedBitmaps(plan, input.Monitors, bitmap, request.WindowsDir,
                                          desktop.DrawsWallpaper() ? &drawn : nullptr);
    }
    result.Wallpaper = WallpaperValue(plan);
    result.Tile = plan.Tile;
    result.Style = plan.Style;
    result.StateLines = PlannedStateLines(plan);
    result.Made = plan.Bitmaps;
    result.Fit = plan.Fit;
    result.Spec = PlannedSpec(plan);
    if (!request.WindowsDir.isEmpty())
        result.Spec.BitmapFolder = OwnBitmapFolder(request.WindowsDir);
    result.Spec.Drawn = std::move(drawn);
    return result;
}
