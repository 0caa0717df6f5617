/*
 * Tests the conversions between BMP and JPEG and the file list's keyboard commands in the main
 * window. The conversion tests write pictures into a temporary folder, convert them and check the
 * results with libjpeg's own header reader, the BMP size reader and the text each failure throws.
 * The window tests drive Ctrl+B, Ctrl+J and Del on Form1->file1 and check the folder, the list,
 * the preview and the shared WorkBitmap and WorkJpeg. A fixture with a home folder of its own lets
 * deletion move files into a trash inside the test's temporary folders.
 */
#include "app/Unit2.h"
#include "imaging/PictureKind.h"
#include "imaging/Pictures.h"
#include "platform/Errors.h"
#include "support/AppFixture.h"
#include "support/TestSupport.h"
#include "tools/FileTools.h"
#include "widgets/FileBrowser.h"
#include "widgets/ImageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QStandardPaths>
#include <QTest>

#include <cstdio>
#include <jpeglib.h>

namespace {
// Width 0 and Progressive true are the starting values, so a file that cannot be opened fails the
// size and baseline checks.
struct JpegFacts {
    int Width = 0;
    int Height = 0;
    bool Progressive = true;
    int Components = 0;
    int FirstLuminanceQuant = 0;
};

// Reads a JPEG's header with libjpeg itself.
JpegFacts ReadJpegFacts(const QString &path) {
    JpegFacts facts;
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        return facts;
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    // With libjpeg's standard error manager a fatal error exits the process rather than returning
    // here.
    jpeg_read_header(&info, TRUE);
    facts.Width = int(info.image_width);
    facts.Height = int(info.image_height);
    facts.Progressive = info.progressive_mode;
    facts.Components = info.num_components;
    // A missing table 0 reads as 0; entry 0 is the table's DC value.
    facts.FirstLuminanceQuant = info.quant_tbl_ptrs[0] ? info.quant_tbl_ptrs[0]->quantval[0] : 0;
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return facts;
}
} // namespace

TEST(FileTools, TargetNamesComeFromCuttingThreeCharacters) {
    // The target drops the last three characters and adds the extension, whatever the old
    // extension's length or case: "x.jpeg" loses "peg" and becomes "x.jbmp".
    const struct {
        const char *path, *extension, *target;
    } cases[] = {
        {"C:\\Pics\\sea.jpg", "bmp", "C:\\Pics\\sea.bmp"},
        {"SEA.JPG", "bmp", "SEA.bmp"},
        {"x.jpeg", "bmp", "x.jbmp"},
        {"/p/Photo.BMP", "jpg", "/p/Photo.jpg"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ConvertedName(c.path, c.extension), c.target);
}

TEST(FileTools, ConversionsRoundTrip) {
    TempFolder folder;
    const QString bmp = folder.file("pic.bmp");
    WriteTestBmp(bmp, 64, 48);
    BitmapPicture bitmap;
    JpegPicture jpeg;
    const QString jpg = ConvertBitmapToJpeg(bmp, bitmap, jpeg);
    // The JPEG goes beside the source under the BMP's base name.
    EXPECT_EQ(jpg, folder.file("pic.jpg"));
    const JpegFacts facts = ReadJpegFacts(jpg);
    EXPECT_EQ(facts.Width, 64);
    EXPECT_EQ(facts.Height, 48);
    EXPECT_FALSE(facts.Progressive);
    EXPECT_EQ(facts.Components, 3);
    // Quality 90 scales the standard luminance table's first entry, 16, to 3.
    EXPECT_EQ(facts.FirstLuminanceQuant, 3);

    // And back: the JPEG becomes a BMP of the same size, replacing the first one without a
    // question.
    const QString back = ConvertJpegToBitmap(jpg, jpeg, bitmap);
    // Converting back targets the original BMP's name and returns it.
    EXPECT_EQ(back, bmp);
    EXPECT_EQ(ReadBmpSize(back), QSize(64, 48));
    // The JPEG source is kept after the conversion.
    EXPECT_TRUE(QFile::exists(jpg));
}

TEST(FileTools, WrongKindsGiveTheLoadersErrorsAndWriteNothing) {
    TempFolder folder;
    const QString bmp = folder.file("a.bmp");
    const QString jpg = folder.file("b.jpg");
    WriteTestBmp(bmp, 8, 8);
    WriteTestJpeg(jpg, 8, 8);
    BitmapPicture bitmap;
    JpegPicture jpeg;
    // A BMP handed to the JPEG side fails inside libjpeg, whose message carries an error number.
    EXPECT_TRUE(
        ErrorText([&] { ConvertJpegToBitmap(bmp, jpeg, bitmap); }).startsWith("JPEG error #"));
    EXPECT_EQ(ErrorText([&] { ConvertBitmapToJpeg(jpg, bitmap, jpeg); }),
              "Bitmap image is not valid");
    // An empty path gives the open error with nothing after its trailing space.
    EXPECT_EQ(ErrorText([&] { ConvertJpegToBitmap(QString(), jpeg, bitmap); }),
              "Cannot open file ");
    // Only the two sources remain, so no failed conversion left a partial target.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList({"a.bmp", "b.jpg"}));
}

TEST(FileTools, EveryFurtherKindConvertsToBothTargets) {
    TempFolder folder;
    // Half transparent red over black is dark red in the bitmap.
    QImage picture(6, 4, QImage::Format_ARGB32);
    picture.fill(qRgba(255, 0, 0, 128));
    ASSERT_TRUE(picture.save(folder.file("pic.png"), "PNG"));
    BitmapPicture bitmap;
    JpegPicture jpeg;
    if (!PictureKindIsBuilt(PictureKind::Png))
        GTEST_SKIP() << "this build reads no PNG";
    // The JPEG-to-bitmap conversion takes a PNG too, and the target is still named pic.bmp.
    const QString bmp = ConvertJpegToBitmap(folder.file("pic.png"), jpeg, bitmap);
    EXPECT_EQ(bmp, folder.file("pic.bmp"));
    BitmapPicture written;
    written.LoadFromFile(bmp);
    // 255 at alpha 128 over black gives red 255 * 128 / 255 = 128.
    EXPECT_EQ(written.Image().pixel(2, 2), qRgb(128, 0, 0));
    // Named ".bmp", a PNG is still read as what it is.
    QFile::rename(folder.file("pic.png"), folder.file("png.bmp"));
    const QString jpg = ConvertBitmapToJpeg(folder.file("png.bmp"), bitmap, jpeg);
    // libjpeg reads the output too, so it is a real JPEG and not a renamed PNG.
    EXPECT_EQ(ReadJpegFacts(jpg).Width, 6);
    EXPECT_EQ(ReadJpegSize(jpg), QSize(6, 4));
}

TEST(FileTools, AFailedWriteLeavesTheExistingTargetWhole) {
    TempFolder folder;
    const QString jpg = folder.file("c.jpg");
    WriteTestJpeg(jpg, 16, 16);
    // The target name is taken by a folder: the error names it and nothing changes.
    QDir(folder.path()).mkdir("c.bmp");
    BitmapPicture bitmap;
    JpegPicture jpeg;
    EXPECT_EQ(ErrorText([&] { ConvertJpegToBitmap(jpg, jpeg, bitmap); }),
              "Cannot create file " + folder.file("c.bmp"));
    // The folder is untouched and no file appeared beside the source.
    EXPECT_TRUE(QFileInfo(folder.file("c.bmp")).isDir());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList({"c.jpg"}));
}

