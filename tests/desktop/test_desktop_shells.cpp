// The desktop programs that draw their own desktop window over the root, run for real under
// Xvfb: the wallpaper each back end hands them must be what the screen shows.
#include "desktop/PcmanfmDesktop.h"
#include "desktop/X11RootDesktop.h"
#include "desktop/XfceDesktop.h"
#include "DesktopTestProcesses.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>

#include <cstdio>

#include <gtest/gtest.h>

namespace {
struct Probe {
    // A screen pixel and the colour it must show.
    int X, Y;
    QColor Expected;
};

// Sets environment variables for the back ends' own child processes, and puts them back.
class ScopedEnvironment {
public:
    void Set(const char *name, const QString &value) {
        // The original value is saved only on the first Set of a name, so setting it twice still
        // restores what the process had before.
        if (!Saved.contains(name))
            Saved.insert(name, qEnvironmentVariableIsSet(name)
                                   ? std::optional<QByteArray>(qgetenv(name))
                                   : std::nullopt);
        qputenv(name, value.toLocal8Bit());
    }
    ~ScopedEnvironment() {
        for (auto it = Saved.cbegin(); it != Saved.cend(); ++it) {
            // A saved nullopt means the variable was unset before, so it is removed rather than
            // set to an empty value.
            if (it.value())
                qputenv(it.key().constData(), *it.value());
            else
                qunsetenv(it.key().constData());
        }
    }

private:
    QMap<QByteArray, std::optional<QByteArray>> Saved;
};

class DesktopShellTest : public ::testing::Test {
protected:
    // Starts Xvfb and a scratch home; Display stays empty (the test failed or skipped) when
    // it cannot.
    void StartServer(const char *program) {
        if (!HaveProgram("Xvfb"))
            SKIP_WITHOUT_SOFTWARE("Xvfb is not installed");
        if (!HaveProgram(program))
            SKIP_WITHOUT_SOFTWARE(QString("%1 is not installed").arg(program).toStdString());
        // With -displayfd 1, Xvfb picks a free display and writes its number to standard output.
        // -noreset stops the server resetting each time Screenshot disconnects as its last client.
        // The 480x200x24 screen matches the size Screenshot reads.
        EXPECT_TRUE(Server.Start("Xvfb", {"-displayfd", "1", "-noreset", "-nolisten", "tcp",
                                          "-screen", "0", "480x200x24"}));
        // Waits up to 15 s for the display number.
        const QString number = Server.FirstLine(15000);
        ASSERT_FALSE(number.isEmpty());
        Display = ":" + number;
        QDir().mkpath(Home.file("run"));
        // The runtime folder is made owner-only, as programs expect of XDG_RUNTIME_DIR.
        QFile::setPermissions(Home.file("run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Environment.insert("DISPLAY", Display);
        Environment.insert("HOME", Home.path());
        Environment.insert("XDG_CONFIG_HOME", Home.file("config"));
        Environment.insert("XDG_CACHE_HOME", Home.file("cache"));
        Environment.insert("XDG_DATA_HOME", Home.file("data"));
        Environment.insert("XDG_RUNTIME_DIR", Home.file("run"));
        Environment.insert("NO_AT_BRIDGE", "1");
        // Without an address, the programs cannot reach the session bus of whoever runs the tests.
        Environment.remove("DBUS_SESSION_BUS_ADDRESS");
        // Environment reaches only the children started with it; the back ends start theirs from
        // this process's own environment, which Scoped changes and later restores.
        for (const QString &name : Environment.keys())
            if (name == "DISPLAY" || name == "HOME" || name.startsWith("XDG_"))
                Scoped.Set(name.toLatin1().constData(), Environment.value(name));

        // A 40 by 20 picture, red for x 0 to 19 and blue for x 20 to 39.
        Picture = Home.file("pic.bmp");
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::red);
        QPainter(&image).fillRect(20, 0, 20, 20, Qt::blue);
        EXPECT_TRUE(image.save(Picture, "BMP"));
        // A full-screen 480 by 200 picture, shown pixel for pixel: green, with a 10 by 10 yellow
        // square at the top left.
        Composed = Home.file("composed.bmp");
        QImage whole(480, 200, QImage::Format_RGB32);
        whole.fill(Qt::green);
        QPainter(&whole).fillRect(0, 0, 10, 10, Qt::yellow);
        EXPECT_TRUE(whole.save(Composed, "BMP"));
    }

    // The screen as shown: the root window with the windows on it.
    QImage Screenshot() const {
        // xcb_connect returns a connection even on failure, so it is disconnected on every path.
        xcb_connection_t *c = xcb_connect(Display.toLatin1().constData(), nullptr);
        QImage image;
        if (!xcb_connection_has_error(c)) {
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
            // Asks for all planes of the whole root in Z pixmap form, which at depth 24 is 4 bytes
            // a pixel; any other length leaves the image null. The copy is needed because the
            // pixels belong to the reply, which is freed next.
            auto *reply = xcb_get_image_reply(
                c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, 0, 0, 480, 200, ~0u), nullptr);
            if (reply && xcb_get_image_data_length(reply) == 480 * 200 * 4)
                image = QImage(xcb_get_image_data(reply), 480, 200, QImage::Format_RGB32).copy();
            std::free(reply);
        }
        xcb_disconnect(c);
        return image;
    }

