#include "activation/ActivationFiles.h"
#include "activation/ActivationValues.h"
#include "activation/OwnBitmaps.h"
#include "app/Unit2.h"
#include "desktop/Desktop.h"
#include "desktop/Screen.h"
#include "platform/FileRegistry.h"
#include "platform/TextFile.h"
#include "support/AppFixture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QToolButton>

namespace {
// Records what the desktop was asked to show.
struct RecordingDesktop : NullDesktop {
    std::vector<WallpaperSpec> *Specs;
    bool Spans;
    RecordingDesktop(std::vector<WallpaperSpec> *specs, bool spans) : Specs(specs), Spans(spans) {}
    bool SpansMonitors() const override { return Spans; }
    DesktopOutcome Apply(const WallpaperSpec &spec) override {
        Specs->push_back(spec);
        return {true, QString()};
    }
};

QImage ReadBmp(const QString &path) {
    return QImageReader(path, "bmp").read().convertToFormat(QImage::Format_RGB32);
}

bool Black(const QImage &image, int x, int y) {
    return (image.pixel(x, y) & 0xFFFFFF) == 0;
}

// A 2:1 picture drawn at a monitor's width: black bands above and below, the picture
// filling the middle rows, centred in `where`.
void ExpectBandsAroundThePicture(const QImage &image, const QRect &where) {
    const int height = where.width() / 2;
    const int top = where.top() + (where.height() - height) / 2;
    for (const int x : {where.left(), where.center().x(), where.right()}) {
        EXPECT_TRUE(Black(image, x, where.top())) << x;
        EXPECT_TRUE(Black(image, x, top - 1)) << x;
        EXPECT_FALSE(Black(image, x, top + 1)) << x;
        EXPECT_FALSE(Black(image, x, where.center().y())) << x;
        EXPECT_FALSE(Black(image, x, top + height - 2)) << x;
        EXPECT_TRUE(Black(image, x, top + height)) << x;
        EXPECT_TRUE(Black(image, x, where.bottom())) << x;
    }
}
} // namespace

// Runs on an offscreen desktop of two monitors (two-monitors.json): a 1024×768 primary
// on the left of a 1280×1024 one.
class TwoMonitorsEnabling : public AppFixture {
protected:
    std::vector<WallpaperSpec> Specs;

    TwoMonitorsEnabling() { Screen = QSize(); } // the real monitors, not a fixed size

    void SetUp() override {
        if (QGuiApplication::screens().size() != 2)
            GTEST_SKIP() << "needs the two-monitor offscreen configuration";
        AppFixture::SetUp();
        WriteTestBmp(Data.file("wide.bmp"), 400, 200);
    }
    void TearDown() override {
        UseDesktop(nullptr);
        AppFixture::TearDown();
    }
    void EnableWideBestView(bool spans) {
        StartApp();
        UseDesktop(std::make_unique<RecordingDesktop>(&Specs, spans));
        // A working area of "Scan", read while the screen was of another size: each
        // monitor's own size now.
        Form1->BestWidth = 1280;
        Form1->BestHeight = 800;
        Form1->BestIsScreen = true;
        Form1->Pictures->ReplaceAll({{"wide", "B", "BMP", "0", Data.file("wide.bmp")}});
        Form1->sp1->click();
        EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
    }
    QStringList StateLines() const { return LoadLines(Form1->StateFilePath()); }
    QString Wallpaper() const {
        return RegistryStore->ReadString(RootKey::CurrentUser, DesktopKey, "Wallpaper")
            .value_or("");
    }
    // Disabling keeps what the desktop shows on every monitor, and nothing else.
    void DisableAndExpectOnlyTheShownLeft(const QStringList &made) {
        Form1->sp2->click();
        QStringList names;
        for (const QString &file : made)
            names << QFileInfo(file).fileName();
        names.sort();
        EXPECT_EQ(QDir(OwnBitmapFolder(Form1->WindowsDir)).entryList(QDir::Files, QDir::Name),
                  names);
        EXPECT_FALSE(QFile::exists(Form1->StateFilePath()));
    }
};

TEST_F(TwoMonitorsEnabling, EachMonitorGetsItsOwnBestView) {
    ASSERT_EQ(Session->Monitors().size(), 2u);
    ASSERT_EQ(Session->Monitors().front().Geometry, QRect(0, 0, 1024, 768));
    EnableWideBestView(false);

    const QStringList lines = StateLines();
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines.mid(0, 2), QStringList({"active=2", "delete file"}));
    EXPECT_EQ(lines[3], "delete file");
    const QStringList made{lines[2], lines[4]};
    EXPECT_NE(made[0], made[1]);
    for (const QString &file : made)
        EXPECT_TRUE(IsOwnBitmap(file, Form1->WindowsDir)) << file.toStdString();
    EXPECT_EQ(Wallpaper(), made[0]);

    const QImage primary = ReadBmp(made[0]), second = ReadBmp(made[1]);
    ASSERT_EQ(primary.size(), QSize(1024, 768));
    ASSERT_EQ(second.size(), QSize(1280, 1024));
    ExpectBandsAroundThePicture(primary, primary.rect());
    ExpectBandsAroundThePicture(second, second.rect());
    EXPECT_EQ(Form1->DrawRect, QRect(0, 128, 1024, 512));
    // Stored as the primary monitor's size, which readers that know no kind take for
    // each monitor's own.
    const auto stored = [this](const QString &name) {
        return RegistryStore->ReadString(RootKey::LocalMachine, ProgramKey, name).value_or("");
    };
    EXPECT_EQ(stored("BestWidth") + "x" + stored("BestHeight"), "1024x768");
    EXPECT_EQ(stored(AreaKindValue), "1");

    ASSERT_EQ(Specs.size(), 1u);
    EXPECT_EQ(Specs[0].File, made[0]);
    EXPECT_EQ(Specs[0].Fit, WallpaperFit::Composed);
    EXPECT_FALSE(Specs[0].Spanned);
    ASSERT_EQ(Specs[0].Monitors.size(), 2u);
    EXPECT_EQ(Specs[0].Monitors[0].Screen.Name, "LEFT");
    EXPECT_EQ(Specs[0].Monitors[0].File, made[0]);
    EXPECT_EQ(Specs[0].Monitors[1].Screen.Name, "RIGHT");
    EXPECT_EQ(Specs[0].Monitors[1].File, made[1]);

    // Enabling again replaces both, and only once the desktop took the new ones.
    Form1->sp1->setEnabled(true);
    Form1->sp1->click();
    const QStringList again = StateLines();
    ASSERT_EQ(again.size(), 5);
    EXPECT_EQ(QDir(OwnBitmapFolder(Form1->WindowsDir)).entryList(QDir::Files).size(), 2);
    for (const QString &file : made)
        EXPECT_FALSE(QFile::exists(file)) << file.toStdString();

    DisableAndExpectOnlyTheShownLeft({again[2], again[4]});
}

