/*
 * Decides, from the picture's kind, the placement letter and the monitors, what work turns a
 * picture into the wallpaper, without reading or writing any file. PlanWallpaper fills the plan
 * except Bitmaps, which the caller sets after reserving BitmapCount() paths. WallpaperValue,
 * PlannedStateLines and PlannedSpec then read the finished plan.
 */
#include "activation/WallpaperPlan.h"

#include "activation/ActivationFiles.h"
#include "activation/MonitorComposition.h"
#include "imaging/PictureKind.h"
#include "platform/Paths.h"
#include "viewing/Placement.h"

// Example: three monitors, composed and not spanned, give 3; spanned or converted give 1; a
// picture shown as it is gives 0.
int WallpaperPlan::BitmapCount() const {
    switch (Use) {
    case PictureUse::AsIs:
        return 0;
    case PictureUse::Convert:
        return 1;
    case PictureUse::Compose:
        return Spanned ? 1 : int(Monitors.size());
    }
    return 0;
}

WallpaperPlan PlanWallpaper(const WallpaperPlanInput &input) {
    WallpaperPlan plan;
    plan.Picture = input.Picture;
    // Only the attribute's first letter counts; an empty one is no placement.
    const std::optional<Placement> placement = PlacementOfLetter(input.Attribute);
    // A kind taken from the content overrides the one guessed from the file name.
    const PictureKind kind = input.Kind.value_or(PictureKindOfPath(input.Picture));
    const bool isBmp = kind == PictureKind::Bitmap;
    // Every other picture is decoded and written as a bitmap for the desktop.
    const bool isDecoded = kind != PictureKind::Bitmap && kind != PictureKind::Other;

    if (placement) {
        const PlacementDesktopValues values = DesktopValuesOf(*placement);
        plan.Tile = values.Tile;
        plan.Style = values.Style;
    }
    plan.Fit = FitOf(placement.value_or(Placement::Centre));
    // With no placement, Fit defaults to Centre and the desktop is told to keep its own placement.
    plan.KeepPlacement = !placement;

    // Best on a picture of kind Other falls through to AsIs; any non-best placement converts
    // decoded kinds and leaves bitmaps as they are.
    if (placement == Placement::Best && (isBmp || isDecoded)) {
        plan.Use = PictureUse::Compose;
        plan.Monitors = input.Monitors;
        plan.Area =
            MonitorWorkingArea(input.BestWidth, input.BestHeight, input.Monitors, input.BestArea);
        // One monitor keeps its plain wallpaper, whatever the desktop does with several.
        plan.Spanned = input.DesktopSpans && input.Monitors.size() > 1;
    } else if (isDecoded) {
        plan.Use = PictureUse::Convert;
    }
    return plan;
}

QString WallpaperValue(const WallpaperPlan &plan) {
    // With no bitmaps made, the picture's own path is the wallpaper.
    return plan.Bitmaps.isEmpty() ? plan.Picture : plan.Bitmaps.first();
}

QStringList PlannedStateLines(const WallpaperPlan &plan) {
    return StateFileLines(plan.Bitmaps);
}

WallpaperSpec PlannedSpec(const WallpaperPlan &plan) {
    WallpaperSpec spec;
    spec.File = WallpaperValue(plan);
    spec.Fit = plan.Fit;
    spec.KeepPlacement = plan.KeepPlacement;
    spec.Spanned = plan.Spanned;
    // Several monitors, each with its own composition.
    if (plan.Use == PictureUse::Compose && !plan.Spanned && plan.Monitors.size() > 1 &&
        plan.Bitmaps.size() == qsizetype(plan.Monitors.size()))
        for (size_t i = 0; i < plan.Monitors.size(); ++i)
            spec.Monitors.push_back({plan.Monitors[i], plan.Bitmaps[qsizetype(i)]});
    return spec;
}
