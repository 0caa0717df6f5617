/*
 * Tests canvas composition: PictureArea says where a picture lands for a background and a layout,
 * and Compose draws the canvas, which is checked pixel by pixel against that area and the
 * background. Further tests check that tiled and centred pictures copy every pixel exactly, which
 * letter codes PlacementLayout accepts, that a picture decoded smaller is placed by its true size,
 * and that DrawLaidOut clipped to part of a larger canvas gives that part the same pixels as
 * Compose alone.
 */
#include "support/TestSupport.h"
#include "viewing/Composition.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace {
const QColor Desktop(20, 40, 60);
const QRgb Red = qRgb(220, 40, 40);

BitmapPicture Bitmap(const QImage &image) {
    BitmapPicture bitmap;
    bitmap.SetImage(image);
    return bitmap;
}

BitmapPicture Solid(int width, int height, QRgb colour = Red) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return Bitmap(image);
}

bool Near(QRgb a, QRgb b, int tolerance = 2) {
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Prints an area for failure messages, or "nothing" when there is none.
std::string Text(const std::optional<QRect> &r) {
    if (!r)
        return "nothing";
    return QStringLiteral("(%1, %2, %3 x %4)")
        .arg(r->x())
        .arg(r->y())
        .arg(r->width())
        .arg(r->height())
        .toStdString();
}

// Counts the canvas pixels that break the rule: the picture's colour inside `area`, the
// background everywhere else.
int Misplaced(const QImage &canvas, const std::optional<QRect> &area,
              const std::function<QRgb(int, int)> &background) {
    int wrong = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            const QRgb pixel = canvas.pixel(x, y);
            // Inside the area a pixel may differ from Red by up to 2 per channel; outside it must
            // equal the background exactly, with alpha forced opaque so only colour counts. With
            // no area, every pixel counts as background.
            wrong += area && area->contains(x, y) ? !Near(pixel, Red)
                                                  : (pixel | 0xff000000) != background(x, y);
        }
    return wrong;
}
} // namespace

// Each canvas the program draws: its size, its background and where a picture lands.
TEST(Composition, WhereThePictureLandsOnEachCanvas) {
    const QSize screen(1024, 768);
    const Background preview = Background::Picture(TestImage(210, 158));
    const Background options = Background::Picture(TestImage(67, 50));
    const Background desktop = Background::Plain(screen, Desktop);
    const Background black = Background::Plain({800, 600}, Qt::black); // a monitor
    const PictureLayout inPreview = PictureLayout::FitInto({210, 158});
    const PictureLayout inOptions = PictureLayout::FitInto({67, 50});
    const PictureLayout onScreen = PictureLayout::FitInto(screen);
    // Worked cases: 2048 x 1024 fitted into 1024 x 768 halves to 1024 x 512 at y = (768 - 512) / 2
    // = 128; 1280 x 1024 scales by 0.75 to 960 x 768 at x = 32; a best view enlarges 400 x 300 to
    // its 800 x 600 box, centred at (112, 84); a 1024 x 768 box on an 800 x 600 monitor starts at
    // (-112, -84).
    struct Case {
        const char *what;
        Background background;
        PictureLayout layout;
        QSize picture;
        std::optional<QRect> area;
    } cases[] = {
        {"preview, 4:3", preview, inPreview, {800, 600}, QRect(0, 1, 210, 156)},
        {"preview, tall", preview, inPreview, {1280, 1024}, QRect(7, 0, 197, 158)},
        {"preview, nothing to show", preview, inPreview, {0, 0}, std::nullopt},
        {"options, wide", options, inOptions, {800, 400}, QRect(0, 9, 67, 32)},
        {"options, tall", options, inOptions, {300, 600}, QRect(21, 0, 25, 50)},
        {"viewer, wide", desktop, onScreen, {2048, 1024}, QRect(0, 128, 1024, 512)},
        {"viewer, tall", desktop, onScreen, {1280, 1024}, QRect(32, 0, 960, 768)},
        {"best view", desktop, PlacementLayout("B", screen), {1000, 500}, QRect(0, 128, 1024, 512)},
        {"best view, smaller area",
         desktop,
         PlacementLayout("B", {800, 600}),
         {400, 300},
         QRect(112, 84, 800, 600)},
        {"best view, no area", desktop, PlacementLayout("B", {0, 5}), {400, 300}, std::nullopt},
        {"stretched", desktop, PlacementLayout("S", screen), {100, 100}, QRect(0, 0, 1024, 768)},
        {"centred", desktop, PlacementLayout("C", screen), {800, 600}, QRect(112, 84, 800, 600)},
        {"centred, larger than the screen",
         desktop,
         PlacementLayout("C", screen),
         {1100, 800},
         QRect(-38, -16, 1100, 800)},
        {"no placement", desktop, PlacementLayout("c", screen), {800, 600}, std::nullopt},
        {"wallpaper, area larger than the monitor",
         black,
         PictureLayout::BestViewIn(screen),
         {1024, 768},
         QRect(-112, -84, 1024, 768)},
        {"wallpaper, picture without pixels",
         black,
         PictureLayout::BestViewIn(screen),
         {0, 768},
         std::nullopt},
    };
    for (const Case &c : cases) {
        // A backdrop picture sets the canvas size; a plain background gives its own size.
        const QSize size =
            c.background.Backdrop.isNull() ? c.background.Size : c.background.Backdrop.size();
        const std::optional<QRect> area = PictureArea(size, c.layout, c.picture);
        EXPECT_EQ(area, c.area) << c.what << ": " << Text(area);
        const BitmapPicture picture =
            c.picture.isEmpty() ? BitmapPicture() : Solid(c.picture.width(), c.picture.height());
        const QImage canvas = Compose(c.background, c.layout, picture);
        ASSERT_EQ(canvas.size(), size) << c.what;
        EXPECT_EQ(canvas.format(), QImage::Format_RGB32) << c.what;
        const auto background = [&](int x, int y) {
            return c.background.Backdrop.isNull() ? c.background.Colour.rgb()
                                                  : c.background.Backdrop.pixel(x, y);
        };
        EXPECT_EQ(Misplaced(canvas, c.area, background), 0) << c.what;
    }
}

