#pragma once

#include "desktop/DesktopTypes.h"

#include <QString>
#include <QStringView>

#include <optional>

// How a list entry's picture is laid on the desktop. Each is stored as one letter in list
// files and options ("C", "N", "S", "B"); "R" in the options is no placement but the
// rule that picks one by resolution.
enum class Placement { Centre, Tile, Stretch, Best };

inline constexpr Placement AllPlacements[] = {Placement::Centre, Placement::Tile,
                                              Placement::Stretch, Placement::Best};

// The options' letter for choosing the placement by the picture's resolution.
inline const QString ByResolutionCode = QStringLiteral("R");

// Nothing for any text that is not exactly one of the four letters.
std::optional<Placement> PlacementOfCode(QStringView code);
// The same for the first letter of a text (nothing for an empty text).
std::optional<Placement> PlacementOfLetter(QStringView text);
QChar PlacementLetter(Placement placement);
QString PlacementCode(Placement placement);

// The desktop's pair of values for a placement: "TileWallpaper" and "WallpaperStyle".
struct PlacementDesktopValues {
    QString Tile;
    QString Style;
};
PlacementDesktopValues DesktopValuesOf(Placement placement);

// How the desktop lays the file: a best view is a bitmap already composed to the screen.
WallpaperFit FitOf(Placement placement);
