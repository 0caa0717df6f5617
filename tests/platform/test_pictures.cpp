/*
 * Exercises the picture layer through its public pieces: WorkBitmap and WorkJpeg loads, the
 * header-only size probes, scaled JPEG decoding, drawing onto canvases and saving. Helpers in the
 * anonymous namespace build unusual or damaged inputs byte by byte. BmpHead writes a 54-byte BMP
 * header, EncodeSolid drives libjpeg directly for CMYK files and custom progressive scan scripts,
 * and MarkerAt finds header segments so tests can patch or cut them. Errors are compared by their
 * message text, which ErrorText extracts from a thrown PlatformError. Most tests write files into
 * a TempFolder, load them, and check sizes, pixels or messages against expected values.
 */
#include "BmpCodec.h"
#include "Errors.h"
#include "JpegCodec.h"
#include "Pictures.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// Runs the action and returns the message of any PlatformError it throws, or the "<no error>"
// sentinel if it returns normally. Any other exception type passes through, so a wrong exception
// class fails the test instead of showing as a mismatched string.
QString ErrorText(const std::function<void()> &action) {
    try {
        action();
    } catch (const PlatformError &error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

QByteArray ReadAll(const QString &path) {
    QFile file(path);
    // A missing or unreadable file yields an empty array, so callers comparing contents see a
    // mismatch rather than an exception.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    // A failed ASSERT_TRUE returns only from this helper, which is why it must return void; the
    // calling test carries on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Encodes a single-coloured picture straight through libjpeg, for what Qt's writer
// cannot make: CMYK files and progressive files with a given number of AC scans.
QByteArray EncodeSolid(int width, int height, J_COLOR_SPACE space, std::vector<uchar> pixel,
                       int acBandsPerComponent = 0) {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    // jpeg_mem_dest allocates the output buffer itself and fills in out and size when compression
    // finishes, so both start empty.
    unsigned char *out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    // The channel count comes from the sample pixel: three bytes for JCS_RGB, four for JCS_CMYK.
    info.input_components = int(pixel.size());
    info.in_color_space = space;
    // This call must come after in_color_space, because it derives the JPEG colour space and
    // num_components from it. It must also come before the scan script, because it resets
    // scan_info.
    jpeg_set_defaults(&info);
    // Declared outside the branch because libjpeg keeps the scan_info pointer and reads it until
    // compression finishes.
    std::vector<jpeg_scan_info> scans;
    if (acBandsPerComponent > 0) {
        // One DC scan, then the AC coefficients of each component in narrow bands.
        jpeg_scan_info dc{};
        dc.comps_in_scan = info.num_components;
        for (int c = 0; c < info.num_components; ++c)
            dc.component_index[c] = c;
        scans.push_back(dc);
        // Coefficients 1 to 63 of each component are split into bands of step, and the last band
        // takes the remainder. With 3 bands, step is 21, giving 1-21, 22-42 and 43-63. With 33
        // bands, step is 1, giving 32 single-coefficient scans and then 33-63.
        const int step = 63 / acBandsPerComponent;
        for (int c = 0; c < info.num_components; ++c)
            for (int band = 0; band < acBandsPerComponent; ++band) {
                // Zero-initialised, so Ah and Al stay 0 and each band is sent at full precision in
                // one pass. Each AC scan carries a single component, as progressive JPEG requires.
                jpeg_scan_info ac{};
                ac.comps_in_scan = 1;
                ac.component_index[0] = c;
                ac.Ss = 1 + band * step;
                ac.Se = band + 1 == acBandsPerComponent ? 63 : ac.Ss + step - 1;
                scans.push_back(ac);
            }
        info.scan_info = scans.data();
        info.num_scans = int(scans.size());
        info.progressive_mode = TRUE;
    }
    jpeg_start_compress(&info, TRUE);
    // One scanline of the sample pixel repeated width times. The same row is written for every
    // line, so the picture is one solid colour.
    std::vector<uchar> row(size_t(width) * pixel.size());
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = pixel[i % pixel.size()];
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Copies libjpeg's buffer into the QByteArray before releasing it with free, since
    // jpeg_mem_dest allocated it.
    QByteArray bytes(reinterpret_cast<const char *>(out), qsizetype(size));
    free(out);
    return bytes;
}

// Offset of a JPEG marker's length field, or -1.
qsizetype MarkerAt(const QByteArray &jpeg, uchar marker) {
    // Starts after the two-byte SOI and walks segment by segment: FF, marker byte, then a
    // big-endian length that counts itself. A byte other than FF, such as entropy-coded data after
    // a scan header, ends the search with -1. The loop condition keeps both length bytes in range.
    for (qsizetype i = 2; i + 3 < jpeg.size();) {
        if (uchar(jpeg[i]) != 0xFF)
            return -1;
        if (uchar(jpeg[i + 1]) == marker)
            return i + 2;
        i += 2 + (uchar(jpeg[i + 2]) << 8 | uchar(jpeg[i + 3]));
    }
    return -1;
}

// Builds the 14-byte file header plus the 40-byte info header. File size, image size, resolution
// and colour counts stay zero, and callers append any palette and pixel data themselves.
QByteArray BmpHead(qint32 width, qint32 height, int bits, quint32 compression, quint32 offset) {
    QByteArray head(54, '\0');
    auto *p = reinterpret_cast<uchar *>(head.data());
    p[0] = 'B';
    p[1] = 'M';
    // Where pixel data starts: 54 with no palette, or 54 + 1024 after a full 256-entry palette.
    qToLittleEndian<quint32>(offset, p + 10);
    qToLittleEndian<quint32>(40, p + 14);
    qToLittleEndian<qint32>(width, p + 18);
    qToLittleEndian<qint32>(height, p + 22);
    qToLittleEndian<quint16>(1, p + 26);
    qToLittleEndian<quint16>(quint16(bits), p + 28);
    // In BMP, compression 0 means uncompressed rows and 1 means RLE8.
    qToLittleEndian<quint32>(compression, p + 30);
    return head;
}

// Gives the mean absolute difference per colour channel over every pixel of a, from 0 for
// identical images up to 255, ignoring alpha. b must be at least as large as a. If only red is off
// by 6 in every pixel, the result is 6 / 3 = 2.0.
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

// Checks each channel separately, so one channel outside the tolerance fails even when the other
// two match exactly. Alpha is not compared.
bool Near(QRgb a, QRgb b, int tolerance) {
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

// The sizes include 1 x 1 and odd dimensions. Each file is measured by both the header-only probes
// and a full load, and Assign from the JPEG must keep the same size.
TEST(Pictures, SizesComeFromTheHeaders) {
    TempFolder folder;
    for (QSize size : {QSize(1, 1), QSize(3, 2), QSize(17, 9), QSize(800, 600)}) {
        const QString bmp = folder.file(QStringLiteral("p.bmp"));
        const QString jpg = folder.file(QStringLiteral("p.jpg"));
        WriteTestBmp(bmp, size.width(), size.height());
        WriteTestJpeg(jpg, size.width(), size.height());
        EXPECT_EQ(ReadBmpSize(bmp), size);
        EXPECT_EQ(ReadJpegSize(jpg), size);
        WorkBitmap bitmap;
        bitmap.LoadFromFile(bmp);
        WorkJpeg jpeg;
        jpeg.LoadFromFile(jpg);
        EXPECT_EQ(QSize(bitmap.Width(), bitmap.Height()), size);
        EXPECT_EQ(QSize(jpeg.Width(), jpeg.Height()), size);
        EXPECT_EQ(bitmap.Image().size(), size);
        bitmap.Assign(jpeg);
        EXPECT_EQ(QSize(bitmap.Width(), bitmap.Height()), size);
        EXPECT_EQ(bitmap.Image().size(), size);
    }
    // A default WorkBitmap counts as empty, with zero width.
    EXPECT_TRUE(WorkBitmap().IsEmpty());
    EXPECT_EQ(WorkBitmap().Width(), 0);
}

TEST(Pictures, LoadingByKindGivesTheUsersErrors) {
    TempFolder folder;
    const QString jpg = folder.file(QStringLiteral("photo.jpg"));
    const QString bmp = folder.file(QStringLiteral("photo.bmp"));
    WriteTestJpeg(jpg, 8, 8);
    WriteTestBmp(bmp, 8, 8);
    // The kind is set by the loading class, not the file extension: JPEG bytes named .bmp still
    // fail as a bitmap.
    const QString jpegNamedBmp = folder.write(QStringLiteral("fake.bmp"), ReadAll(jpg));
    const QString missing = folder.file(QStringLiteral("gone.jpg"));
    // This zero-byte file does exist, so libjpeg sees it and reports JERR_INPUT_EMPTY rather than
    // a missing SOI.
    const QString empty = folder.write(QStringLiteral("empty.jpg"), QByteArray());
    const QString notSoi = QStringLiteral("JPEG error #%1").arg(int(JERR_NO_SOI));

    struct Case {
        const char *what;
        std::function<void()> action;
        QString text;
    } cases[] = {
        {"JPEG as BMP", [&] { WorkBitmap().LoadFromFile(jpg); }, "Bitmap image is not valid"},
        {"JPEG named .bmp", [&] { WorkBitmap().LoadFromFile(jpegNamedBmp); },
         "Bitmap image is not valid"},
        {"JPEG measured as BMP", [&] { ReadBmpSize(jpg); }, "Bitmap image is not valid"},
        {"BMP as JPEG", [&] { WorkJpeg().LoadFromFile(bmp); }, notSoi},
        {"BMP measured as JPEG", [&] { ReadJpegSize(bmp); }, notSoi},
        {"empty JPEG", [&] { WorkJpeg().LoadFromFile(empty); },
         QStringLiteral("JPEG error #%1").arg(int(JERR_INPUT_EMPTY))},
        {"missing BMP", [&] { WorkBitmap().LoadFromFile(missing); }, "Cannot open file " + missing},
        {"missing JPEG", [&] { WorkJpeg().LoadFromFile(missing); }, "Cannot open file " + missing},
        {"folder", [&] { ReadJpegSize(folder.path()); }, "Cannot open file " + folder.path()},
        {"no path", [&] { WorkJpeg().LoadFromFile(QString()); }, "Cannot open file "},
    };
    // Each case must produce the exact message text. The JPEG cases carry libjpeg's own message
    // code after "JPEG error #".
    for (const Case &c : cases)
        EXPECT_EQ(ErrorText(c.action), c.text) << c.what;
}

TEST(Pictures, FailedLoadKeepsThePreviousPicture) {
    TempFolder folder;
    const QString bmp = folder.file(QStringLiteral("a.bmp"));
    WriteTestBmp(bmp, 5, 4);
    WorkBitmap bitmap;
    bitmap.LoadFromFile(bmp);
    // A load that throws must leave the earlier 5 x 4 picture in place, both its reported width
    // and its pixels.
    EXPECT_THROW(bitmap.LoadFromFile(folder.file(QStringLiteral("none.bmp"))), EFOpenError);
    EXPECT_EQ(bitmap.Width(), 5);
    EXPECT_EQ(bitmap.Image().size(), QSize(5, 4));
}

TEST(Pictures, BmpHeadersAreCheckedAgainstTheFile) {
    TempFolder folder;
    const QString good = folder.file(QStringLiteral("good.bmp"));
    WriteTestBmp(good, 10, 10); // 24-bit: rows of 32 bytes
    const QByteArray whole = ReadAll(good);
    // The pixel-data offset of the good file, used below to cut the file just before the pixels.
    const qint64 offset = qFromLittleEndian<quint32>(whole.constData() + 10);

    // Returns a copy of the good file with one little-endian 32-bit value written at a BMP header
    // offset. Offset 10 is the data offset, 14 the info header size, 18 the width, 22 the height
    // and 30 the compression. At 28 the write covers the 16-bit depth and the first half of the
    // compression field.
    auto patched = [&](int at, qint32 value) {
        QByteArray bytes = whole;
        qToLittleEndian<qint32>(value, bytes.data() + at);
        return bytes;
    };
    // 54 header bytes plus 64 filler bytes give the 118 bytes named in the case label, far short
    // of 100000 * 100000 * 3 pixel bytes.
    const QByteArray huge = BmpHead(100000, 100000, 24, 0, 54) + QByteArray(64, '\x7f');
    // Declares 600 million 8-bit RLE8 pixels, backed by only a 1024-byte palette and 76 zero bytes
    // of stream.
    const QByteArray over = BmpHead(30000, 20000, 8, 1, 54 + 1024) + QByteArray(1100, '\0');
    struct Case {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"claims 100000 x 100000 in 118 bytes", huge},
        {"RLE over the pixel limit", over},
        {"pixel data cut short", whole.left(whole.size() - 1)},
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
    // The header-only probe and a full load must both reject each case with the same message.
    // Every case rewrites the same file name.
    for (const Case &c : cases) {
        const QString path = folder.write(QStringLiteral("bad.bmp"), c.bytes);
        EXPECT_EQ(ErrorText([&] { ReadBmpSize(path); }), "Bitmap image is not valid") << c.what;
        EXPECT_EQ(ErrorText([&] { WorkBitmap().LoadFromFile(path); }), "Bitmap image is not valid")
            << c.what;
    }
    // Top-down rows are a valid BMP.
    const QString topDown = folder.write(QStringLiteral("top.bmp"), patched(22, -10));
    // A negative height marks top-down rows, and the probe reports its absolute value, 10.
    EXPECT_EQ(ReadBmpSize(topDown), QSize(10, 10));
}

TEST(Pictures, ShortRleStreamLeavesPaletteEntryZero) {
    // 4 x 2, RLE8: two pixels of entry 5 on the bottom row, then end of bitmap.
    QByteArray palette(256 * 4, '\0');
    // Palette entries are stored blue, green, red, reserved, so byte 2 is red and byte 0 is blue.
    palette[0 * 4 + 2] = char(200); // entry 0: red
    palette[5 * 4 + 0] = char(200); // entry 5: blue
    // RLE8 pairs: a run of 2 pixels of index 5, then 00 01 for end of bitmap. BMP rows run
    // bottom-up, so the run lands on image row 1 at x 0 and 1. Every pixel the stream never
    // reaches stays index 0.
    const QByteArray stream("\x02\x05\x00\x01", 4);
    QByteArray file = BmpHead(4, 2, 8, 1, 54 + 1024) + palette + stream;
    // Offset 34 is the image-size field, set here to the 4-byte stream length.
    qToLittleEndian<quint32>(quint32(stream.size()), file.data() + 34);
    TempFolder folder;
    const QString path = folder.write(QStringLiteral("rle.bmp"), file);
    // Two fresh loads of the same file must yield identical pixels.
    for (int round = 0; round < 2; ++round) {
        WorkBitmap bitmap;
        bitmap.LoadFromFile(path);
        const QImage image = bitmap.Image();
        ASSERT_EQ(image.size(), QSize(4, 2));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(image.pixel(x, y), y == 1 && x < 2 ? qRgb(0, 0, 200) : qRgb(200, 0, 0))
                    << x << "," << y;
    }
}

TEST(Pictures, JpegDamageAndLimits) {
    TempFolder folder;
    const QString source = folder.file(QStringLiteral("s.jpg"));
    WriteTestJpeg(source, 256, 192);
    const QByteArray whole = ReadAll(source);

    // A truncated scan is only a warning: the picture is shown as decoded.
    const QString truncated = folder.write(QStringLiteral("cut.jpg"), whole.left(whole.size() / 2));
    // Half the file cuts into the entropy-coded data. Loading and conversion still succeed, and
    // the top-left pixel, which comes from the first rows decoded, stays within 12 of the test
    // image.
    WorkJpeg jpeg;
    jpeg.LoadFromFile(truncated);
    WorkBitmap bitmap;
    bitmap.Assign(jpeg);
    const QImage image = bitmap.Image();
    EXPECT_EQ(image.size(), QSize(256, 192));
    EXPECT_TRUE(Near(image.pixel(0, 0), TestImage(256, 192).pixel(0, 0), 12));

    // A large marker before the frame header (an EXIF thumbnail) is passed over.
    QByteArray app1("\xFF\xE1\xFF\xF0", 4);
    // The length 0xFFF0 counts its own two bytes, so 0xFFF0 - 2 payload bytes follow. The segment
    // is inserted right after SOI, ahead of the original frame header.
    app1 += QByteArray(0xFFF0 - 2, 'x');
    const QString withExif =
        folder.write(QStringLiteral("exif.jpg"), whole.left(2) + app1 + whole.mid(2));
    EXPECT_EQ(ReadJpegSize(withExif), QSize(256, 192));
    WorkJpeg exif;
    exif.LoadFromFile(withExif);
    WorkBitmap exifBitmap;
    exifBitmap.Assign(exif);
    WorkJpeg original;
    original.LoadFromFile(source);
    WorkBitmap originalBitmap;
    originalBitmap.Assign(original);
    // The decoded pixels must equal those of the unmodified file, so the skipped segment changes
    // nothing.
    EXPECT_EQ(exifBitmap.Image(), originalBitmap.Image());

    // A header that declares 65500 x 65500 is refused before any frame is taken.
    QByteArray giant = whole;
    // 0xC0 is SOF0. After its length field come a precision byte, then the big-endian height at +3
    // and the width at +5.
    const qsizetype sof = MarkerAt(giant, 0xC0);
    ASSERT_GT(sof, 0);
    qToBigEndian<quint16>(65500, giant.data() + sof + 3);
    qToBigEndian<quint16>(65500, giant.data() + sof + 5);
    const QString giantPath = folder.write(QStringLiteral("giant.jpg"), giant);
    // JpegTooBigCode is reported in the same "JPEG error #" form as libjpeg's codes. Here it comes
    // from the size probe alone, with no pixel data decoded.
    EXPECT_EQ(ErrorText([&] { ReadJpegSize(giantPath); }),
              QStringLiteral("JPEG error #%1").arg(JpegTooBigCode()));

    // Without its quantisation tables the header still reads; decoding fails then.
    QByteArray noTables = whole;
    // Removes every DQT (0xDB) segment. at - 2 is its FF byte, and 2 plus the length covers the
    // marker and its body. MarkerAt runs again after each removal because the offsets shift.
    for (qsizetype at; (at = MarkerAt(noTables, 0xDB)) > 0;)
        noTables.remove(at - 2, 2 + (uchar(noTables[at]) << 8 | uchar(noTables[at + 1])));
    const QString noTablesPath = folder.write(QStringLiteral("nodqt.jpg"), noTables);
    WorkJpeg broken;
    broken.LoadFromFile(noTablesPath);
    // The header needs no tables, so the load succeeds and reports width 256. The failure appears
    // only when Image() decodes.
    EXPECT_EQ(broken.Width(), 256);
    WorkBitmap brokenBitmap;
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
        WorkJpeg jpeg;
        jpeg.LoadFromFile(path);
        WorkBitmap bitmap;
        bitmap.Assign(jpeg);
        const QString error = ErrorText([&] { bitmap.Image(); });
        EXPECT_EQ(error, c.decodes ? QStringLiteral("<no error>")
                                   : QStringLiteral("JPEG error #%1").arg(JpegTooManyScansCode()))
            << c.bandsPerComponent;
    }
}

TEST(Pictures, ColourSpacesBecomeRgb) {
    TempFolder folder;
    QImage grey(16, 16, QImage::Format_Grayscale8);
    grey.fill(128);
    const QString greyPath = folder.file(QStringLiteral("grey.jpg"));
    // The reader must turn this Qt-written greyscale file into RGB32 with all three channels near
    // 128.
    ASSERT_TRUE(QImageWriter(greyPath, "jpeg").write(grey));
    // Adobe-style inverted CMYK (libjpeg writes the Adobe marker): this is red.
    const QString cmykPath =
        folder.write(QStringLiteral("cmyk.jpg"), EncodeSolid(16, 16, JCS_CMYK, {255, 0, 0, 255}));
    struct Case {
        QString path;
        QRgb colour;
    } cases[] = {{greyPath, qRgb(128, 128, 128)}, {cmykPath, qRgb(255, 0, 0)}};
    // A tolerance of 3 allows for JPEG rounding of a flat colour.
    for (const Case &c : cases) {
        WorkJpeg jpeg;
        jpeg.LoadFromFile(c.path);
        WorkBitmap bitmap;
        bitmap.Assign(jpeg);
        const QImage image = bitmap.Image();
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        EXPECT_TRUE(Near(image.pixel(8, 8), c.colour, 3))
            << qPrintable(c.path) << " " << std::hex << image.pixel(8, 8);
    }
}

TEST(Pictures, ScaleChoice) {
    struct Case {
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
    // The cases expect the smallest eighth whose rounded-up size covers the target in both
    // dimensions, and 8 when no smaller one does. 1679 / 8 = 209.9 rounds to 210, so 1 fits, while
    // 1672 / 8 = 209 falls short and needs 2. 9 x 9 at 1/8 becomes 2 x 2.
    for (const Case &c : cases) {
        EXPECT_EQ(ChooseJpegScale(c.full, c.target), c.scale) << c.full.width();
        EXPECT_EQ(JpegScaledSize(c.full, c.scale), c.scaled) << c.full.width();
    }
}

TEST(Pictures, PreviewDecodesSmallAndLooksLikeTheFullPicture) {
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("big.jpg"));
    WriteTestJpeg(path, 1600, 1200);
    WorkJpeg jpeg;
    jpeg.LoadFromFile(path);
    WorkBitmap bitmap;
    bitmap.Assign(jpeg);

    // The box is 210 x 156 at y 1 inside a 210 x 158 target, so row 0 lies outside it.
    const QRect box(0, 1, 210, 156);
    // 1/8 gives 200 x 150, narrower than 210, so 2/8 is the smallest scale that covers the box.
    EXPECT_EQ(bitmap.ImageAtLeast(box.size()).size(), QSize(400, 300)); // 2/8: 200 < 210
    EXPECT_EQ(bitmap.Width(), 1600);                                    // always the true size

    QImage preview(210, 158, QImage::Format_RGB32);
    preview.fill(Qt::black);
    {
        QPainter painter(&preview);
        StretchDraw(painter, box, bitmap);
    }
    QImage reference(210, 158, QImage::Format_RGB32);
    reference.fill(Qt::black);
    {
        QPainter painter(&reference);
        painter.drawImage(box.topLeft(), bitmap.Image().scaled(box.size(), Qt::IgnoreAspectRatio,
                                                               Qt::SmoothTransformation));
    }
    // The preview drawn by StretchDraw is compared with smooth scaling of the full 1600 x 1200
    // decode. The mean difference must stay under 2 per channel.
    EXPECT_LT(MeanDifference(preview, reference), 2.0);
    EXPECT_EQ(preview.pixel(100, 0), qRgb(0, 0, 0)); // outside the target: untouched
}

// A loaded picture holds no open file, so the file can be deleted, renamed or replaced
// while it is shown; once read it stays the picture that was loaded, and before that a
// file that changed is not taken for it.
TEST(Pictures, LoadedPicturesKeepNoFileOpen) {
    TempFolder folder;
    for (const bool jpeg : {false, true}) {
        SCOPED_TRACE(jpeg ? "JPEG" : "BMP");
        const QString path = folder.file(jpeg ? QStringLiteral("p.jpg") : QStringLiteral("p.bmp"));
        // write and load switch on the format, so both kinds go through the same sequence below.
        const auto write = [&](int width, int height) {
            if (jpeg)
                WriteTestJpeg(path, width, height);
            else
                WriteTestBmp(path, width, height);
        };
        // JPEGs go through WorkJpeg and then Assign, while BMPs load straight into the bitmap.
        const auto load = [&] {
            WorkBitmap bitmap;
            if (jpeg) {
                WorkJpeg loader;
                loader.LoadFromFile(path);
                bitmap.Assign(loader);
            } else {
                bitmap.LoadFromFile(path);
            }
            return bitmap;
        };

        write(320, 240);
        WorkBitmap shown = load();
        EXPECT_FALSE(HeldOpenByThisProcess(path));
        // A 320 x 240 JPEG decodes at 1/8 to exactly 40 x 30, while the BMP path gives its full
        // width. Even after this partial read the file must not be held open.
        EXPECT_EQ(shown.ImageAtLeast(QSize(40, 30)).width(), jpeg ? 40 : 320); // a preview
        EXPECT_FALSE(HeldOpenByThisProcess(path));
        // Replaced, then deleted: the full size still comes from what was read.
        write(64, 48);
        QFile::remove(path);
        // Image() is called only after the file was replaced and deleted, yet it must give 320 x
        // 240. The full picture therefore comes from what was read, not from the path.
        EXPECT_EQ(shown.Image().size(), QSize(320, 240));
        EXPECT_LT(qAbs(qRed(shown.Image().pixel(319, 0)) - 255), 12);

        // Not read yet: a replaced or vanished file gives the open error, never another picture.
        write(320, 240);
        WorkBitmap replaced = load();
        // The file is replaced with a 64 x 48 picture before Image() is ever called. The expected
        // result is the open error, not the new picture.
        write(64, 48);
        EXPECT_EQ(ErrorText([&] { replaced.Image(); }), "Cannot open file " + path);
        WorkBitmap gone = load();
        // Removed before its first decode: the same open error is expected.
        QFile::remove(path);
        EXPECT_EQ(ErrorText([&] { gone.Image(); }), "Cannot open file " + path);
    }
}

TEST(Pictures, CanvasOperations) {
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("p.bmp"));
    WriteTestBmp(path, 40, 30);
    WorkBitmap picture;
    picture.LoadFromFile(path);
    const WorkBitmap copy = picture; // shares the lazy source
    copy.Image();                    // once read, the picture no longer needs its file
    // The file goes away before picture itself is decoded. The StretchDraw of picture below must
    // still succeed.
    QFile::remove(path);

    WorkBitmap canvas;
    canvas.SetSize(100, 50);
    // A fresh canvas from SetSize is black.
    EXPECT_EQ(canvas.Image().pixel(99, 49), qRgb(0, 0, 0));
    canvas.Fill(QRect(0, 0, 10, 10), QColor(10, 20, 30));
    // Places the 40 x 30 picture unscaled over x 50-89 and y 10-39. So (50, 10) and (89, 39) must
    // equal its corners exactly, and (49, 45) stays black.
    canvas.Draw(QPoint(50, 10), copy);
    // Halves the picture into x 10-29 and y 0-14. (29, 14) approximates the source's bottom-right
    // corner, within 16 to allow for filtering.
    canvas.StretchDraw(QRect(10, 0, 20, 15), picture);
    const QImage out = canvas.Image();
    // (0, 9) lies inside the 10 x 10 fill, which ends where the stretched area begins.
    EXPECT_EQ(out.pixel(0, 9), qRgb(10, 20, 30));
    EXPECT_EQ(out.pixel(50, 10), TestImage(40, 30).pixel(0, 0));
    EXPECT_EQ(out.pixel(89, 39), TestImage(40, 30).pixel(39, 29));
    EXPECT_EQ(out.pixel(49, 45), qRgb(0, 0, 0));
    EXPECT_TRUE(Near(out.pixel(29, 14), TestImage(40, 30).pixel(39, 29), 16));

    // Drawing on a loaded picture turns it into pixels and leaves its copies alone.
    WorkBitmap own = copy;
    // Filling own must leave copy, the object it was copied from, unchanged.
    own.Fill(QRect(0, 0, 40, 30), Qt::white);
    EXPECT_EQ(own.Image().pixel(5, 5), qRgb(255, 255, 255));
    EXPECT_EQ(copy.Image().pixel(0, 0), TestImage(40, 30).pixel(0, 0));
    // Stretching a bitmap onto itself reads the picture as it was.
    own.SetImage(TestImage(40, 30));
    // Source and target are the same object. The halved picture's bottom-right must come from the
    // original bottom-right, not from pixels already overwritten.
    own.StretchDraw(QRect(0, 0, 20, 15), own);
    EXPECT_TRUE(Near(own.Image().pixel(19, 14), TestImage(40, 30).pixel(39, 29), 16));
}

TEST(Pictures, JpegSavedAsBaselineQuality90) {
    TempFolder folder;
    WorkBitmap bitmap;
    bitmap.SetImage(TestImage(64, 48));
    WorkJpeg jpeg;
    jpeg.Assign(bitmap);
    EXPECT_EQ(jpeg.Width(), 64);
    const QString path = folder.file(QStringLiteral("out.jpg"));
    jpeg.SaveToFile(path);

    const QByteArray bytes = ReadAll(path);
    // MarkerAt finds only segments before the scan data, so a positive offset means a baseline
    // frame header is present.
    EXPECT_GT(MarkerAt(bytes, 0xC0), 0); // SOF0: baseline
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    // Reads only the header, from memory, to inspect the settings the encoder chose.
    ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
    EXPECT_FALSE(info.progressive_mode);
    EXPECT_EQ(info.num_components, 3);
    EXPECT_EQ(info.jpeg_color_space, JCS_YCbCr);
    EXPECT_EQ(QSize(int(info.image_width), int(info.image_height)), QSize(64, 48));
    // Quality 90 scales the standard luminance table by 20%.
    const int standardRow[8] = {16, 11, 10, 16, 24, 40, 51, 61};
    ASSERT_NE(info.quant_tbl_ptrs[0], nullptr);
    // For quality 50 and above, libjpeg scales by 200 - 2 * quality percent, which is 20 at 90. It
    // rounds as (v * 20 + 50) / 100 with a floor of 1, so 16 becomes 3, 11 becomes 2 and 61
    // becomes 12. quantval is in natural order, so these are the top row of luminance table 0.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(info.quant_tbl_ptrs[0]->quantval[i], qMax(1, (standardRow[i] * 20 + 50) / 100));
    jpeg_destroy_decompress(&info);

    WorkJpeg back;
    back.LoadFromFile(path);
    WorkBitmap decoded;
    decoded.Assign(back);
    // The saved and reloaded picture must stay within a mean error of 2 of the source.
    EXPECT_LT(MeanDifference(decoded.Image(), TestImage(64, 48)), 2.0);
}

TEST(Pictures, BmpSavedAs24BitRoundTrip) {
    TempFolder folder;
    const QString jpg = folder.file(QStringLiteral("sea.jpg"));
    WriteTestJpeg(jpg, 33, 17); // odd width: padded rows
    WorkJpeg jpeg;
    jpeg.LoadFromFile(jpg);
    WorkBitmap bitmap;
    bitmap.Assign(jpeg);
    const QString bmp = folder.file(QStringLiteral("sea.bmp"));
    bitmap.SaveToFile(bmp);

    const QByteArray bytes = ReadAll(bmp);
    // Offset 28 holds the bit depth.
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 28), 24);
    // 33 pixels * 3 bytes = 99, padded to a multiple of 4 gives 100 bytes per row. 17 rows plus
    // the 54-byte header make 1754 bytes, so no palette is written.
    EXPECT_EQ(bytes.size(), 54 + 17 * 100);
    EXPECT_EQ(ReadBmpSize(bmp), QSize(33, 17));
    WorkBitmap back;
    back.LoadFromFile(bmp);
    // The BMP round trip is lossless, so the pixels must match exactly.
    EXPECT_EQ(back.Image(), bitmap.Image());
}

