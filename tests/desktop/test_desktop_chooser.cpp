/*
 * Table-driven tests of which desktop back end a described session gets, which composed file each
 * monitor rectangle receives, and how DesktopSession behaves. The session is checked for choosing
 * its back end lazily and only once, for standing a set screen size in as a single monitor, and
 * for its lock wait. No processes or buses are started; each SessionInfo is built by hand.
 */
#include "desktop/DesktopChooser.h"
#include "desktop/DesktopSession.h"
#include "desktop/Screen.h"
#include "DesktopTestProcesses.h"

#include <gtest/gtest.h>

namespace {
// One row: a label printed on failure, the session as described, and the kind expected.
struct ChooserCase {
    const char *Label;
    SessionInfo Session;
    DesktopKind Expected;
};

// Parameters follow the order of the SessionInfo fields, and anything not given stays empty or
// false, so each row states only what matters. For example, Session("sway", "wayland",
// "wayland-1", {}, {}, {}, true) names sway with no IPC socket but swaybg installed.
SessionInfo Session(QString desktop, QString type = QString(), QString wayland = QString(),
                    QString x11 = QString(), QString sway = QString(), QStringList bus = {},
                    bool swaybg = false) {
    SessionInfo session;
    session.CurrentDesktop = desktop;
    session.SessionType = type;
    session.WaylandDisplay = wayland;
    session.X11Display = x11;
    session.SwaySocket = sway;
    session.BusNames = bus;
    session.SwaybgInstalled = swaybg;
    return session;
}
} // namespace

TEST(DesktopChooser, PicksTheBackEndTheSessionNeeds) {
    // The Windows flag is set alongside a Linux desktop name, and the row expects Windows, so the
    // flag must win over the name.
    SessionInfo windows;
    windows.Windows = true;
    windows.CurrentDesktop = QStringLiteral("KDE");
    const std::vector<ChooserCase> cases = {
        {"GNOME on Wayland", Session("GNOME", "wayland", "wayland-0", ":0"), DesktopKind::Gnome},
        {"Ubuntu lists itself first", Session("ubuntu:GNOME", "x11", {}, ":0"), DesktopKind::Gnome},
        {"Budgie", Session("Budgie:GNOME", "x11", {}, ":0"), DesktopKind::Gnome},
        {"Unity", Session("Unity", "x11", {}, ":0"), DesktopKind::Gnome},
        {"Cinnamon", Session("X-Cinnamon", "x11", {}, ":0"), DesktopKind::Cinnamon},
        {"MATE", Session("MATE", "x11", {}, ":0"), DesktopKind::Mate},
        {"Plasma on Wayland", Session("KDE", "wayland", "wayland-0", ":1"), DesktopKind::Plasma},
        {"Xfce in any case", Session("xfce", "x11", {}, ":0"), DesktopKind::Xfce},
        {"LXDE", Session("LXDE", "x11", {}, ":0"), DesktopKind::Lxde},
        {"LXQt", Session("LXQt", "x11", {}, ":0"), DesktopKind::Lxqt},
        {"sway", Session("sway", "wayland", "wayland-1", {}, "/run/user/1000/sway-ipc.sock"),
         DesktopKind::Sway},
        {"sway socket without a desktop name",
         Session("", "wayland", "wayland-1", {}, "/run/sway.sock"), DesktopKind::Sway},
        {"sway named but its socket unknown, swaybg there",
         Session("sway", "wayland", "wayland-1", {}, {}, {}, true), DesktopKind::Swaybg},
        {"another wlroots compositor with swaybg",
         Session("Hyprland", "wayland", "wayland-1", {}, {}, {}, true), DesktopKind::Swaybg},
        {"Wayland without swaybg", Session("Hyprland", "wayland", "wayland-1"), DesktopKind::None},
        {"Wayland session type without a display", Session("", "wayland", {}, ":0", {}, {}, true),
         DesktopKind::None},
        {"bare X11 window manager", Session("i3", "x11", {}, ":0"), DesktopKind::X11Root},
        {"startx without any names", Session("", "", {}, ":0"), DesktopKind::X11Root},
        {"Plasma found on the bus", Session("", "x11", {}, ":0", {}, {"org.kde.plasmashell"}),
         DesktopKind::Plasma},
        {"GNOME Shell found on the bus", Session("", "x11", {}, ":0", {}, {"org.gnome.Shell"}),
         DesktopKind::Gnome},
        {"Cinnamon found on the bus",
         Session("", "x11", {}, ":0", {}, {"org.gnome.Shell", "org.Cinnamon"}),
         DesktopKind::Cinnamon},
        {"xfdesktop found on the bus", Session("", "x11", {}, ":0", {}, {"org.xfce.xfdesktop"}),
         DesktopKind::Xfce},
        {"nothing at all (a console)", Session(""), DesktopKind::None},
        {"Windows", windows, DesktopKind::Windows},
    };
    // Kinds are compared through DesktopKindName so that a failure prints readable names rather
    // than enum values.
    for (const ChooserCase &c : cases)
        EXPECT_EQ(DesktopKindName(ChooseDesktopKind(c.Session)), DesktopKindName(c.Expected))
            << c.Label;
}

