#include "Activation.h"
#include "AppFixture.h"
#include "Companion.h"
#include "Registry.h"
#include "TextFile.h"
#include "Unit2.h"

#include <QProcess>
#include <QToolButton>

namespace {
QString DesktopValue(Registry &registry, const QString &name) {
    registry.SetRootKey(RootKey::CurrentUser);
    registry.OpenKey(DesktopKey, false);
    const QString value = registry.ReadString(name);
    registry.CloseKey();
    return value;
}
} // namespace

class Companion : public AppFixture {};

TEST_F(Companion, EachLogInSetsTheNextExportedPicture) {
    StartApp();
    std::vector<PictureEntry> entries;
    for (const QString name : {"a", "b", "c"}) {
        WriteTestBmp(Data.file(name + ".bmp"), 8, 6);
        entries.push_back({name, "N", "BMP", "8x6", Data.file(name + ".bmp")});
    }
    Form1->Pictures->ReplaceAll(entries);
    Form1->sp1Click();
    const QStringList exported = LoadLines(ExportListPath(Form1->WindowsDir));
    ASSERT_EQ(exported.size(), 3);

    Registry registry;
    for (int logIn = 1; logIn <= 4; ++logIn) {
        const CompanionOutcome outcome = RunCompanion(registry, Screen);
        ASSERT_TRUE(outcome.Applied);
        EXPECT_EQ(outcome.Index, logIn % 3);
        const QString line = exported[logIn % 3];
        EXPECT_EQ(outcome.Wallpaper + "|N", line);
        EXPECT_EQ(DesktopValue(registry, "Wallpaper"), outcome.Wallpaper);
        EXPECT_EQ(DesktopValue(registry, "TileWallpaper"), "1");
    }

    // Once disabled, a log-in changes nothing.
    Form1->sp2Click();
    EXPECT_FALSE(RunCompanion(registry, Screen).Applied);
}

TEST_F(Companion, BestViewIsComposedForTheScreen) {
    StartApp();
    WriteTestJpeg(Data.file("wide.jpg"), 200, 100);
    WriteTestJpeg(Data.file("tall.jpg"), 100, 200);
    Form1->BestWidth = 800;
    Form1->BestHeight = 600;
    Form1->Pictures->ReplaceAll({{"wide", "B", "JPG", "0", Data.file("wide.jpg")},
                                 {"tall", "B", "JPG", "0", Data.file("tall.jpg")}});
    Form1->sp1Click();
    Registry registry;
    const CompanionOutcome outcome = RunCompanion(registry, Screen);
    ASSERT_TRUE(outcome.Applied);
    EXPECT_EQ(ReadBmpSize(outcome.Wallpaper), Screen);
    // Only the current composition is kept: the state file names it for deletion.
    EXPECT_EQ(LoadLines(Form1->StateFilePath()).value(2), outcome.Wallpaper);
}

// Run as the desktop runs it, with a damaged registry store: it says what is wrong and
// fails, leaving the store as it was.
TEST(CompanionProgram, DamagedRegistryStoreIsReportedOnStandardError) {
    TempFolder home;
    const QString registry = home.file("data/Pictora/Pictora/registry");
    ASSERT_TRUE(QDir().mkpath(registry));
    const QString hive = home.write("data/Pictora/Pictora/registry/HKEY_LOCAL_MACHINE.json", "{ damaged");
    QProcess pict4;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_DATA_HOME", home.file("data"));
    environment.insert("XDG_CONFIG_HOME", home.file("config"));
    environment.insert("XDG_CACHE_HOME", home.file("cache"));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    pict4.setProcessEnvironment(environment);
    pict4.start(QStringLiteral(PICT4_PATH), {});
    ASSERT_TRUE(pict4.waitForFinished(60000));
    EXPECT_EQ(pict4.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(pict4.exitCode(), 1);
    const QString error = QString::fromUtf8(pict4.readAllStandardError());
    EXPECT_TRUE(error.contains("The registry store " + hive + " is damaged or cannot be read"))
        << error.toStdString();
    EXPECT_EQ(home.read("data/Pictora/Pictora/registry/HKEY_LOCAL_MACHINE.json"), QByteArray("{ damaged"));
}
