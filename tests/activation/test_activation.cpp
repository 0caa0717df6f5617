/*
 * Tests the activation path from end to end. The first tests cover the pieces on their own: the
 * best-view rectangle, the shuffled draw order, and how the exported list and the state file are
 * encoded. The later tests enable and disable through the sp1 and sp2 buttons of a running app.
 * The Activation fixture starts the app with a recording desktop and a fixed 800x600 best area.
 * Each test then reads the registry store, the System folder, the program's own bitmap folder, the
 * autostart entry and the error list. Footprint snapshots all of these, so a failing enable can be
 * shown to leave nothing changed.
 */
#include "activation/ActivationFiles.h"
#include "activation/ActivationValues.h"
#include "activation/EnabledList.h"
#include "activation/ExportedList.h"
#include "activation/LineReader.h"
#include "activation/OwnBitmaps.h"
#include "activation/Shuffle.h"
#include "activation/WallpaperChange.h"
#include "app/Unit2.h"
#include "desktop/Desktop.h"
#include "imaging/JpegCodec.h"
#include "imaging/Pictures.h"
#include "platform/Errors.h"
#include "platform/FileRegistry.h"
#include "platform/TextFile.h"
#include "support/AppFixture.h"
#include "support/TestSupport.h"
#include "viewing/BestView.h"
#include "viewing/Unit2_2.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMap>
#include <QToolButton>

#include <algorithm>
#include <numeric>

namespace {
// Only the path and the attribute vary from entry to entry; the other three fields are fixed.
PictureEntry Entry(const QString &path, const QString &attribute) {
    return {QStringLiteral("n"), attribute, QStringLiteral("JPG"), QStringLiteral("0"), path};
}

// Reads the file with the BMP format named; a failed read gives a null image, whose size then
// fails the tests' size comparisons.
QImage ReadBmp(const QString &path) {
    QImageReader reader(path, "bmp");
    return reader.read();
}

// Records what the running desktop was asked to take, and answers as told.
struct RecordingDesktop : NullDesktop {
    // Calls points at a list the fixture owns, so the record outlives each desktop object that
    // writes to it.
    QStringList *Calls;
    QString Refusal; // a back end that cannot reach its desktop says this
    explicit RecordingDesktop(QStringList *calls, QString refusal = QString())
        : Calls(calls), Refusal(std::move(refusal)) {}
    DesktopOutcome Apply(const WallpaperSpec &spec) override {
        // Each call is logged as the file, a bar, then the fit's integer value; an empty Refusal
        // makes the outcome a success.
        Calls->append(spec.File + "|" + QString::number(int(spec.Fit)));
        return {Refusal.isEmpty(), Refusal};
    }
};

// A desktop that draws a bitmap of its own for every wallpaper, as Plasma does for tiles,
// and another outside the program's folder, which is never the program's to remove.
struct DrawingDesktop : NullDesktop {
    // Drawn is owned by the test and lists each bitmap drawn so far; its size numbers the next
    // file, so the names run drawn-0.bmp, then drawn-1.bmp.
    QStringList *Drawn;
    QString Elsewhere;
    DrawingDesktop(QStringList *drawn, QString elsewhere)
        : Drawn(drawn), Elsewhere(std::move(elsewhere)) {}
    DesktopOutcome Apply(const WallpaperSpec &spec) override {
        const QString file = spec.BitmapFolder + QStringLiteral("/drawn-%1.bmp").arg(Drawn->size());
        QDir().mkpath(spec.BitmapFolder);
        WriteTestBmp(file, 2, 2);
        Drawn->append(file);
        // Hands back both the freshly drawn bitmap and Elsewhere as files the desktop now uses.
        return {true, QString(), {file, Elsewhere}};
    }
};

// Hidden and system files are listed too, so a leftover temporary file cannot slip past the
// comparisons; names are sorted.
QStringList FilesIn(const QString &folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}
} // namespace

// Each case gives the screen, the area, the picture, then the expected edges, with right and
// bottom exclusive. In the second case a 1000x500 picture is wider than 4:3, so it takes the full
// 1024 width and a height of 512, with top (768 - 512) / 2 = 128 and bottom 640. In the third, the
// 800x600 area sits at 112, 84; a 600x800 portrait fills its 600 height at a width of 450, so left
// = 112 + 175 = 287.
TEST(BestViewRect, FitsThePictureIntoTheCentredArea) {
    struct Case {
        int SW, SH, fW, fH, pw, ph;
        EdgeRect Expected;
    };
    const Case cases[] = {
        {1024, 768, 1024, 768, 800, 600, {0, 0, 1024, 768}}, // equal ratios fit the height
        {1024, 768, 1024, 768, 1000, 500, {0, 128, 1024, 640}},
        {1024, 768, 800, 600, 600, 800, {287, 84, 737, 684}},
        {1023, 767, 1000, 700, 500, 1000, {336, 33, 686, 733}}, // odd screen: bottom one short
        {800, 600, 1024, 768, 640, 480, {-112, -84, 912, 684}}, // area larger than the screen
        {1024, 768, 1024, 768, 351, 351, {128, 0, 896, 768}},   // square stays centred
        {1024, 768, 800, 600, 136, 85, {112, 134, 912, 634}},
    };
    for (const Case &c : cases) {
        const auto rect = BestViewRect(c.SW, c.SH, c.fW, c.fH, c.pw, c.ph);
        ASSERT_TRUE(rect.has_value());
        EXPECT_EQ(*rect, c.Expected)
            << c.SW << "x" << c.SH << " area " << c.fW << "x" << c.fH << " picture " << c.pw << "x"
            << c.ph << " gave " << rect->Left << "," << rect->Top << "," << rect->Right << ","
            << rect->Bottom;
    }
    // A zero side of either the area or the picture yields no rectangle at all.
    EXPECT_FALSE(BestViewRect(1024, 768, 0, 768, 800, 600));
    EXPECT_FALSE(BestViewRect(1024, 768, 1024, 0, 800, 600));
    EXPECT_FALSE(BestViewRect(1024, 768, 1024, 768, 0, 600));
    EXPECT_FALSE(BestViewRect(1024, 768, 1024, 768, 800, 0));
}

