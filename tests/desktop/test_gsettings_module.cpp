// The chooser: on a GNOME session it loads the GSettings back end from its plug-in when a
// wallpaper is first shown, and the back end writes through GIO as linked in; a plug-in of
// another version is refused without being loaded.
#include "desktop/DesktopChooser.h"
#include "desktop/GSettingsModule.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {
bool ModuleLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("pictora_gsettings");
}
} // namespace

TEST(GSettingsModule, LoadedOnFirstUseAndWritesTheWallpaper) {
    if (!QFile::exists(QStringLiteral("/usr/share/glib-2.0/schemas/"
                                      "org.gnome.desktop.background.gschema.xml")))
        SKIP_WITHOUT_SOFTWARE("gsettings-desktop-schemas is not installed");
    QTemporaryDir config;
    qputenv("GSETTINGS_BACKEND", "keyfile");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    TempFolder pictures;
    const QString file = pictures.file(QStringLiteral("a b.bmp"));
    WriteTestBmp(file, 4, 3);

    EXPECT_FALSE(ModuleLoaded());
    const std::unique_ptr<Desktop> desktop = ChooseDesktopForSession(std::chrono::seconds(0));
    EXPECT_TRUE(ModuleLoaded());
    EXPECT_EQ(desktop->Name(), "GNOME");
    EXPECT_TRUE(desktop->SpansMonitors());

    WallpaperSpec spec;
    spec.File = file;
    spec.Fit = WallpaperFit::Stretch;
    const DesktopOutcome outcome = desktop->Apply(spec);
    ASSERT_TRUE(outcome.Applied) << outcome.Message.toStdString();
    QFile keyfile(config.path() + QStringLiteral("/glib-2.0/settings/keyfile"));
    ASSERT_TRUE(keyfile.open(QIODevice::ReadOnly));
    const QByteArray stored = keyfile.readAll();
    EXPECT_TRUE(stored.contains(QUrl::fromLocalFile(file).toEncoded())) << stored.constData();
    EXPECT_TRUE(stored.contains("'stretched'")) << stored.constData();
}

// Without its module (a packaging slip) the GNOME back end shows nothing and says why; the
// wallpaper is not reported shown. Run as a copy of this program in a folder of its own.
TEST(GSettingsModule, AMissingModuleIsReportedNotCalledShown) {
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    if (qEnvironmentVariableIsSet("PICTORA_TEST_WITHOUT_MODULE")) {
        const std::unique_ptr<Desktop> desktop = ChooseDesktopForSession(std::chrono::seconds(0));
        WallpaperSpec spec;
        spec.File = QStringLiteral("/nowhere/a.bmp");
        const DesktopOutcome outcome = desktop->Apply(spec);
        EXPECT_FALSE(outcome.Applied);
        EXPECT_TRUE(outcome.Message.contains(QStringLiteral("could not be loaded")) &&
                    outcome.Message.contains(QStringLiteral("not found")))
            << outcome.Message.toStdString();
        EXPECT_FALSE(ModuleLoaded());
        return;
    }
    TempFolder alone;
    const QString copy = alone.file(QStringLiteral("test_gsettings_module"));
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    QFile::setPermissions(copy, QFile::permissions(copy) | QFile::ExeOwner);
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PICTORA_TEST_WITHOUT_MODULE"), QStringLiteral("1"));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(copy, {QStringLiteral(
                        "--gtest_filter=GSettingsModule.AMissingModuleIsReportedNotCalledShown")});
    ASSERT_TRUE(run.waitForFinished(30000));
    const QByteArray output = run.readAll();
    EXPECT_EQ(run.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("1 test")) << output.constData();
}

// A plug-in left from another version (its interface identifier differs) is refused before
// anything of it runs: the back end that stands in says why and shows nothing.
TEST(GSettingsModule, APluginOfAnotherVersionIsRefusedUnloaded) {
    const QString other = QStringLiteral(PICTORA_OTHER_VERSION_PLUGIN);
    ASSERT_TRUE(QFile::exists(other));
    qunsetenv("PICTORA_OTHER_VERSION_LOADED");
    const std::unique_ptr<Desktop> desktop =
        LoadGSettingsDesktopFrom({other}, GSettingsFamily::Gnome);
    EXPECT_FALSE(qEnvironmentVariableIsSet("PICTORA_OTHER_VERSION_LOADED"));
    EXPECT_EQ(desktop->Name(), "GNOME");
    WallpaperSpec spec;
    spec.File = QStringLiteral("/nowhere/a.bmp");
    const DesktopOutcome outcome = desktop->Apply(spec);
    EXPECT_FALSE(outcome.Applied);
    EXPECT_TRUE(outcome.Message.contains(QStringLiteral("could not be loaded")) &&
                outcome.Message.contains(QStringLiteral("another version")) &&
                outcome.Message.contains(QStringLiteral("GSettingsBackEnds/0")))
        << outcome.Message.toStdString();
    EXPECT_FALSE(qEnvironmentVariableIsSet("PICTORA_OTHER_VERSION_LOADED"));
}
