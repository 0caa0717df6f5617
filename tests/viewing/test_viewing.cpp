/*
 * Checks the picture-fitting arithmetic, the information-line text and the demonstration
 * placements, then drives the running main window through the file preview, the list preview, the
 * full-screen viewer and the demonstration. The pure functions are checked against tables. FitRect
 * is also checked against exact whole-number inequalities for every size up to 300x300. The
 * Viewing fixture installs a desktop with a fixed colour in SetUp, before any test calls Start.
 * Start creates the application, shows Form1 and points its directory browser at the data folder.
 * Each UI test writes its pictures into that folder first, then clicks files or list rows and
 * reads back the label, the preview canvas, Form2's canvas and the recorded error messages.
 */
#include "app/Unit2.h"
#include "desktop/Desktop.h"
#include "imaging/PictureKind.h"
#include "support/AppFixture.h"
#include "support/TestSupport.h"
#include "viewing/DemonstrationLayout.h"
#include "viewing/PictureFit.h"
#include "viewing/Unit2_2.h"
#include "widgets/FileBrowser.h"
#include "widgets/ImageBox.h"
#include "widgets/SpeedButton.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImageWriter>
#include <QLabel>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>

// Each row holds a picture size, a box and the expected edges. For example, 1280x1024 in 210x158
// has 3*1280 < 4*1024, so it is fitted by height with n = 210*1024 - 158*1280 = 12800, giving Left
// = ceil(12800/2048) = 7 and Right = ceil((430080 - 12800)/2048) = 204.
TEST(PictureFit, FitRectTable) {
    // Right and Bottom are far edges. 800x600 in 210x158 gives Top = ceil(400/1600) = 1 and Bottom
    // = 158 - 1 = 157, so the margins above and below are equal.
    struct Case {
        int w, h, boxW, boxH;
        EdgeRect expected;
    } cases[] = {
        // the preview box
        {800, 600, 210, 158, {0, 1, 210, 157}},
        {640, 480, 210, 158, {0, 1, 210, 157}},
        {840, 630, 210, 158, {0, 1, 210, 157}},
        {1152, 864, 210, 158, {0, 1, 210, 157}},
        {1280, 1024, 210, 158, {7, 0, 204, 158}},
        {1600, 900, 210, 158, {0, 20, 210, 138}},
        {420, 300, 210, 158, {0, 4, 210, 154}},
        {316, 316, 210, 158, {26, 0, 184, 158}},
        {75, 75, 210, 158, {26, 0, 184, 158}}, // a margin of exactly 26
        {210, 158, 210, 158, {0, 0, 210, 158}},
        // the screen
        {2048, 1024, 1024, 768, {0, 128, 1024, 640}},
        {1280, 1024, 1024, 768, {32, 0, 992, 768}},
        {1024, 768, 1024, 768, {0, 0, 1024, 768}},
        {512, 384, 1024, 768, {0, 0, 1024, 768}},
        {1300, 1000, 1280, 1024, {-25, 0, 1306, 1024}},
    };
    // The last row shows that the branch is chosen by 3W against 4H, not by the box's shape.
    // 1300x1000 is narrower than 4:3, so it takes the full 1024 height of the 1280x1024 box and
    // overflows its sides: Left = ceil(-51200/2000) = -25 and Right = ceil(2611200/2000) = 1306.
    for (const Case &c : cases) {
        // Pictures smaller than the box are enlarged rather than drawn at their own size: 512x384
        // gets the whole 1024x768 rectangle.
        const EdgeRect r = FitRect(c.w, c.h, c.boxW, c.boxH);
        EXPECT_EQ(r, c.expected) << c.w << "x" << c.h << " in " << c.boxW << "x" << c.boxH
                                 << ": got (" << r.Left << ", " << r.Top << ", " << r.Right << ", "
                                 << r.Bottom << ")";
    }
}

// Every edge checked against its defining inequalities in whole numbers: the margin m of
// a fraction n / d is rounded up when d * m >= n > d * (m - 1).
TEST(PictureFit, FitRectIsExactForEverySize) {
    // Boxes of several shapes and sizes, so that both branches meet divisions that do not come out
    // even.
    const QSize boxes[] = {{210, 158}, {67, 50}, {1024, 768}, {1280, 1024}, {1920, 1080}};
    const auto isCeil = [](qint64 m, qint64 n, qint64 d) { return d * m >= n && d * (m - 1) < n; };
    for (const QSize box : boxes) {
        const qint64 BW = box.width(), BH = box.height();
        for (qint64 W = 1; W <= 300; ++W)
            for (qint64 H = 1; H <= 300; ++H) {
                const EdgeRect r = FitRect(int(W), int(H), box.width(), box.height());
                bool ok;
                // A picture at least as wide as 4:3 spans the box's width, with equal top and
                // bottom margins and the top one rounded up.
                if (3 * W >= 4 * H) {
                    ok = r.Left == 0 && r.Right == BW && isCeil(r.Top, BH * W - BW * H, 2 * W) &&
                         r.Bottom == BH - r.Top;
                } else {
                    const qint64 n = BW * H - BH * W; // 2H times the side margin
                    // Left and Right are each rounded up on their own, so they need not be
                    // symmetric. With 600x800 in 210x158, n = 73200 and 2H = 1600, so Left is 46
                    // and Right is ceil(164.25) = 165, not 210 - 46 = 164.
                    ok = r.Top == 0 && r.Bottom == BH && isCeil(r.Left, n, 2 * H) &&
                         isCeil(r.Right, 2 * H * BW - n, 2 * H);
                }
                // ADD_FAILURE reports only the failing sizes out of the 450000 checked, instead of
                // one result per size.
                if (!ok)
                    ADD_FAILURE() << W << "x" << H << " in " << BW << "x" << BH << ": (" << r.Left
                                  << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
            }
    }
}

