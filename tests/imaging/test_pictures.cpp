/*
 * Tests the BMP and JPEG readers and writers behind BitmapPicture and JpegPicture: sizes taken
 * from headers, the exact messages of failed loads, and checks of BMP headers, masks and palettes.
 * It also covers JPEG damage, size and scan limits, colour spaces, scaled decoding, EXIF
 * orientation and saving. A JpegPicture is loaded from a file and handed to a BitmapPicture with
 * Assign. The bitmap decodes only when Image or ImageAtLeast is called, so several checks look at
 * what happens between loading and decoding. libjpeg is called directly to make and inspect files
 * that Qt's writer cannot.
 */
#include "imaging/BmpCodec.h"
#include "imaging/JpegCodec.h"
#include "imaging/Pictures.h"
#include "platform/Errors.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QtEndian>

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// Gives an empty array when the file cannot be opened, which callers cannot tell apart from an
// empty file.
QByteArray ReadAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An assertion failure here returns from this helper only.
void WriteAll(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Encodes a single-coloured picture straight through libjpeg, for what Qt's writer
// cannot make: CMYK files and progressive files with a given number of AC scans.
QByteArray EncodeSolid(int width, int height, J_COLOR_SPACE space, std::vector<uchar> pixel,
                       int acBandsPerComponent = 0) {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    // With the standard error manager, a libjpeg error exits the test program rather than
    // returning.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    // libjpeg allocates `out` and grows it while writing; it is copied and freed at the end.
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = int(pixel.size());
    info.in_color_space = space;
    // Defaults must be set after the input colour space, since jpeg_set_defaults derives the
    // component count and colour handling from it.
    jpeg_set_defaults(&info);
    std::vector<jpeg_scan_info> scans;
    if (acBandsPerComponent > 0) {
        // One DC scan, then the AC coefficients of each component in narrow bands.
        jpeg_scan_info dc{};
        dc.comps_in_scan = info.num_components;
        for (int c = 0; c < info.num_components; ++c)
            dc.component_index[c] = c;
        scans.push_back(dc);
        // The bands share the 63 AC coefficients evenly. With 3 bands the step is 21, giving 1-21,
        // 22-42 and 43-63. With 33 bands the step is 1, so 32 single-coefficient bands are
        // followed by one covering 33-63.
        const int step = 63 / acBandsPerComponent;
        for (int c = 0; c < info.num_components; ++c)
            for (int band = 0; band < acBandsPerComponent; ++band) {
                jpeg_scan_info ac{};
                ac.comps_in_scan = 1;
                ac.component_index[0] = c;
                ac.Ss = 1 + band * step;
                // The last band always ends at 63, so the remainder of the division goes to it.
                ac.Se = band + 1 == acBandsPerComponent ? 63 : ac.Ss + step - 1;
                scans.push_back(ac);
            }
        info.scan_info = scans.data();
        // The file then has 1 + components × bands scans; 1 + 3 × 33 = 100 is the largest case
        // that still decodes.
        info.num_scans = int(scans.size());
        info.progressive_mode = TRUE;
    }
    jpeg_start_compress(&info, TRUE);
    // Every row is the same: the pixel's components repeated across the width.
    std::vector<uchar> row(size_t(width) * pixel.size());
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = pixel[i % pixel.size()];
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The bytes are copied before free releases libjpeg's buffer.
    QByteArray bytes(reinterpret_cast<const char *>(out), qsizetype(size));
    free(out);
    return bytes;
}

// Offset of a JPEG marker's length field, or -1.
qsizetype MarkerAt(const QByteArray &jpeg, uchar marker) {
    // Walks segments from just after the two SOI bytes. Each segment is a 0xFF byte, a marker byte
    // and a big-endian length that counts itself. A byte other than 0xFF, as met in the coded data
    // after a scan header, ends the search, so only markers before the first scan are found. The
    // condition i + 3 < size keeps both length bytes inside the data.
    for (qsizetype i = 2; i + 3 < jpeg.size();) {
        if (uchar(jpeg[i]) != 0xFF)
            return -1;
        if (uchar(jpeg[i + 1]) == marker)
            return i + 2;
        i += 2 + (uchar(jpeg[i + 2]) << 8 | uchar(jpeg[i + 3]));
    }
    return -1;
}

// 54 bytes: a 14-byte file header and a 40-byte info header with the offset, dimensions, one
// plane, bit depth and compression. The file size and image size fields stay zero.
QByteArray BmpHead(qint32 width, qint32 height, int bits, quint32 compression, quint32 offset) {
    QByteArray head(54, '\0');
    auto *p = reinterpret_cast<uchar *>(head.data());
    p[0] = 'B';
    p[1] = 'M';
    qToLittleEndian<quint32>(offset, p + 10);
    qToLittleEndian<quint32>(40, p + 14);
    qToLittleEndian<qint32>(width, p + 18);
    qToLittleEndian<qint32>(height, p + 22);
    qToLittleEndian<quint16>(1, p + 26);
    qToLittleEndian<quint16>(quint16(bits), p + 28);
    qToLittleEndian<quint32>(compression, p + 30);
    return head;
}

// A 16- or 32-bit bitmap with an `infoSize`-byte header. `masks` are written where
// that header keeps them (after a 40-byte header only for bit-field files). Rows of
// raw pixel values, top row first.
QByteArray MaskedBmp(int infoSize, int bits, quint32 compression,
                     const std::array<quint32, 4> &masks,
                     const std::vector<std::vector<quint32>> &rows, bool topDown = false) {
    const int width = int(rows[0].size()), height = int(rows.size());
    // A 40-byte header keeps masks after itself only for compression 3 (three masks, 12 bytes) or
    // 6 (four masks, 16 bytes). Any other header size except 12 gets four masks written at offset
    // 54; a 12-byte header gets none.
    const int afterHeader = infoSize != 40 ? 0 : compression == 3 ? 12 : compression == 6 ? 16 : 0;
    const int maskCount = infoSize == 12 ? 0 : infoSize == 40 ? afterHeader / 4 : 4;
    const int offset = 14 + infoSize + afterHeader;
    // Rows are padded to 4 bytes: 5 pixels of 16 bits take 10 bytes and are stored as 12.
    const int stride = (width * bits + 31) / 32 * 4;
    QByteArray file(offset + stride * height, '\0');
    auto *p = reinterpret_cast<uchar *>(file.data());
    p[0] = 'B';
    p[1] = 'M';
    qToLittleEndian<quint32>(quint32(file.size()), p + 2);
    qToLittleEndian<quint32>(quint32(offset), p + 10);
    qToLittleEndian<quint32>(quint32(infoSize), p + 14);
    // The 12-byte header has 16-bit dimensions and no compression field.
    if (infoSize == 12) {
        qToLittleEndian<quint16>(quint16(width), p + 18);
        qToLittleEndian<quint16>(quint16(height), p + 20);
        qToLittleEndian<quint16>(1, p + 22);
        qToLittleEndian<quint16>(quint16(bits), p + 24);
    } else {
        qToLittleEndian<qint32>(width, p + 18);
        // A negative height marks top-down rows.
        qToLittleEndian<qint32>(topDown ? -height : height, p + 22);
        qToLittleEndian<quint16>(1, p + 26);
        qToLittleEndian<quint16>(quint16(bits), p + 28);
        qToLittleEndian<quint32>(compression, p + 30);
    }
    for (int i = 0; i < maskCount; ++i)
        qToLittleEndian<quint32>(masks[size_t(i)], p + 54 + 4 * i);
    for (int r = 0; r < height; ++r) {
        // Bottom-up files store the last row first, so row r goes to line height - 1 - r unless
        // topDown.
        uchar *row = p + offset + stride * (topDown ? r : height - 1 - r);
        for (int x = 0; x < width; ++x) {
            if (bits == 16)
                qToLittleEndian<quint16>(quint16(rows[size_t(r)][size_t(x)]), row + 2 * x);
            else
                qToLittleEndian<quint32>(rows[size_t(r)][size_t(x)], row + 4 * x);
        }
    }
    return file;
}

// What a channel should show: its value scaled so that its largest value is 255.
int ExactChannel(quint32 pixel, quint32 mask) {
    if (mask == 0)
        return 0;
    // The channel's bits are shifted down to bit 0 and scaled to 0..255. A 5-bit value of 16 gives
    // 16 × 255 / 31 = 131.6, rounded to 132; a full value of 31 gives 255.
    const double value = (pixel & mask) >> std::countr_zero(mask);
    return int(std::lround(value * 255.0 / (std::pow(2.0, std::popcount(mask)) - 1)));
}

// The mean absolute difference per colour channel over the size of `a`, with alpha ignored; `b`
// must be at least as large.
double MeanDifference(const QImage &a, const QImage &b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum +=
                qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

// True when each colour channel differs by no more than `tolerance`; alpha is not compared.
bool Near(QRgb a, QRgb b, int tolerance) {
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

TEST(Pictures, SizesComeFromTheHeaders) {
    TempFolder folder;
    // Sizes from 1 x 1 up, odd ones included, must agree between the header readers, the loaded
    // objects and the decoded image.
    for (QSize size : {QSize(1, 1), QSize(3, 2), QSize(17, 9), QSize(800, 600)}) {
        const QString bmp = folder.file(QStringLiteral("p.bmp"));
        const QString jpg = folder.file(QStringLiteral("p.jpg"));
        WriteTestBmp(bmp, size.width(), size.height());
        WriteTestJpeg(jpg, size.width(), size.height());
        EXPECT_EQ(ReadBmpSize(bmp), size);
        EXPECT_EQ(ReadJpegSize(jpg), size);
        BitmapPicture bitmap;
        bitmap.LoadFromFile(bmp);
        JpegPicture jpeg;
        jpeg.LoadFromFile(jpg);
        EXPECT_EQ(QSize(bitmap.Width(), bitmap.Height()), size);
        EXPECT_EQ(QSize(jpeg.Width(), jpeg.Height()), size);
        EXPECT_EQ(bitmap.Image().size(), size);
        // Assigning a JpegPicture replaces the BMP just loaded, and the bitmap then decodes the
        // JPEG at the same size.
        bitmap.Assign(jpeg);
        EXPECT_EQ(QSize(bitmap.Width(), bitmap.Height()), size);
        EXPECT_EQ(bitmap.Image().size(), size);
    }
    // A default picture is empty and zero wide.
    EXPECT_TRUE(BitmapPicture().IsEmpty());
    EXPECT_EQ(BitmapPicture().Width(), 0);
}

TEST(Pictures, LoadingByKindGivesTheUsersErrors) {
    TempFolder folder;
    const QString jpg = folder.file(QStringLiteral("photo.jpg"));
    const QString bmp = folder.file(QStringLiteral("photo.bmp"));
    WriteTestJpeg(jpg, 8, 8);
    WriteTestBmp(bmp, 8, 8);
    const QString jpegNamedBmp = folder.write(QStringLiteral("fake.bmp"), ReadAll(jpg));
    const QString missing = folder.file(QStringLiteral("gone.jpg"));
    const QString empty = folder.write(QStringLiteral("empty.jpg"), QByteArray());
    // libjpeg's missing-start-of-image code is what a BMP fed to the JPEG reader reports.
    const QString notSoi = QStringLiteral("JPEG error #%1").arg(int(JERR_NO_SOI));

    struct Case {
        const char *what;
        std::function<void()> action;
        QString text;
    } cases[] = {
        {"JPEG as BMP", [&] { BitmapPicture().LoadFromFile(jpg); }, "Bitmap image is not valid"},
        {"JPEG named .bmp", [&] { BitmapPicture().LoadFromFile(jpegNamedBmp); },
         "Bitmap image is not valid"},
        {"JPEG measured as BMP", [&] { ReadBmpSize(jpg); }, "Bitmap image is not valid"},
        {"BMP as JPEG", [&] { JpegPicture().LoadFromFile(bmp); }, notSoi},
        {"BMP measured as JPEG", [&] { ReadJpegSize(bmp); }, notSoi},
        {"empty JPEG", [&] { JpegPicture().LoadFromFile(empty); },
         QStringLiteral("JPEG error #%1").arg(int(JERR_INPUT_EMPTY))},
        {"missing BMP", [&] { BitmapPicture().LoadFromFile(missing); },
         "Cannot open file " + missing},
        {"missing JPEG", [&] { JpegPicture().LoadFromFile(missing); },
         "Cannot open file " + missing},
        {"folder", [&] { ReadJpegSize(folder.path()); }, "Cannot open file " + folder.path()},
        {"no path", [&] { JpegPicture().LoadFromFile(QString()); }, "Cannot open file "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ErrorText(c.action), c.text) << c.what;
}

TEST(Pictures, FailedLoadKeepsThePreviousPicture) {
    TempFolder folder;
    const QString bmp = folder.file(QStringLiteral("a.bmp"));
    WriteTestBmp(bmp, 5, 4);
    BitmapPicture bitmap;
    bitmap.LoadFromFile(bmp);
    // The failed load throws before the loaded 5 x 4 picture is replaced.
    EXPECT_THROW(bitmap.LoadFromFile(folder.file(QStringLiteral("none.bmp"))), EFOpenError);
    EXPECT_EQ(bitmap.Width(), 5);
    EXPECT_EQ(bitmap.Image().size(), QSize(5, 4));
}

TEST(Pictures, BmpHeadersAreCheckedAgainstTheFile) {
    TempFolder folder;
    const QString good = folder.file(QStringLiteral("good.bmp"));
    WriteTestBmp(good, 10, 10); // 24-bit: rows of 32 bytes
    const QByteArray whole = ReadAll(good);
    // The pixel data offset, read from the header, marks where the headers end.
    const qint64 offset = qFromLittleEndian<quint32>(whole.constData() + 10);

    auto patched = [&](int at, qint32 value) {
        QByteArray bytes = whole;
        qToLittleEndian<qint32>(value, bytes.data() + at);
        return bytes;
    };
    // The first two cases are built on a bare 54-byte head; the others patch one field of the good
    // file.
    const QByteArray huge = BmpHead(100000, 100000, 24, 0, 54) + QByteArray(64, '\x7f');
    // RLE data has no fixed size, so this file has to be refused by its pixel count, 30000 × 20000
    // = 600 million, and not by its length.
    const QByteArray over = BmpHead(30000, 20000, 8, 1, 54 + 1024) + QByteArray(1100, '\0');
    // Cutting the alpha bit-field file by one byte checks the data length for compression 6 too.
    const QByteArray alphaFields =
        MaskedBmp(40, 16, 6, {0x7C00, 0x03E0, 0x001F, 0x8000}, {{1, 2, 3}, {4, 5, 6}});
    struct Case {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"claims 100000 x 100000 in 118 bytes", huge},
        {"RLE over the pixel limit", over},
        {"pixel data cut short", whole.left(whole.size() - 1)},
        {"alpha bit-field data cut short", alphaFields.left(alphaFields.size() - 1)},
        {"only the headers", whole.left(int(offset))},
        {"header cut", whole.left(30)},
        {"signature", "XM" + whole.mid(2)},
        {"info header size", patched(14, 20)},
        {"zero width", patched(18, 0)},
        {"zero height", patched(22, 0)},
        {"bit depth", patched(28, 7)},
        {"RLE8 at 24 bits", patched(30, 1)},
        {"data offset past the end", patched(10, qint32(whole.size()))},
        {"data offset inside the headers", patched(10, 20)},
    };
    // Each case must fail the same way when only measured and when fully loaded.
    for (const Case &c : cases) {
        const QString path = folder.write(QStringLiteral("bad.bmp"), c.bytes);
        EXPECT_EQ(ErrorText([&] { ReadBmpSize(path); }), "Bitmap image is not valid") << c.what;
        EXPECT_EQ(ErrorText([&] { BitmapPicture().LoadFromFile(path); }),
                  "Bitmap image is not valid")
            << c.what;
    }
    // Top-down rows are a valid BMP.
    const QString topDown = folder.write(QStringLiteral("top.bmp"), patched(22, -10));
    EXPECT_EQ(ReadBmpSize(topDown), QSize(10, 10));
}

TEST(Pictures, ShortRleStreamLeavesPaletteEntryZero) {
    // 4 x 2, RLE8: two pixels of entry 5 on the bottom row, then end of bitmap.
    QByteArray palette(256 * 4, '\0');
    // Palette entries are stored blue, green, red, reserved, so byte 2 of an entry is red and byte
    // 0 blue.
    palette[0 * 4 + 2] = char(200); // entry 0: red
    palette[5 * 4 + 0] = char(200); // entry 5: blue
    const QByteArray stream("\x02\x05\x00\x01", 4);
    QByteArray file = BmpHead(4, 2, 8, 1, 54 + 1024) + palette + stream;
    // The image size field at offset 34 is set to the stream's four bytes.
    qToLittleEndian<quint32>(quint32(stream.size()), file.data() + 34);
    TempFolder folder;
    const QString path = folder.write(QStringLiteral("rle.bmp"), file);
    // Loaded twice, each time into a new object, and both loads must give the same pixels.
    for (int round = 0; round < 2; ++round) {
        BitmapPicture bitmap;
        bitmap.LoadFromFile(path);
        const QImage image = bitmap.Image();
        ASSERT_EQ(image.size(), QSize(4, 2));
        // Rows are bottom-up, so the run lands on y = 1. Pixels the stream never reaches show
        // entry 0, red, rather than black.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(image.pixel(x, y), y == 1 && x < 2 ? qRgb(0, 0, 200) : qRgb(200, 0, 0))
                    << x << "," << y;
    }
}

TEST(Pictures, MaskedBitmapsShowEveryChannelExactly) {
    // The 5-5-5 and 8-8-8 layouts that plain 16- and 32-bit files use.
    constexpr quint32 Plain16[] = {0x7C00, 0x03E0, 0x001F, 0};
    constexpr quint32 Plain32[] = {0xFF0000, 0xFF00, 0xFF, 0};
    struct Case {
        const char *what;
        int infoSize, bits;
        quint32 compression;
        std::array<quint32, 4> masks;   // how the pixels are made
        // All zeros means the file states the same masks as `masks`.
        std::array<quint32, 4> written; // what the file says, where it differs
        bool topDown = false;
    } cases[] = {
        {"10-10-10-2", 124, 32, 3, {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}, {}},
        {"11-11-10", 40, 32, 3, {0xFFE00000, 0x1FFC00, 0x3FF, 0}, {}},
        {"5-5-5", 40, 16, 3, {0x7C00, 0x03E0, 0x001F, 0}, {}},
        {"5-6-5, top-down", 108, 16, 3, {0xF800, 0x07E0, 0x001F, 0}, {}, true},
        {"4-4-4-4", 124, 16, 3, {0x0F00, 0x00F0, 0x000F, 0xF000}, {}},
        {"2-3-1", 40, 16, 3, {0x0030, 0x000E, 0x0001, 0}, {}},
        {"1-5-5-5 alpha bit fields", 40, 16, 6, {0x7C00, 0x03E0, 0x001F, 0x8000}, {}},
        {"8-8-8-8 alpha fields, blue low", 40, 32, 6, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, {}},
        {"20-12, no blue", 124, 32, 3, {0xFFFFF000, 0xFFF, 0, 0}, {}},
        {"5-6-5 in a 64-byte header", 64, 16, 3, {0xF800, 0x07E0, 0x001F, 0}, {}},
        {"alpha mask wider than the pixel", 124, 16, 3, {0xF800, 0x07E0, 0x001F, 0xFF000000}, {}},
        {"plain 16-bit", 40, 16, 0, std::to_array(Plain16), {}},
        {"plain, masks ignored", 124, 16, 0, std::to_array(Plain16), {0xF800, 0x07E0, 0x1F, 0}},
        {"plain 16-bit after a 12-byte header", 12, 16, 0, std::to_array(Plain16), {}},
        {"plain 32-bit", 40, 32, 0, std::to_array(Plain32), {}},
        {"plain 32-bit, top-down", 108, 32, 0, std::to_array(Plain32), {}, true},
    };
    TempFolder folder;
    for (const Case &c : cases) {
        const quint32 inPixel = c.bits == 16 ? 0xFFFF : 0xFFFFFFFF;
        // Bits that no mask covers inside the pixel's width. They are set in half the pixels and
        // must not change any channel.
        const quint32 unused = inPixel & ~(c.masks[0] | c.masks[1] | c.masks[2] | c.masks[3]);
        // Each channel runs through 0, 1, the middle and its largest value: mixed on the
        // top row, all alike below (so black and white are there), with the bits that
        // no mask covers set in every other pixel.
        auto pixel = [&](const std::array<int, 4> &levels, bool noise) {
            quint32 value = noise ? unused : 0;
            for (size_t i = 0; i < 4; ++i) {
                // An alpha mask wider than a 16-bit pixel is cut to nothing here and skipped.
                const quint32 mask = c.masks[i] & inPixel;
                if (mask == 0)
                    continue;
                // The channel's largest value: for 0x07E0 it is 63, so the steps are 0, 1, 31, 32
                // and 63.
                const quint32 max = mask >> std::countr_zero(mask);
                const quint32 steps[] = {0, 1, max / 2, max / 2 + 1, max};
                value |= steps[levels[i]] << std::countr_zero(mask);
            }
            return value;
        };
        std::vector<std::vector<quint32>> rows(2, std::vector<quint32>(5));
        for (int x = 0; x < 5; ++x) {
            // On the top row the channels sit at different steps. On the bottom row all four share
            // step x, so x = 0 is black and x = 4 puts each channel at its maximum.
            rows[0][size_t(x)] = pixel({x, (x + 1) % 5, (x + 2) % 5, (x + 3) % 5}, x % 2);
            rows[1][size_t(x)] = pixel({x, x, x, x}, x % 2 == 0);
        }
        const bool distinct = c.written != std::array<quint32, 4>{};
        const QString path =
            folder.write(QStringLiteral("masked.bmp"),
                         MaskedBmp(c.infoSize, c.bits, c.compression,
                                   distinct ? c.written : c.masks, rows, c.topDown));
        EXPECT_EQ(ReadBmpSize(path), QSize(5, 2)) << c.what;
        BitmapPicture bitmap;
        bitmap.LoadFromFile(path);
        const QImage image = bitmap.Image();
        ASSERT_EQ(image.size(), QSize(5, 2)) << c.what;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 5; ++x) {
                const quint32 raw = rows[size_t(y)][size_t(x)];
                EXPECT_EQ(image.pixel(x, y),
                          qRgb(ExactChannel(raw, c.masks[0]), ExactChannel(raw, c.masks[1]),
                               ExactChannel(raw, c.masks[2])))
                    << c.what << " at " << x << "," << y;
            }
        // The bottom-right pixel is white, except that channels with no mask stay 0, as blue does
        // in the 20-12 case.
        EXPECT_EQ(image.pixel(4, 1),
                  qRgb(c.masks[0] ? 255 : 0, c.masks[1] ? 255 : 0, c.masks[2] ? 255 : 0))
            << c.what;
    }
}

TEST(Pictures, BrokenMasksAreRefused) {
    // One row of two pixels. Each case breaks one rule about the masks: overlap, a gap, or bits
    // beyond 16.
    const std::vector<std::vector<quint32>> rows = {{0x1234, 0xFFFF}};
    struct Case {
        const char *what;
        int infoSize;
        std::array<quint32, 4> masks;
    } cases[] = {
        {"red and green overlap", 40, {0xF800, 0x0FE0, 0x001F, 0}},
        {"red has a hole", 40, {0xF0F0, 0x0700, 0x000F, 0}},
        {"blue has a hole at the top", 40, {0x7C00, 0x03E0, 0x8003, 0}},
        {"alpha overlaps blue", 124, {0x0F00, 0x00F0, 0x000F, 0xF00F}},
        {"alpha has a hole", 124, {0x0F00, 0x00F0, 0x000F, 0xA000}},
        {"red outside the 16-bit pixel", 40, {0x1F0000, 0x03E0, 0x001F, 0}},
    };
    TempFolder folder;
    for (const Case &c : cases) {
        const QString path =
            folder.write(QStringLiteral("bad.bmp"), MaskedBmp(c.infoSize, 16, 3, c.masks, rows));
        EXPECT_EQ(ErrorText([&] { ReadBmpSize(path); }), "Bitmap image is not valid") << c.what;
        EXPECT_EQ(ErrorText([&] { BitmapPicture().LoadFromFile(path); }),
                  "Bitmap image is not valid")
            << c.what;
    }
}

TEST(Pictures, ShortPaletteAfterATwelveByteHeader) {
    // The palette has no count in such files: it ends where the pixel data begins.
    struct Case {
        int bits, entries;
        std::vector<int> indexes; // one row, the last one past the palette where it can be
    } cases[] = {
        {8, 252, {0, 251, 100, 252}},
        {4, 12, {3, 11, 0, 13, 7}},
        {1, 2, {1, 0, 0, 1, 1, 0, 1, 1, 0}},
    };
    TempFolder folder;
    for (const Case &c : cases) {
        const int width = int(c.indexes.size());
        // Row bytes are padded to 4: 4 pixels of 8 bits take 4 bytes, 5 of 4 bits take 3 stored as
        // 4, and 9 of 1 bit take 2 stored as 4.
        const int stride = (width * c.bits + 31) / 32 * 4;
        // Three bytes per entry after the 12-byte header, so the palette size follows from the
        // offset alone: 252, 12 or 2 entries.
        const int offset = 14 + 12 + 3 * c.entries;
        QByteArray file(offset + 2 * stride, '\0');
        auto *p = reinterpret_cast<uchar *>(file.data());
        p[0] = 'B';
        p[1] = 'M';
        qToLittleEndian<quint32>(quint32(offset), p + 10);
        qToLittleEndian<quint32>(12, p + 14);
        qToLittleEndian<quint16>(quint16(width), p + 18);
        qToLittleEndian<quint16>(2, p + 20);
        qToLittleEndian<quint16>(1, p + 22);
        qToLittleEndian<quint16>(quint16(c.bits), p + 24);
        auto colour = [](int i) { return qRgb(i, 255 - i, 100 + i % 7); };
        for (int i = 0; i < c.entries; ++i) {
            p[26 + 3 * i] = uchar(qBlue(colour(i)));
            p[26 + 3 * i + 1] = uchar(qGreen(colour(i)));
            p[26 + 3 * i + 2] = uchar(qRed(colour(i)));
        }
        // The top row holds the indexes; the bottom row stays index 0.
        uchar *top = p + offset + stride;
        for (int x = 0; x < width; ++x) {
            // Pixels are packed from the high bits down. At 4 bits, x = 0 shifts by 4 and x = 1 by
            // 0; at 1 bit, x = 0 shifts by 7.
            const int perByte = 8 / c.bits, shift = 8 - c.bits * (x % perByte + 1);
            top[x / perByte] |= uchar(c.indexes[size_t(x)] << shift);
        }
        const QString path = folder.write(QStringLiteral("os2.bmp"), file);
        BitmapPicture bitmap;
        bitmap.LoadFromFile(path);
        const QImage image = bitmap.Image();
        ASSERT_EQ(image.size(), QSize(width, 2)) << c.bits;
        for (int x = 0; x < width; ++x) {
            const int index = c.indexes[size_t(x)];
            // An index past the short palette must show black: 252 at 8 bits and 13 at 4 bits. The
            // 1-bit case has no such index.
            EXPECT_EQ(image.pixel(x, 0), index < c.entries ? colour(index) : qRgb(0, 0, 0))
                << c.bits << " bits at " << x;
            EXPECT_EQ(image.pixel(x, 1), colour(0)) << c.bits << " bits at " << x;
        }
    }
}

TEST(Pictures, JpegDamageAndLimits) {
    TempFolder folder;
    const QString source = folder.file(QStringLiteral("s.jpg"));
    WriteTestJpeg(source, 256, 192);
    const QByteArray whole = ReadAll(source);

    // A truncated scan is only a warning: the picture is shown as decoded.
    const QString truncated = folder.write(QStringLiteral("cut.jpg"), whole.left(whole.size() / 2));
    JpegPicture jpeg;
    jpeg.LoadFromFile(truncated);
    BitmapPicture bitmap;
    bitmap.Assign(jpeg);
    const QImage image = bitmap.Image();
    EXPECT_EQ(image.size(), QSize(256, 192));
    // The top-left pixel lies before the cut, so it must match the source within 12 levels.
    EXPECT_TRUE(Near(image.pixel(0, 0), TestImage(256, 192).pixel(0, 0), 12));
    // Where a complete picture is asked for (the wallpaper), it is damaged, at every scale;
    // the whole file still decodes.
    for (const QSize target : {QSize(), QSize(32, 24)}) {
        JpegPicture strictJpeg;
        strictJpeg.LoadFromFile(truncated);
        BitmapPicture strict;
        strict.Assign(strictJpeg);
        strict.RequireCompleteData();
        EXPECT_EQ(ErrorText([&] { strict.ImageAtLeast(target); }),
                  QStringLiteral("JPEG error #%1").arg(JpegEndsEarlyCode()));
    }
    // The copy shares an image already decoded leniently. Requiring complete data on the copy must
    // decode again and throw, while the original object keeps its image.
    BitmapPicture afterPreview = bitmap; // decoded leniently before it was asked for strictly
    afterPreview.RequireCompleteData();
    EXPECT_THROW(afterPreview.Image(), EJpegError);
    EXPECT_EQ(bitmap.Image().size(), QSize(256, 192)); // the preview's copy is unchanged
    JpegPicture completeJpeg;
    completeJpeg.LoadFromFile(source);
    BitmapPicture complete;
    complete.Assign(completeJpeg);
    complete.RequireCompleteData();
    EXPECT_EQ(complete.Image().size(), QSize(256, 192));

    // A large marker before the frame header (an EXIF thumbnail) is passed over.
    QByteArray app1("\xFF\xE1\xFF\xF0", 4);
    app1 += QByteArray(0xFFF0 - 2, 'x');
    const QString withExif =
        folder.write(QStringLiteral("exif.jpg"), whole.left(2) + app1 + whole.mid(2));
    EXPECT_EQ(ReadJpegSize(withExif), QSize(256, 192));
    JpegPicture exif;
    exif.LoadFromFile(withExif);
    BitmapPicture exifBitmap;
    exifBitmap.Assign(exif);
    JpegPicture original;
    original.LoadFromFile(source);
    BitmapPicture originalBitmap;
    originalBitmap.Assign(original);
    // The extra segment must not change a single pixel.
    EXPECT_EQ(exifBitmap.Image(), originalBitmap.Image());

    // A header that declares 65500 x 65500 is refused before any frame is taken.
    QByteArray giant = whole;
    const qsizetype sof = MarkerAt(giant, 0xC0);
    ASSERT_GT(sof, 0);
    // sof points at the SOF0 length field. After the two length bytes and the precision byte come
    // the height at +3 and the width at +5, both big-endian.
    qToBigEndian<quint16>(65500, giant.data() + sof + 3);
    qToBigEndian<quint16>(65500, giant.data() + sof + 5);
    const QString giantPath = folder.write(QStringLiteral("giant.jpg"), giant);
    EXPECT_EQ(ErrorText([&] { ReadJpegSize(giantPath); }),
              QStringLiteral("JPEG error #%1").arg(JpegTooBigCode()));

    // Without its quantisation tables the header still reads; decoding fails then.
    QByteArray noTables = whole;
    // Each DQT segment is removed whole: its marker at at - 2 plus its length. This repeats until
    // none is left before the first scan.
    for (qsizetype at; (at = MarkerAt(noTables, 0xDB)) > 0;)
        noTables.remove(at - 2, 2 + (uchar(noTables[at]) << 8 | uchar(noTables[at + 1])));
    const QString noTablesPath = folder.write(QStringLiteral("nodqt.jpg"), noTables);
    JpegPicture broken;
    broken.LoadFromFile(noTablesPath);
    // The frame header still gives the width, so the error waits until decoding.
    EXPECT_EQ(broken.Width(), 256);
    BitmapPicture brokenBitmap;
    brokenBitmap.Assign(broken);
    EXPECT_EQ(ErrorText([&] { brokenBitmap.Image(); }),
              QStringLiteral("JPEG error #%1").arg(int(JERR_NO_QUANT_TABLE)));
}

TEST(Pictures, ProgressiveScanLimit) {
    TempFolder folder;
    const std::vector<uchar> grey = {90, 90, 90};
    struct Case {
        int bandsPerComponent; // scans = 1 + 3 * bands
        bool decodes;
    } cases[] = {{3, true}, {33, true}, {34, false}, {63, false}};
    for (const Case &c : cases) {
        const QString path = folder.write(QStringLiteral("p.jpg"),
                                          EncodeSolid(24, 16, JCS_RGB, grey, c.bandsPerComponent));
        JpegPicture jpeg;
        jpeg.LoadFromFile(path);
        BitmapPicture bitmap;
        bitmap.Assign(jpeg);
        const QString error = ErrorText([&] { bitmap.Image(); });
        // An empty error text means Image() threw nothing.
        EXPECT_EQ(error, c.decodes ? QString()
                                   : QStringLiteral("JPEG error #%1").arg(JpegTooManyScansCode()))
            << c.bandsPerComponent;
    }
}

TEST(Pictures, ColourSpacesBecomeRgb) {
    TempFolder folder;
    QImage grey(16, 16, QImage::Format_Grayscale8);
    grey.fill(128);
    const QString greyPath = folder.file(QStringLiteral("grey.jpg"));
    // Qt's writer makes a single-component greyscale JPEG.
    ASSERT_TRUE(QImageWriter(greyPath, "jpeg").write(grey));
    // Adobe-style inverted CMYK (libjpeg writes the Adobe marker): this is red.
    const QString cmykPath =
        folder.write(QStringLiteral("cmyk.jpg"), EncodeSolid(16, 16, JCS_CMYK, {255, 0, 0, 255}));
    struct Case {
        QString path;
        QRgb colour;
    } cases[] = {{greyPath, qRgb(128, 128, 128)}, {cmykPath, qRgb(255, 0, 0)}};
    for (const Case &c : cases) {
        JpegPicture jpeg;
        jpeg.LoadFromFile(c.path);
        BitmapPicture bitmap;
        bitmap.Assign(jpeg);
        const QImage image = bitmap.Image();
        // Both colour spaces come out as 32-bit RGB, with up to 3 levels of loss allowed per
        // channel.
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        EXPECT_TRUE(Near(image.pixel(8, 8), c.colour, 3))
            << qPrintable(c.path) << " " << std::hex << image.pixel(8, 8);
    }
}

TEST(Pictures, ScaleChoice) {
    struct Case {
        // scale is the numerator n of n/8: the smallest n whose rounded-up size covers the target
        // in both directions, or 8 when even the full size is smaller. For 6000 x 4000 into 1920 x
        // 1080, 2/8 gives 1500 x 1000, which is too short, so 3/8 gives 2250 x 1500.
        QSize full, target;
        int scale;
        QSize scaled;
    } cases[] = {
        {{6000, 4000}, {210, 158}, 1, {750, 500}},
        {{6000, 4000}, {1920, 1080}, 3, {2250, 1500}},
        {{800, 600}, {210, 158}, 3, {300, 225}},   // 2/8 gives 200 < 210
        {{1680, 1264}, {210, 158}, 1, {210, 158}}, // exactly the box
        {{1679, 1263}, {210, 158}, 1, {210, 158}}, // libjpeg rounds up
        {{1672, 1264}, {210, 158}, 2, {418, 316}}, // 1/8 gives 209
        {{100, 100}, {210, 158}, 8, {100, 100}},   // smaller than the box: full size
        {{1600, 1200}, {1600, 1200}, 8, {1600, 1200}},
        {{9, 9}, {1, 1}, 1, {2, 2}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ChooseJpegScale(c.full, c.target), c.scale) << c.full.width();
        EXPECT_EQ(JpegScaledSize(c.full, c.scale), c.scaled) << c.full.width();
    }
}

// A phone stores a portrait sideways and says so in its EXIF block: every orientation
// reads upright, in its dimensions, at full size, scaled for a preview, and saved again.
TEST(Pictures, JpegsReadUprightByTheirExifOrientation) {
    TempFolder folder;
    const QSize upright(48, 80); // a portrait, stored 80x48 by orientations 5 to 8
    for (int orientation = 1; orientation <= 8; ++orientation) {
        // Each orientation is tried in both byte orders of the EXIF block, the second traced as
        // MM.
        for (const bool motorola : {false, true}) {
            SCOPED_TRACE(QString("orientation %1%2")
                             .arg(orientation)
                             .arg(motorola ? " MM" : "")
                             .toStdString());
            const QString path = folder.file(QString("o%1%2.jpg").arg(orientation).arg(motorola));
            WriteOrientedJpeg(path, upright, orientation, motorola);
            // The header size is already upright: 48 x 80 for every orientation.
            EXPECT_EQ(ReadJpegSize(path), upright);
            JpegPicture jpeg;
            jpeg.LoadFromFile(path);
            EXPECT_EQ(QSize(jpeg.Width(), jpeg.Height()), upright);
            BitmapPicture bitmap;
            bitmap.Assign(jpeg);
            const QImage full = bitmap.Image();
            ASSERT_EQ(full.size(), upright);
            EXPECT_TRUE(ShowsQuartersUpright(full, full.rect()));
            const QImage small = bitmap.ImageAtLeast(QSize(12, 20)); // 2/8 of the picture
            EXPECT_EQ(small.size(), QSize(12, 20));
            EXPECT_TRUE(ShowsQuartersUpright(small, small.rect()));

            // Saving writes the upright pixels and no orientation.
            const QString saved = folder.file(QString("s%1%2.jpg").arg(orientation).arg(motorola));
            jpeg.SaveToFile(saved);
            QImage reread;
            ASSERT_TRUE(reread.load(saved, "jpeg"));
            EXPECT_EQ(reread.size(), upright);
            EXPECT_TRUE(ShowsQuartersUpright(reread, reread.rect()));
        }
    }
}

TEST(Pictures, ExifBlocksThatSayNothingUsable) {
    const auto exif = [](const char *tiff, int size) {
        // The 'Exif' tag and two zero bytes, then a TIFF structure of the given length; the length
        // is passed because the bytes contain zeros.
        return QByteArray("Exif\0\0", 6) + QByteArray(tiff, size);
    };
    struct Case {
        QByteArray block;
        int orientation;
    } cases[] = {
        {exif("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0", 22), 6},
        {exif("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x08\0\0", 22), 8},
        {exif("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x09\0\0\0", 22), 1}, // no such
        {exif("II*\0\x08\0\0\0\x01\0\x12\x01\x04\0\x01\0\0\0\x06\0\0\0", 22), 1}, // a LONG
        {exif("II*\0\x08\0\0\0\x05\0\x12\x01\x03\0\x01\0\0\0\x06\0", 20), 1},     // cut short
        {exif("II*\0\xF0\xFF\xFF\xFF\x01\0", 10), 1},                             // IFD far away
        {exif("XX*\0\x08\0\0\0", 8), 1},
        {QByteArray("Exif\0\0II", 8), 1},
        {QByteArray(), 1},
    };
    // Every block that cannot be read, or that names no valid orientation, gives 1.
    for (const Case &c : cases)
        EXPECT_EQ(ExifOrientation(c.block), c.orientation) << c.block.toHex().constData();
}

TEST(Pictures, PreviewDecodesSmallAndLooksLikeTheFullPicture) {
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("big.jpg"));
    WriteTestJpeg(path, 1600, 1200);
    JpegPicture jpeg;
    jpeg.LoadFromFile(path);
    BitmapPicture bitmap;
    bitmap.Assign(jpeg);

    // The box starts at y = 1, so row 0 of the preview must stay black.
    const QRect box(0, 1, 210, 156);
    EXPECT_EQ(bitmap.ImageAtLeast(box.size()).size(), QSize(400, 300)); // 2/8: 200 < 210
    EXPECT_EQ(bitmap.Width(), 1600);                                    // always the true size

    QImage preview(210, 158, QImage::Format_RGB32);
    preview.fill(Qt::black);
    {
        QPainter painter(&preview);
        // StretchDraw from the scaled decode must look like a smooth scale of the full image, with
        // a mean channel difference under 2.
        StretchDraw(painter, box, bitmap);
    }
    QImage reference(210, 158, QImage::Format_RGB32);
    reference.fill(Qt::black);
    {
        QPainter painter(&reference);
        painter.drawImage(box.topLeft(), bitmap.Image().scaled(box.size(), Qt::IgnoreAspectRatio,
                                                               Qt::SmoothTransformation));
    }
    EXPECT_LT(MeanDifference(preview, reference), 2.0);
    EXPECT_EQ(preview.pixel(100, 0), qRgb(0, 0, 0)); // outside the target: untouched
}

// A loaded picture holds no open file, so the file can be deleted, renamed or replaced
// while it is shown; once read it stays the picture that was loaded, and before that a
// file that changed is not taken for it.
TEST(Pictures, LoadedPicturesKeepNoFileOpen) {
    TempFolder folder;
    // Both paths are checked: a BMP loaded directly and a JPEG loaded and then assigned.
    for (const bool jpeg : {false, true}) {
        SCOPED_TRACE(jpeg ? "JPEG" : "BMP");
        const QString path = folder.file(jpeg ? QStringLiteral("p.jpg") : QStringLiteral("p.bmp"));
        const auto write = [&](int width, int height) {
            if (jpeg)
                WriteTestJpeg(path, width, height);
            else
                WriteTestBmp(path, width, height);
        };
        const auto load = [&] {
            BitmapPicture bitmap;
            if (jpeg) {
                JpegPicture loader;
                loader.LoadFromFile(path);
                bitmap.Assign(loader);
            } else {
                bitmap.LoadFromFile(path);
            }
            return bitmap;
        };

        write(320, 240);
        BitmapPicture shown = load();
        EXPECT_FALSE(HeldOpenByThisProcess(path));
        // Only the JPEG decodes scaled for a preview, 40 wide; the BMP is decoded at its full 320.
        EXPECT_EQ(shown.ImageAtLeast(QSize(40, 30)).width(), jpeg ? 40 : 320); // a preview
        EXPECT_FALSE(HeldOpenByThisProcess(path));
        // Replaced, then deleted: the full size still comes from what was read.
        write(64, 48);
        QFile::remove(path);
        EXPECT_EQ(shown.Image().size(), QSize(320, 240));
        // The right end of the top row still has the colour of the original 320-wide picture, a
        // column the 64-wide replacement does not even have.
        EXPECT_LT(qAbs(qRed(shown.Image().pixel(319, 0)) - 255), 12);

        // Not read yet: a replaced or vanished file gives the open error, never another picture.
        write(320, 240);
        BitmapPicture replaced = load();
        // Replacing the file before its first decode must be noticed and reported as an open
        // error.
        write(64, 48);
        EXPECT_EQ(ErrorText([&] { replaced.Image(); }), "Cannot open file " + path);
        BitmapPicture gone = load();
        QFile::remove(path);
        EXPECT_EQ(ErrorText([&] { gone.Image(); }), "Cannot open file " + path);
    }
}

TEST(Pictures, CanvasOperations) {
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("p.bmp"));
    WriteTestBmp(path, 40, 30);
    BitmapPicture picture;
    picture.LoadFromFile(path);
    const BitmapPicture copy = picture; // shares the lazy source
    // Reading through the copy serves `picture` too: after the file is removed, `picture` is still
    // drawn below.
    copy.Image();                       // once read, the picture no longer needs its file
    QFile::remove(path);

    BitmapPicture canvas;
    canvas.SetSize(100, 50);
    // A new canvas is black.
    EXPECT_EQ(canvas.Image().pixel(99, 49), qRgb(0, 0, 0));
    canvas.Fill(QRect(0, 0, 10, 10), QColor(10, 20, 30));
    // Drawn unscaled at (50, 10), the 40 x 30 picture covers 50..89 by 10..39, so (89, 39) is its
    // last pixel and (49, 45) stays black.
    canvas.Draw(QPoint(50, 10), copy);
    // Halved into 20 x 15 at x = 10, next to the 10-pixel fill. The pixel at (29, 14) must be
    // within 16 levels of the source's last pixel, allowing for filtering.
    canvas.StretchDraw(QRect(10, 0, 20, 15), picture);
    const QImage out = canvas.Image();
    EXPECT_EQ(out.pixel(0, 9), qRgb(10, 20, 30));
    EXPECT_EQ(out.pixel(50, 10), TestImage(40, 30).pixel(0, 0));
    EXPECT_EQ(out.pixel(89, 39), TestImage(40, 30).pixel(39, 29));
    EXPECT_EQ(out.pixel(49, 45), qRgb(0, 0, 0));
    EXPECT_TRUE(Near(out.pixel(29, 14), TestImage(40, 30).pixel(39, 29), 16));

    // Drawing on a loaded picture turns it into pixels and leaves its copies alone.
    BitmapPicture own = copy;
    // Filling `own` must not reach `copy`, though both came from the same source.
    own.Fill(QRect(0, 0, 40, 30), Qt::white);
    EXPECT_EQ(own.Image().pixel(5, 5), qRgb(255, 255, 255));
    EXPECT_EQ(copy.Image().pixel(0, 0), TestImage(40, 30).pixel(0, 0));
    // Stretching a bitmap onto itself reads the picture as it was.
    own.SetImage(TestImage(40, 30));
    // Source and target are the same object, so the stretch must read the pixels as they were
    // before it draws.
    own.StretchDraw(QRect(0, 0, 20, 15), own);
    EXPECT_TRUE(Near(own.Image().pixel(19, 14), TestImage(40, 30).pixel(39, 29), 16));
}

