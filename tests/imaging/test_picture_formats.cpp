// PNG, WebP, HEIF, AVIF and JPEG XL through the work bitmap: sizes from the header alone,
// exact pixels of lossless files, scaled WebP decoding, and refusals that name the file.
#include "imaging/JpegCodec.h"
#include "imaging/PictureKind.h"
#include "imaging/Pictures.h"
#include "platform/Errors.h"
#include "support/PictureFiles.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {
// Loads through the work bitmap with the kind taken from the file's name. An empty target asks for
// the full image; any other target asks for an image at least that large, which lets kinds with
// their own scaling return a smaller one.
QImage Decoded(const QString &path, QSize target = QSize()) {
    BitmapPicture bitmap;
    bitmap.LoadPicture(path, PictureKindOfPath(path));
    return target.isEmpty() ? bitmap.Image() : bitmap.ImageAtLeast(target);
}

// Straight 0xAARRGGBB of every pixel, whatever the image's format.
std::vector<QRgb> Pixels(const QImage &image) {
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    // Built row by row, so two images of one size give equal vectors only when every pixel
    // matches.
    std::vector<QRgb> pixels;
    for (int y = 0; y < straight.height(); ++y)
        for (int x = 0; x < straight.width(); ++x)
            pixels.push_back(straight.pixel(x, y));
    return pixels;
}

// Cuts the file to `keep` bytes in place. An assertion failure only ends this helper, not the
// calling test.
void Truncate(const QString &path, qint64 keep) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(keep));
}

// Lossless files of each kind the tools can make, with the picture they hold.
struct Lossless {
    QString File;
    QImage Picture;
};

// PNG and WebP files are always made. JPEG XL files are made only when cjxl is installed and
// succeeds, so the list holds four to six entries.
std::vector<Lossless> LosslessFiles(const TempFolder &folder) {
    std::vector<Lossless> files;
    const QImage opaque = TestPattern(QSize(7, 5), false, 1);
    const QImage alpha = TestPattern(QSize(5, 9), true, 2);
    WriteRgbPng(folder.file("opaque.png"), opaque);
    WriteRgbPng(folder.file("alpha.png"), alpha);
    files.push_back({folder.file("opaque.png"), opaque});
    files.push_back({folder.file("alpha.png"), alpha});
    WriteWebP(folder.file("opaque.webp"), opaque, true);
    WriteWebP(folder.file("alpha.webp"), alpha, true);
    files.push_back({folder.file("opaque.webp"), opaque});
    files.push_back({folder.file("alpha.webp"), alpha});
    if (HaveTool("cjxl"))
        for (const char *name : {"opaque", "alpha"}) {
            const QString jxl = folder.file(QString(name) + ".jxl");
            // The JPEG XL files are converted from the PNGs just written, with distance 0 for a
            // lossless result. A failed run simply leaves that file out.
            if (RunTool("cjxl", {folder.file(QString(name) + ".png"), jxl, "-d", "0", "--quiet"}))
                files.push_back({jxl, QString(name) == "opaque" ? opaque : alpha});
        }
    return files;
}
} // namespace

TEST(PictureFormats, LosslessFilesGiveTheirExactPixelsAndHeaderSizes) {
    TempFolder folder;
    for (const Lossless &file : LosslessFiles(folder)) {
        SCOPED_TRACE(file.File.toStdString());
        // Every file is measured with PictureKind::Other, so the size must come out without the
        // caller giving a kind.
        EXPECT_EQ(ReadPictureSize(file.File, PictureKind::Other), file.Picture.size());
        const QImage decoded = Decoded(file.File);
        // Alpha must come through as it was: the opaque pattern may not gain an alpha channel and
        // the other may not lose it.
        EXPECT_EQ(decoded.hasAlphaChannel(), file.Picture.hasAlphaChannel());
        EXPECT_EQ(Pixels(decoded), Pixels(file.Picture));
    }
}

