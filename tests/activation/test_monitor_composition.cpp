/*
 * Checks how a picture is fitted to monitors. ComposeBestViews gives each monitor a canvas of its
 * own size, with the picture scaled to fit and black bands around it. ComposeSpannedBestView joins
 * those canvases into one bitmap over the union of the monitors. MonitorWorkingArea decides
 * beforehand whether a stored working area replaces each monitor's own size. ExpectPartsAreViews
 * ties the two composers together by requiring each monitor's region of the spanned bitmap to
 * equal its separate view, and later tests compare a reduced JPEG decode with a full one and check
 * layouts of monitors at different scale factors.
 */
#include "activation/ActivationFiles.h"
#include "activation/ActivationValues.h"
#include "activation/MonitorComposition.h"
#include "desktop/Screen.h"
#include "support/TestSupport.h"
#include "viewing/Composition.h"

#include <QImage>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace {
const QRgb Black = qRgb(0, 0, 0);
const QRgb Red = qRgb(220, 40, 40);

// Builds a BitmapPicture of one colour in RGB32, the format the probes read pixels from.
BitmapPicture Solid(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    BitmapPicture bitmap;
    bitmap.SetImage(image);
    return bitmap;
}

// Compares red, green and blue separately and ignores alpha. The default tolerance of 6 leaves
// room for rounding in smooth scaling, and the JPEG tests pass a wider one.
bool Near(QRgb a, QRgb b, int tolerance = 6) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The name stays empty here; the composers are given only the rectangle in desktop coordinates and
// the primary flag.
Monitor At(int x, int y, int width, int height, bool primary = false) {
    return Monitor{QString(), QRect(x, y, width, height), primary};
}

// The part of the spanned picture over each monitor is exactly that monitor's own view.
void ExpectPartsAreViews(const SpannedBestView &spanned, const std::vector<Monitor> &monitors,
                         std::optional<QSize> area, const BitmapPicture &picture) {
    // Recomposes the per-monitor views from the same inputs, so this check fails if the spanned
    // path scales or places any monitor's part differently.
    const auto views = ComposeBestViews(picture, monitors, area);
    // Both sides are converted to RGB32, so a difference in image format alone cannot fail the
    // equality.
    const QImage whole = spanned.Bitmap.Image().convertToFormat(QImage::Format_RGB32);
    for (const MonitorBestView &view : views) {
        // Monitor geometry is in desktop coordinates, while the spanned bitmap starts at its
        // Origin. With origin (-1280, 0), a monitor at x = -1280 maps to column 0.
        const QRect part = view.Screen.Geometry.translated(-spanned.Origin);
        EXPECT_EQ(whole.copy(part), view.Bitmap.Image().convertToFormat(QImage::Format_RGB32))
            << part.x() << "," << part.y();
    }
}
} // namespace

// The stored kind decides; only an area stored without one is compared with the primary.
TEST(MonitorComposition, TheStoredKindDecidesTheWorkingArea) {
    // A landscape primary and a portrait second monitor, so only the primary's size equals 1024 x
    // 768.
    const std::vector<Monitor> monitors = {At(0, 0, 1024, 768, true), At(1024, 0, 768, 1024)};
    // Each case pairs a stored kind and an area with the working area expected back; nullopt means
    // each monitor keeps its own size.
    struct Case {
        const char *Stored; // the kind's value as stored
        QSize Area;
        std::optional<QSize> Used;
    } const cases[] = {
        {"1", {1280, 800}, std::nullopt},     {"1", {1024, 768}, std::nullopt},
        {"0", {1024, 768}, QSize(1024, 768)}, {"0", {1280, 800}, QSize(1280, 800)},
        {"", {1024, 768}, std::nullopt},      {"", {1280, 800}, QSize(1280, 800)},
        {"yes", {1024, 768}, std::nullopt},
    };
    // From the table: "1" never uses the area, and "0" always does, even when the area equals the
    // primary. An empty value uses the area only when it differs from the primary's 1024 x 768.
    for (const Case &c : cases)
        EXPECT_EQ(MonitorWorkingArea(c.Area.width(), c.Area.height(), monitors,
                                     AreaKindOfValue(QString::fromLatin1(c.Stored))),
                  c.Used)
            << c.Stored << " " << c.Area.width();
}