TEST(DrawOrder, DrawsEveryIndexOnceBeyondTheOldBound) {
    // Sorting each order must give exactly 0..n-1, so every index is drawn once and none is
    // repeated.
    for (const int n : {1, 2, 7, 70000}) {
        std::vector<int> order = DrawOrder(n, 1234);
        std::sort(order.begin(), order.end());
        std::vector<int> all(static_cast<size_t>(n));
        std::iota(all.begin(), all.end(), 0);
        EXPECT_EQ(order, all) << n;
    }
    EXPECT_TRUE(DrawOrder(0, 1).empty());
    // The same seed gives the same order, and seeds 42 and 43 give different orders.
    EXPECT_EQ(DrawOrder(100, 42), DrawOrder(100, 42));
    EXPECT_NE(DrawOrder(100, 42), DrawOrder(100, 43));
}

TEST(ExportPictureList, WritesEachEntryOnceWithItsAttribute) {
    TempFolder folder;
    const QString path = folder.file("PictoraPics.ini");
    // A single entry is written as "path|attribute", and the returned index is 0.
    EXPECT_EQ(ExportPictureList({Entry("/p/один.jpg", "S")}, 7, path), 0);
    // The system's 8-bit form: UTF-8 off Windows; on Windows the ANSI code page, or UTF-8
    // after a mark where it cannot hold the name.
    EXPECT_EQ(ReadWholeFile(path), FormatLines({"/p/один.jpg|S"}));

    std::vector<PictureEntry> entries;
    const QString codes[] = {"C", "N", "S", "B", ""};
    // The attributes cycle through C, N, S, B and empty, ten entries each.
    for (int i = 0; i < 50; ++i)
        entries.push_back(Entry(QString("/p/%1.jpg").arg(i), codes[i % 5]));
    // The returned index names the entry whose line leads the written file.
    const int first = ExportPictureList(entries, 99, path);
    const QStringList written = LoadLines(path);
    ASSERT_EQ(written.size(), 50);
    EXPECT_EQ(written.first(),
              entries[size_t(first)].Path + "|" + entries[size_t(first)].Attribute);
    QStringList expected;
    for (const PictureEntry &entry : entries)
        expected << entry.Path + "|" + entry.Attribute;
    QStringList sorted = written;
    sorted.sort();
    expected.sort();
    EXPECT_EQ(sorted, expected); // an empty attribute gives "path|"
    // The written order must differ from name order, which shows the lines were shuffled.
    EXPECT_NE(written, QStringList(expected)) << "not shuffled";

    const QByteArray once = ReadWholeFile(path);
    ExportPictureList(entries, 99, path);
    EXPECT_EQ(ReadWholeFile(path), once); // the same second draws the same order
}

// For code pages 1251 and 1252 alike, entries that neither can hold in full are written after the
// mark with no '?' replacements. LineReader returns them in the given order 2, 0, 3, 1.
TEST(ExportPictureList, ANameTheCodePageCannotHoldIsReadBackByEveryReader) {
    TempFolder folder;
    const QString path = folder.file("PictoraPics.ini");
    const std::vector<PictureEntry> entries = {
        Entry("C:\\Фото\\один.jpg", "C"), Entry("C:\\Photos\\Αθήνα.jpg", "S"),
        Entry("C:\\Photos\\東京.jpg", "N"), Entry("C:\\Photos\\🌅.jpg", "B")};
    const std::vector<int> order = {2, 0, 3, 1};
    for (const CodePage page : {1251u, 1252u}) {
        SaveExportedList(entries, order, path, page);
        const QByteArray bytes = ReadWholeFile(path);
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << page;
        EXPECT_FALSE(bytes.contains('?')) << page;
        LineReader reader(path);
        QByteArray line;
        for (const int r : order) {
            ASSERT_TRUE(reader.Next(line)) << page;
            EXPECT_EQ(reader.Text(line, page),
                      entries[size_t(r)].Path + "|" + entries[size_t(r)].Attribute);
        }
        EXPECT_FALSE(reader.Next(line));
        // The mark does not add to the count of four pictures.
        EXPECT_EQ(CountExportedPictures(path), 4);
    }
    // Names the code page holds are written in it, byte for byte as before.
    SaveExportedList({entries[0]}, {0}, path, 1251);
    // A single entry that code page 1251 holds is written with no mark and ends with CR LF.
    EXPECT_EQ(ReadWholeFile(path), QByteArray("C:\\\xD4\xEE\xF2\xEE\\\xEE\xE4\xE8\xED.jpg|C\r\n"));
    LineReader reader(path);
    QByteArray line;
    ASSERT_TRUE(reader.Next(line));
    EXPECT_EQ(reader.Text(line, 1251), "C:\\Фото\\один.jpg|C");

    // The state file, read as enabling and pict4 read it.
    const QString bitmap = QStringLiteral("C:\\Users\\Ελένη\\AppData\\Local\\a.bmp");
    // The state file is written in code page 1251 while naming a Greek path that 1251 cannot hold,
    // and it still reads back the same name.
    folder.write("Pictora.ini", FormatLines(StateFileLines({bitmap}), 1251));
    EXPECT_EQ(RecordedBitmaps(ReadStateLines(folder.file("Pictora.ini"))), QStringList{bitmap});
    // A file made of the mark, a blank line and one entry counts as one picture.
    EXPECT_EQ(CountExportedPictures(folder.write("m.ini", "\xEF\xBB\xBF\r\na|C\r\n")), 1);
}

// Tests that run the app. StartWith must come before any Enable, so that the desktop and the
// picture list are in place.
class Activation : public AppFixture {
protected:
    QStringList DesktopCalls;

