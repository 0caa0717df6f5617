// The main window's chooser: on a GNOME session it loads the GSettings back end from its
// module when a wallpaper is first shown, and the back end writes through GIO as linked in.
#include "desktop/DesktopChooser.h"
#include "support/TestSupport.h"

#include <QFile>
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