TEST(MonitorComposition, TwoMonitorsSideBySideEachGetTheirOwnBestView) {
    const std::vector<Monitor> monitors = {At(0, 0, 1024, 768, true), At(1024, 0, 1024, 768)};
    // A 2:1 picture on a 4:3 monitor is limited by width: 1024 wide gives 512 high, leaving (768 -
    // 512) / 2 = 128 black rows above and below.
    const BitmapPicture picture = Solid(400, 200, Red); // 2:1
    const auto area = MonitorWorkingArea(1024, 768, monitors);
    EXPECT_FALSE(area.has_value()); // the screen's own size: each monitor's own

    const auto views = ComposeBestViews(picture, monitors, area);
    ASSERT_EQ(views.size(), 2u);
    for (const MonitorBestView &view : views) {
        const QImage image = view.Bitmap.Image();
        ASSERT_EQ(image.size(), QSize(1024, 768));
        // The rectangle reads as left, top, right, bottom, with right and bottom exclusive: the
        // picture fills rows 128 up to 128 + 512 = 640.
        EXPECT_EQ(view.DrawRect, (EdgeRect{0, 128, 1024, 640}));
        // Black bands at the top and bottom, the picture across the middle.
        for (int x : {0, 512, 1023}) {
            // Rows 127 and 640 are the first black rows outside the picture, and rows 128 and 639
            // are its first and last. Masking with 0xffffff drops the alpha byte before comparing.
            EXPECT_EQ(image.pixel(x, 127) & 0xffffff, Black & 0xffffff) << x;
            EXPECT_TRUE(Near(image.pixel(x, 128), Red)) << x;
            EXPECT_TRUE(Near(image.pixel(x, 639), Red)) << x;
            EXPECT_EQ(image.pixel(x, 640) & 0xffffff, Black & 0xffffff) << x;
        }
    }

    // Both monitors start at y = 0, so the union is 2048 x 768 with its corner at the desktop
    // origin.
    const SpannedBestView spanned = ComposeSpannedBestView(picture, monitors, area);
    EXPECT_EQ(spanned.Origin, QPoint(0, 0));
    EXPECT_EQ(spanned.Bitmap.Width(), 2048);
    EXPECT_EQ(spanned.Bitmap.Height(), 768);
    ExpectPartsAreViews(spanned, monitors, area, picture);
}