    void StartWith(const std::vector<PictureEntry> &entries) {
        StartApp();
        UseDesktop(std::make_unique<RecordingDesktop>(&DesktopCalls));
        // A fixed 800x600 best area rather than the screen; the best-view rectangles expected
        // below are derived from it.
        Form1->BestWidth = 800; // as typed into the options
        Form1->BestHeight = 600;
        Form1->BestIsScreen = false;
        Form1->Pictures->ReplaceAll(entries);
    }
    void TearDown() override {
        // The desktop goes back to the null back end before the app fixture tears down.
        UseDesktop(nullptr);
        AppFixture::TearDown();
    }
    QString Windows(const QString &name) const {
        return QDir::toNativeSeparators(WindowsFolder() + "/" + name);
    }
    QString Value(RootKey root, const QString &key, const QString &name) const {
        // "<absent>" tells a missing value apart from an empty one.
        return RegistryStore->ReadString(root, key, name).value_or("<absent>");
    }
    QString Desktop(const QString &name) const {
        return Value(RootKey::CurrentUser, DesktopKey, name);
    }
    QString AutostartEntry() const { return Store.file("autostart/Pict4.exe.desktop"); }
    void Enable() { Form1->sp1->click(); }
    void Disable() { Form1->sp2->click(); }
    // Enabled means sp1 (enable) is greyed out and sp2 (disable) is usable, and the reverse when
    // disabled.
    void ExpectEnabledButtons(bool enabled) const {
        EXPECT_EQ(Form1->sp1->isEnabled(), !enabled);
        EXPECT_EQ(Form1->sp2->isEnabled(), enabled);
    }
    void ExpectNoErrors() const {
        EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
    }
    QString OwnFolder() const { return OwnBitmapFolder(Form1->WindowsDir); }
    // The bitmap the state file names for deletion.
    QString Made() const { return LoadLines(Form1->StateFilePath()).value(2); }
    // Everything an enable leaves behind, as text, to compare before and after.
    QString Footprint() const {
        RegistryStore->KeyExists(RootKey::LocalMachine, QString());
        RegistryStore->KeyExists(RootKey::CurrentUser, QString());
        QStringList parts;
        // Folder listings plus the bytes of both hives, so any change to stored state shows up as
        // a difference in this text.
        for (const QString &folder :
             {WindowsFolder() + "/System", OwnFolder(), Store.file("autostart"), Data.path()})
            parts << folder + ": " + FilesIn(folder).join(",");
        parts << ReadWholeFile(RegistryStore->HiveFile(RootKey::LocalMachine))
              << ReadWholeFile(RegistryStore->HiveFile(RootKey::CurrentUser));
        return parts.join("\n");
    }
};

// With attribute C and BMP pictures, the picture itself becomes the wallpaper. No own bitmap is
// made, so the state file holds only "active=2".
TEST_F(Activation, CentredBitmapsEnableAndDisableWithoutTouchingPictures) {
    std::vector<PictureEntry> entries;
    for (const char *name : {"a.bmp", "b.bmp", "c.bmp"}) {
        WriteTestBmp(Data.file(name), 4, 3);
        entries.push_back(Entry(Data.file(name), "C"));
    }
    StartWith(entries);
    Enable();
    ExpectNoErrors();

    EXPECT_EQ(Value(RootKey::LocalMachine, ProgramKey, "BestWidth"), "800");
    EXPECT_EQ(Value(RootKey::LocalMachine, ProgramKey, "BestHeight"), "600");
    EXPECT_EQ(Value(RootKey::LocalMachine, ProgramKey, AreaKindValue), "0");
#ifdef Q_OS_WIN
    const QString companion = QDir::toNativeSeparators(ProgramFolder() + "/pict4.exe");
#else
    const QString companion = ProgramFolder() + "/pict4";
#endif
    // The Run value names the companion program in the program folder, with native separators on
    // Windows.
    EXPECT_EQ(Value(RootKey::LocalMachine, RunKey, "Pict4.exe"), companion);
    EXPECT_TRUE(QFile::exists(AutostartEntry()));

    const QStringList exported = LoadLines(Windows("System/PictoraPics.ini"));
    ASSERT_EQ(exported.size(), 3);
    const QString first = exported.first().section('|', 0, 0);
    EXPECT_EQ(exported.first(), first + "|C");
    EXPECT_EQ(ReadWholeFile(Form1->StateFilePath()), QByteArray("active=2\r\n"));
    // The wallpaper is the first line of the shuffled list, applied centred with TileWallpaper and
    // WallpaperStyle both 0.
    EXPECT_EQ(Desktop("Wallpaper"), first);
    EXPECT_EQ(Desktop("TileWallpaper"), "0");
    EXPECT_EQ(Desktop("WallpaperStyle"), "0");
    EXPECT_EQ(DesktopCalls,
              QStringList({first + "|" + QString::number(int(WallpaperFit::Centre))}));
    ExpectEnabledButtons(true);

    // The enabled state survives a restart through the state file.
    StopApp();
    StartApp();
    ExpectEnabledButtons(true);

    Disable();
    ExpectNoErrors();
    // Disabling removes the vendor key, the Run value, the autostart entry, the list and the state
    // file. The pictures and the desktop's own values are left in place.
    EXPECT_FALSE(RegistryStore->KeyExists(RootKey::LocalMachine, VendorKey));
    EXPECT_EQ(Value(RootKey::LocalMachine, RunKey, "Pict4.exe"), "<absent>");
    EXPECT_FALSE(QFile::exists(AutostartEntry()));
    EXPECT_FALSE(QFile::exists(Windows("System/PictoraPics.ini")));
    EXPECT_FALSE(QFile::exists(Form1->StateFilePath()));
    for (const char *name : {"a.bmp", "b.bmp", "c.bmp"})
        EXPECT_TRUE(QFile::exists(Data.file(name)));
    EXPECT_EQ(Desktop("Wallpaper"), first); // the desktop keeps its values
    ExpectEnabledButtons(false);

    StopApp();
    StartApp();
    ExpectEnabledButtons(false);
}

TEST_F(Activation, ConvertedAndComposedBitmapsGoToTheOwnFolderAndDisablingRemovesThem) {
    WriteTestJpeg(Data.file("a.jpg"), 40, 30);
    WriteTestBmp(Data.file("b.bmp"), 40, 30);
    WriteTestJpeg(Data.file("large.jpg"), 2000, 1500);
    // How the attributes map: S stretches (tile 0, style 2), N tiles (tile 1, style 0), B composes
    // a 1024x768 bitmap, and C shows the picture pixel for pixel. For the stretched 2000x1500
    // picture, 5/8 gives 1250 x 937.5, rounded to 938. A scale of 4/8 would give 1000x750, which
    // falls short of 1024x768.
    struct Case {
        QString Picture, Attribute, Tile, Style;
        QSize Size;
    } cases[] = {
        {Data.file("a.jpg"), "S", "0", "2", {40, 30}}, // converted
        {Data.file("a.jpg"), "N", "1", "0", {40, 30}},
        {Data.file("b.bmp"), "B", "0", "0", {1024, 768}}, // composed, never onto the picture
        // Stretched by the desktop: decoded at 5/8, the least that still covers 1024 x 768.
        {Data.file("large.jpg"), "S", "0", "2", {1250, 938}},
        // Shown pixel for pixel: the full size.
        {Data.file("large.jpg"), "C", "0", "0", {2000, 1500}},
    };
    const QStringList pictures = FilesIn(Data.path());
    for (const Case &c : cases) {
        // Each case restarts the app, so only the state file and the disk carry over from one case
        // to the next.
        StartWith({Entry(c.Picture, c.Attribute)});
        Enable();
        ExpectNoErrors();
        const QString made = Made();
        // What the last disable kept on screen went once the desktop took this one.
        EXPECT_EQ(FilesIn(OwnFolder()), QStringList{QFileInfo(made).fileName()});
        // An own bitmap is named on the third line, after "delete file", which marks it for
        // deletion.
        EXPECT_EQ(LoadLines(Form1->StateFilePath()),
                  QStringList({"active=2", "delete file", made}));
        EXPECT_TRUE(IsOwnBitmap(made, Form1->WindowsDir)) << made.toStdString();
        // The size check also fails if the file is not a readable BMP.
        EXPECT_EQ(ReadBmp(made).size(), c.Size);
        EXPECT_EQ(Desktop("Wallpaper"), made);
        EXPECT_EQ(Desktop("TileWallpaper"), c.Tile);
        EXPECT_EQ(Desktop("WallpaperStyle"), c.Style);
        EXPECT_EQ(FilesIn(Data.path()), pictures); // nothing beside the user's pictures

        Disable();
        ExpectNoErrors();
        // The desktop's setting still names it: it stays, and nothing else does.
        EXPECT_EQ(Desktop("Wallpaper"), made);
        EXPECT_EQ(FilesIn(OwnFolder()), QStringList{QFileInfo(made).fileName()});
        // The System folder ends up empty, with neither the list nor the state file left in it.
        EXPECT_EQ(FilesIn(WindowsFolder() + "/System"), QStringList());
        EXPECT_FALSE(RegistryStore->KeyExists(RootKey::CurrentUser, VendorKey));
        EXPECT_EQ(FilesIn(Data.path()), pictures);
        StopApp();
    }
}