TEST(FileForMonitorAt, EachMonitorGetsTheFileComposedAtItsRectangle) {
    WallpaperSpec spec;
    spec.File = "primary.bmp";
    // A is the primary monitor at the origin, B lies to its left at negative x, and C is a
    // portrait monitor to the right and 200 pixels higher; each monitor is paired with its own
    // file.
    spec.Monitors = {{{"A", QRect(0, 0, 1920, 1080), true}, "primary.bmp"},
                     {{"B", QRect(-1280, 0, 1280, 1024), false}, "left.bmp"},
                     {{"C", QRect(1920, -200, 1080, 1920), false}, "portrait.bmp"}};
    // Lookups go by exact rectangle. The last row has B's position but A's height, matches no
    // monitor, and expects the spec's File.
    const struct {
        QRect Geometry;
        const char *File;
    } cases[] = {
        {QRect(-1280, 0, 1280, 1024), "left.bmp"},
        {QRect(1920, -200, 1080, 1920), "portrait.bmp"},
        {QRect(0, 0, 1920, 1080), "primary.bmp"},
        {QRect(-1280, 0, 1280, 1080), "primary.bmp"}, // no monitor of that rectangle
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileForMonitorAt(spec, c.Geometry).toStdString(), c.File);
}

// The session chooses its back end when a wallpaper is first shown, once; the colour under
// a picture never makes it choose; a screen size set on it is one monitor of that size.
TEST(DesktopSession, ChoosesOnFirstUseOnceAndStandsAGivenScreenIn) {
    // A back end whose grey background tells it apart from the black the session reports before
    // choosing.
    struct Grey : NullDesktop {
        QColor BackgroundColor() const override { return Qt::gray; }
    };
    int chosen = 0;
    // The factory counts its calls, so the test can see when the choice happens and how often.
    DesktopSession session([&chosen]() -> std::unique_ptr<Desktop> {
        ++chosen;
        return std::make_unique<Grey>();
    });
    // Asking for the background colour before any choice gives black and does not run the factory.
    EXPECT_EQ(session.BackgroundColor(), QColor(Qt::black));
    EXPECT_EQ(chosen, 0);
    // Two calls to BackEnd return the same object, and the factory has run exactly once.
    EXPECT_EQ(&session.BackEnd(), &session.BackEnd());
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(session.BackgroundColor(), QColor(Qt::gray));

    // A chooser that finds nothing leaves the null back end, which refuses.
    DesktopSession none([] { return std::unique_ptr<Desktop>(); });
    // A factory returning null leaves a back end named "none" whose Apply reports not applied.
    EXPECT_EQ(none.BackEnd().Name(), "none");
    EXPECT_FALSE(none.BackEnd().Apply(WallpaperSpec()).Applied);

    // A set size reads back unchanged and becomes one primary monitor at the origin.
    session.SetScreenSize(QSize(1600, 900));
    EXPECT_EQ(session.ScreenSize(), QSize(1600, 900));
    ASSERT_EQ(session.Monitors().size(), 1u);
    EXPECT_EQ(session.Monitors().front().Geometry, QRect(0, 0, 1600, 900));
    EXPECT_TRUE(session.Monitors().front().Primary);
    // An empty size clears the override, and the size then comes from the window system.
    session.SetScreenSize(QSize());
    EXPECT_EQ(session.ScreenSize(), WindowSystemScreenSize());

    // The default wait is CommandLockWaitMs; setting 250 takes effect, and setting 0 restores the
    // default.
    EXPECT_EQ(session.LockWaitMs(), CommandLockWaitMs);
    session.SetLockWait(250);
    EXPECT_EQ(session.LockWaitMs(), 250);
    session.SetLockWait(0);
    EXPECT_EQ(session.LockWaitMs(), CommandLockWaitMs);
}
