// sway run headless (as an ordinary user: it refuses root), with screenshots by grim.
#include "desktop/SwayDesktop.h"
#include "HeadlessSway.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {
// Fixture that skips when sway, swaybg or grim is missing or the headless compositor will not
// start, and otherwise gives each test a 40×20 picture whose left 20 columns are red and right 20
// blue, so a probe can tell where it was placed.
class SwayTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveProgram("sway") || !HaveProgram("swaybg") || !HaveProgram("grim"))
            SKIP_WITHOUT_SOFTWARE("sway, swaybg or grim is not installed");
        if (!Sway.Start())
            GTEST_SKIP() << Sway.Problem.toStdString();

        // A red square with a blue right half, readable by the compositor's user.
        Picture = Sway.Folder() + "/it's a \"$HOME\" picture #1.png";
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::red);
        // The temporary QPainter ends with this statement, so the blue half is painted before the
        // image is saved; columns 20 to 39 become blue.
        QPainter(&image).fillRect(20, 0, 20, 20, Qt::blue);
        ASSERT_TRUE(image.save(Picture, "PNG"));
        // Called only after the save succeeded, since the file has to exist before it can be
        // shared.
        HeadlessSway::ShareWithCompositor(Picture);
    }

    // Writes an 8×8 PNG of one colour named after name into the compositor's folder and returns
    // its path; the save result is not checked, so a failed write only shows later as a wrong
    // probe colour.
    QString Plain(const QString &name, const QColor &colour) {
        const QString file = Sway.Folder() + "/" + name + ".png";
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(colour);
        image.save(file, "PNG");
        HeadlessSway::ShareWithCompositor(file);
        return file;
    }

    QString Socket() const { return Sway.Socket(); }
    // Each probe pairs a point with the colour expected there; an empty output name leaves the
    // choice of output to HeadlessSway.
    QImage ScreenShowing(const std::vector<std::pair<QPoint, QColor>> &probes,
                         const QString &output = QString()) {
        return Sway.ScreenShowing(probes, output);
    }

    HeadlessSway Sway;
    QString Picture;
};

// Sets WAYLAND_DISPLAY and XDG_RUNTIME_DIR for swaybg started by the test process itself.
class ClientOf {
public:
    // Remembers the caller's two variables before overwriting them, and the destructor puts them
    // back, so only processes started while this object lives see the compositor's values; it has
    // to be constructed before the swaybg it is meant for is started.
    explicit ClientOf(const HeadlessSway &sway)
        : Display(qgetenv("WAYLAND_DISPLAY")), Runtime(qgetenv("XDG_RUNTIME_DIR")) {
        qputenv("WAYLAND_DISPLAY", "wayland-1");
        qputenv("XDG_RUNTIME_DIR", sway.RunFolder().toLocal8Bit());
    }
    ~ClientOf() {
        qputenv("WAYLAND_DISPLAY", Display);
        qputenv("XDG_RUNTIME_DIR", Runtime);
    }

private:
    QByteArray Display, Runtime;
};
} // namespace

// The headless output is 320×200, so the centred 40×20 picture starts at x (320-40)/2 = 140 and y
// (200-20)/2 = 90: 145 is red, 175 (past 160) blue, and 139 lies just left of it on the black
// border.
TEST_F(SwayTest, IpcSetsEveryOutputWithThePlacementAndBlackBorder) {
    SwayDesktop desktop(Socket());
    const std::vector<std::pair<QPoint, QColor>> centred = {
        {{145, 95}, Qt::red}, {{175, 95}, Qt::blue}, {{5, 5}, Qt::black}, {{139, 95}, Qt::black}};
    DesktopOutcome outcome = desktop.Apply({Picture, WallpaperFit::Centre, Qt::black, {}, false});
    ASSERT_TRUE(outcome.Applied) << outcome.Message.toStdString();
    ExpectProbes(ScreenShowing(centred), centred, "centred");

    // Named outputs get their own command, after the one for every output.
    WallpaperSpec stretched{Picture,
                            WallpaperFit::Stretch,
                            Qt::black,
                            {{{"HEADLESS-1", QRect(0, 0, 320, 200), true}, Picture}},
                            false};
    // Only the leading characters are compared, the output target and the opening quote of the
    // path, which lies under /tmp; the second command names HEADLESS-1.
    EXPECT_EQ(SwayDesktop::Commands(stretched).value(0).left(18), "output \"*\" bg \"/tm");
    EXPECT_EQ(SwayDesktop::Commands(stretched).value(1).left(27), "output \"HEADLESS-1\" bg \"/tm");
    outcome = desktop.Apply(stretched);
    ASSERT_TRUE(outcome.Applied) << outcome.Message.toStdString();
    // Stretched to 320×200 the picture is scaled eight times across, so red covers x 0 to 159 and
    // blue 160 to 319.
    const std::vector<std::pair<QPoint, QColor>> full = {{{30, 30}, Qt::red},
                                                         {{290, 170}, Qt::blue}};
    ExpectProbes(ScreenShowing(full), full, "stretched");

    // sway itself answers success for a file it cannot open.
    const QString gone = Sway.Folder() + "/gone.png";
    const DesktopOutcome missing =
        desktop.Apply({gone, WallpaperFit::Centre, Qt::black, {}, false});
    EXPECT_FALSE(missing.Applied);
    // The failure is reported by SwayDesktop with the full path in the message, not by sway.
    EXPECT_EQ(missing.Message, "sway: the picture " + gone + " does not exist");
    // A copy of the picture under a name with a line break: the file exists and is readable, yet
    // Apply must not report it applied.
    const QString newline = Sway.Folder() + "/two\nlines.png";
    ASSERT_TRUE(QFile::copy(Picture, newline));
    EXPECT_FALSE(desktop.Apply({newline, WallpaperFit::Centre, Qt::black, {}, false}).Applied);
    // A socket path where nothing listens gives a message naming that path.
    EXPECT_EQ(SwayDesktop("/nonexistent/sway.sock")
                  .Apply({Picture, WallpaperFit::Centre, Qt::black, {}, false})
                  .Message,
              "sway: cannot reach the compositor at /nonexistent/sway.sock");
}