// A 600x800 portrait in the 800x600 area gives the inclusive rectangle from 287,84 to 736,683.
// Every pixel outside it must be black, and no pixel inside may be pure black.
TEST_F(Activation, BestViewComposesAScreenSizedBitmap) {
    WriteTestJpeg(Data.file("a.jpg"), 600, 800);
    StartWith({Entry(Data.file("a.jpg"), "B")});
    Enable();
    ExpectNoErrors();
    EXPECT_EQ(Form1->DrawRect, QRect(QPoint(287, 84), QPoint(736, 683)));
    EXPECT_EQ(Desktop("Wallpaper"), Made());
    EXPECT_EQ(DesktopCalls,
              QStringList({Made() + "|" + QString::number(int(WallpaperFit::Composed))}));

    const QImage image = ReadBmp(Made()).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.size(), QSize(1024, 768));
    int outsideLit = 0, insideDark = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Alpha is masked off, so only the colour channels decide what counts as black.
            const bool black = (row[x] & 0xFFFFFF) == 0;
            if (Form1->DrawRect.contains(x, y))
                insideDark += black;
            else
                outsideLit += !black;
        }
    }
    EXPECT_EQ(outsideLit, 0);
    EXPECT_EQ(insideDark, 0);
}

// The composed wallpaper of a phone portrait stored sideways shows it upright, in the
// rectangle of its upright size.
TEST_F(Activation, PhonePicturesBecomeUprightWallpapers) {
    // All eight EXIF orientation values are tried, and each must give the same rectangle as the
    // upright picture.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const QString picture = Data.file(QString("p%1.jpg").arg(orientation));
        WriteOrientedJpeg(picture, QSize(600, 800), orientation);
        StartWith({Entry(picture, "B")});
        Enable();
        ExpectNoErrors();
        EXPECT_EQ(Form1->DrawRect, QRect(QPoint(287, 84), QPoint(736, 683)));
        const QImage image = ReadBmp(Made()).convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(ShowsQuartersUpright(image, Form1->DrawRect));
        // Disabled and stopped, so the next orientation starts from a clean state.
        Disable();
        StopApp();
    }
}

TEST_F(Activation, ZeroWorkingAreaGivesABlackScreen) {
    WriteTestJpeg(Data.file("a.jpg"), 60, 80);
    StartWith({Entry(Data.file("a.jpg"), "B")});
    // A zero area height, which BestViewRect turns down, still enables, and the composed bitmap is
    // black at its centre.
    Form1->BestHeight = 0;
    Enable();
    ExpectNoErrors();
    const QImage image = ReadBmp(Made()).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.size(), QSize(1024, 768));
    EXPECT_EQ(image.pixel(512, 384) & 0xFFFFFF, 0u);
    ExpectEnabledButtons(true);
}

TEST_F(Activation, EachEnableMakesAFreshFileAndOnlyThenDeletesTheEarlierOne) {
    WriteTestJpeg(Data.file("a.jpg"), 40, 30);
    StartWith({Entry(Data.file("a.jpg"), "C")});
    Enable();
    // The first own bitmap is recorded so that its deletion can be checked after the second
    // enable.
    const QString first = Made();
    ASSERT_TRUE(QFile::exists(first));
    // The same picture again: a new name, so desktops that cache by name notice it.
    Form1->sp1->setEnabled(true);
    Form1->Pictures->ReplaceAll({Entry(Data.file("a.jpg"), "N")});
    Enable();
    ExpectNoErrors();
    const QString second = Made();
    EXPECT_NE(second, first);
    EXPECT_FALSE(QFile::exists(first));
    // Only the second bitmap remains in the own folder.
    EXPECT_EQ(FilesIn(OwnFolder()), QStringList({QFileInfo(second).fileName()}));
    ASSERT_EQ(DesktopCalls.size(), 2);
    // The second desktop call names the new file.
    EXPECT_TRUE(DesktopCalls.last().startsWith(second + "|"));
    // Attribute N tiles the wallpaper, so TileWallpaper is now 1.
    EXPECT_EQ(Desktop("TileWallpaper"), "1");
}

