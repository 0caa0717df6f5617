// Every further kind against its own library's command-line tool, on a corpus made in the
// test by the formats' own encoders: the same pixels, byte for byte, at every colour type,
// depth, alpha and size from 1 x 1 up. Alpha is compared as it is, not composed.
#include "imaging/PictureKind.h"
#include "imaging/Pictures.h"
#include "support/PictureFiles.h"
#include "support/TestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace {
const QSize Sizes[] = {{1, 1}, {2, 3}, {7, 5}, {16, 16}, {33, 17}, {5, 64}, {97, 61}};

// Decodes through BitmapPicture with the kind left as Other. An empty target, which includes the
// default invalid QSize, gives the whole image; any other target goes through ImageAtLeast. The
// result is converted to ARGB32 so that Difference reads straight, not premultiplied, alpha from
// each pixel.
QImage Decoded(const QString &path, QSize target = QSize()) {
    BitmapPicture bitmap;
    bitmap.LoadPicture(path, PictureKind::Other);
    return (target.isEmpty() ? bitmap.Image() : bitmap.ImageAtLeast(target))
        .convertToFormat(QImage::Format_ARGB32);
}

// Brings a Netpbm sample to 8 bits. At 16 bits the low byte is dropped, so 0xABCD becomes 0xAB,
// 171. Other depths are scaled with truncating division, so sample 2 of maxValue 3 gives 170, and
// maxValue 255 leaves samples unchanged.
int To8Bits(int sample, int maxValue) {
    return maxValue == 65535 ? sample >> 8 : sample * 255 / maxValue;
}

// The first pixel that differs, or empty when none does. `colour` holds grey or RGB (and
// perhaps alpha) samples; `alpha`, when given, the alpha samples.
QString Difference(const QImage &ours, const Netpbm &colour, const Netpbm *alpha = nullptr) {
    // A size mismatch is reported on its own, before any pixel is compared.
    if (ours.size() != colour.Size)
        return QString("size %1x%2, the tool's %3x%4")
            .arg(ours.width())
            .arg(ours.height())
            .arg(colour.Size.width())
            .arg(colour.Size.height());
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x) {
            const QRgb pixel = ours.pixel(x, y);
            // One or two channels mean grey or grey with alpha, so sample 0 fills red, green and
            // blue alike.
            const bool grey = colour.Channels <= 2;
            int expected[4];
            for (int c = 0; c < 3; ++c)
                expected[c] = To8Bits(colour.At(x, y, grey ? 0 : c), colour.MaxValue);
            // Alpha is taken from the separate alpha picture when one is given. Otherwise an even
            // channel count (2 or 4) makes the last channel alpha, and an odd count means fully
            // opaque, 255.
            expected[3] = alpha ? To8Bits(alpha->At(x, y, 0), alpha->MaxValue)
                          : colour.Channels % 2 == 0
                              ? To8Bits(colour.At(x, y, colour.Channels - 1), colour.MaxValue)
                              : 255;
            const int got[4] = {qRed(pixel), qGreen(pixel), qBlue(pixel), qAlpha(pixel)};
            // The first differing channel ends the search; channel 0 to 3 are red, green, blue and
            // alpha.
            for (int c = 0; c < 4; ++c)
                if (got[c] != expected[c])
                    return QString("pixel %1,%2 channel %3: %4, the tool's %5")
                        .arg(x)
                        .arg(y)
                        .arg(c)
                        .arg(got[c])
                        .arg(expected[c]);
        }
    return QString();
}

// Turns the tool's decoded PNG into an 8-bit, four-channel picture, appending samples row by row
// in red, green, blue, alpha order. With four channels, Difference always compares alpha, which is
// 255 for pictures without any.
Netpbm FromImage(const QImage &image) {
    Netpbm picture;
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    picture.Size = straight.size();
    picture.Channels = 4;
    picture.MaxValue = 255;
    for (int y = 0; y < straight.height(); ++y)
        for (int x = 0; x < straight.width(); ++x) {
            const QRgb p = straight.pixel(x, y);
            picture.Samples.insert(picture.Samples.end(),
                                   {qRed(p), qGreen(p), qBlue(p), qAlpha(p)});
        }
    return picture;
}

// The alpha a tRNS colour gives: 0 where a pixel has the colour of the one at 0,0.
Netpbm KeyedAlpha(const Netpbm &colour) {
    // The copy keeps Size and MaxValue; only the channel count and samples are rebuilt.
    Netpbm alpha = colour;
    alpha.Channels = 1;
    alpha.Samples.clear();
    for (int y = 0; y < colour.Size.height(); ++y)
        for (int x = 0; x < colour.Size.width(); ++x) {
            // A pixel is keyed only when every channel matches pixel 0,0, so pixel 0,0 itself
            // always gets alpha 0.
            bool keyed = true;
            for (int c = 0; c < colour.Channels; ++c)
                keyed = keyed && colour.At(x, y, c) == colour.At(0, 0, c);
            alpha.Samples.push_back(keyed ? 0 : colour.MaxValue);
        }
    return alpha;
}

