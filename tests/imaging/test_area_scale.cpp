#include "imaging/AreaScale.h"
#include "support/TestSupport.h"

#include <QImage>

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

namespace {
// Gradients with fine grain and a hard edge: what photographs give a scaler to do.
QImage Grainy(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    quint32 seed = 2463534242u;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            const int grain = int(seed % 41) - 20;
            const int edge = x > width / 3 ? 90 : 0;
            image.setPixel(x, y,
                           qRgb(std::clamp(x * 255 / width + grain, 0, 255),
                                std::clamp(y * 255 / height - grain, 0, 255),
                                std::clamp(edge + 100 + grain, 0, 255)));
        }
    return image;
}

} // namespace

// The same area averaging as the toolkit's smooth scaling, at ratios from nearly one to far
// apart, and drawn only into the rectangle asked for.
TEST(AreaScale, ReducesAsTheToolkitsSmoothScaling) {
    const struct {
        QSize From, To;
    } cases[] = {
        {{375, 250}, {324, 216}},   // a little: the decode just larger than the screen
        {{300, 200}, {150, 100}},   // by half
        {{640, 480}, {97, 61}},     // by an odd ratio, different across and down
        {{2000, 30}, {7, 3}},       // very far
        {{50, 40}, {50, 40}},       // not at all
        {{2400, 900}, {1700, 641}}, // large enough to be shared between two threads
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.From.width() << "x" << c.From.height() << " to "
                                        << c.To.width() << "x" << c.To.height());
        const QImage source = Grainy(c.From.width(), c.From.height());
        const QRgb Marker = qRgb(1, 2, 3);
        QImage canvas(c.To + QSize(10, 6), QImage::Format_RGB32);
        canvas.fill(Marker);
        const QRect target(QPoint(4, 2), c.To);
        ASSERT_TRUE(DrawAreaScaled(source, canvas, target));
        const QImage expected =
            source.scaled(c.To, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_LE(LargestChannelDifference(canvas.copy(target), expected), 2);
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x)
                if (!target.contains(x, y)) {
                    ASSERT_EQ(canvas.pixel(x, y), Marker) << x << "," << y;
                }
    }
    // Halving a checkerboard gives its exact mean, and one colour stays itself.
    QImage checks(4, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            checks.setPixel(x, y, (x + y) % 2 ? qRgb(200, 10, 0) : qRgb(100, 30, 255));
    QImage half(2, 2, QImage::Format_RGB32);
    ASSERT_TRUE(DrawAreaScaled(checks, half, half.rect()));
    EXPECT_EQ(half.pixel(1, 1), qRgb(150, 20, 128));
    QImage plain(333, 77, QImage::Format_RGB32);
    plain.fill(qRgb(17, 201, 99));
    QImage reduced(100, 10, QImage::Format_RGB32);
    ASSERT_TRUE(DrawAreaScaled(plain, reduced, reduced.rect()));
    EXPECT_EQ(reduced.pixel(57, 5), qRgb(17, 201, 99));
}

TEST(AreaScale, RefusesWhatItCannotDrawAndLeavesTheCanvas) {
    const QImage source = Grainy(40, 30);
    QImage canvas(100, 100, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    const QImage before = canvas;
    EXPECT_FALSE(DrawAreaScaled(source, canvas, QRect(0, 0, 41, 20)));  // wider
    EXPECT_FALSE(DrawAreaScaled(source, canvas, QRect(0, 0, 20, 31)));  // taller
    EXPECT_FALSE(DrawAreaScaled(source, canvas, QRect(90, 0, 20, 20))); // past the edge
    EXPECT_FALSE(DrawAreaScaled(source, canvas, QRect(-1, 0, 20, 20))); // before it
    EXPECT_FALSE(DrawAreaScaled(source, canvas, QRect(0, 0, 0, 20)));   // nothing
    EXPECT_FALSE(DrawAreaScaled(source.convertToFormat(QImage::Format_ARGB32), canvas,
                                QRect(0, 0, 20, 20))); // alpha would need blending
    QImage rgb888 = canvas.convertToFormat(QImage::Format_RGB888);
    EXPECT_FALSE(DrawAreaScaled(source, rgb888, QRect(0, 0, 20, 20)));
    EXPECT_EQ(canvas, before);
}