TEST_F(Activation, ADesktopThatCannotBeReachedIsToldAfterTheValuesAreStored) {
    WriteTestJpeg(Data.file("a.jpg"), 40, 30);
    StartWith({Entry(Data.file("a.jpg"), "S")});
    Enable();
    const QString earlier = Made();
    // The second enable meets a desktop that refuses, giving this reason.
    UseDesktop(std::make_unique<RecordingDesktop>(&DesktopCalls, "Cannot reach the desktop"));
    Form1->sp1->setEnabled(true);
    Enable();
    EXPECT_EQ(Errors->messages, QStringList({DesktopRefusalText("Cannot reach the desktop")}));
    // The message starts with fixed Russian text and ends with the reason the desktop gave.
    EXPECT_TRUE(Errors->last().startsWith("Рабочий стол не принял новую картинку"));
    EXPECT_TRUE(Errors->last().endsWith("Причина: Cannot reach the desktop"));
    ExpectEnabledButtons(true);
    EXPECT_EQ(Desktop("Wallpaper"), Made());
    // Despite the refusal, the wallpaper value, the Run value and the new bitmap all stay.
    EXPECT_EQ(Value(RootKey::LocalMachine, RunKey, "Pict4.exe").isEmpty(), false);
    EXPECT_TRUE(QFile::exists(Made()));
    // The desktop may still show the earlier bitmap, so it stays, and so does the new one
    // that "Wallpaper" names; nothing else does.
    EXPECT_TRUE(QFile::exists(earlier));
    EXPECT_EQ(FilesIn(OwnFolder()).size(), 2);
    Disable();
    EXPECT_TRUE(QFile::exists(earlier));
    EXPECT_TRUE(QFile::exists(Desktop("Wallpaper")));
    EXPECT_EQ(FilesIn(OwnFolder()).size(), 2);
}

// A refused "Включить" is not remembered: once its cause is gone, the next one in the same
// window shows the wallpaper, as pict4 (which chooses at every run) already does.
TEST_F(Activation, TheNextEnableAsksTheDesktopAfresh) {
    WriteTestBmp(Data.file("a.bmp"), 4, 3);
    QString refusal = "Cannot reach the desktop";
    int chosen = 0;
    // Each RecordingDesktop copies refusal when it is made, so clearing it affects only desktops
    // chosen later. A count of 2 for chosen shows that each enable chose its desktop afresh.
    ChooseDesktopWith([&]() -> std::unique_ptr<::Desktop> {
        ++chosen;
        return std::make_unique<RecordingDesktop>(&DesktopCalls, refusal);
    });
    StartApp();
    Form1->Pictures->ReplaceAll({Entry(Data.file("a.bmp"), "C")});
    Enable();
    ASSERT_EQ(Errors->messages.size(), 1);
    refusal.clear(); // the cause is removed
    // Disabled first, because sp1 stays greyed out after an enable, even a refused one.
    Disable();
    Enable();
    EXPECT_EQ(chosen, 2);
    EXPECT_EQ(Errors->messages.size(), 1) << Errors->last().toStdString();
    ExpectEnabledButtons(true);
}

TEST_F(Activation, BitmapsTheDesktopDrewAreRecordedAndGoWithTheirWallpaper) {
    WriteTestBmp(Data.file("a.bmp"), 4, 3);
    WriteTestBmp(Data.file("elsewhere.bmp"), 4, 3);
    StartWith({Entry(Data.file("a.bmp"), "N")});
    QStringList drawn;
    // The Elsewhere file lies in the data folder, outside the program's own bitmap folder.
    UseDesktop(std::make_unique<DrawingDesktop>(&drawn, Data.file("elsewhere.bmp")));
    Enable();
    ExpectNoErrors();
    ASSERT_EQ(drawn.size(), 1);
    // Only the drawn bitmap is recorded in the state file; Elsewhere is not.
    EXPECT_EQ(RecordedBitmaps(LoadLines(Form1->StateFilePath())), QStringList{drawn[0]});
    // The next wallpaper shown takes its place.
    Form1->sp1->setEnabled(true);
    Enable();
    ASSERT_EQ(drawn.size(), 2);
    // The second enable deletes the first drawn bitmap and records the second in its place.
    EXPECT_FALSE(QFile::exists(drawn[0]));
    EXPECT_EQ(RecordedBitmaps(LoadLines(Form1->StateFilePath())), QStringList{drawn[1]});
    // Disabling keeps the one on screen, as it keeps any bitmap the desktop shows.
    Disable();
    EXPECT_TRUE(QFile::exists(drawn[1]));
    EXPECT_TRUE(QFile::exists(Data.file("elsewhere.bmp")));
}

TEST_F(Activation, NoDesktopForTheSessionIsAnErrorNotASuccess) {
    WriteTestJpeg(Data.file("a.jpg"), 40, 30);
    StartWith({Entry(Data.file("a.jpg"), "C")});
    Enable();
    const QString earlier = Made();
    UseDesktop(nullptr); // the null back end, as in a session no back end fits
    Form1->sp1->setEnabled(true);
    Enable();
    ASSERT_EQ(Errors->messages.size(), 1);
    // The message starts with the refusal text for an empty reason and then says that no desktop
    // is known.
    EXPECT_TRUE(Errors->last().startsWith(DesktopRefusalText(QString())));
    EXPECT_TRUE(Errors->last().contains("no desktop of this session is known"));
    // Stored for the next log-in; the bitmap the desktop may still show is kept.
    ExpectEnabledButtons(true);
    EXPECT_EQ(Desktop("Wallpaper"), Made());
    EXPECT_TRUE(QFile::exists(earlier));
}

TEST_F(Activation, DamagedAndNonPictureFilesNeverBecomeTheWallpaper) {
    WriteTestBmp(Data.file("good.bmp"), 4, 3);
    WriteTruncatedJpeg(Data.file("cut.jpg"), 256, 192);
    Data.write("notes.txt", "not a picture\n");
    Data.write("fake.bmp", "not a bitmap either");
    // The expected text is built from the decoder's own early-end code.
    const QString jpegEndsEarly = QStringLiteral("JPEG error #%1").arg(JpegEndsEarlyCode());
    const struct {
        const char *Name;
        const char *Attribute;
        QString Error;
    } cases[] = {{"cut.jpg", "S", jpegEndsEarly},
                 {"cut.jpg", "B", jpegEndsEarly},
                 {"cut.jpg", "x", jpegEndsEarly},
                 {"notes.txt", "C", "Bitmap image is not valid"},
                 {"notes.txt", "B", "Bitmap image is not valid"},
                 {"fake.bmp", "C", "Bitmap image is not valid"}};
    StartWith({Entry(Data.file("good.bmp"), "C")});
    Enable();
    ExpectNoErrors();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name + std::string("|") + c.Attribute);
        Errors->messages.clear();
        DesktopCalls.clear();
        // The buttons are forced back to the disabled look left by the first, successful enable,
        // so each case starts as if disabled.
        Form1->sp1->setEnabled(true);
        Form1->sp2->setEnabled(false);
        Form1->Pictures->ReplaceAll({Entry(Data.file(c.Name), c.Attribute)});
        const QString before = Footprint();
        Enable();
        EXPECT_EQ(Errors->messages, QStringList({c.Error}));
        // No folder, list, state file or hive changed, and good.bmp stays the wallpaper.
        EXPECT_EQ(Footprint(), before);
        EXPECT_EQ(Desktop("Wallpaper"), Data.file("good.bmp"));
        EXPECT_TRUE(DesktopCalls.isEmpty());
        ExpectEnabledButtons(false);
    }
}

