/*
 * Checks each placement's one-letter code in both directions, its desktop Tile and Style strings
 * and its wallpaper fit. It then checks that codes and first letters naming no placement are
 * refused.
 */
#include "viewing/Placement.h"

#include <gtest/gtest.h>

TEST(Placement, CodesDesktopValuesAndFits) {
    struct Case {
        Placement placement;
        const char *code;
        const char *tile;
        const char *style;
        WallpaperFit fit;
    };
    const Case cases[] = {
        {Placement::Centre, "C", "0", "0", WallpaperFit::Centre},
        {Placement::Tile, "N", "1", "0", WallpaperFit::Tile},
        {Placement::Stretch, "S", "0", "2", WallpaperFit::Stretch},
        {Placement::Best, "B", "0", "0", WallpaperFit::Composed},
    };
    for (const Case &c : cases) {
        // Tags every failure inside the loop with the code of its case.
        SCOPED_TRACE(c.code);
        EXPECT_EQ(PlacementCode(c.placement), c.code);
        EXPECT_EQ(PlacementOfCode(QString(c.code)), c.placement);
        EXPECT_EQ(DesktopValuesOf(c.placement).Tile, c.tile);
        EXPECT_EQ(DesktopValuesOf(c.placement).Style, c.style);
        EXPECT_EQ(FitOf(c.placement), c.fit);
    }
    // Codes are whole, upper-case letters; the rule by resolution is no placement.
    for (const char *other : {"", "R", "c", "CB", " B"})
        EXPECT_EQ(PlacementOfCode(QString(other)), std::nullopt) << other;
    // The desktop goes by the first letter alone.
    EXPECT_EQ(PlacementOfLetter(u"Best"), Placement::Best);
    EXPECT_EQ(PlacementOfLetter(u"Nx"), Placement::Tile);
    // Empty text has no first letter to read. "R", also refused as a code, names no placement.
    EXPECT_EQ(PlacementOfLetter(u""), std::nullopt);
    EXPECT_EQ(PlacementOfLetter(u"R"), std::nullopt);
}