TEST(Pictures, JpegSavedAsBaselineQuality90) {
    TempFolder folder;
    BitmapPicture bitmap;
    bitmap.SetImage(TestImage(64, 48));
    JpegPicture jpeg;
    jpeg.Assign(bitmap);
    EXPECT_EQ(jpeg.Width(), 64);
    const QString path = folder.file(QStringLiteral("out.jpg"));
    jpeg.SaveToFile(path);

    const QByteArray bytes = ReadAll(path);
    // An SOF0 marker before the first scan marks a baseline frame.
    EXPECT_GT(MarkerAt(bytes, 0xC0), 0); // SOF0: baseline
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
    EXPECT_FALSE(info.progressive_mode);
    EXPECT_EQ(info.num_components, 3);
    EXPECT_EQ(info.jpeg_color_space, JCS_YCbCr);
    EXPECT_EQ(QSize(int(info.image_width), int(info.image_height)), QSize(64, 48));
    // Quality 90 scales the standard luminance table by 20%.
    const int standardRow[8] = {16, 11, 10, 16, 24, 40, 51, 61};
    ASSERT_NE(info.quant_tbl_ptrs[0], nullptr);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(info.quant_tbl_ptrs[0]->quantval[i], qMax(1, (standardRow[i] * 20 + 50) / 100));
    jpeg_destroy_decompress(&info);

    JpegPicture back;
    back.LoadFromFile(path);
    BitmapPicture decoded;
    decoded.Assign(back);
    // The saved file decodes back within a mean difference of 2.
    EXPECT_LT(MeanDifference(decoded.Image(), TestImage(64, 48)), 2.0);
}

