/*
 * Maps each placement to its one-letter code, the desktop's tile and style values, and the
 * wallpaper fit, and parses a letter back by matching it against every placement's letter.
 */
#include "viewing/Placement.h"

QChar PlacementLetter(Placement placement) {
    switch (placement) {
    case Placement::Centre:
        return QLatin1Char('C');
    case Placement::Tile:
        return QLatin1Char('N');
    case Placement::Stretch:
        return QLatin1Char('S');
    case Placement::Best:
        break;
    }
    // Best leaves the switch so that the function returns on every path, also for a value outside
    // the enum.
    return QLatin1Char('B');
}

QString PlacementCode(Placement placement) {
    return QString(PlacementLetter(placement));
}

std::optional<Placement> PlacementOfLetter(QStringView text) {
    if (text.isEmpty())
        return std::nullopt;
    // Only the first character is compared, so "Cx" yields Centre; PlacementOfCode rejects it by
    // its length first.
    for (const Placement placement : AllPlacements)
        if (text.front() == PlacementLetter(placement))
            return placement;
    return std::nullopt;
}

std::optional<Placement> PlacementOfCode(QStringView code) {
    return code.size() == 1 ? PlacementOfLetter(code) : std::nullopt;
}

PlacementDesktopValues DesktopValuesOf(Placement placement) {
    switch (placement) {
    case Placement::Tile:
        return {QStringLiteral("1"), QStringLiteral("0")};
    case Placement::Stretch:
        return {QStringLiteral("0"), QStringLiteral("2")};
    case Placement::Centre:
    case Placement::Best:
        break;
    }
    // Centre and Best both give tile "0" and style "0".
    return {QStringLiteral("0"), QStringLiteral("0")};
}

WallpaperFit FitOf(Placement placement) {
    switch (placement) {
    case Placement::Tile:
        return WallpaperFit::Tile;
    case Placement::Stretch:
        return WallpaperFit::Stretch;
    case Placement::Best:
        return WallpaperFit::Composed;
    case Placement::Centre:
        break;
    }
    return WallpaperFit::Centre;
}