TEST(MonitorComposition, MonitorsOfDifferentSizesAndPlaces) {
    const BitmapPicture picture = Solid(400, 200, Red);
    // The origin is the top-left of the union of the monitors in desktop coordinates, and size is
    // the union's extent. The probes sit just inside and just outside each monitor's picture.
    struct Case {
        const char *name;
        std::vector<Monitor> monitors;
        QPoint origin;
        QSize size;
        // Points of the spanned picture, in its own pixels, and whether the picture is there.
        std::vector<std::pair<QPoint, bool>> probes;
    } cases[] = {
        // 1920 x 1080: (0, 60, 1920, 1020); 1280 x 1024 on the left: (0, 192, 1280, 832).
        {"left of the primary",
         {At(0, 0, 1920, 1080, true), At(-1280, 0, 1280, 1024)},
         {-1280, 0},
         {3200, 1080},
         {{{640, 191}, false},
          {{640, 192}, true},
          {{640, 831}, true},
          {{640, 832}, false},
          {{640, 1050}, false}, // below the smaller monitor: no monitor shows it
          {{2240, 59}, false},
          {{2240, 60}, true},
          {{2240, 1019}, true},
          {{2240, 1020}, false}}},
        {"stacked",
         {At(0, 0, 1024, 768, true), At(0, 768, 1024, 768)},
         {0, 0},
         {1024, 1536},
         {{{512, 127}, false},
          {{512, 128}, true},
          {{512, 767}, false},
          {{512, 895}, false},
          {{512, 896}, true},
          {{512, 1407}, true},
          {{512, 1408}, false}}},
    };
    // In the first case, x = 640 is the middle of the left monitor and x = 2240 = 1280 + 960 the
    // middle of the primary. In the stacked case, each 1024 x 768 monitor shows the picture as
    // 1024 x 512 from its own row 128 to 640. The lower monitor starts at row 768, so its picture
    // lies in rows 896 to 1408, and rows 767 and 895 are band.
    for (const Case &c : cases) {
        // With no working area, every monitor fits the picture to its own size.
        const SpannedBestView spanned = ComposeSpannedBestView(picture, c.monitors, std::nullopt);
        EXPECT_EQ(spanned.Origin, c.origin) << c.name;
        const QImage image = spanned.Bitmap.Image();
        ASSERT_EQ(image.size(), c.size) << c.name;
        for (const auto &[at, shown] : c.probes)
            EXPECT_EQ(Near(image.pixel(at), Red), shown)
                << c.name << " at " << at.x() << "," << at.y();
        ExpectPartsAreViews(spanned, c.monitors, std::nullopt, picture);
    }
}

TEST(MonitorComposition, AFixedAreaLargerThanAMonitorStaysOnThatMonitor) {
    // 4:3 into 1600 x 1200 on 1024 x 768 reaches past every edge: (-288, -216, 1312, 984).
    // The left monitor's overhang must not cover the right one's black band or picture.
    const std::vector<Monitor> monitors = {At(0, 0, 1024, 768, true), At(1024, 0, 1280, 1024)};
    // The two halves differ in colour, so a view whose overhang is misplaced also differs in
    // pixels from the correct one.
    QImage halves(640, 480, QImage::Format_RGB32);
    halves.fill(Red);
    for (int y = 0; y < 480; ++y)
        for (int x = 320; x < 640; ++x)
            halves.setPixel(x, y, qRgb(40, 40, 220));
    BitmapPicture picture;
    picture.SetImage(halves);
    // 1600 x 1200 differs from the primary's 1024 x 768, so with no stored kind the area is used
    // for every monitor.
    const auto area = MonitorWorkingArea(1600, 1200, monitors);
    ASSERT_EQ(area, QSize(1600, 1200));
    const auto views = ComposeBestViews(picture, monitors, area);
    // Scaling 640 x 480 by 2.5 fills 1600 x 1200 exactly. Centred on 1024 x 768, it starts at
    // (1024 - 1600) / 2 = -288 and (768 - 1200) / 2 = -216, and ends at -288 + 1600 = 1312 and
    // -216 + 1200 = 984.
    EXPECT_EQ(views[0].DrawRect, (EdgeRect{-288, -216, 1312, 984}));
    const SpannedBestView spanned = ComposeSpannedBestView(picture, monitors, area);
    // The spanned bitmap is as tall as the taller monitor, 1024; the left view's overhang does not
    // enlarge it.
    EXPECT_EQ(spanned.Bitmap.Height(), 1024);
    ExpectPartsAreViews(spanned, monitors, area, picture);
}