TEST(Pictures, BmpSavedAs24BitRoundTrip) {
    TempFolder folder;
    const QString jpg = folder.file(QStringLiteral("sea.jpg"));
    WriteTestJpeg(jpg, 33, 17); // odd width: padded rows
    JpegPicture jpeg;
    jpeg.LoadFromFile(jpg);
    BitmapPicture bitmap;
    bitmap.Assign(jpeg);
    const QString bmp = folder.file(QStringLiteral("sea.bmp"));
    bitmap.SaveToFile(bmp);

    const QByteArray bytes = ReadAll(bmp);
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 28), 24);
    // 33 pixels of 3 bytes make 99 bytes a row, padded to 100, so the file is 54 + 17 × 100 = 1754
    // bytes.
    EXPECT_EQ(bytes.size(), 54 + 17 * 100);
    EXPECT_EQ(ReadBmpSize(bmp), QSize(33, 17));
    BitmapPicture back;
    back.LoadFromFile(bmp);
    // The 24-bit round trip keeps every pixel as it was.
    EXPECT_EQ(back.Image(), bitmap.Image());
}

TEST(Pictures, FailedSavesLeaveFilesWhole) {
    TempFolder folder;
    BitmapPicture bitmap;
    bitmap.SetImage(TestImage(8, 8));
    JpegPicture jpeg;
    jpeg.Assign(bitmap);
    const QString target = folder.file(QStringLiteral("target"));
    // A folder in the target's place cannot be written as a file.
    ASSERT_TRUE(QDir().mkdir(target));
    EXPECT_EQ(ErrorText([&] { bitmap.SaveToFile(target); }), "Cannot create file " + target);
    EXPECT_EQ(ErrorText([&] { jpeg.SaveToFile(target); }), "Cannot create file " + target);
    const QString nowhere = folder.file(QStringLiteral("no/such/x.bmp"));
    EXPECT_EQ(ErrorText([&] { bitmap.SaveToFile(nowhere); }), "Cannot create file " + nowhere);

    // A source that fails to decode writes nothing over an existing target.
    const QString existing = folder.write(QStringLiteral("old.bmp"), "previous contents");
    const QString source = folder.file(QStringLiteral("s.jpg"));
    WriteTestJpeg(source, 16, 16);
    QByteArray noTables = ReadAll(source);
    // The source loses its quantisation tables, so its decode fails only when saving needs the
    // pixels.
    for (qsizetype at; (at = MarkerAt(noTables, 0xDB)) > 0;)
        noTables.remove(at - 2, 2 + (uchar(noTables[at]) << 8 | uchar(noTables[at + 1])));
    WriteAll(source, noTables);
    JpegPicture broken;
    broken.LoadFromFile(source);
    BitmapPicture brokenBitmap;
    brokenBitmap.Assign(broken);
    // The decode fails before anything is written, so the old contents remain.
    EXPECT_THROW(brokenBitmap.SaveToFile(existing), EJpegError);
    EXPECT_EQ(ReadAll(existing), QByteArray("previous contents"));

    // Hidden files are listed too, so a temporary file left by any failed save would show.
    const QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList({QStringLiteral("old.bmp"), QStringLiteral("s.jpg")}));
}