// Each monitor shows its own file, and a monitor plugged in later the primary's, which the
// program keeps while it is shown: never an earlier file that has been deleted since.
TEST_F(SwayTest, AMonitorPluggedInLaterShowsThePrimarysFile) {
    // AddOutput returns the name sway gave the new 200×300 output, which is compared below with
    // what Outputs reports.
    const QString second = Sway.AddOutput("200x300");
    // Outputs is dereferenced without a check, so the test relies on the compositor answering; the
    // first listed output is the one marked primary.
    const std::vector<Monitor> outputs = *SwayDesktop::Outputs(Socket());
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0].Name, "HEADLESS-1");
    EXPECT_EQ(outputs[0].Geometry.size(), QSize(320, 200));
    EXPECT_TRUE(outputs[0].Primary);
    EXPECT_EQ(outputs[1].Name, second);
    EXPECT_EQ(outputs[1].Geometry.size(), QSize(200, 300));

    SwayDesktop desktop(Socket());
    const QString earlier = Plain("earlier", Qt::yellow);
    // A full-screen yellow picture set for every output first, so sway has an earlier file that is
    // later deleted.
    ASSERT_TRUE(desktop.Apply({earlier, WallpaperFit::Stretch, Qt::black, {}, false}).Applied);
    const QString primary = Plain("primary", Qt::green), other = Plain("other", Qt::blue);
    const WallpaperSpec each{primary,
                             WallpaperFit::Composed,
                             Qt::black,
                             {{outputs[0], primary}, {outputs[1], other}},
                             false};
    ASSERT_TRUE(desktop.Apply(each).Applied);
    // Point 100,100 lies inside both outputs, 320×200 and 200×300, so the same probe checks that
    // each shows its own file.
    ExpectProbes(ScreenShowing({{{100, 100}, Qt::green}}, "HEADLESS-1"), {{{100, 100}, Qt::green}},
                 "primary");
    ExpectProbes(ScreenShowing({{{100, 100}, Qt::blue}}, second), {{{100, 100}, Qt::blue}},
                 "second");
    QFile::remove(earlier);

    // The new 240×180 output is probed at its centre, 120,90, and must show the primary's green.
    const QString later = Sway.AddOutput("240x180");
    ExpectProbes(ScreenShowing({{{120, 90}, Qt::green}}, later), {{{120, 90}, Qt::green}},
                 "plugged in later");
}

// Parses a canned answer: the inactive HDMI-A-1 is dropped, eDP-1 at scale 2 grows from 960×540 to
// 1920×1080, and DP-2's x of 960 becomes 1920, the right edge of eDP-1 in device pixels, while its
// width stays 1080 at scale 1; the first listed output is primary even though DP-2 is the focused
// one.
TEST(SwayOutputs, ActiveOutputsInDevicePixelsFirstListedPrimary) {
    const QByteArray answer = R"([
        {"name": "eDP-1", "active": true, "scale": 2.0, "focused": false,
         "rect": {"x": 0, "y": 0, "width": 960, "height": 540}},
        {"name": "HDMI-A-1", "active": false, "scale": -1.0,
         "rect": {"x": 0, "y": 0, "width": 0, "height": 0}},
        {"name": "DP-2", "active": true, "scale": 1.0, "focused": true,
         "rect": {"x": 960, "y": 0, "width": 1080, "height": 1920}}
    ])";
    const std::vector<Monitor> monitors = SwayDesktop::ParseOutputs(answer);
    ASSERT_EQ(monitors.size(), 2u);
    EXPECT_EQ(monitors[0].Name, "eDP-1");
    EXPECT_TRUE(monitors[0].Primary);
    EXPECT_EQ(monitors[0].Geometry, QRect(0, 0, 1920, 1080));
    EXPECT_EQ(monitors[1].Name, "DP-2");
    EXPECT_FALSE(monitors[1].Primary);
    EXPECT_EQ(monitors[1].Geometry, QRect(1920, 0, 1080, 1920));
    // Unparsable text yields an empty list, while an unreachable socket yields no value at all, so
    // callers can tell the two apart.
    EXPECT_TRUE(SwayDesktop::ParseOutputs("not json").empty());
    EXPECT_FALSE(SwayDesktop::Outputs("/nonexistent/sway.sock").has_value());
}