TEST(MonitorComposition, AJpegIsDecodedForTheLargestMonitorAndDrawnOnEach) {
    TempFolder folder;
    JpegPicture jpeg;
    // A 2000 x 1000 red picture goes through a JPEG file and back, so the composers work from a
    // picture loaded from JPEG.
    jpeg.Assign(Solid(2000, 1000, Red));
    jpeg.SaveToFile(folder.file("wide.jpg"));
    JpegPicture loaded;
    loaded.LoadFromFile(folder.file("wide.jpg"));
    BitmapPicture picture;
    picture.Assign(loaded);

    // A 200 % monitor of 800 x 800 logical pixels is 1600 x 1600 device pixels.
    const std::vector<Monitor> monitors = {At(0, 0, 1600, 1600, true), At(1600, 0, 640, 480)};
    const auto views = ComposeBestViews(picture, monitors, std::nullopt);
    // The 1600 x 1600 canvas keeps the monitor's width. The 2:1 picture fills 1600 x 800, from row
    // (1600 - 800) / 2 = 400 to 1200.
    EXPECT_EQ(views[0].Bitmap.Width(), 1600);
    EXPECT_EQ(views[0].DrawRect, (EdgeRect{0, 400, 1600, 1200}));
    EXPECT_TRUE(Near(views[0].Bitmap.Image().pixel(800, 800), Red, 8));
    // On 640 x 480 the picture becomes 640 x 320, from row 80 to 400, so row 79 is the last black
    // one. The tolerance of 8 covers JPEG loss.
    EXPECT_EQ(views[1].DrawRect, (EdgeRect{0, 80, 640, 400}));
    EXPECT_TRUE(Near(views[1].Bitmap.Image().pixel(320, 240), Red, 8));
    EXPECT_EQ(views[1].Bitmap.Image().pixel(320, 79) & 0xffffff, 0u);
}

TEST(MonitorComposition, NothingToFitLeavesBlackMonitors) {
    const std::vector<Monitor> monitors = {At(0, 0, 320, 200, true), At(320, 0, 320, 200)};
    // Two ways of having nothing to draw: a picture with no image, and a working area whose height
    // is zero.
    const struct {
        const char *name;
        BitmapPicture picture;
        std::optional<QSize> area;
    } cases[] = {
        {"empty picture", BitmapPicture(), std::nullopt},
        {"area without height", Solid(40, 20, Red), QSize(300, 0)},
    };
    for (const auto &c : cases) {
        for (const MonitorBestView &view : ComposeBestViews(c.picture, monitors, c.area)) {
            // With nothing fitted there is no draw rectangle, yet each canvas still has its
            // monitor's size and is black.
            EXPECT_FALSE(view.DrawRect.has_value()) << c.name;
            const QImage image = view.Bitmap.Image();
            EXPECT_EQ(image.size(), QSize(320, 200)) << c.name;
            EXPECT_EQ(image.pixel(160, 100) & 0xffffff, 0u) << c.name;
        }
        const SpannedBestView spanned = ComposeSpannedBestView(c.picture, monitors, c.area);
        // The spanned bitmap covers both 320 x 200 monitors side by side; (480, 100) is the middle
        // of the second.
        EXPECT_EQ(spanned.Bitmap.Image().size(), QSize(640, 200)) << c.name;
        EXPECT_EQ(spanned.Bitmap.Image().pixel(480, 100) & 0xffffff, 0u) << c.name;
    }
}

namespace {
// A photograph to a JPEG encoder: soft gradients, round shapes with soft edges, fine grain.
QImage PhotoLike(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // The fixed seed makes every run produce the same pixels, so the encoded file and the
    // differences measured from it repeat.
    quint32 grain = 12345;
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // A linear congruential step in 32-bit unsigned arithmetic, wrapping modulo 2^32.
            grain = grain * 1664525u + 1013904223u;
            // The top two bits give 0..3, shifted to -2..1.
            const int noise = int(grain >> 30) - 2; // -2..1
            const double dx = x - width * 0.6, dy = y - height * 0.4;
            // Takes the distance from a point at 60 % of the width and 40 % of the height, less a
            // radius of a quarter of the height, and spreads it over a 16-pixel ramp. The result
            // is 0 inside the disc, 1 beyond the ramp and in between on the soft edge.
            const double disc =
                std::clamp((std::sqrt(dx * dx + dy * dy) - height * 0.25) / 16.0, 0.0, 1.0);
            // Background gradients running across x and y.
            const int r = int(40 + 160.0 * x / width);
            const int g = int(60 + 120.0 * y / height);
            const int b = int(200 - 150.0 * x / width);
            // Blends the gradient with a fixed colour by disc, adds the grain and clamps each
            // channel to 0..255.
            row[x] = qRgb(std::clamp(int(r * disc + 230 * (1 - disc)) + noise, 0, 255),
                          std::clamp(int(g * disc + 180 * (1 - disc)) + noise, 0, 255),
                          std::clamp(int(b * disc + 40 * (1 - disc)) + noise, 0, 255));
        }
    }
    return image;
}

} // namespace