TEST(PictureFit, TextsTable) {
    // A dot separates every group of three digits counted from the right; numbers below 1000 get
    // none.
    const std::pair<qint64, const char *> counts[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1.000"},
        {1048630, "1.048.630"},
        {1234567, "1.234.567"},
        {1440054, "1.440.054"},
        {100000, "100.000"},
    };
    for (const auto &[n, text] : counts)
        EXPECT_EQ(FormatThousands(n), QString::fromUtf8(text)) << n;

    // The line is the size, the verdict and the byte count, separated by two spaces. Every size
    // these tests expect to read "стандарт" is 4:3 landscape, while 1280x1024, 420x316 and 600x800
    // get "не стандарт".
    EXPECT_EQ(InformationText(800, 600, 1440054), "800x600  стандарт  1.440.054 Байт");
    EXPECT_EQ(InformationText(1280, 1024, 999), "1280x1024  не стандарт  999 Байт");
    for (auto [w, h] : {std::pair{640, 480}, {1024, 768}, {1600, 1200}})
        EXPECT_TRUE(InformationText(w, h, 1).contains("  стандарт  ")) << w;
}

TEST(DemonstrationLayout, CentreOffsets) {
    struct Case {
        int w, h;
        QPoint expected;
    } cases[] = {
        {800, 600, {112, 84}},
        {801, 601, {111, 83}},
        {1601, 1201, {-288, -216}},
        {1024, 768, {0, 0}},
    };
    // The offsets are (1024 - w) / 2 and (768 - h) / 2 in integer division, which truncates toward
    // zero: 801 gives 111 from 111.5, and 1601 gives -288 from -288.5, not -289.
    for (const Case &c : cases)
        EXPECT_EQ(CentreOffset(1024, 768, c.w, c.h), c.expected) << c.w << "x" << c.h;
}

TEST(DemonstrationLayout, TilePositions) {
    struct Case {
        int w, h;
        std::vector<int> xs, ys;
    } cases[] = {
        {300, 200, {0, 300, 600, 900}, {0, 200, 400, 600}},
        {256, 256, {0, 256, 512, 768, 1024}, {0, 256, 512, 768}},
        {2000, 1000, {0}, {0}},
    };
    for (const Case &c : cases) {
        // The expected counts equal screen / tile + 1 in integer division, starting at 0. So 1024
        // / 256 = 4 gives five columns, the fifth starting at 1024, off the screen. A 2000x1000
        // tile gives a single tile.
        const auto grid = TileLayout(1024, 768, c.w, c.h);
        ASSERT_TRUE(grid);
        std::vector<int> xs, ys;
        for (int i = 0; i < grid->Columns; ++i)
            xs.push_back(grid->Position(i, 0).x());
        for (int j = 0; j < grid->Rows; ++j)
            ys.push_back(grid->Position(0, j).y());
        EXPECT_EQ(xs, c.xs) << c.w << "x" << c.h;
        EXPECT_EQ(ys, c.ys) << c.w << "x" << c.h;
        // Whatever the tile size, the tiles must cover the whole screen.
        EXPECT_TRUE(grid->Covered().contains(QRect(0, 0, 1024, 768)));
    }
    // A zero tile width or height gives an empty result, which tests as false.
    EXPECT_FALSE(TileLayout(1024, 768, 0, 10));
    EXPECT_FALSE(TileLayout(1024, 768, 10, 0));
}

namespace {
// The background colour every viewer canvas is compared against outside the picture.
const QRgb DesktopColour = qRgb(20, 40, 60);

// A desktop with a fixed name and colour whose Apply reports success and does nothing, so the
// viewer's background is known in advance.
class FixedDesktop : public Desktop {
public:
    QString Name() const override { return QStringLiteral("fixed"); }
    QColor BackgroundColor() const override { return QColor(DesktopColour); }
    DesktopOutcome Apply(const WallpaperSpec &) override { return {true, QString()}; }
};

// Writes a single-colour picture in the given Qt format, converted to 24-bit RGB888 first; quality
// 95 is set for the JPEG files. An ASSERT failure here returns only from this helper, and the
// calling test goes on.
void WriteSolid(const QString &path, int w, int h, QRgb colour, const char *format) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QImageWriter writer(path, format);
    writer.setQuality(95);
    ASSERT_TRUE(writer.write(image.convertToFormat(QImage::Format_RGB888)));
}