// Checks each tool with HaveTool and skips, naming the first one that is missing.
void RequireTools(std::initializer_list<const char *> tools) {
    for (const char *tool : tools)
        if (!HaveTool(tool))
            GTEST_SKIP() << tool << " is not installed";
}
} // namespace

TEST(Conformance, PngAgainstPngtopnm) {
    RequireTools({"pngtopnm"});
    if (!PictureKindIsBuilt(PictureKind::Png))
        GTEST_SKIP() << "this build reads no PNG";
    // Each PNG colour type with its permitted bit depths: 0 grey, 2 RGB, 3 palette, 4 grey with
    // alpha, 6 RGBA. The loops below make 20 + 8 + 16 + 4 + 4 = 52 files.
    const std::vector<std::pair<int, std::vector<int>>> types = {
        {0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
    TempFolder folder;
    int files = 0;
    for (const auto &[type, depths] : types)
        for (const int depth : depths)
            for (const bool interlaced : {false, true})
                for (const bool transparency : {false, true}) {
                    // Types 4 and 6 already carry an alpha channel, so they are never combined
                    // with a tRNS chunk.
                    if (transparency && (type == 4 || type == 6))
                        continue;
                    // Sizes cycle with the file count: file 0 is 1x1, file 1 is 2x3, and file 7
                    // wraps back to 1x1.
                    const QSize size = Sizes[files % std::size(Sizes)];
                    const QString png = folder.file(QString("%1.png").arg(files));
                    WritePng(png, size, {type, depth, interlaced, transparency}, unsigned(files));
                    SCOPED_TRACE(QString("type %1, depth %2, interlaced %3, tRNS %4, %5x%6")
                                     .arg(type)
                                     .arg(depth)
                                     .arg(interlaced)
                                     .arg(transparency)
                                     .arg(size.width())
                                     .arg(size.height())
                                     .toStdString());
                    // The count is raised only after the name, size and seed have used it, so the
                    // first file is 0.png at 1x1.
                    ++files;
                    const QString colour = png + ".pnm", alpha = png + ".alpha.pnm";
                    // One shell runs both conversions, and the && makes the alpha run depend on
                    // the colour run succeeding.
                    ASSERT_TRUE(RunTool("sh", {"-c", QString("pngtopnm '%1' > '%2' && "
                                                             "pngtopnm -alpha '%1' > '%3'")
                                                         .arg(png, colour, alpha)}));
                    const Netpbm reference = ReadNetpbmFile(colour);
                    Netpbm referenceAlpha = ReadNetpbmFile(alpha);
                    // Netpbm 11.01's pngtopnm -alpha leaves the pixels of an RGB file's tRNS
                    // colour opaque (and Qt's reader misreads them at 16 bits). PNG makes
                    // them transparent: the pixel at 0,0 has that colour (WritePng puts it
                    // there), so the alpha is 0 wherever pngtopnm's colour equals it.
                    if (type == 2 && transparency)
                        referenceAlpha = KeyedAlpha(reference);
                    // The size read from the header alone must match the size the file was written
                    // at.
                    EXPECT_EQ(ReadPictureSize(png, PictureKind::Png), size);
                    EXPECT_EQ(Difference(Decoded(png), reference, &referenceAlpha), QString());
                }
    // The 52 combinations counted above clear this floor.
    EXPECT_GE(files, 50);
    // The count goes into the test's recorded properties and, through printf, to the console.
    testing::Test::RecordProperty("files", files);
    std::printf("%s files: %d\n", testing::UnitTest::GetInstance()->current_test_info()->name(),
                files);
}

TEST(Conformance, WebPAgainstDwebpWholeAndScaled) {
    RequireTools({"dwebp"});
    if (!PictureKindIsBuilt(PictureKind::WebP))
        GTEST_SKIP() << "this build reads no WebP";
    TempFolder folder;
    int files = 0;
    // Seven sizes, two alpha settings and four qualities make 56 files.
    for (const QSize size : Sizes)
        for (const bool alpha : {false, true})
            for (const int quality : {-1, 5, 50, 95}) { // -1: lossless
                const QString webp = folder.file(QString("%1.webp").arg(files));
                // A quality of -1 selects lossless mode and is passed on as 0.
                WriteWebP(webp, TestPattern(size, alpha, unsigned(files)), quality < 0,
                          std::max(quality, 0));
                SCOPED_TRACE(QString("%1x%2 alpha %3 quality %4")
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(alpha)
                                 .arg(quality)
                                 .toStdString());
                ++files;
                const QString whole = webp + ".pam";
                ASSERT_TRUE(RunTool("dwebp", {"-quiet", "-pam", webp, "-o", whole}));
                EXPECT_EQ(ReadPictureSize(webp, PictureKind::WebP), size);
                EXPECT_EQ(Difference(Decoded(webp), ReadNetpbmFile(whole)), QString());
                // Drawn smaller: the library's own scaling, as dwebp -scale gives it.
                const QSize target(std::max(1, size.width() * 2 / 3),
                                   std::max(1, size.height() / 2));
                // The target is two thirds of the width and half the height, each at least 1. For
                // example, 7x5 gives 4x2 and 5x64 gives 3x32. Only 1x1, whose target is also 1x1,
                // is skipped.
                if (target.width() >= size.width() || target.height() >= size.height())
                    continue;
                const QString scaled = webp + ".scaled.pam";
                ASSERT_TRUE(
                    RunTool("dwebp", {"-quiet", "-pam", "-scale", QString::number(target.width()),
                                      QString::number(target.height()), webp, "-o", scaled}));
                // ImageAtLeast must return exactly the target size, since Difference rejects any
                // other size before comparing pixels.
                EXPECT_EQ(Difference(Decoded(webp, target), ReadNetpbmFile(scaled)), QString());
            }
    EXPECT_GE(files, 50);
    testing::Test::RecordProperty("files", files);
    std::printf("%s files: %d\n", testing::UnitTest::GetInstance()->current_test_info()->name(),
                files);
}

namespace {
// Files made from PNGs by a command-line encoder and read back by its library's decoding
// tool into a PNG: our pixels against that PNG's.
void CompareAgainstTool(
    PictureKind kind, const QString &extension,
    const std::function<QStringList(const QString &, const QString &, int)> &encoder,
    const QString &encoderProgram,
    const std::function<QStringList(const QString &, const QString &)> &decoder,
    const QString &decoderProgram) {
    TempFolder folder;
    int files = 0, refused = 0;
    // Four variants, seven sizes and two alpha settings make 56 attempts. With a floor of 50
    // counted files, at most 6 may be refused.
    for (int variant = 0; variant < 4; ++variant)
        for (const QSize size : Sizes)
            for (const bool alpha : {false, true}) {
                // Files are named by attempt (files + refused), so a refused attempt's name is
                // never reused.
                const QString source = folder.file(QString("%1.png").arg(files + refused));
                WriteRgbPng(source, TestPattern(size, alpha, unsigned(files)));
                const QString file =
                    folder.file(QString("%1.%2").arg(files + refused).arg(extension));
                // A failed encoder run is counted as refused and skipped rather than failing the
                // test.
                if (!RunTool(encoderProgram, encoder(source, file, variant))) {
                    ++refused; // the encoder takes no picture of this size
                    continue;
                }
                SCOPED_TRACE(QString("%1x%2 alpha %3 variant %4")
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(alpha)
                                 .arg(variant)
                                 .toStdString());
                ++files;
                const QString reference = file + ".png";
                ASSERT_TRUE(RunTool(decoderProgram, decoder(file, reference)));
                // The tool's PNG is read with the toolkit, and an unreadable result stops the
                // test.
                const QImage expected(reference);
                ASSERT_FALSE(expected.isNull());
                EXPECT_EQ(ReadPictureSize(file, kind), size);
                EXPECT_EQ(Difference(Decoded(file), FromImage(expected)), QString());
            }
    EXPECT_GE(files, 50) << refused << " files the encoder refused";
    testing::Test::RecordProperty("files", files);
    std::printf("%s files: %d\n", testing::UnitTest::GetInstance()->current_test_info()->name(),
                files);
}
} // namespace

TEST(Conformance, HeifAndAvifAgainstHeifConvert) {
    RequireTools({"heif-enc", "heif-convert"});
    if (!PictureKindIsBuilt(PictureKind::Heif))
        GTEST_SKIP() << "this build reads no HEIF";
    const auto decoder = [](const QString &file, const QString &png) {
        return QStringList{"--quiet", file, png};
    };
    for (const bool avif : {false, true}) {
        SCOPED_TRACE(avif ? "AVIF" : "HEIF");
        CompareAgainstTool(
            avif ? PictureKind::Avif : PictureKind::Heif, avif ? "avif" : "heic",
            [avif](const QString &png, const QString &file, int variant) {
                // Variants 0 to 2 use qualities 20, 45 and 70. Variant 3 replaces the quality with
                // -L, lossless.
                QStringList arguments{"-q", QString::number(20 + variant * 25)};
                if (variant == 3)
                    arguments = {"-L"};
                // -A switches the encoder to AVIF; the input and -o output always come last.
                if (avif)
                    arguments << "-A";
                return arguments << png << "-o" << file;
            },
            "heif-enc", decoder, "heif-convert");
    }
}

TEST(Conformance, JpegXlAgainstDjxl) {
    RequireTools({"cjxl", "djxl"});
    if (!PictureKindIsBuilt(PictureKind::JpegXl))
        GTEST_SKIP() << "this build reads no JPEG XL";
    CompareAgainstTool(
        PictureKind::JpegXl, "jxl",
        [](const QString &png, const QString &file, int variant) {
            // Indexed by variant 0 to 3; distance 0 is cjxl's lossless setting, and larger
            // distances lose more.
            const char *distances[] = {"0", "0.5", "1", "3"};
            return QStringList{png, file, "-d", distances[variant], "--quiet"};
        },
        "cjxl",
        [](const QString &file, const QString &png) {
            return QStringList{file, png, "--quiet"};
        },
        "djxl");
}