TEST(PictureFormats, SizesComeFromTheHeaderAloneAndACutFileIsRefusedByName) {
    TempFolder folder;
    const QImage big = TestPattern(QSize(300, 200), false, 3);
    WriteRgbPng(folder.file("cut.png"), big);
    WriteWebP(folder.file("cut.webp"), big, false);
    std::vector<QString> files = {folder.file("cut.png"), folder.file("cut.webp")};
    // The JPEG XL and HEIF files are lossy here (distance 1, quality 50) and are tested only when
    // their tools are present and run.
    if (HaveTool("cjxl") &&
        RunTool("cjxl", {folder.file("cut.png"), folder.file("cut.jxl"), "-d", "1", "--quiet"}))
        files.push_back(folder.file("cut.jxl"));
    if (HaveTool("heif-enc") &&
        RunTool("heif-enc", {"-q", "50", folder.file("cut.png"), "-o", folder.file("cut.heic")}))
        files.push_back(folder.file("cut.heic"));
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        // Two thirds of the bytes stay, so the header is whole but the coded data ends early.
        Truncate(file, QFile(file).size() * 2 / 3);
        // Never grey where the data is missing: the library's reason, with the file's name,
        // when the header is read (libheif checks where the coded data lies) or when the
        // pixels are decoded.
        const QString error = ErrorText([&] {
            BitmapPicture bitmap;
            bitmap.LoadPicture(file, PictureKindOfPath(file));
            // When loading succeeds, the header still gives the full 300 x 200; Image() then has
            // to throw.
            EXPECT_EQ(QSize(bitmap.Width(), bitmap.Height()), QSize(300, 200));
            bitmap.Image();
        });
        // Either throw point gives the same fixed prefix, then the file's path and a colon before
        // the library's reason.
        EXPECT_TRUE(error.startsWith("Не удаётся прочитать картинку " + file + ": "))
            << error.toStdString();
    }
}