// Drawn smaller than it is, a JPEG is decoded at a reduced scale and smoothly scaled: what
// every canvas shows stays that of the full-size decode, band for band.
TEST(MonitorComposition, AReducedDecodeComposesWhatTheFullDecodeDoes) {
    TempFolder folder;
    JpegPicture encoder;
    BitmapPicture source;
    // A 1600 x 1200 source is encoded to JPEG and loaded back into lazy.
    source.SetImage(PhotoLike(1600, 1200));
    encoder.Assign(source);
    encoder.SaveToFile(folder.file("photo.jpg"));
    JpegPicture loaded;
    loaded.LoadFromFile(folder.file("photo.jpg"));
    BitmapPicture lazy;
    lazy.Assign(loaded);
    BitmapPicture full; // plain pixels: drawn from the whole decode
    // Taking lazy.Image() decodes the whole picture for the reference. ForgetDecoded then drops
    // that decode, so later drawing from lazy starts without it.
    full.SetImage(lazy.Image());
    lazy.ForgetDecoded();

    // Two monitors of the same size, two of different sizes, and one monitor with a working area
    // of another shape.
    const struct {
        const char *Name;
        std::vector<Monitor> Monitors;
        std::optional<QSize> Area;
    } cases[] = {
        {"two alike", {At(0, 0, 640, 400, true), At(640, 0, 640, 400)}, std::nullopt},
        {"two unlike", {At(0, 0, 500, 500, true), At(500, 0, 320, 240)}, std::nullopt},
        {"a working area", {At(0, 0, 800, 600, true)}, QSize(700, 300)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Composes from the lazy picture and from the full reference with the same monitors and
        // area. The draw rectangles must agree exactly, and pixels within 8 per channel.
        const auto reduced = ComposeBestViews(lazy, c.Monitors, c.Area);
        const auto whole = ComposeBestViews(full, c.Monitors, c.Area);
        ASSERT_EQ(reduced.size(), whole.size());
        for (size_t i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(reduced[i].DrawRect, whole[i].DrawRect);
            const QImage a = reduced[i].Bitmap.Image(), b = whole[i].Bitmap.Image();
            ASSERT_EQ(a.size(), b.size());
            EXPECT_LE(LargestChannelDifference(a, b), 8);
            // The bands stay black, to the pixel.
            const QRect rect = whole[i].DrawRect->ToQRect();
            for (const QPoint outside :
                 {rect.topLeft() - QPoint(0, 1), rect.topLeft() - QPoint(1, 0),
                  rect.bottomRight() + QPoint(0, 1), rect.bottomRight() + QPoint(1, 0)})
                if (a.rect().contains(outside)) {
                    EXPECT_EQ(a.pixel(outside) & 0xffffff, 0u);
                    EXPECT_EQ(b.pixel(outside) & 0xffffff, 0u);
                }
        }
    }
    // The viewer's and the demonstration's canvases, stretched and fitted.
    for (const PictureLayout &layout :
         {PictureLayout::Stretch(), PictureLayout::FitInto(QSize(500, 300))}) {
        // Both pictures are composed onto the same 500 x 300 black background with each layout,
        // again within 8 per channel.
        const Background background = Background::Plain(QSize(500, 300), Qt::black);
        const QImage a = Compose(background, layout, lazy), b = Compose(background, layout, full);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_LE(LargestChannelDifference(a, b), 8);
    }
    // Nothing was decoded at full size for them.
    EXPECT_LT(lazy.ImageAtLeast(QSize(640, 400)).width(), 1600);
}

TEST(MonitorComposition, SpannedOverAScaledLayoutShowsEachMonitorItsOwnView) {
    // A picture whose left half is red and right half blue: a part shifted or cut shows
    // the wrong colour at the probes.
    QImage halves(400, 200, QImage::Format_RGB32);
    halves.fill(Red);
    for (int y = 0; y < 200; ++y)
        for (int x = 200; x < 400; ++x)
            halves.setPixel(x, y, qRgb(40, 40, 220));
    BitmapPicture picture;
    picture.SetImage(halves);

    // Each case gives the screens in logical coordinates with their scale factors, the expected
    // size of the spanned picture and each monitor's rectangle in it.
    struct Case {
        const char *name;
        std::vector<LogicalScreen> screens; // as a Wayland compositor reports them
        QSize size;                         // of the spanned picture
        std::vector<QRect> parts;           // primary first
    } cases[] = {
        {"a 200 % laptop left of a 100 % monitor",
         {{"eDP-1", {0, 0, 160, 100}, 2, true}, {"DP-1", {160, 0, 240, 135}, 1, false}},
         {800, 270},
         {{0, 0, 320, 200}, {320, 0, 480, 270}}},
        {"a 100 % monitor left of a 200 % laptop",
         {{"DP-1", {0, 0, 240, 135}, 1, false}, {"eDP-1", {240, 0, 160, 100}, 2, true}},
         {800, 270},
         {{480, 0, 320, 200}, {0, 0, 480, 270}}},
        {"both at 200 %: device pixels as they are",
         {{"A", {0, 0, 160, 100}, 2, true}, {"B", {160, 0, 160, 100}, 2, false}},
         {640, 200},
         {{0, 0, 320, 200}, {320, 0, 320, 200}}},
    };
    for (const Case &c : cases) {
        const std::vector<Monitor> monitors = DeviceMonitors(c.screens, true);
        // In the first two cases, every logical rectangle is doubled. The laptop's 160 x 100
        // becomes 320 x 200, and the other monitor's 240 x 135 at x 160 becomes 480 x 270 at x
        // 320, 800 x 270 in all.
        const SpannedLayout layout = SpannedLayoutOf(monitors);
        EXPECT_EQ(layout.Size, c.size) << c.name;
        ASSERT_EQ(layout.Parts.size(), c.parts.size()) << c.name;
        // Parts are listed primary first, and the loop below pairs Parts[i] with monitors[i] and
        // views[i], so those follow the same order.
        for (size_t i = 0; i < c.parts.size(); ++i)
            EXPECT_EQ(layout.Parts[i], c.parts[i]) << c.name << " monitor " << i;

        const QImage whole = ComposeSpannedBestView(picture, monitors, std::nullopt)
                                 .Bitmap.Image()
                                 .convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(whole.size(), c.size) << c.name;
        const auto views = ComposeBestViews(picture, monitors, std::nullopt);
        for (size_t i = 0; i < views.size(); ++i) {
            // The desktop stretches the whole picture over its layout; the monitor shows
            // its layout rectangle of it at its own device size.
            const QImage shown = whole.copy(layout.Parts[i])
                                     .scaled(monitors[i].Geometry.size(), Qt::IgnoreAspectRatio,
                                             Qt::SmoothTransformation);
            const QImage own = views[i].Bitmap.Image().convertToFormat(QImage::Format_RGB32);
            const QSize size = own.size();
            // Probes 25 points at 10 %, 30 %, ..., 90 % of each side; the tolerance of 40 allows
            // for the two different smooth scalings.
            for (int fy : {1, 3, 5, 7, 9})
                for (int fx : {1, 3, 5, 7, 9}) {
                    const QPoint at(size.width() * fx / 10, size.height() * fy / 10);
                    EXPECT_TRUE(Near(shown.pixel(at), own.pixel(at), 40))
                        << c.name << " monitor " << i << " at " << at.x() << "," << at.y();
                }
        }
    }
}
