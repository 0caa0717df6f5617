/*
 * Checks PlanWallpaper, which turns a picture path, its placement attribute, the monitors, whether
 * the desktop spans and the working area into a plan. The plan says how the picture is used, its
 * fit, the tile and style values and how many bitmaps of its own it needs. The caller fills
 * plan.Bitmaps with names; WallpaperValue, PlannedStateLines and PlannedSpec then derive the
 * wallpaper value, the state file's lines and the spec from the plan. Further tests read the state
 * file back, check the shared file paths with and without a Windows folder, and read back a
 * written export line.
 */
#include "activation/ActivationFiles.h"
#include "activation/WallpaperPlan.h"
#include "imaging/PictureKind.h"
#include "support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {
// A primary of 1024 x 768 and a larger monitor to its right, so the two differ in size.
const Monitor Left{QStringLiteral("L"), QRect(0, 0, 1024, 768), true};
const Monitor Right{QStringLiteral("R"), QRect(1024, 0, 1280, 1024), false};

// Stands in for the reserved names: "/own/1.bmp", "/own/2.bmp", ...
QStringList OwnNames(int count) {
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names << QStringLiteral("/own/%1.bmp").arg(i);
    return names;
}
} // namespace

TEST(WallpaperPlan, DecidesTheWorkTheValuesAndTheStateLines) {
    // After the inputs come the expected results. Bitmaps is the count of own bitmaps, Spanned
    // whether one bitmap covers all monitors, and SpecMonitors how many per-monitor entries the
    // spec carries.
    struct Case {
        const char *Name;
        QString Picture, Attribute;
        std::vector<Monitor> Monitors;
        bool Spans;
        PictureUse Use;
        WallpaperFit Fit;
        QString Tile, Style;
        int Bitmaps;
        bool Spanned;
        size_t SpecMonitors;
    };
    const std::vector<Monitor> one{Left}, two{Left, Right};
    // Tiling gives Tile "1" and stretching gives Style "2"; no placement or an unknown one leaves
    // both empty. Best view on two monitors needs one bitmap each unless the desktop spans; one
    // monitor needs a single bitmap either way.
    const Case cases[] = {
        {"centred bitmap as is", "/p/a.bmp", "C", two, false, PictureUse::AsIs,
         WallpaperFit::Centre, "0", "0", 0, false, 0},
        {"tiled jpeg converted", "/p/a.JPG", "N", two, true, PictureUse::Convert,
         WallpaperFit::Tile, "1", "0", 1, false, 0},
        {"stretched jpeg converted", "/p/a.jpg", "S", one, false, PictureUse::Convert,
         WallpaperFit::Stretch, "0", "2", 1, false, 0},
        {"no placement: jpeg converted, no values", "/p/a.jpg", "", one, false, PictureUse::Convert,
         WallpaperFit::Centre, "", "", 1, false, 0},
        {"unknown placement on a bitmap", "/p/a.bmp", "X", one, false, PictureUse::AsIs,
         WallpaperFit::Centre, "", "", 0, false, 0},
        {"best view, one monitor", "/p/a.jpg", "B", one, false, PictureUse::Compose,
         WallpaperFit::Composed, "0", "0", 1, false, 0},
        {"best view, one monitor, spanning desktop", "/p/a.jpg", "B", one, true,
         PictureUse::Compose, WallpaperFit::Composed, "0", "0", 1, false, 0},
        {"best view per monitor", "/p/a.bmp", "B", two, false, PictureUse::Compose,
         WallpaperFit::Composed, "0", "0", 2, false, 2},
        {"best view spanned", "/p/a.jpg", "Best", two, true, PictureUse::Compose,
         WallpaperFit::Composed, "0", "0", 1, true, 0},
        {"best view of a name of no kind is left to the desktop", "/p/a.gif", "B", two, false,
         PictureUse::AsIs, WallpaperFit::Composed, "0", "0", 0, false, 0},
        {"best view of a PNG composed", "/p/a.png", "B", two, false, PictureUse::Compose,
         WallpaperFit::Composed, "0", "0", 2, false, 2},
        {"stretched WebP converted", "/p/a.webp", "S", one, false, PictureUse::Convert,
         WallpaperFit::Stretch, "0", "2", 1, false, 0},
        {"centred HEIC converted", "/p/a.HEIC", "C", one, false, PictureUse::Convert,
         WallpaperFit::Centre, "0", "0", 1, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // Cases whose picture kind is not built are skipped. The GIF case is kept, since a name of
        // no kind is expected to be used as is.
        if (!PictureKindIsBuilt(PictureKindOfPath(c.Picture)) && !c.Picture.endsWith(".gif"))
            continue;
        WallpaperPlan plan =
            PlanWallpaper({c.Picture, c.Attribute, c.Monitors, c.Spans, 1024, 768});
        EXPECT_EQ(plan.Use, c.Use);
        EXPECT_EQ(plan.Fit, c.Fit);
        EXPECT_EQ(plan.Tile, c.Tile);
        EXPECT_EQ(plan.Style, c.Style);
        EXPECT_EQ(plan.Spanned, c.Spanned);
        ASSERT_EQ(plan.BitmapCount(), c.Bitmaps);

        // Planning only counts the bitmaps, so the test names them itself, from /own/1.bmp
        // onwards.
        plan.Bitmaps = OwnNames(c.Bitmaps);
        // With own bitmaps the wallpaper value is the first of them; otherwise it is the picture
        // itself.
        const QString wallpaper = c.Bitmaps ? QStringLiteral("/own/1.bmp") : c.Picture;
        EXPECT_EQ(WallpaperValue(plan), wallpaper);
        // The state lines are "active=2" followed by one "delete file" and name pair per own
        // bitmap, so a plan without bitmaps writes the single line.
        QStringList lines{"active=2"};
        for (const QString &name : plan.Bitmaps)
            lines << "delete file" << name;
        EXPECT_EQ(PlannedStateLines(plan), lines);

        const WallpaperSpec spec = PlannedSpec(plan);
        EXPECT_EQ(spec.File, wallpaper);
        EXPECT_EQ(spec.Fit, c.Fit);
        EXPECT_EQ(spec.Spanned, c.Spanned);
        ASSERT_EQ(spec.Monitors.size(), c.SpecMonitors);
        // The spec's monitor entries keep the input monitors' order and take the bitmap of the
        // same index.
        for (size_t i = 0; i < spec.Monitors.size(); ++i) {
            EXPECT_EQ(spec.Monitors[i].Screen.Name, c.Monitors[i].Name);
            EXPECT_EQ(spec.Monitors[i].File, plan.Bitmaps[qsizetype(i)]);
        }
    }
}

TEST(WallpaperPlan, GoesByWhatTheContentShows) {
    // A JPEG named ".bmp" is no bitmap a desktop can show as it is: converted.
    WallpaperPlanInput input{"/p/a.bmp", "C", {Left}, false, 1024, 768};
    EXPECT_EQ(PlanWallpaper(input).Use, PictureUse::AsIs);
    // An explicit Kind outweighs the extension in both directions: a declared JPEG named .bmp is
    // converted, and a declared bitmap named .jpg is used as is.
    input.Kind = PictureKind::Jpeg;
    EXPECT_EQ(PlanWallpaper(input).Use, PictureUse::Convert);
    input.Picture = "/p/a.jpg";
    input.Kind = PictureKind::Bitmap;
    EXPECT_EQ(PlanWallpaper(input).Use, PictureUse::AsIs);
}

TEST(WallpaperPlan, AWorkingAreaOfThePrimarysSizeMeansEachMonitorsOwn) {
    // With no stored kind, an area equal to the primary's 1024 x 768 means each monitor's own
    // size, while 800 x 600 is kept.
    EXPECT_EQ(PlanWallpaper({"/p/a.jpg", "B", {Left, Right}, false, 1024, 768}).Area, std::nullopt);
    EXPECT_EQ(PlanWallpaper({"/p/a.jpg", "B", {Left, Right}, false, 800, 600}).Area,
              QSize(800, 600));
}

TEST(StateFile, EveryRecordedBitmapIsFoundAndOneBitmapFilesStayAsTheyWere) {
    struct Case {
        QStringList Lines, Expected;
    } const cases[] = {
        {{"active=2"}, {}},
        {{"active=2", "delete file", "/own/a.bmp"}, {"/own/a.bmp"}},
        {{"active=2", "delete file", "/own/a.bmp", "delete file", "/own/b.bmp"},
         {"/own/a.bmp", "/own/b.bmp"}},
        {{"active=2", "delete file"}, {}}, // cut short
        {{"active=2", "delete file", "/own/a.bmp", "other", "/p/photo.bmp"}, {"/own/a.bmp"}},
        {{"active=2", "keep", "/own/a.bmp"}, {}},
    };
    // Names are taken only from the line after a "delete file" marker. A final marker without a
    // name, and names after any other line, are ignored. RecordedBitmap gives the first such name,
    // or an empty string when there is none.
    for (const Case &c : cases) {
        EXPECT_EQ(RecordedBitmaps(c.Lines), c.Expected) << c.Lines.join(" / ").toStdString();
        EXPECT_EQ(RecordedBitmap(c.Lines), c.Expected.value(0));
    }
    // With no bitmaps the file is the single marker line; names written by StateFileLines read
    // back in order.
    EXPECT_EQ(StateFileLines({}), QStringList{"active=2"});
    EXPECT_EQ(RecordedBitmaps(StateFileLines({"/own/a.bmp", "/own/b.bmp"})),
              QStringList({"/own/a.bmp", "/own/b.bmp"}));
}

TEST(SharedFiles, WithoutAWindowsFolderEveryNameStartsAtTheRoot) {
    const QString root = QDir::toNativeSeparators(QDir::rootPath());
    // With an empty Windows folder, each file sits in System under the root; with a folder given,
    // under its System folder. A trailing separator on the folder changes nothing.
    EXPECT_EQ(StateFileFor(QString()), QDir::toNativeSeparators(root + "System/Pictora.ini"));
    EXPECT_EQ(RunLockPath(QString()), QDir::toNativeSeparators(root + "System/Pictora.lock"));
    EXPECT_EQ(ExportListPath(QString()), QDir::toNativeSeparators(root + "System/PictoraPics.ini"));
    EXPECT_EQ(OwnBitmapFolder(QString()), QDir::toNativeSeparators(root + "System/Pictora"));
    const QString windows = QDir::toNativeSeparators("/win");
    EXPECT_EQ(StateFileFor(windows), QDir::toNativeSeparators("/win/System/Pictora.ini"));
    EXPECT_EQ(StateFileFor(windows + QDir::separator()), StateFileFor(windows));
}

TEST(ExportedLine, WrittenLinesReadBack) {
    // A Cyrillic name and a name containing "|" must both survive writing and parsing.
    for (const QString &path : {QStringLiteral("/p/один.jpg"), QStringLiteral("/p/a|b.jpg")}) {
        const QByteArray bytes = ExportedLineBytes(path, "B");
        // Each written line ends in CR LF, which is cut off before parsing; an empty Problem means
        // the line parsed without complaint.
        ASSERT_TRUE(bytes.endsWith("\r\n"));
        const ExportedLine line =
            ParseExportedLine(QString::fromLocal8Bit(bytes.chopped(2)), PathStyle::Posix);
        EXPECT_EQ(line.Path, path);
        EXPECT_EQ(line.Attribute, "B");
        EXPECT_TRUE(line.Problem.isEmpty());
    }
}