    // Waits until the screen shows every probe (the desktop redraws on its own time), then
    // checks them.
    // Whether the screen shows the probes within the time.
    bool ScreenShows(const std::vector<Probe> &probes, int timeoutMs) const {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            const QImage shot = Screenshot();
            // A screenshot that failed counts as not showing the probes.
            bool all = !shot.isNull();
            for (const Probe &p : probes)
                all = all && QColor(shot.pixel(p.X, p.Y)) == p.Expected;
            if (all)
                return true;
            if (timer.elapsed() > timeoutMs)
                return false;
            QThread::msleep(100);
        }
    }

    void ExpectScreen(const std::vector<Probe> &probes, const char *label) const {
        QElapsedTimer timer;
        timer.start();
        QImage shot;
        for (;;) {
            shot = Screenshot();
            bool all = !shot.isNull();
            for (const Probe &p : probes)
                all = all && QColor(shot.pixel(p.X, p.Y)) == p.Expected;
            // Polls every 100 ms for up to 10 s, then checks every probe one by one, so a failure
            // names each pixel that differs.
            if (all || timer.elapsed() > 10000)
                break;
            QThread::msleep(100);
        }
        ASSERT_FALSE(shot.isNull()) << label;
        for (const Probe &p : probes)
            EXPECT_EQ(QColor(shot.pixel(p.X, p.Y)).name(), p.Expected.name())
                << label << " at " << p.X << "," << p.Y;
    }

    // Waits until the program's desktop window covers the root; the bare X11 back end must
    // then refuse, naming it, instead of setting a root nobody sees.
    void ExpectDesktopWindowOf(const QString &program) const {
        QElapsedTimer timer;
        timer.start();
        // Starting as applied makes the loop try at least once; it ends at the first refusal or
        // after 15 s.
        DesktopOutcome outcome{true, {}};
        while (outcome.Applied && timer.elapsed() < 15000) {
            QThread::msleep(200);
            outcome = X11RootDesktop(Display).Apply({Picture, WallpaperFit::Centre});
        }
        EXPECT_FALSE(outcome.Applied);
        EXPECT_TRUE(outcome.Message.contains("hidden under the desktop window of " + program))
            << outcome.Message.toStdString();
    }

    // The test picture with a black border, no monitor list, and not spanned.
    WallpaperSpec Spec(WallpaperFit fit) const { return {Picture, fit, Qt::black, {}, false}; }

    Child Server;
    TempFolder Home;
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    ScopedEnvironment Scoped;
    QString Display, Picture, Composed;
};

const QColor Red(Qt::red), Blue(Qt::blue), Black(Qt::black), Green(Qt::green), Yellow(Qt::yellow);
} // namespace

