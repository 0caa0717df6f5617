// A back end that cannot show the wallpaper says why in its outcome and nowhere else: the
// caller decides where it is said, so it is said once.
#include "desktop/GSettingsDesktop.h"
#include "desktop/PcmanfmDesktop.h"
#include "desktop/PlasmaDesktop.h"
#include "desktop/SwayDesktop.h"
#include "desktop/X11RootDesktop.h"
#include "desktop/XfceDesktop.h"
#include "support/TestSupport.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {
// The message handler is a plain function pointer, so what it records has to live at namespace
// level.
QStringList DesktopWarnings;

// Only the pictora.desktop category is kept, at QtWarningMsg or above in enum order. While this
// handler is installed, messages are recorded or dropped and never printed.
void RecordDesktopWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    if (type >= QtWarningMsg && qstrcmp(context.category, "pictora.desktop") == 0)
        DesktopWarnings << text;
}
} // namespace

TEST(DesktopRefusal, IsReturnedAndNotLogged) {
    TempFolder folder;
    const QString picture = folder.file("picture.bmp");
    WriteTestBmp(picture, 8, 8);
    const QString gone = folder.file("gone.bmp");
    // A connection by this name was never opened, so every back end handed it finds no bus.
    const QDBusConnection noBus(QStringLiteral("pictora-test-no-such-connection"));
    ASSERT_FALSE(noBus.isConnected());
    // An empty schema folder, so the GNOME back end finds no schema at all.
    ASSERT_TRUE(QDir().mkpath(folder.file("schemas")));

    struct Case {
        const char *Label;
        std::function<std::unique_ptr<Desktop>()> Make;
        QString File;
        QString Message;
    };
    // Each case fails its own way: no bus, a missing picture, a missing program, a display that
    // cannot be opened, or a missing schema.
    const Case cases[] = {
        {"Plasma", [&] { return std::make_unique<PlasmaDesktop>(noBus, 0ms, folder.file("t")); },
         picture, "Plasma: no session bus"},
        {"Xfce", [&] { return std::make_unique<XfceDesktop>(noBus); }, picture,
         "Xfce: no session bus"},
        {"sway", [&] { return std::make_unique<SwayDesktop>(folder.file("no-socket")); }, gone,
         "sway: the picture " + gone + " does not exist"},
        {"swaybg",
         [&] { return std::make_unique<SwaybgDesktop>(folder.file("pid"), "no-swaybg-here"); },
         picture, "swaybg: no-swaybg-here is not installed"},
        {"X11", [&] { return std::make_unique<X11RootDesktop>(":999998"); }, picture,
         "X11: cannot open the display :999998"},
        {"LXQt",
         [&] {
             return std::make_unique<PcmanfmDesktop>(PcmanfmDesktop::Flavour::Lxqt,
                                                     folder.file("no-pcmanfm-qt"));
         },
         picture, ""},
        {"GNOME",
         [&] {
             return std::make_unique<GSettingsDesktop>(GSettingsFamily::Gnome,
                                                       folder.file("schemas"));
         },
         picture, "GNOME: the settings schema org.gnome.desktop.background is not installed"},
    };
    for (const Case &c : cases) {
        WallpaperSpec spec;
        spec.File = c.File;
        DesktopWarnings.clear();
        // The handler is in place only around Apply, so messages from the setup above are not
        // counted.
        const QtMessageHandler previous = qInstallMessageHandler(RecordDesktopWarnings);
        const DesktopOutcome outcome = c.Make()->Apply(spec);
        qInstallMessageHandler(previous);
        EXPECT_FALSE(outcome.Applied) << c.Label;
        if (c.Message.isEmpty())
            EXPECT_TRUE(outcome.Message.startsWith(QString::fromLatin1(c.Label) + ": cannot run "))
                << outcome.Message.toStdString();
        else
            EXPECT_EQ(outcome.Message, c.Message) << c.Label;
        // Each refusal must be in the outcome alone; any recorded warning fails the case.
        EXPECT_EQ(DesktopWarnings, QStringList()) << c.Label;
    }
}