TEST(Pictures, FailedSavesLeaveFilesWhole) {
    TempFolder folder;
    WorkBitmap bitmap;
    bitmap.SetImage(TestImage(8, 8));
    WorkJpeg jpeg;
    jpeg.Assign(bitmap);
    const QString target = folder.file(QStringLiteral("target"));
    // A folder at the target path makes both savers fail to create the file.
    ASSERT_TRUE(QDir().mkdir(target));
    EXPECT_EQ(ErrorText([&] { bitmap.SaveToFile(target); }), "Cannot create file " + target);
    EXPECT_EQ(ErrorText([&] { jpeg.SaveToFile(target); }), "Cannot create file " + target);
    // Missing parent folders give the same message.
    const QString nowhere = folder.file(QStringLiteral("no/such/x.bmp"));
    EXPECT_EQ(ErrorText([&] { bitmap.SaveToFile(nowhere); }), "Cannot create file " + nowhere);

    // A source that fails to decode writes nothing over an existing target.
    const QString existing = folder.write(QStringLiteral("old.bmp"), "previous contents");
    const QString source = folder.file(QStringLiteral("s.jpg"));
    WriteTestJpeg(source, 16, 16);
    QByteArray noTables = ReadAll(source);
    for (qsizetype at; (at = MarkerAt(noTables, 0xDB)) > 0;)
        noTables.remove(at - 2, 2 + (uchar(noTables[at]) << 8 | uchar(noTables[at + 1])));
    WriteAll(source, noTables);
    WorkJpeg broken;
    broken.LoadFromFile(source);
    WorkBitmap brokenBitmap;
    brokenBitmap.Assign(broken);
    // The save throws EJpegError, and old.bmp must keep its previous bytes.
    EXPECT_THROW(brokenBitmap.SaveToFile(existing), EJpegError);
    EXPECT_EQ(ReadAll(existing), QByteArray("previous contents"));

    // Hidden files are listed too, so no temporary or partial file may remain beside the two
    // expected ones. The target folder is absent because only files are listed.
    const QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList({QStringLiteral("old.bmp"), QStringLiteral("s.jpg")}));
}