TEST_F(DesktopShellTest, LxdeDesktopShowsEachPlacement) {
    StartServer("pcmanfm");
    // An empty display means StartServer has already failed or skipped the test.
    if (Display.isEmpty())
        return;
    // Nothing to take the request: the command is stopped and the failure reported.
    const DesktopOutcome alone =
        PcmanfmDesktop(PcmanfmDesktop::Flavour::Lxde, {}, std::chrono::seconds(2))
            .Apply(Spec(WallpaperFit::Centre));
    EXPECT_FALSE(alone.Applied);
    EXPECT_EQ(alone.Message.toStdString(),
              "LXDE: pcmanfm did not answer within 2 s; is its desktop running?");

    Child desktop;
    ASSERT_TRUE(desktop.Start("pcmanfm", {"--desktop"}, Environment));
    // Until the desktop window is up, a placement request could reach a pcmanfm that is not yet
    // drawing.
    ExpectDesktopWindowOf("pcmanfm");

    PcmanfmDesktop lxde(PcmanfmDesktop::Flavour::Lxde);
    ASSERT_TRUE(lxde.Apply(Spec(WallpaperFit::Centre)).Applied);
    // Centred on 480 by 200, the picture covers x 220 to 259 and y 90 to 109: red at x 225, blue
    // at x 255, the black border at x 215 and in the corner.
    ExpectScreen({{225, 95, Red}, {255, 95, Blue}, {215, 95, Black}, {5, 5, Black}}, "centred");
    ASSERT_TRUE(lxde.Apply(Spec(WallpaperFit::Tile)).Applied);
    // Tiles repeat every 40 by 20 pixels: x 45 falls at 5 in a tile (red) and x 475 at 35 (blue),
    // y 25 in the second row.
    ExpectScreen({{5, 5, Red}, {25, 5, Blue}, {45, 25, Red}, {475, 195, Blue}}, "tiled");
    ASSERT_TRUE(lxde.Apply(Spec(WallpaperFit::Stretch)).Applied);
    // Stretched twelvefold across, red fills x 0 to 239 and blue x 240 to 479, so x 230 is red and
    // x 250 blue.
    ExpectScreen({{5, 5, Red}, {230, 195, Red}, {250, 5, Blue}, {475, 195, Blue}}, "stretched");
    ASSERT_TRUE(lxde.Apply({Composed, WallpaperFit::Composed, Qt::black, {}, false}).Applied);
    // Composed is shown unscaled, so the yellow square ends at 9,9 and green starts at 10,10.
    ExpectScreen({{0, 0, Yellow}, {9, 9, Yellow}, {10, 10, Green}, {479, 199, Green}}, "composed");
}

TEST_F(DesktopShellTest, LxqtDesktopShowsEachPlacement) {
    StartServer("pcmanfm-qt");
    if (Display.isEmpty())
        return;
    Child desktop;
    // Makes pcmanfm-qt draw on the Xvfb display even when the environment names another Qt
    // platform.
    Environment.insert("QT_QPA_PLATFORM", "xcb");
    ASSERT_TRUE(desktop.Start("pcmanfm-qt", {"--desktop"}, Environment));
    ExpectDesktopWindowOf("pcmanfm-qt");

    PcmanfmDesktop lxqt(PcmanfmDesktop::Flavour::Lxqt);
    ASSERT_TRUE(lxqt.Apply(Spec(WallpaperFit::Centre)).Applied);
    ExpectScreen({{225, 95, Red}, {255, 95, Blue}, {215, 95, Black}, {5, 5, Black}}, "centred");
    ASSERT_TRUE(lxqt.Apply(Spec(WallpaperFit::Tile)).Applied);
    ExpectScreen({{5, 5, Red}, {25, 5, Blue}}, "tiled");
    ASSERT_TRUE(lxqt.Apply(Spec(WallpaperFit::Stretch)).Applied);
    ExpectScreen({{5, 5, Red}, {230, 195, Red}, {250, 5, Blue}, {475, 195, Blue}}, "stretched");
    ASSERT_TRUE(lxqt.Apply({Composed, WallpaperFit::Composed, Qt::black, {}, false}).Applied);
    ExpectScreen({{0, 0, Yellow}, {9, 9, Yellow}, {10, 10, Green}, {479, 199, Green}}, "composed");
}