// Compares each channel within a tolerance and ignores alpha; it is used wherever colours have
// been decoded or scaled.
bool Near(QRgb a, QRgb b, int tolerance = 6) {
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Drops the alpha byte and prints without leading zeros, so qRgb(0, 255, 0) prints as ff00. It is
// used only in failure messages.
QString Hex(QRgb c) {
    return QString::number(c & 0xffffff, 16);
}

} // namespace

class Viewing : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        UseDesktop(std::make_unique<FixedDesktop>());
    }
    void TearDown() override { AppFixture::TearDown(); }

    // The window must be exposed before the directory is set and before any QTest click, because
    // the clicks are aimed at item rectangles on the screen.
    void Start() {
        StartApp();
        Form1->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
        Form1->dir1->SetDirectory(Data.path());
    }

    // Requires exactly one item with that exact name and clicks the centre of its rectangle. With
    // Qt::ControlModifier the tests use the click to deselect the only selected file.
    void ClickFile(const QString &name, Qt::KeyboardModifiers modifiers = {}) {
        const auto items = Form1->file1->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << name.toStdString();
        QTest::mouseClick(Form1->file1->viewport(), Qt::LeftButton, modifiers,
                          Form1->file1->visualItemRect(items[0]).center());
    }

    // A single click selects the row before the double click, both at the centre of column 0.
    void DoubleClickEntry(int row) {
        const QRect rect = Form1->List1->visualRect(Form1->Pictures->index(row, 0));
        QTest::mouseClick(Form1->List1->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(Form1->List1->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Builds a list entry for a file in the data folder from its base name, attribute, type and
    // size text. A size of "0" marks an entry that has not been measured; its first successful
    // preview overwrites it.
    PictureEntry Entry(const QString &file, const QString &type, const QString &size = "0",
                       const QString &attribute = "C") {
        return {QFileInfo(file).baseName(), attribute, type, size, Data.file(file)};
    }

    QImage Preview() const { return Form1->image1->Canvas(); }
    // Loads a picture supplied with the program as BMP and converts it to RGB32 for pixel-by-pixel
    // comparison with the preview canvas.
    QImage Supplied(const QString &name) const {
        QImage image(Program.file(name), "BMP");
        return image.convertToFormat(QImage::Format_RGB32);
    }
    QString Label() const { return Form1->Label2->text(); }
};

TEST_F(Viewing, APngPreviewsOverTheBackgroundAndADamagedWebPSaysWhy) {
    if (!PictureKindIsBuilt(PictureKind::Png) || !PictureKindIsBuilt(PictureKind::WebP))
        GTEST_SKIP() << "this build reads no PNG or WebP";
    // The box's own shape: the left half transparent, the right half opaque green.
    QImage picture(420, 316, QImage::Format_ARGB32);
    // Fully transparent red, so red in the preview would mean the alpha had been ignored.
    picture.fill(qRgba(255, 0, 0, 0));
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 210; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgba(20, 220, 40, 255));
    ASSERT_TRUE(picture.save(Data.file("half.png"), "PNG"));
    // 21 bytes that the WebP reader cannot read as a picture.
    ASSERT_TRUE(Data.write("cut.webp", QByteArray("RIFF\x40\0\0\0WEBPVP8L\x30\0\0\0\x2f", 21)) !=
                QString());
    Start();
    const QImage background = Supplied("pics/fon.bmp");
    ClickFile("half.png");
    EXPECT_TRUE(Label().startsWith("420x316  не стандарт  ")) << Label().toStdString();
    // 420x316 fills 210x158 at exactly half size: 3*420 < 4*316 and n = 210*316 - 158*420 = 0.
    // Preview column 50 therefore shows source column 100, which is transparent and lets the
    // background through, and column 160 shows source column 320, which is opaque green.
    EXPECT_EQ(Preview().pixel(50, 79), background.pixel(50, 79));
    EXPECT_TRUE(Near(Preview().pixel(160, 79), qRgb(20, 220, 40), 4));
    const QImage shown = Preview();
    ClickFile("cut.webp");
    // The damaged file gives exactly one message naming its path, and the preview keeps the PNG.
    ASSERT_EQ(Errors->messages.size(), 1);
    EXPECT_TRUE(
        Errors->messages[0].startsWith("Не удаётся прочитать картинку " + Data.file("cut.webp")))
        << Errors->messages[0].toStdString();
    EXPECT_EQ(Preview(), shown);
}

TEST_F(Viewing, FilePreviewDrawsThePictureAndItsInformation) {
    WriteTestBmp(Data.file("wide.bmp"), 800, 600);
    WriteSolid(Data.file("photo.jpg"), 1280, 1024, qRgb(200, 30, 30), "jpeg");
    Start();
    const QImage background = Supplied("pics/fon.bmp");
    // Before any file is chosen the preview is disabled.
    ASSERT_FALSE(Form1->image1->isEnabled());

    ClickFile("wide.bmp");
    EXPECT_TRUE(Form1->image1->isEnabled());
    EXPECT_EQ(QFileInfo(Data.file("wide.bmp")).size(), 1440054);
    EXPECT_EQ(Label(), "800x600  стандарт  1.440.054 Байт");
    // Fitted to (0, 1, 210, 157): the background shows only in the top and bottom rows.
    EXPECT_EQ(Preview().size(), background.size());
    // Bottom is exclusive: row 157 lies outside (0, 1, 210, 157) and shows the background.
    EXPECT_EQ(Preview().pixel(100, 0), background.pixel(100, 0));
    EXPECT_EQ(Preview().pixel(100, 157), background.pixel(100, 157));
    EXPECT_TRUE(Near(Preview().pixel(0, 1), qRgb(0, 0, 96), 12))
        << Hex(Preview().pixel(0, 1)).toStdString();
    EXPECT_TRUE(Near(Preview().pixel(209, 156), qRgb(255, 255, 96), 12));

    ClickFile("photo.jpg");
    // The JPEG's byte count depends on the encoder, so the expected text is formatted from the
    // file itself.
    const QString size = FormatThousands(QFileInfo(Data.file("photo.jpg")).size());
    EXPECT_EQ(Label(), "1280x1024  не стандарт  " + size + " Байт");
    // WorkBitmap keeps the picture at full size, not at the preview's size.
    EXPECT_EQ(Form1->WorkBitmap.Width(), 1280);
    // Fitted to (7, 0, 204, 158): background columns on both sides.
    EXPECT_EQ(Preview().pixel(3, 80), background.pixel(3, 80));
    EXPECT_EQ(Preview().pixel(206, 80), background.pixel(206, 80));
    EXPECT_TRUE(Near(Preview().pixel(105, 80), qRgb(200, 30, 30)));

    // Deselecting the only selected file leaves no current file.
    ClickFile("photo.jpg", Qt::ControlModifier);
    // The fallback shows the program's not.bmp and disables the preview.
    EXPECT_EQ(Label(), "Нет картинки!");
    EXPECT_FALSE(Form1->image1->isEnabled());
    EXPECT_EQ(Preview(), Supplied("pics/not.bmp"));
    EXPECT_EQ(Form1->WorkBitmap.Width(), 1280) << "the fallback keeps the work bitmap";
    EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
}

TEST_F(Viewing, ListEntryPreviewFallbacksAndSizeColumn) {
    WriteTestBmp(Data.file("a.bmp"), 800, 600);
    WriteSolid(Data.file("b.jpg"), 320, 200, qRgb(30, 200, 30), "jpeg");
    Start();
    // Row 2 names a file that does not exist; row 3 gives a real BMP the type GIF, which the
    // preview treats as no picture.
    Form1->Pictures->AppendMany({Entry("a.bmp", "BMP"), Entry("b.jpg", "jpg", "5x5"),
                                 Entry("gone.bmp", "BMP"), Entry("a.bmp", "GIF")});

    DoubleClickEntry(0);
    EXPECT_EQ(Label(), "800x600  стандарт  1.440.054 Байт");
    // The first preview of an entry whose size is "0" writes the picture's size into the Size
    // column.
    EXPECT_EQ(Form1->Pictures->Entry(0).Size, "800x600");
    EXPECT_TRUE(Form1->image1->isEnabled());

    // A measured entry keeps its size text, even a wrong one; the type is upper-cased.
    DoubleClickEntry(1);
    EXPECT_EQ(Form1->Pictures->Entry(1).Size, "5x5");
    EXPECT_TRUE(Label().startsWith("320x200  не стандарт  ")) << Label().toStdString();
    EXPECT_TRUE(Near(Preview().pixel(105, 79), qRgb(30, 200, 30)));

    struct Fallback {
        int row;
        const char *text;
    } fallbacks[] = {{2, "Нет файла!!!"}, {3, "Нет картинки!"}};
    // Each fallback is reached from a real preview, so the disabling and the picture replacement
    // show as changes. Both fallbacks also reset the entry's size to "0".
    for (const Fallback &f : fallbacks) {
        DoubleClickEntry(1); // a real picture first
        ASSERT_TRUE(Form1->image1->isEnabled());
        DoubleClickEntry(f.row);
        EXPECT_EQ(Label(), QString::fromUtf8(f.text)) << f.row;
        EXPECT_FALSE(Form1->image1->isEnabled()) << f.row;
        EXPECT_EQ(Preview(), Supplied("pics/not.bmp")) << f.row;
        EXPECT_EQ(Form1->Pictures->Entry(f.row).Size, "0") << f.row;
    }
    // A fallback removes no entry from the list.
    EXPECT_EQ(Form1->Pictures->Count(), 4);

    // Measured once: a second preview of the first entry finds its text and leaves it.
    DoubleClickEntry(0);
    EXPECT_EQ(Form1->Pictures->Entry(0).Size, "800x600");
    EXPECT_EQ(Label(), "800x600  стандарт  1.440.054 Байт");
    EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
}

TEST_F(Viewing, DamagedFilesShowTheErrorAndLeaveThePreview) {
    WriteTestBmp(Data.file("good.bmp"), 640, 480);
    WriteTestJpeg(Data.file("source.jpg"), 64, 48);
    Data.write("text.bmp", "just some text, not a picture");
    Data.write("text.jpg", "just some text, not a picture");
    // A copy of source.jpg stripped of its quantization tables, which libjpeg refuses with
    // JERR_NO_QUANT_TABLE.
    Data.write("notables.jpg", JpegWithoutQuantTables(Data.read("source.jpg")));
    Start();

    // A BMP failure reports a fixed message; a JPEG failure reports libjpeg's error code as a
    // number.
    struct Case {
        const char *file;
        QString error;
    } cases[] = {
        {"text.bmp", "Bitmap image is not valid"},
        {"text.jpg", QStringLiteral("JPEG error #%1").arg(int(JERR_NO_SOI))},
        {"notables.jpg", QStringLiteral("JPEG error #%1").arg(int(JERR_NO_QUANT_TABLE))},
    };
    for (const Case &c : cases) {
        // good.bmp is shown first in every round, so the preview, the label, the WorkBitmap width
        // of 640 and the enabled state can all be checked as unchanged after the failure.
        ClickFile("good.bmp");
        const QImage before = Preview();
        const QString label = Label();
        // The messages are cleared so that each file must add exactly one.
        Errors->messages.clear();
        ClickFile(c.file);
        EXPECT_EQ(Errors->messages, QStringList{c.error}) << c.file;
        EXPECT_EQ(Preview(), before) << c.file;
        EXPECT_EQ(Label(), label) << c.file;
        EXPECT_EQ(Form1->WorkBitmap.Width(), 640) << c.file;
        EXPECT_TRUE(Form1->image1->isEnabled()) << c.file;
    }

    // From the fallback, a damaged file leaves the preview unclickable.
    ClickFile("good.bmp");
    ClickFile("good.bmp", Qt::ControlModifier);
    ASSERT_FALSE(Form1->image1->isEnabled());
    ClickFile("notables.jpg");
    EXPECT_FALSE(Form1->image1->isEnabled());
    EXPECT_EQ(Label(), "Нет картинки!");

    // The same through the picture list.
    Form1->Pictures->Append(Entry("notables.jpg", "JPG"));
    Errors->messages.clear();
    DoubleClickEntry(0);
    EXPECT_EQ(Errors->messages, QStringList{cases[2].error});
    // A damaged list entry is not measured, so its size stays "0".
    EXPECT_EQ(Form1->Pictures->Entry(0).Size, "0");
}

TEST_F(Viewing, AClickOnTheSelectedFilePreviewsItAgain) {
    WriteSolid(Data.file("a.bmp"), 80, 60, qRgb(250, 0, 0), "bmp");
    WriteSolid(Data.file("b.jpg"), 60, 80, qRgb(0, 0, 250), "jpeg");
    Start();
    Form1->Pictures->Append(Entry("b.jpg", "JPG"));
    ClickFile("a.bmp");
    // Previewing a list entry replaces WorkBitmap with the 60-wide picture while a.bmp stays
    // selected in the file browser.
    DoubleClickEntry(0);
    ASSERT_EQ(Form1->WorkBitmap.Width(), 60);
    ASSERT_EQ(Form1->file1->selectedItems().size(), 1);

    ClickFile("a.bmp"); // the selection stays as it was
    // The click must reload a.bmp even though the selection did not change.
    EXPECT_EQ(Form1->WorkBitmap.Width(), 80);
    EXPECT_TRUE(Label().startsWith("80x60  стандарт  ")) << Label().toStdString();
    EXPECT_TRUE(Near(Preview().pixel(105, 79), qRgb(250, 0, 0)));
    // A click on the enabled preview opens Form2 with the same picture; a click on Form2 closes
    // it.
    QTest::mouseClick(Form1->image1, Qt::LeftButton);
    ASSERT_TRUE(Form2->isVisible());
    EXPECT_TRUE(Near(Form2->Image1->Canvas().pixel(512, 384), qRgb(250, 0, 0)));
    QTest::mouseClick(Form2->Image1, Qt::LeftButton);
    EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
}

TEST_F(Viewing, FallbacksWithoutTheirPicture) {
    WriteTestBmp(Data.file("a.bmp"), 64, 48);
    Start();
    Form1->Pictures->Append(Entry("gone.bmp", "BMP"));
    // not.bmp is removed after Start, so the fallback picture fails to load the next time it is
    // needed, with the message built below.
    QFile::remove(Program.file("pics/not.bmp"));
    const QString error =
        "Cannot open file " + QDir::toNativeSeparators(Program.file("pics/not.bmp"));

    // No current file: the preview is disabled and the message written before the
    // background fails to load.
    ClickFile("a.bmp");
    const QImage shown = Preview();
    ClickFile("a.bmp", Qt::ControlModifier);
    // Exactly one message, and the a.bmp picture stays in the preview.
    EXPECT_EQ(Errors->messages, QStringList{error});
    EXPECT_FALSE(Form1->image1->isEnabled());
    EXPECT_EQ(Label(), "Нет картинки!");
    EXPECT_EQ(Preview(), shown);

    // A list entry whose file is gone: the background comes first, so nothing changes.
    ClickFile("a.bmp");
    // The list row is selected through the selection model, without a mouse click.
    Form1->List1->selectionModel()->select(Form1->Pictures->index(0, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QString label = Label();
    Errors->messages.clear();
    DoubleClickEntry(0);
    EXPECT_EQ(Errors->messages, QStringList{error});
    EXPECT_TRUE(Form1->image1->isEnabled());
    EXPECT_EQ(Label(), label);
    EXPECT_EQ(Preview(), shown);
}

TEST_F(Viewing, InformationLineFitsItsLabel) {
    Start();
    const QLabel *label = Form1->Label2;
    // The label's fixed place and size; every text below must fit its 210x17 area.
    EXPECT_EQ(label->geometry(), QRect(480, 230, 210, 17));
    const QFontMetrics metrics(label->font());
    EXPECT_GE(label->font().pixelSize(), 9) << "still readable";
    // A 24-megapixel photo of either kind in a file of hundreds of megabytes, and the
    // line the issue was found with.
    for (const QString &text :
         {InformationText(6000, 4000, 987654321), InformationText(6000, 4500, 999999999),
          InformationText(1600, 1200, 286235), QStringLiteral("Нет картинки!")}) {
        // 6000x4000 is 3:2 and 6000x4500 is 4:3, and 987654321 prints as 987.654.321.
        EXPECT_LE(metrics.horizontalAdvance(text), label->contentsRect().width())
            << text.toStdString();
        EXPECT_LE(metrics.height(), label->height()) << text.toStdString();
    }
}

TEST_F(Viewing, ViewerShowsTheLastPictureAndClosesOnAClick) {
    WriteSolid(Data.file("tall.bmp"), 1280, 1024, qRgb(250, 200, 0), "bmp");
    WriteSolid(Data.file("wide.jpg"), 2048, 1024, qRgb(0, 120, 250), "jpeg");
    Start();

    // Disabled at start: a click opens nothing.
    QTest::mouseClick(Form1->image1, Qt::LeftButton);
    EXPECT_FALSE(Form2->isVisible());

    struct Case {
        const char *file;
        QRgb colour;
        QPoint inside, outside; // of the fitted rectangle on a 1024 x 768 screen
    } cases[] = {
        {"tall.bmp", qRgb(250, 200, 0), {33, 384}, {31, 384}},   // (32, 0, 992, 768)
        {"wide.jpg", qRgb(0, 120, 250), {512, 128}, {512, 127}}, // (0, 128, 1024, 640)
    };
    // The rectangles follow from FitRect on 1024x768. For 1280x1024 the side margin is (1024*1024
    // - 768*1280)/2048 = 32; for 2048x1024 the top margin is (768*2048 - 1024*1024)/4096 = 128.
    // The two probes of each case sit on either side of that edge.
    for (const Case &c : cases) {
        ClickFile(c.file);
        QTest::mouseClick(Form1->image1, Qt::LeftButton);
        ASSERT_TRUE(Form2->isVisible()) << c.file;
        // Form2 covers the whole 1024x768 screen, with no frame and without being modal.
        EXPECT_EQ(Form2->geometry(), QRect(0, 0, 1024, 768));
        EXPECT_EQ(Form2->Image1->geometry(), QRect(0, 0, 1024, 768));
        EXPECT_TRUE(Form2->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_FALSE(Form2->isModal());
        const QImage shown = Form2->Image1->Canvas();
        EXPECT_EQ(shown.size(), QSize(1024, 768));
        EXPECT_TRUE(Near(shown.pixel(c.inside), c.colour))
            << c.file << " " << Hex(shown.pixel(c.inside)).toStdString();
        // Outside the picture the canvas shows the desktop's background colour; alpha is masked
        // off on both sides of the comparison.
        EXPECT_EQ(shown.pixel(c.outside) & 0xffffff, DesktopColour & 0xffffff) << c.file;

        // A click anywhere on Form2 closes it while Form1 stays shown.
        QTest::mouseClick(Form2->Image1, Qt::LeftButton, {}, QPoint(700, 500));
        EXPECT_FALSE(Form2->isVisible()) << c.file;
        EXPECT_TRUE(Form1->isVisible());
    }
    EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
}

// A phone portrait stored sideways, in each of the eight EXIF orientations: the
// information line gives its upright size and verdict, the preview and the viewer show
// it upright in the rectangles of that size.
TEST_F(Viewing, PhonePicturesAreShownUpright) {
    const QSize upright(600, 800); // stored as 800x600, "стандарт", by orientations 5 to 8
    for (int orientation = 1; orientation <= 8; ++orientation)
        WriteOrientedJpeg(Data.file(QString("o%1.jpg").arg(orientation)), upright, orientation);
    Start();
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const QString name = QString("o%1.jpg").arg(orientation);
        ClickFile(name);
        // The label reports the upright 600x800 and so reads "не стандарт", even where the file
        // stores 800x600.
        EXPECT_EQ(Label(), "600x800  не стандарт  " +
                               FormatThousands(QFileInfo(Data.file(name)).size()) + " Байт");
        EXPECT_TRUE(ShowsQuartersUpright(Preview(), FitRect(600, 800, 210, 158).ToQRect()));
        QTest::mouseClick(Form1->image1, Qt::LeftButton);
        ASSERT_TRUE(Form2->isVisible());
        // On the 1024x768 screen, n = 1024*800 - 768*600 = 358400 over 2H = 1600 gives the
        // rectangle (224, 0, 800, 768).
        EXPECT_TRUE(
            ShowsQuartersUpright(Form2->Image1->Canvas(), FitRect(600, 800, 1024, 768).ToQRect()));
        QTest::mouseClick(Form2->Image1, Qt::LeftButton, {}, QPoint(700, 500));
    }
    EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
}

// The preview keeps the picture, not the file: another program may delete it (on Windows
// that fails while a file is open) and the viewer still shows what the preview showed.
TEST_F(Viewing, APreviewedFileDeletedElsewhereCanStillBeViewed) {
    WriteSolid(Data.file("a.jpg"), 800, 600, qRgb(250, 0, 0), "jpeg");
    WriteSolid(Data.file("b.bmp"), 80, 60, qRgb(0, 0, 250), "bmp");
    Start();
    ClickFile("a.jpg");
    ASSERT_TRUE(Form1->image1->isEnabled());
    EXPECT_FALSE(HeldOpenByThisProcess(Data.file("a.jpg")));

    // The file is gone before the viewer opens, so the viewer can only be drawing the picture kept
    // from the preview.
    ASSERT_TRUE(QFile::remove(Data.file("a.jpg")));
    QTest::mouseClick(Form1->image1, Qt::LeftButton);
    ASSERT_TRUE(Form2->isVisible());
    EXPECT_TRUE(Near(Form2->Image1->Canvas().pixel(512, 384), qRgb(250, 0, 0)));
    QTest::mouseClick(Form2->Image1, Qt::LeftButton);
    EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
}

TEST_F(Viewing, ViewerTakesTheFocusBackWhileShown) {
    WriteTestBmp(Data.file("a.bmp"), 64, 48);
    Start();
    ClickFile("a.bmp");
    QTest::mouseClick(Form1->image1, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form2));
    // Activating Form1 while the viewer is shown must hand the activation back to Form2.
    Form1->activateWindow();
    QTest::qWait(50); // the activation goes to the main window, then comes back
    EXPECT_TRUE(QTest::qWaitFor([] { return Form2->isActiveWindow(); }));
    QTest::mouseClick(Form2->Image1, Qt::LeftButton);
    // Once the click has closed Form2, Form1 keeps the activation.
    Form1->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(Form1));
    EXPECT_FALSE(Form2->isVisible());
}

TEST_F(Viewing, DemonstrationDrawsEachPlacement) {
    WriteTestBmp(Data.file("800.bmp"), 800, 600);
    WriteTestBmp(Data.file("300.bmp"), 300, 200);
    WriteTestBmp(Data.file("100.bmp"), 100, 100);
    WriteSolid(Data.file("1000.jpg"), 1000, 500, qRgb(240, 240, 240), "jpeg");
    Data.write("text.bmp", "not a picture");
    Start();
    // Set to the test screen's size, so the placements are worked out for 1024x768.
    Form1->BestWidth = 1024;
    Form1->BestHeight = 768;
    const QImage tile = TestImage(300, 200);
    // The desktop colour with full alpha, for exact comparison with canvas pixels.
    const QRgb desktop = DesktopColour | 0xff000000;

    struct Probe {
        QPoint at;
        QRgb colour;
        int tolerance;
    };
    // The probes show each attribute. "C" centres the picture at (112, 84), with its last pixel at
    // (911, 683). "N" tiles from (0, 0), so (905, 605) is tile pixel (5, 5) and (1023, 767) is
    // (123, 167). "S" spreads a 100x100 picture from corner to corner. "B" fits 1000x500 to (0,
    // 128, 1024, 640). A lower-case "c", or the type GIF, leaves only the desktop colour.
    struct Case {
        PictureEntry entry;
        std::vector<Probe> probes;
    } cases[] = {
        {Entry("800.bmp", "BMP", "0", "C"),
         {{{111, 83}, desktop, 0},
          {{112, 84}, TestImage(800, 600).pixel(0, 0), 0},
          {{911, 683}, TestImage(800, 600).pixel(799, 599), 0},
          {{912, 684}, desktop, 0}}},
        {Entry("300.bmp", "bmp", "0", "N"),
         {{{0, 0}, tile.pixel(0, 0), 0},
          {{905, 605}, tile.pixel(5, 5), 0},
          {{1023, 767}, tile.pixel(123, 167), 0},
          {{299, 199}, tile.pixel(299, 199), 0}}},
        {Entry("100.bmp", "BMP", "0", "S"),
         {{{0, 0}, TestImage(100, 100).pixel(0, 0), 8},
          {{1023, 767}, TestImage(100, 100).pixel(99, 99), 8}}},
        // (0, 128, 1024, 640) with the working area as large as the screen
        {Entry("1000.jpg", "JPG", "0", "B"),
         {{{512, 127}, desktop, 0},
          {{512, 130}, qRgb(240, 240, 240), 6},
          {{512, 640}, desktop, 0}}},
        {Entry("800.bmp", "BMP", "0", "c"), {{{512, 384}, desktop, 0}}},
        {Entry("800.bmp", "GIF", "0", "C"), {{{512, 384}, desktop, 0}}},
    };
    for (const Case &c : cases) {
        const std::string what =
            (c.entry.Path + " " + c.entry.Attribute + " " + c.entry.Type).toStdString();
        // Row 0 is a picture left unselected and row 2 a damaged file selected together with row
        // 1; since no error is expected, row 2 must not be read.
        Form1->Pictures->ReplaceAll(
            {Entry("100.bmp", "BMP", "0", "S"), c.entry, Entry("text.bmp", "BMP")});
        // The lowest selected entry is shown.
        Form1->List1->selectionModel()->select(
            Form1->Pictures->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        Form1->List1->selectionModel()->select(
            Form1->Pictures->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // A click on sp4 shows the chosen entry in Form2.
        QTest::mouseClick(Form1->sp4, Qt::LeftButton);
        ASSERT_TRUE(Form2->isVisible()) << what;
        EXPECT_EQ(Form2->geometry(), QRect(0, 0, 1024, 768)) << what;
        const QImage shown = Form2->Image1->Canvas();
        for (const Probe &p : c.probes)
            EXPECT_TRUE(Near(shown.pixel(p.at), p.colour, p.tolerance))
                << what << " at " << p.at.x() << "," << p.at.y() << ": "
                << Hex(shown.pixel(p.at)).toStdString() << " not " << Hex(p.colour).toStdString();
        QTest::mouseClick(Form2->Image1, Qt::LeftButton);
        EXPECT_FALSE(Form2->isVisible()) << what;
    }
    EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
    EXPECT_EQ(Form1->WorkBitmap.Width(), 800) << "the last picture demonstrated";

    // No selection, a missing file, a damaged file: the viewer stays hidden.
    Form1->Pictures->ReplaceAll({Entry("gone.bmp", "BMP"), Entry("text.bmp", "BMP")});
    // With nothing selected the click opens nothing.
    QTest::mouseClick(Form1->sp4, Qt::LeftButton);
    Form1->List1->selectionModel()->select(Form1->Pictures->index(0, 0),
                                           QItemSelectionModel::ClearAndSelect |
                                               QItemSelectionModel::Rows);
    // A missing file opens no viewer and writes no message.
    QTest::mouseClick(Form1->sp4, Qt::LeftButton);
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_TRUE(Errors->messages.isEmpty());
    Form1->List1->selectionModel()->select(Form1->Pictures->index(1, 0),
                                           QItemSelectionModel::ClearAndSelect |
                                               QItemSelectionModel::Rows);
    QTest::mouseClick(Form1->sp4, Qt::LeftButton);
    EXPECT_FALSE(Form2->isVisible());
    // A damaged file writes one message and keeps WorkBitmap at 800.
    EXPECT_EQ(Errors->messages, QStringList{"Bitmap image is not valid"});
    EXPECT_EQ(Form1->WorkBitmap.Width(), 800);
}

TEST_F(Viewing, EscClosesTheViewerAndTheDemonstration) {
    WriteTestBmp(Data.file("a.bmp"), 80, 60);
    Start();
    ClickFile("a.bmp");
    QTest::mouseClick(Form1->image1, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form2));
    // Escape closes Form2 whether the preview or sp4 opened it.
    QTest::keyClick(Form2, Qt::Key_Escape);
    EXPECT_FALSE(Form2->isVisible());

    Form1->Pictures->ReplaceAll({Entry("a.bmp", "BMP", "0", "N")});
    Form1->List1->selectionModel()->select(Form1->Pictures->index(0, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::mouseClick(Form1->sp4, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form2));
    QTest::keyClick(Form2, Qt::Key_Escape);
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
}