// An area typed as the primary monitor's size is that size on the larger monitor too.
TEST_F(TwoMonitorsEnabling, ATypedAreaStaysAsTypedOnEveryMonitor) {
    StartApp();
    UseDesktop(std::make_unique<RecordingDesktop>(&Specs, false));
    Form1->BestIsScreen = false;
    Form1->BestWidth = 1024;
    Form1->BestHeight = 768;
    Form1->Pictures->ReplaceAll({{"wide", "B", "BMP", "0", Data.file("wide.bmp")}});
    Form1->sp1->click();
    EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
    EXPECT_EQ(RegistryStore->ReadString(RootKey::LocalMachine, ProgramKey, AreaKindValue), "0");
    const QStringList lines = StateLines();
    ASSERT_EQ(lines.size(), 5);
    const QImage second = ReadBmp(lines[4]);
    ASSERT_EQ(second.size(), QSize(1280, 1024));
    ExpectBandsAroundThePicture(second, QRect(128, 128, 1024, 768));
    EXPECT_TRUE(Black(second, 126, 512));
}

TEST_F(TwoMonitorsEnabling, ADesktopThatSpansMonitorsGetsOneSpannedPicture) {
    EnableWideBestView(true);
    const QStringList lines = StateLines();
    ASSERT_EQ(lines.size(), 3);
    const QString spanned = lines[2];
    EXPECT_EQ(Wallpaper(), spanned);
    const QImage image = ReadBmp(spanned);
    ASSERT_EQ(image.size(), QSize(2304, 1024));
    ExpectBandsAroundThePicture(image, QRect(0, 0, 1024, 768));
    ExpectBandsAroundThePicture(image, QRect(1024, 0, 1280, 1024));
    EXPECT_TRUE(Black(image, 500, 900)); // below the primary, where no monitor is

    ASSERT_EQ(Specs.size(), 1u);
    EXPECT_EQ(Specs[0].File, spanned);
    EXPECT_TRUE(Specs[0].Spanned);
    EXPECT_TRUE(Specs[0].Monitors.empty());
    DisableAndExpectOnlyTheShownLeft({spanned});
}

TEST_F(TwoMonitorsEnabling, CentredTiledAndStretchedStayOneFileForEveryMonitor) {
    WriteTestJpeg(Data.file("a.jpg"), 40, 30);
    for (const char *placement : {"C", "N", "S"}) {
        SCOPED_TRACE(placement);
        StartApp();
        UseDesktop(std::make_unique<RecordingDesktop>(&Specs, false));
        Form1->Pictures->ReplaceAll({{"a", placement, "JPG", "0", Data.file("a.jpg")}});
        Form1->sp1->click();
        const QStringList lines = StateLines();
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(ReadBmp(lines[2]).size(), QSize(40, 30));
        ASSERT_FALSE(Specs.empty());
        EXPECT_TRUE(Specs.back().Monitors.empty());
        EXPECT_FALSE(Specs.back().Spanned);
        DisableAndExpectOnlyTheShownLeft({lines[2]});
        StopApp();
    }
}

#ifndef Q_OS_WIN
// A full disk is made with a file size limit, which Windows does not have.
// The primary's bitmap fits on the disk, the larger monitor's does not: the error is
// shown and neither bitmap, nor anything else of the enable, is left.
TEST_F(TwoMonitorsEnabling, ABitmapThatCannotBeSavedTakesTheOthersWithIt) {
    StartApp();
    UseDesktop(std::make_unique<RecordingDesktop>(&Specs, false));
    Form1->BestWidth = 1024;
    Form1->BestHeight = 768;
    Form1->BestIsScreen = true;
    Form1->Pictures->ReplaceAll({{"wide", "B", "BMP", "0", Data.file("wide.bmp")}});
    {
        FileSizeLimit limit(3'000'000); // 1024×768 at 24 bits fits, 1280×1024 does not
        Form1->sp1->click();
    }
    ASSERT_EQ(Errors->messages.size(), 1);
    EXPECT_TRUE(Errors->last().startsWith("Cannot create file")) << Errors->last().toStdString();
    EXPECT_FALSE(QDir(OwnBitmapFolder(Form1->WindowsDir)).exists());
    EXPECT_FALSE(QFile::exists(Form1->StateFilePath()));
    EXPECT_EQ(RegistryStore->ReadString(RootKey::LocalMachine, RunKey, "Pict4.exe"), std::nullopt);
    EXPECT_TRUE(Specs.empty());
    EXPECT_TRUE(Form1->sp1->isEnabled());
}
#endif