TEST_F(DesktopShellTest, XfceDesktopShowsEachPlacement) {
    StartServer("xfdesktop");
    if (Display.isEmpty())
        return;
    if (!HaveProgram("dbus-daemon")) {
        SKIP_WITHOUT_SOFTWARE("dbus-daemon is not installed");
        return;
    }
    // A bus daemon of the test's own; its environment carries the address xfdesktop and
    // XfceDesktop both use.
    PrivateBus bus(Environment);
    ASSERT_TRUE(bus.IsRunning());
    Child desktop;
    // Xvfb runs no window manager; xfdesktop waits for one unless told not to.
    ASSERT_TRUE(desktop.Start("xfdesktop", {"--disable-wm-check", "--sm-client-disable"},
                              bus.Environment()));
    // With no window manager it paints the root's background rather than map its window.
    ASSERT_TRUE(bus.WaitForName("org.xfce.xfdesktop", 20000));

    XfceDesktop xfce(bus.Connection());
    // A border unlike black, so the probes show the spec's colour was used rather than a default.
    const QColor border(0x10, 0x20, 0x30);
    WallpaperSpec spec = Spec(WallpaperFit::Centre);
    spec.Border = border;
    // Its backdrop settings are written a moment after it starts; they name its monitors.
    QElapsedTimer timer;
    timer.start();
    DesktopOutcome outcome = xfce.Apply(spec);
    // Retries every 200 ms for up to 15 s, until xfdesktop has written the backdrop settings Apply
    // needs.
    while (!outcome.Applied && timer.elapsed() < 15000) {
        QThread::msleep(200);
        outcome = xfce.Apply(spec);
    }
    ASSERT_TRUE(outcome.Applied) << outcome.Message.toStdString();
    ExpectScreen({{225, 95, Red}, {255, 95, Blue}, {215, 95, border}, {5, 5, border}}, "centred");
    // xfdesktop 4.18 on a loaded machine now and then drops a picture whose loading a later
    // change of the same backdrop cut short, and shows the colour alone; the same request
    // once more then shows it. Said on standard error when it happens.
    const auto applyAndExpect = [&](const WallpaperSpec &wanted, const std::vector<Probe> &probes,
                                    const char *label) {
        ASSERT_TRUE(xfce.Apply(wanted).Applied) << label;
        // The first wait is 10 s; after one repeat, ExpectScreen waits up to 10 s more and reports
        // each pixel.
        if (!ScreenShows(probes, 10000)) {
            std::fprintf(stderr, "xfdesktop did not show the %s picture; asked once more\n", label);
            ASSERT_TRUE(xfce.Apply(wanted).Applied) << label;
        }
        ExpectScreen(probes, label);
    };
    applyAndExpect(Spec(WallpaperFit::Tile), {{5, 5, Red}, {25, 5, Blue}, {45, 25, Red}}, "tiled");
    applyAndExpect(Spec(WallpaperFit::Stretch),
                   {{5, 5, Red}, {230, 195, Red}, {250, 5, Blue}, {475, 195, Blue}}, "stretched");
    applyAndExpect({Composed, WallpaperFit::Composed, Qt::black, {}, false},
                   {{0, 0, Yellow}, {9, 9, Yellow}, {10, 10, Green}, {479, 199, Green}},
                   "composed");
}

TEST(PcmanfmDesktopTest, ArgumentsNameTheFileAndTheModeEachFileManagerKnows) {
    using F = PcmanfmDesktop::Flavour;
    // Two monitors, the primary eDP-1 listed second with its own composed picture.
    const std::vector<MonitorWallpaper> twoMonitors = {
        {{"HDMI-1", QRect(1920, 0, 1280, 1024), false}, "/p/right.bmp"},
        {{"eDP-1", QRect(0, 0, 1920, 1080), true}, "/p/left.bmp"}};
    const struct {
        F Flavour;
        WallpaperSpec Spec;
        QStringList Expected;
    } cases[] = {
        {F::Lxde,
         {"/p/a b.bmp", WallpaperFit::Centre},
         {"--set-wallpaper=/p/a b.bmp", "--wallpaper-mode=center"}},
        {F::Lxde,
         {"/p/a.bmp", WallpaperFit::Tile},
         {"--set-wallpaper=/p/a.bmp", "--wallpaper-mode=tile"}},
        {F::Lxde,
         {"/p/a.bmp", WallpaperFit::Stretch},
         {"--set-wallpaper=/p/a.bmp", "--wallpaper-mode=stretch"}},
        {F::Lxde,
         {"/p/a.bmp", WallpaperFit::Composed},
         {"--set-wallpaper=/p/a.bmp", "--wallpaper-mode=crop"}},
        {F::Lxde,
         {"/p/span.bmp", WallpaperFit::Composed, Qt::black, {}, true},
         {"--set-wallpaper=/p/span.bmp", "--wallpaper-mode=screen"}},
        {F::Lxqt,
         {"/p/-a.bmp", WallpaperFit::Centre},
         {"--set-wallpaper", "/p/-a.bmp", "--wallpaper-mode", "center"}},
        {F::Lxqt,
         {"/p/a.bmp", WallpaperFit::Tile},
         {"--set-wallpaper", "/p/a.bmp", "--wallpaper-mode", "tile"}},
        {F::Lxqt,
         {"/p/a.bmp", WallpaperFit::Stretch},
         {"--set-wallpaper", "/p/a.bmp", "--wallpaper-mode", "stretch"}},
        // One file for every monitor: the primary's composition.
        {F::Lxqt,
         {"/p/right.bmp", WallpaperFit::Composed, Qt::black, twoMonitors, false},
         {"--set-wallpaper", "/p/left.bmp", "--wallpaper-mode", "zoom"}},
    };
    // Joining with '|' makes a mismatch print both lists as single readable strings.
    for (const auto &c : cases)
        EXPECT_EQ(PcmanfmDesktop::Arguments(c.Flavour, c.Spec).join('|').toStdString(),
                  c.Expected.join('|').toStdString());
}