class FileMenu : public AppFixture {
protected:
    // Focus goes to the list so the key clicks reach it; ClearAndSelect makes the row current and
    // the only selected one.
    void SelectOnly(int row) {
        Form1->file1->setFocus();
        Form1->file1->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    }
};

TEST_F(FileMenu, CommandsActOnTheCurrentFileAndRereadTheFolder) {
    WriteTestJpeg(Data.file("SEA.JPG"), 40, 30);
    WriteTestBmp(Data.file("x.bmp"), 20, 10);
    StartApp();
    ShowActive(Form1);
    Form1->file1->SetDirectory(Data.path());
    ASSERT_EQ(Form1->file1->FileCount(), 2);

    SelectOnly(0); // SEA.JPG
    QTest::keyClick(Form1->file1, Qt::Key_B, Qt::ControlModifier);
    // On failure, the last recorded error text is printed.
    EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
    EXPECT_EQ(ReadBmpSize(Data.file("SEA.bmp")), QSize(40, 30));
    // The folder was read again, so the new SEA.bmp is listed.
    EXPECT_EQ(Form1->file1->FileCount(), 3);

    // With SEA.bmp added, x.bmp sits at row 2.
    SelectOnly(2); // x.bmp
    QTest::keyClick(Form1->file1, Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(ReadJpegSize(Data.file("x.jpg")), QSize(20, 10));

    // Del deletes the focused file only while it is selected.
    SelectOnly(0);
    // Row 0 stays current but unselected, so Del must leave it and all four files stay.
    Form1->file1->item(0)->setSelected(false);
    QTest::keyClick(Form1->file1, Qt::Key_Delete);
    EXPECT_EQ(Form1->file1->FileCount(), 4);
    SelectOnly(0);
    const QString first = Form1->file1->FilePath(0);
    QTest::keyClick(Form1->file1, Qt::Key_Delete);
    // The deleted file is gone and no selection is left behind.
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_EQ(Form1->file1->FileCount(), 3);
    EXPECT_TRUE(Form1->file1->selectedItems().isEmpty());
}

// A home of its own, so the desktop's trash of the test is a temporary folder.
class FileMenuWithTrash : public FileMenu {
protected:
    // HOME and XDG_DATA_HOME point into Home, so the writable generic data folder holding the
    // trash lies inside the test's temporary folders.
    void SetUp() override {
        FileMenu::SetUp();
        SavedHome = qgetenv("HOME");
        SavedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("HOME", Home.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", Home.file(".local/share").toLocal8Bit());
        QDir().mkpath(Home.file("Pictures"));
    }
    void TearDown() override {
        FileMenu::TearDown();
        qputenv("HOME", SavedHome);
        // A variable that was unset reads back as empty, so it is unset again rather than set to
        // an empty value.
        if (SavedDataHome.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", SavedDataHome);
    }
    QString Trash() const {
        // "Trash" inside the writable generic data folder, which now lies in the temporary home.
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
    }
    TempFolder Home;
    QByteArray SavedHome, SavedDataHome;
};

TEST_F(FileMenuWithTrash, DeletingMovesToTheTrashAndTheRemovedPictureLeavesThePreview) {
    const QString sea = Home.file("Pictures/sea.bmp");
    WriteTestBmp(sea, 40, 30);
    WriteTestBmp(Home.file("Pictures/sky.bmp"), 20, 10);
    StartApp();
    ShowActive(Form1);
    Form1->file1->SetDirectory(Home.file("Pictures"));
    SelectOnly(0);
    // The click shows sea.bmp in the preview, so the deletion must also clear it.
    Form1->file1Click();
    ASSERT_TRUE(Form1->image1->isEnabled());

    QTest::keyClick(Form1->file1, Qt::Key_Delete);
    EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
    EXPECT_FALSE(QFile::exists(sea));
    // A trashed file goes to files/ under its own name, with a record of the same name plus
    // .trashinfo under info/.
    EXPECT_EQ(ReadBmpSize(Trash() + "/files/sea.bmp"), QSize(40, 30));
    EXPECT_TRUE(QFile::exists(Trash() + "/info/sea.bmp.trashinfo"));
    EXPECT_EQ(Form1->file1->FileCount(), 1);
    EXPECT_FALSE(Form1->image1->isEnabled());
    EXPECT_EQ(Form1->Label2->text(), "Нет файла!!!");

    // Where no trash can be made, the file is deleted for good.
    QDir(Trash()).removeRecursively();
    QDir().mkpath(QFileInfo(Trash()).path());
    QFile blocker(Trash());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SelectOnly(0);
    QTest::keyClick(Form1->file1, Qt::Key_Delete);
    EXPECT_FALSE(QFile::exists(Home.file("Pictures/sky.bmp")));
    EXPECT_EQ(Form1->file1->FileCount(), 0);
}

TEST_F(FileMenu, NothingCurrentGivesTheOpenError) {
    StartApp();
    ShowActive(Form1);
    Form1->file1->SetDirectory(Data.path());
    // Data holds no files, so nothing is current and the conversion gets an empty path.
    Form1->file1->setFocus();
    QTest::keyClick(Form1->file1, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(Errors->last(), "Cannot open file ");
}

TEST_F(FileMenu, AFailedConversionLeavesTheSharedPicturesAsTheyWere) {
    WriteTestBmp(Data.file("shown.bmp"), 64, 48);
    WriteTestJpeg(Data.file("good.jpg"), 20, 10);
    // The copy keeps its header but loses its quantisation tables, so its pixels cannot be
    // decoded.
    Data.write("damaged.jpg", JpegWithoutQuantTables(Data.read("good.jpg")));
    Data.write("damaged.bmp", "not a bitmap");
    StartApp();
    ShowActive(Form1);
    Form1->file1->SetDirectory(Data.path());
    const struct {
        const char *File;
        Qt::Key Key;
    } cases[] = {{"damaged.jpg", Qt::Key_B}, {"damaged.bmp", Qt::Key_J}};
    for (const auto &c : cases) {
        const auto items = Form1->file1->findItems(c.File, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        Form1->file1->setFocus();
        Form1->file1->setCurrentItem(items[0], QItemSelectionModel::ClearAndSelect);
        // Both shared pictures are reloaded before each case so the widths checked afterwards are
        // known: 64 and 20.
        Form1->WorkBitmap.LoadFromFile(Data.file("shown.bmp"));
        Form1->WorkJpeg.LoadFromFile(Data.file("good.jpg"));
        Errors->messages.clear();
        QTest::keyClick(Form1->file1, c.Key, Qt::ControlModifier);
        // Exactly one error box per failed conversion.
        EXPECT_EQ(Errors->messages.size(), 1) << c.File;
        EXPECT_EQ(Form1->WorkBitmap.Width(), 64) << c.File;
        EXPECT_EQ(Form1->WorkJpeg.Width(), 20) << c.File;
        // The picture still decodes: the preview's viewer opens it without an error.
        EXPECT_EQ(ErrorText([] { Form1->WorkBitmap.Image(); }), QString()) << c.File;
    }
}