TEST_F(Activation, AnUnknownAttributeLeavesTheDesktopItsOwnPlacement) {
    std::vector<WallpaperSpec> specs;
    struct Keeping : NullDesktop {
        std::vector<WallpaperSpec> *Specs;
        explicit Keeping(std::vector<WallpaperSpec> *specs) : Specs(specs) {}
        DesktopOutcome Apply(const WallpaperSpec &spec) override {
            Specs->push_back(spec);
            return {true, QString()};
        }
    };
    WriteTestBmp(Data.file("a.bmp"), 4, 3);
    StartWith({Entry(Data.file("a.bmp"), "x")});
    UseDesktop(std::make_unique<Keeping>(&specs));
    // Attributes x and lowercase c are unknown and leave placement to the desktop; only uppercase
    // C sets a placement.
    for (const char *attribute : {"x", "c", "C"}) {
        Form1->sp1->setEnabled(true);
        Form1->Pictures->ReplaceAll({Entry(Data.file("a.bmp"), attribute)});
        Enable();
    }
    ExpectNoErrors();
    ASSERT_EQ(specs.size(), 3u);
    EXPECT_TRUE(specs[0].KeepPlacement);
    EXPECT_TRUE(specs[1].KeepPlacement);
    EXPECT_FALSE(specs[2].KeepPlacement);
    // An unknown attribute hands over the picture itself, not a converted copy.
    EXPECT_EQ(specs[0].File, Data.file("a.bmp"));
}

TEST_F(Activation, AFailedEnableLeavesNothingBehind) {
    WriteTestBmp(Data.file("shown.bmp"), 64, 48);
    WriteTestJpeg(Data.file("good.jpg"), 40, 30);
    Data.write("notables.jpg", JpegWithoutQuantTables(Data.read("good.jpg")));
    Data.write("text.bmp", "not a bitmap");
    struct Case {
        const char *Name;
        QString Picture, Attribute;
        std::function<void()> Break; // what else goes wrong
        QString Error;
    } cases[] = {
        {"missing jpeg",
         Data.file("missing.jpg"),
         "S",
         {},
         "Cannot open file " + Data.file("missing.jpg")},
        {"missing bitmap",
         Data.file("missing.bmp"),
         "C",
         {},
         "Cannot open file " + Data.file("missing.bmp")},
        {"damaged bitmap", Data.file("text.bmp"), "N", {}, "Bitmap image is not valid"},
        {"pixels unreadable", Data.file("notables.jpg"), "B", {}, "JPEG error #"},
        {"export list blocked", Data.file("good.jpg"), "S",
         [this] { QDir().mkpath(Windows("System/PictoraPics.ini")); },
         "Cannot create file " + Windows("System/PictoraPics.ini")},
        {"Run key missing", Data.file("good.jpg"), "B",
         [this] { RegistryStore->DeleteKey(RootKey::LocalMachine, RunKey); },
         "Failed to set data for 'Pict4.exe'"},
        {"state file blocked", Data.file("good.jpg"), "C",
         [this] { QDir().mkpath(Form1->StateFilePath()); },
         "Cannot create file " + Windows("System/Pictora.ini")},
    };
    // Each case starts a fresh app, loads shown.bmp into the work bitmap, then breaks one step.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        StartWith({Entry(c.Picture, c.Attribute)});
        Form1->WorkBitmap.LoadFromFile(Data.file("shown.bmp"));
        if (c.Break)
            c.Break();
        const QString before = Footprint();
        Enable();
        ASSERT_EQ(Errors->messages.size(), 1);
        EXPECT_TRUE(Errors->last().startsWith(c.Error)) << Errors->last().toStdString();
        EXPECT_EQ(Footprint(), before);
        // The blocked case makes a folder at the state file's path, so only a regular file counts
        // as having been written.
        EXPECT_FALSE(QFile::exists(Form1->StateFilePath()) &&
                     QFileInfo(Form1->StateFilePath()).isFile());
        EXPECT_EQ(Value(RootKey::LocalMachine, RunKey, "Pict4.exe"), "<absent>");
        EXPECT_FALSE(QFile::exists(AutostartEntry()));
        EXPECT_TRUE(DesktopCalls.isEmpty());
        ExpectEnabledButtons(false);
        // The shared pictures are as they were: the preview still opens the viewer.
        EXPECT_EQ(Form1->WorkBitmap.Width(), 64);
        Errors->messages.clear();
        Guarded([this] { Form1->image1Click(); });
        ExpectNoErrors();
        EXPECT_TRUE(Form2->isVisible());
        Form2->hide();
        StopApp();
        // The blocking folders and the deleted Run key are undone before the next case.
        QDir(Windows("System/PictoraPics.ini")).removeRecursively();
        QDir(Windows("System/Pictora.ini")).removeRecursively();
        RegistryStore->CreateKey(RootKey::LocalMachine, RunKey);
    }
}

// A Run value that cannot be stored takes back the log-in entry written for it, and puts
// back one that was there before.
TEST_F(Activation, AFailedRunValuePutsTheLogInEntryBack) {
    WriteTestJpeg(Data.file("good.jpg"), 40, 30);
    // Runs once with no autostart entry and once with an older entry, which must come back byte
    // for byte.
    for (const QByteArray &previous : {QByteArray(), QByteArray("[Desktop Entry]\nExec=old\n")}) {
        SCOPED_TRACE(previous.toStdString());
        QFile::remove(AutostartEntry());
        if (!previous.isEmpty())
            Store.write("autostart/Pict4.exe.desktop", previous);
        StartWith({Entry(Data.file("good.jpg"), "S")});
        // Without the Run key, storing the Run value fails.
        RegistryStore->DeleteKey(RootKey::LocalMachine, RunKey);
        Enable();
        ASSERT_EQ(Errors->messages.size(), 1);
        EXPECT_EQ(Errors->last(), "Failed to set data for 'Pict4.exe'");
        EXPECT_EQ(QFile::exists(AutostartEntry()), !previous.isEmpty());
        if (!previous.isEmpty()) {
            EXPECT_EQ(Store.read("autostart/Pict4.exe.desktop"), previous);
        }
        // No temporary or backup file stays behind in the autostart folder.
        EXPECT_EQ(FilesIn(Store.file("autostart")).size(), previous.isEmpty() ? 0 : 1);
        Errors->messages.clear();
        StopApp();
        RegistryStore->CreateKey(RootKey::LocalMachine, RunKey);
    }
}