TEST(PictureFormats, APngDeclaringTooManyPixelsIsRefusedFromItsHeader) {
    TempFolder folder;
    // A PNG whose IHDR claims 30000 x 20000 pixels and whose data is a few bytes: refused
    // before the pixels could take 2.4 GB.
    WritePng(folder.file("small.png"), QSize(3, 2), PngLayout{}, 4);
    QFile file(folder.file("small.png"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    // The eight bytes overwrite IHDR's big-endian width and height, which start at offset 16 after
    // the 8-byte signature, the chunk length and the chunk type.
    const uchar header[] = {0, 0, 0x75, 0x30, 0, 0, 0x4E, 0x20};
    bytes.replace(16, 8, reinterpret_cast<const char *>(header), 8);
    // A PNG chunk's CRC covers its type and data, 4 + 13 bytes from offset 12. It is stored
    // big-endian right after them at 29, so the file is refused for its size and not for a bad
    // checksum.
    const quint32 crc = PngCrc(bytes.mid(12, 17));
    for (int i = 0; i < 4; ++i)
        bytes[29 + i] = char(crc >> (24 - 8 * i));
    QFile big(folder.file("big.png"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(bytes);
    big.close();
    BitmapPicture bitmap;
    // The refusal comes from LoadPicture itself, before Image() is ever asked for.
    EXPECT_EQ(ErrorText([&] { bitmap.LoadPicture(folder.file("big.png"), PictureKind::Png); }),
              "Не удаётся прочитать картинку " + folder.file("big.png") +
                  ": 30000 x 20000 pixels are more than the program takes");
}

TEST(PictureFormats, WebPDecodesAtTheDrawnSizeThroughItsOwnScaling) {
    TempFolder folder;
    WriteWebP(folder.file("p.webp"), TestPattern(QSize(400, 300), false, 5), false);
    BitmapPicture bitmap;
    bitmap.LoadPicture(folder.file("p.webp"), PictureKind::WebP);
    // Smaller in both directions: decoded at that size; otherwise whole.
    for (const auto &[target, expected] : std::vector<std::pair<QSize, QSize>>{
             {{100, 75}, {100, 75}}, {{200, 300}, {400, 300}}, {{800, 600}, {400, 300}}}) {
        EXPECT_EQ(bitmap.DecodedSize(target), expected);
        EXPECT_EQ(bitmap.ImageAtLeast(target).size(), expected);
    }
    // After the scaled requests, Image() still gives the full size.
    EXPECT_EQ(bitmap.Image().size(), QSize(400, 300));
}

namespace {
// An EXIF block (a little-endian TIFF structure) that gives only an orientation.
QByteArray ExifOfOrientation(int orientation) {
    QByteArray tiff("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 18);
    // The orientation takes the byte after the 18-byte head, then seven zero bytes pad the block
    // out.
    tiff += char(orientation);
    tiff += QByteArray(7, '\0');
    return tiff;
}

// The same PNG with an eXIf chunk after its IHDR chunk.
void AddPngExif(const QString &path, const QByteArray &exif) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    QByteArray chunk = "eXIf" + exif;
    // The CRC covers the type and the data but not the length.
    const quint32 crc = PngCrc(chunk);
    QByteArray whole;
    // The loop over a single value writes the chunk's data length big-endian, as PNG requires.
    for (const quint32 value : {quint32(exif.size())})
        for (int i = 3; i >= 0; --i)
            whole += char(value >> (8 * i));
    whole += chunk;
    for (int i = 3; i >= 0; --i)
        whole += char(crc >> (8 * i));
    // Offset 33 is just past IHDR: 8 signature bytes plus a 25-byte chunk (length, type, 13 data
    // bytes, CRC).
    bytes.insert(33, whole);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
} // namespace

TEST(PictureFormats, PngAndWebPAreReadUprightByTheirExifOrientation) {
    TempFolder folder;
    const QImage stored = TestPattern(QSize(7, 5), false, 6);
    WriteRgbPng(folder.file("turned.png"), stored);
    // Orientation 6 turns the stored 7 x 5 pattern into a 5 x 7 upright picture.
    AddPngExif(folder.file("turned.png"), ExifOfOrientation(6));
    std::vector<QString> files{folder.file("turned.png")};
    // WebP gets the same EXIF block through webpmux only when that tool is installed; otherwise
    // only the PNG is checked.
    if (HaveTool("webpmux")) {
        QFile exif(folder.file("exif"));
        ASSERT_TRUE(exif.open(QIODevice::WriteOnly));
        exif.write(ExifOfOrientation(6));
        exif.close();
        WriteWebP(folder.file("plain.webp"), stored, true);
        ASSERT_TRUE(
            RunTool("webpmux", {"-set", "exif", folder.file("exif"), folder.file("plain.webp"),
                                "-o", folder.file("turned.webp")}));
        files.push_back(folder.file("turned.webp"));
    }
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(ReadPictureSize(file, PictureKind::Other), QSize(5, 7));
        EXPECT_EQ(Pixels(Decoded(file)), Pixels(TurnUpright(stored, 6)));
        // Only WebP decodes smaller: the 2 x 3 request comes back as 2 x 3 upright, while the PNG
        // is always decoded whole at 5 x 7.
        EXPECT_EQ(Decoded(file, QSize(2, 3)).size(),
                  file.endsWith(".webp") ? QSize(2, 3) : QSize(5, 7));
    }
}

TEST(PictureFormats, AnAnimatedWebPShowsItsFirstFrame) {
    if (!HaveTool("img2webp"))
        GTEST_SKIP() << "img2webp is not installed";
    TempFolder folder;
    const QImage first = TestPattern(QSize(9, 6), true, 7);
    WriteRgbPng(folder.file("1.png"), first);
    WriteRgbPng(folder.file("2.png"), TestPattern(QSize(9, 6), true, 8));
    ASSERT_TRUE(RunTool("img2webp", {"-lossless", folder.file("1.png"), folder.file("2.png"), "-o",
                                     folder.file("moving.webp")}));
    EXPECT_EQ(ReadPictureSize(folder.file("moving.webp"), PictureKind::WebP), QSize(9, 6));
    // Only the first of the two frames must appear, pixel for pixel, since both frames were
    // written lossless.
    EXPECT_EQ(Pixels(Decoded(folder.file("moving.webp"))), Pixels(first));
    // Scaled decoding applies to the animation too: 3 x 2 is a third of 9 x 6.
    EXPECT_EQ(Decoded(folder.file("moving.webp"), QSize(3, 2)).size(), QSize(3, 2));
}

TEST(PictureFormats, HeifAndAvifAreTurnedByTheirTransformationsOnceNotAgainByExif) {
    if (!PictureKindIsBuilt(PictureKind::Heif) || !HaveTool("heif-convert"))
        GTEST_SKIP() << "this build reads no HEIF, or heif-convert is not installed";
    TempFolder folder;
    const QImage stored = TestPattern(QSize(16, 10), false, 9);
    for (const bool avif : {false, true})
        for (const int orientation : {3, 6, 8}) {
            const QString file =
                folder.file(QString("o%1.%2").arg(orientation).arg(avif ? "avif" : "heic"));
            SCOPED_TRACE(file.toStdString());
            ASSERT_TRUE(WriteHeif(file, stored, avif, orientation, true));
            // Orientations 5 to 8 swap the sides. Of the ones tried, 6 and 8 give 10 x 16 and 3
            // keeps 16 x 10.
            const QSize upright = orientation >= 5 ? QSize(10, 16) : QSize(16, 10);
            EXPECT_EQ(ReadPictureSize(file, PictureKind::Other), upright);
            // heif-convert applies the transformations and no EXIF: the same pixels.
            ASSERT_TRUE(RunTool("heif-convert", {"--quiet", file, file + ".png"}));
            // The PNG written by heif-convert is the reference, so a second turn by EXIF on top of
            // the transformations would show as different pixels.
            EXPECT_EQ(Pixels(Decoded(file)), Pixels(QImage(file + ".png")));
        }
}