TEST_F(SwayTest, SwaybgReplacesOnlyItsOwnPreviousProcess) {
    // Constructed first so that swaybg started by Apply inherits the compositor's display and
    // runtime folder.
    const ClientOf client(Sway);
    const QString state = Sway.Folder() + "/swaybg.pid";
    auto pidIn = [&] {
        QFile file(state);
        // Gives 0 when the file cannot be opened or does not hold a number, which the ASSERT_GT
        // below rejects.
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    };

    SwaybgDesktop desktop(state);
    ASSERT_TRUE(desktop.Apply({Picture, WallpaperFit::Centre, Qt::black, {}, false}).Applied);
    const qint64 first = pidIn();
    ASSERT_GT(first, 0);
    const std::vector<std::pair<QPoint, QColor>> centred = {{{145, 95}, Qt::red},
                                                            {{5, 5}, Qt::black}};
    ExpectProbes(ScreenShowing(centred), centred, "first swaybg");

    // A second Apply must start a new swaybg with a new pid; the old one is checked only after a
    // 200 ms pause, since it need not be gone the moment Apply returns.
    ASSERT_TRUE(desktop.Apply({Picture, WallpaperFit::Tile, Qt::black, {}, false}).Applied);
    const qint64 second = pidIn();
    EXPECT_NE(second, first);
    EXPECT_TRUE(SwaybgDesktop::IsRunning(second));
    QThread::msleep(200);
    EXPECT_FALSE(SwaybgDesktop::IsRunning(first));
    // Tiled from the corner, the 40×20 picture repeats every 40 columns: x 5 is red and x 25 blue.
    const std::vector<std::pair<QPoint, QColor>> tiled = {{{5, 5}, Qt::red}, {{25, 5}, Qt::blue}};
    ExpectProbes(ScreenShowing(tiled), tiled, "second swaybg");

    // The guard matters because kill with pid 0 would signal the whole process group, this test
    // included.
    if (second > 0)
        ::kill(pid_t(second), SIGTERM);
}

// The started process keeps none of our descriptors, and one that ends at once is noticed
// even while it waits, ended, to be reaped (here by us: a parent that does not reap).
TEST(Swaybg, StartsDetachedAndAFailedStartIsReported) {
    TempFolder folder;
    // Writes a shell script named swaybg in a subfolder called name, executable by the owner only,
    // and returns its path.
    auto script = [&](const QString &name, const QByteArray &body) {
        const QString file = folder.file(name + "/swaybg");
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write("#!/bin/sh\n" + body);
        out.close();
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return file;
    };
    const QString picture = folder.file("p.png");
    QImage(4, 4, QImage::Format_RGB32).save(picture, "PNG");

    const QString sleeper = script("sleeper", "exec sleep 30\n");
    QString error;
    // StartDetached returns the new pid, or 0 with error filled in.
    const qint64 pid = SwaybgDesktop::StartDetached(sleeper, {}, &error);
    ASSERT_GT(pid, 0) << error.toStdString();
    EXPECT_TRUE(SwaybgDesktop::IsRunning(pid));
    // The pause lets the script exec sleep before its open descriptors are listed; every one left
    // must point at /dev/null.
    QThread::msleep(200);
    QStringList held;
    for (const QFileInfo &fd :
         QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryInfoList(QDir::System | QDir::Files))
        if (fd.symLinkTarget() != "/dev/null")
            held << fd.fileName() + " -> " + fd.symLinkTarget();
    EXPECT_EQ(held, QStringList());
    EXPECT_NE(getsid(pid_t(pid)), getsid(0)); // a session of its own
    ::kill(pid_t(pid), SIGTERM);

    // As a subreaper this process receives orphaned descendants instead of init; since it never
    // waits on them, the failing script stays an unreaped zombie, and Apply must still tell that
    // it ended.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const QString failing = script("failing", "exit 1\n");
    const DesktopOutcome outcome =
        SwaybgDesktop(folder.file("pid"), failing).Apply({picture, WallpaperFit::Centre});
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    EXPECT_FALSE(outcome.Applied);
    EXPECT_EQ(outcome.Message,
              "swaybg: " + failing + " ended at once; is this a wlroots compositor?");
    // After a failed start no pid file is left behind.
    EXPECT_FALSE(QFile::exists(folder.file("pid")));

    // A program that does not exist gives pid 0 and an error that begins with the path and then
    // gives the reason.
    EXPECT_EQ(SwaybgDesktop::StartDetached(folder.file("none/swaybg"), {}, &error), 0);
    EXPECT_TRUE(error.startsWith("cannot start " + folder.file("none/swaybg") + ": "))
        << error.toStdString();
}