TEST_F(Activation, APictureInAFolderNobodyMayWriteIsEnabled) {
    QDir().mkpath(Data.file("system backgrounds"));
    const QString picture = Data.file("system backgrounds/dawn.jpg");
    WriteTestJpeg(picture, 40, 30);
    // The folder is made read-only for its owner, so nothing can be written beside the picture.
    QFile::setPermissions(Data.file("system backgrounds"), QFile::ReadOwner | QFile::ExeOwner);
    StartWith({Entry(picture, "S")});
    Enable();
    ExpectNoErrors();
    EXPECT_TRUE(IsOwnBitmap(Desktop("Wallpaper"), Form1->WindowsDir));
    EXPECT_EQ(FilesIn(Data.file("system backgrounds")), QStringList({"dawn.jpg"}));
    // Write access is given back so the temporary folder can be removed.
    QFile::setPermissions(Data.file("system backgrounds"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(Activation, DisablingDeletesOnlyTheProgramsOwnBitmaps) {
    WriteTestBmp(Data.file("photo.bmp"), 8, 8);
    WriteTestJpeg(Data.file("a.jpg"), 4, 3);
    const QByteArray photo = ReadWholeFile(Data.file("photo.bmp"));
    StartWith({Entry(Data.file("a.jpg"), "C")});
    const QString own = OwnBitmapFolder(WindowsFolder());
    QDir().mkpath(own);
    // A path that leads from the own folder back up to the photo through "..".
    const QString detour = own + "/" + QDir(own).relativeFilePath(Data.file("photo.bmp"));
    ASSERT_TRUE(detour.contains("/../"));
    // A link inside the own folder that points at the data folder gives a third route to the
    // photo.
    ASSERT_TRUE(QFile::link(Data.path(), own + "/linked"));
    // Damaged or stale state files naming a user's photo, directly or by a detour.
    for (const QString &named : {Data.file("photo.bmp"), detour, own + "/linked/photo.bmp"}) {
        Enable();
        ASSERT_TRUE(IsOwnBitmap(Made(), WindowsFolder()));
        EXPECT_FALSE(IsOwnBitmap(named, WindowsFolder())) << named.toStdString();
        // The state file is overwritten so that it names the photo for deletion.
        SaveLines(Form1->StateFilePath(), {"active=2", "delete file", named});
        Disable();
        ExpectNoErrors();
        EXPECT_EQ(ReadWholeFile(Data.file("photo.bmp")), photo) << named.toStdString();
        // The own folder is made again before the next round.
        QDir().mkpath(own);
    }
}

TEST_F(Activation, DisablingWithTheStateFileGoneStillFinishes) {
    WriteTestJpeg(Data.file("a.jpg"), 40, 30);
    StartWith({Entry(Data.file("a.jpg"), "C")});
    Enable();
    // The state file that names the bitmap is removed before disabling.
    ASSERT_TRUE(QFile::remove(Form1->StateFilePath()));
    Disable();
    ExpectNoErrors();
    EXPECT_EQ(Value(RootKey::LocalMachine, RunKey, "Pict4.exe"), "<absent>");
    EXPECT_FALSE(QFile::exists(AutostartEntry()));
    EXPECT_FALSE(RegistryStore->KeyExists(RootKey::LocalMachine, VendorKey));
    EXPECT_FALSE(QFile::exists(Windows("System/PictoraPics.ini")));
    // The bitmap the desktop shows stays, whatever the state file said.
    EXPECT_EQ(FilesIn(OwnFolder()), QStringList{QFileInfo(Desktop("Wallpaper")).fileName()});
    ExpectEnabledButtons(false);
}

TEST_F(Activation, EmptyAttributeWritesOnlyTheWallpaper) {
    WriteTestBmp(Data.file("a.bmp"), 4, 3);
    StartWith({Entry(Data.file("a.bmp"), "")});
    // Read before enabling, to show that an empty attribute leaves this value alone.
    const QString tile = Desktop("TileWallpaper");
    Enable();
    ExpectNoErrors();
    EXPECT_EQ(LoadLines(Windows("System/PictoraPics.ini")),
              QStringList({Data.file("a.bmp") + "|"}));
    EXPECT_EQ(Desktop("Wallpaper"), Data.file("a.bmp"));
    EXPECT_EQ(Desktop("TileWallpaper"), tile);
    ExpectEnabledButtons(true);
}

TEST_F(Activation, UnreadablePictureStopsBeforeTheStateFile) {
    StartWith({Entry(Data.file("missing.jpg"), "S")});
    const QString wallpaper = Desktop("Wallpaper");
    Enable();
    EXPECT_EQ(Errors->messages, QStringList({"Cannot open file " + Data.file("missing.jpg")}));
    EXPECT_FALSE(QFile::exists(Form1->StateFilePath()));
    EXPECT_EQ(Desktop("Wallpaper"), wallpaper);
    EXPECT_TRUE(DesktopCalls.isEmpty());
    ExpectEnabledButtons(false);
}

// Everything under a folder, contents included.
QMap<QString, QByteArray> FilesUnder(const QString &folder) {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // Keys are paths relative to the folder; a file that cannot be opened is recorded as
        // "<unreadable>".
        files.insert(QDir(folder).relativeFilePath(file.fileName()),
                     file.open(QIODevice::ReadOnly) ? file.readAll() : "<unreadable>");
    }
    return files;
}

#ifndef Q_OS_WIN
// A full disk is made with a file size limit, which Windows does not have.
// A disk that fills up during enabling: the failing write's error, every stored file as
// it was or as the steps before wrote it, nothing half-written, and still disabled.
TEST_F(Activation, FullDiskShowsTheErrorAndLeavesNothingHalfWritten) {
    std::vector<PictureEntry> entries;
    WriteTestBmp(Data.file("a.bmp"), 4, 3);
    // 300 entries make the exported list larger than the 4096 limit below allows.
    for (int i = 0; i < 300; ++i)
        entries.push_back(Entry(Data.file("a.bmp"), "C"));
    StartWith(entries);
    const QMap<QString, QByteArray> before = FilesUnder(Store.path());
    const QString exported = Windows("System/PictoraPics.ini");
    struct Case {
        long long Limit;
        QString Error;
    } const cases[] = {
        // Not even the registry store's hive can grow.
        {64, "Failed to set data for 'BestWidth'"},
        // The hive takes the values; the list of pictures is too large.
        {4096, "Cannot create file " + exported},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Limit);
        Errors->messages.clear();
        {
            // The limit holds only inside this block, so the writes that follow have room again.
            FileSizeLimit limit(c.Limit);
            Enable();
        }
        EXPECT_EQ(Errors->messages, QStringList{c.Error});
        ExpectEnabledButtons(false);
        EXPECT_FALSE(QFile::exists(Form1->StateFilePath()));
        EXPECT_FALSE(QFile::exists(exported));
        EXPECT_TRUE(DesktopCalls.isEmpty());
    }
    // The steps before the failing one are taken back; nothing is left beside them.
    const QMap<QString, QByteArray> after = FilesUnder(Store.path());
    // No temporary file containing ".pictora-tmp-" and no lock file may be left behind.
    for (const QString &name : after.keys())
        EXPECT_FALSE(name.contains(".pictora-tmp-") || name.endsWith(".lock"))
            << name.toStdString();
    // The current user's hive file is byte for byte as it was.
    EXPECT_EQ(after.value("registry/HKEY_CURRENT_USER.json"),
              before.value("registry/HKEY_CURRENT_USER.json"));
    EXPECT_EQ(Value(RootKey::LocalMachine, ProgramKey, "BestWidth"), "<absent>");
    EXPECT_EQ(Value(RootKey::LocalMachine, RunKey, "Pict4.exe"), "<absent>");
    EXPECT_FALSE(QFile::exists(AutostartEntry()));

    // With room again, it enables.
    Errors->messages.clear();
    Enable();
    ExpectNoErrors();
    ExpectEnabledButtons(true);
}
#endif

// A damaged hive is named at start and when enabling, and is never overwritten.
TEST_F(Activation, DamagedRegistryStoreIsNamedAndKept) {
    ASSERT_TRUE(QDir().mkpath(Store.file("registry")));
    const QString hive = RegistryStore->HiveFile(RootKey::LocalMachine);
    // The local machine hive is given text that is not complete JSON.
    Store.write("registry/HKEY_LOCAL_MACHINE.json", "{ damaged");
    const QString message =
        "The registry store " + QDir::toNativeSeparators(hive) + " is damaged or cannot be read";
    WriteTestBmp(Data.file("a.bmp"), 4, 3);
    StartWith({Entry(Data.file("a.bmp"), "C")});
    EXPECT_EQ(Errors->messages, QStringList{message});
    ExpectEnabledButtons(false);
    Enable();
    // Enabling reports the same damage again and still does not enable.
    EXPECT_EQ(Errors->messages, QStringList({message, message}));
    ExpectEnabledButtons(false);
    EXPECT_EQ(Store.read("registry/HKEY_LOCAL_MACHINE.json"), QByteArray("{ damaged"));
}

TEST_F(Activation, EmptyListDoesNothing) {
    StartWith({});
    Enable();
    ExpectNoErrors();
    // An empty list makes neither a program key nor an exported list.
    EXPECT_FALSE(RegistryStore->KeyExists(RootKey::LocalMachine, ProgramKey));
    EXPECT_FALSE(QFile::exists(Windows("System/PictoraPics.ini")));
    ExpectEnabledButtons(false);
}

// Russian plural forms. Counts ending in 1 but not 11 take the singular (1, 21, 101). Counts
// ending in 2 to 4 but not 12 to 14 take the second form (2, 22). All others, such as 5, 11, 12,
// 25 and 111, take the third form. An empty list name drops the list part.
TEST(EnabledList, HintCountsThePicturesInRussian) {
    struct Case {
        int count;
        const char *name, *hint;
    } cases[] = {
        {1, "a.iml", "Сменяется 1 картинка из списка «a.iml»"},
        {2, "a.iml", "Сменяются 2 картинки из списка «a.iml»"},
        {5, "a.iml", "Сменяются 5 картинок из списка «a.iml»"},
        {11, "", "Сменяются 11 картинок"},
        {12, "a.iml", "Сменяются 12 картинок из списка «a.iml»"},
        {21, "", "Сменяется 21 картинка"},
        {22, "", "Сменяются 22 картинки"},
        {25, "", "Сменяются 25 картинок"},
        {101, "", "Сменяется 101 картинка"},
        {111, "", "Сменяются 111 картинок"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RotationHint(c.count, c.name), c.hint);
    // The list name is the part of the title after " :: ".
    EXPECT_EQ(ListNameOfCaption("Pictora v4.5 :: Без названия.iml"), "Без названия.iml");

    TempFolder folder;
    // Blank lines are skipped, both LF and CR LF end a line, and a last line with no line end
    // still counts, so the count is 3.
    EXPECT_EQ(CountExportedPictures(folder.write("l.ini", "a|C\r\n\r\nb|N\nc|S")), 3);
    // These 15 bytes, with a zero byte inside them, count as 2.
    EXPECT_EQ(CountExportedPictures(folder.write("n.ini", QByteArray("a|C\r\nb|C\0c|C\r\n", 15))),
              2);
    // A missing file counts as zero pictures.
    EXPECT_EQ(CountExportedPictures(folder.file("missing.ini")), 0);
}

TEST_F(Activation, AfterARestartDisablingSaysWhatIsRotating) {
    std::vector<PictureEntry> entries;
    for (const char *name : {"a.bmp", "b.bmp", "c.bmp"}) {
        WriteTestBmp(Data.file(name), 4, 3);
        entries.push_back(Entry(Data.file(name), "C"));
    }
    StartWith(entries);
    // The title carries the list name that the hint quotes.
    Form1->setWindowTitle("Pictora v4.5 :: trip.iml");
    Enable();
    ExpectNoErrors();
    EXPECT_EQ(Form1->sp2->toolTip(), "Сменяются 3 картинки из списка «trip.iml»");

    StopApp();
    StartApp();
    EXPECT_EQ(Form1->sp2->toolTip(), "Сменяются 3 картинки из списка «trip.iml»");
    // Enabled by a version that kept no name: the count alone.
    RegistryStore->WriteString(RootKey::LocalMachine, ProgramKey, "ListName", "");
    StopApp();
    StartApp();
    EXPECT_EQ(Form1->sp2->toolTip(), "Сменяются 3 картинки");

    Disable();
    // Disabling clears the hint along with the vendor key.
    EXPECT_TRUE(Form1->sp2->toolTip().isEmpty());
    EXPECT_FALSE(RegistryStore->KeyExists(RootKey::LocalMachine, VendorKey));
}
