#include "activation/WallpaperPlan.h"

#include "activation/ActivationFiles.h"
#include "activation/MonitorComposition.h"
#include "platform/Paths.h"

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
    // An empty attribute is just another text that is not a placement code.
    const QChar a = input.Attribute.isEmpty() ? QChar() : input.Attribute[0];
    const QString extension = UpperCaseAscii(ExtractFileExt(input.Picture));
    const bool isBmp = extension == QLatin1String(".BMP");
    const bool isJpeg = extension == QLatin1String(".JPG");

    if (a == QLatin1Char('C') || a == QLatin1Char('B')) {
        plan.Tile = QStringLiteral("0");
        plan.Style = QStringLiteral("0");
    } else if (a == QLatin1Char('N')) {
        plan.Tile = QStringLiteral("1");
        plan.Style = QStringLiteral("0");
    } else if (a == QLatin1Char('S')) {
        plan.Tile = QStringLiteral("0");
        plan.Style = QStringLiteral("2");
    }
    plan.Fit = a == QLatin1Char('N')   ? WallpaperFit::Tile
               : a == QLatin1Char('S') ? WallpaperFit::Stretch
               : a == QLatin1Char('B') ? WallpaperFit::Composed
                                       : WallpaperFit::Centre;

    if (a == QLatin1Char('B') && (isBmp || isJpeg)) {
        plan.Use = PictureUse::Compose;
        plan.Monitors = input.Monitors;
        plan.Area = MonitorWorkingArea(input.BestWidth, input.BestHeight, input.Monitors);
        // One monitor keeps its plain wallpaper, whatever the desktop does with several.
        plan.Spanned = input.DesktopSpans && input.Monitors.size() > 1;
    } else if (isJpeg) {
        plan.Use = PictureUse::Convert;
    }
    return plan;
}

QString WallpaperValue(const WallpaperPlan &plan) {
    return plan.Bitmaps.isEmpty() ? plan.Picture : plan.Bitmaps.first();
}

QStringList PlannedStateLines(const WallpaperPlan &plan) {
    return StateFileLines(plan.Bitmaps);
}

WallpaperSpec PlannedSpec(const WallpaperPlan &plan) {
    WallpaperSpec spec;
    spec.File = WallpaperValue(plan);
    spec.Fit = plan.Fit;
    spec.Spanned = plan.Spanned;
    // Several monitors, each with its own composition.
    if (plan.Use == PictureUse::Compose && !plan.Spanned && plan.Monitors.size() > 1 &&
        plan.Bitmaps.size() == qsizetype(plan.Monitors.size()))
        for (size_t i = 0; i < plan.Monitors.size(); ++i)
            spec.Monitors.push_back({plan.Monitors[i], plan.Bitmaps[qsizetype(i)]});
    return spec;
}