// Unscaled layouts copy the picture's pixels exactly.
TEST(Composition, TilesAndCentredPicturesKeepEveryPixel) {
    const QSize screen(1024, 768);
    struct Case {
        const char *code;
        QSize picture;
        QPoint offset; // of the centred picture
    } cases[] = {
        {"N", {300, 200}, {}},         {"N", {1100, 800}, {}},         {"N", {7, 5}, {}},
        {"C", {300, 200}, {362, 284}}, {"C", {1100, 800}, {-38, -16}},
    };
    for (const Case &c : cases) {
        const QImage image = TestImage(c.picture.width(), c.picture.height());
        const QImage canvas = Compose(Background::Plain(screen, Desktop),
                                      PlacementLayout(c.code, screen), Bitmap(image));
        int wrong = 0;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x) {
                QRgb expected = Desktop.rgb();
                if (c.code == QByteArray("N")) {
                    // Tiles start at the canvas origin: pixel (x, y) takes the picture's (x mod
                    // width, y mod height), so a 7 x 5 tile that does not divide 1024 x 768 is
                    // checked at its cut edges too.
                    expected = image.pixel(x % image.width(), y % image.height());
                } else if (const QPoint p = QPoint(x, y) - c.offset; image.rect().contains(p)) {
                    expected = image.pixel(p);
                }
                // No tolerance: an unscaled copy must match exactly.
                wrong += canvas.pixel(x, y) != expected;
            }
        EXPECT_EQ(wrong, 0) << c.code << " " << c.picture.width() << "x" << c.picture.height();
    }
}

TEST(Composition, PlacementCodes) {
    const QSize area(800, 600);
    struct Case {
        const char *code;
        PictureLayout::Kind kind;
    } cases[] = {{"B", PictureLayout::BestView}, {"S", PictureLayout::Stretched},
                 {"N", PictureLayout::Tiled},    {"C", PictureLayout::Centred},
                 {"R", PictureLayout::None},     {"b", PictureLayout::None},
                 {"", PictureLayout::None},      {"BS", PictureLayout::None}};
    // Only the single capitals B, S, N and C are recognised; other letters, lower case, an empty
    // code or two letters give no layout.
    for (const Case &c : cases)
        EXPECT_EQ(PlacementLayout(QString::fromLatin1(c.code), area).How, c.kind) << c.code;
    // The area given becomes the layout's box.
    EXPECT_EQ(PlacementLayout(QStringLiteral("B"), area).Box, area);
}

// A picture decoded at a reduced scale is placed by its true size.
TEST(Composition, AReducedDecodeIsPlacedByTheTrueSize) {
    const QSize screen(1024, 768);
    // The true size 2000 x 1000 is 2:1, so fitted to 1024 x 768 it covers 1024 x 512 from y = 128,
    // although the 400 x 300 decode alone would fill the screen.
    const QImage canvas =
        Compose(Background::Plain(screen, Qt::black), PictureLayout::BestViewIn(screen),
                QSize(2000, 1000), Solid(400, 300));
    EXPECT_EQ(Misplaced(canvas, QRect(0, 128, 1024, 512), [](int, int) { return qRgb(0, 0, 0); }),
              0);
}

// Drawn over part of a larger picture, as a wallpaper spread over several monitors is,
// every layout gives that part exactly the canvas it gives alone.
TEST(Composition, ACanvasInsideALargerPictureLooksAsItDoesAlone) {
    const QSize size(300, 200);
    const QRect part(QPoint(37, 11), size);
    const BitmapPicture picture = Bitmap(TestImage(64, 48));
    // Covers fitting, best view in boxes smaller and larger than the part, stretching, tiling and
    // centring; tiles must start at the part's corner for the two canvases to match.
    for (const PictureLayout &layout :
         {PictureLayout::FitInto({250, 150}), PictureLayout::BestViewIn({200, 180}),
          PictureLayout::BestViewIn({400, 300}), PictureLayout::Stretch(), PictureLayout::Tile(),
          PictureLayout::Centre()}) {
        QImage whole(400, 300, QImage::Format_RGB32);
        whole.fill(Desktop);
        {
            QPainter painter(&whole);
            // The clip keeps layouts that spill past the part, such as the 400 x 300 best view,
            // from drawing outside it.
            painter.setClipRect(part);
            DrawLaidOut(painter, part, layout, QSize(64, 48), picture);
        }
        EXPECT_EQ(whole.copy(part), Compose(Background::Plain(size, Desktop), layout, picture))
            << layout.How << " in " << layout.Box.width() << "x" << layout.Box.height();
    }
}
