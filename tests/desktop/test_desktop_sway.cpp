// sway run headless (as an ordinary user: it refuses root), with screenshots by grim.
#include "desktop/SwayDesktop.h"
#include "DesktopTestProcesses.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QThread>

#include <csignal>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {
constexpr uid_t Nobody = 65534;

class SwayTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveProgram("sway") || !HaveProgram("swaybg") || !HaveProgram("grim"))
            SKIP_WITHOUT_SOFTWARE("sway, swaybg or grim is not installed");
        ASSERT_TRUE(Folder.isValid());
        Run = Folder.filePath("run");
        QDir().mkpath(Run);
        QFile::setPermissions(Folder.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                 QFile::ExeOwner | QFile::ReadOther |
                                                 QFile::ExeOther | QFile::ReadGroup |
                                                 QFile::ExeGroup);
        QFile::setPermissions(Run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile config(Folder.filePath("config"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("output HEADLESS-1 resolution 320x200\n");
        config.close();

        QStringList arguments = {"PATH=/usr/bin:/bin",
                                 "HOME=" + Folder.path(),
                                 "XDG_RUNTIME_DIR=" + Run,
                                 "WLR_BACKENDS=headless",
                                 "WLR_RENDERER=pixman",
                                 "WLR_LIBINPUT_NO_DEVICES=1",
                                 "sway",
                                 "-c",
                                 Folder.filePath("config")};
        if (geteuid() == 0) {
            ASSERT_EQ(chown(Run.toLocal8Bit().constData(), Nobody, Nobody), 0);
            arguments =
                QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "env", "-i"} +
                arguments;
            ASSERT_TRUE(Sway.Start("setpriv", arguments));
        } else {
            ASSERT_TRUE(Sway.Start("env", QStringList{"-i"} + arguments));
        }
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && (Socket().isEmpty() || !QFile::exists(Run + "/wayland-1")))
            QThread::msleep(50);
        if (Socket().isEmpty())
            GTEST_SKIP() << "sway does not run here: "
                         << Sway.Process().readAllStandardError().right(300).toStdString();

        // A red square with a blue right half, readable by the compositor's user.
        Picture = Folder.filePath("it's a \"$HOME\" picture #1.png");
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::red);
        QPainter(&image).fillRect(20, 0, 20, 20, Qt::blue);
        ASSERT_TRUE(image.save(Picture, "PNG"));
        QFile::setPermissions(Picture, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther |
                                           QFile::ReadGroup);
    }

    QString Socket() const {
        const QStringList sockets = QDir(Run).entryList({"sway-ipc.*.sock"}, QDir::System);
        return sockets.isEmpty() ? QString() : Run + "/" + sockets.first();
    }
    QProcessEnvironment WaylandEnvironment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("WAYLAND_DISPLAY", "wayland-1");
        environment.insert("XDG_RUNTIME_DIR", Run);
        return environment;
    }
    // Waits until the screen shows the expected colours (the background client draws a moment
    // after the command) and returns the last screenshot.
    QImage ScreenShowing(const std::vector<std::pair<QPoint, QColor>> &probes) {
        QImage shot;
        const QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            const QString file = Folder.filePath("shot.png");
            QFile::remove(file);
            RunForOutput("grim", {file}, WaylandEnvironment());
            shot = QImage(file);
            bool all = !shot.isNull();
            for (const auto &[point, colour] : probes)
                all = all && QColor(shot.pixel(point)) == colour;
            if (all)
                break;
            QThread::msleep(100);
        }
        return shot;
    }
    static void ExpectProbes(const QImage &shot,
                             const std::vector<std::pair<QPoint, QColor>> &probes,
                             const char *label) {
        ASSERT_FALSE(shot.isNull()) << label;
        for (const auto &[point, colour] : probes)
            EXPECT_EQ(QColor(shot.pixel(point)).name(), colour.name())
                << label << " at " << point.x() << "," << point.y();
    }

    QTemporaryDir Folder;
    QString Run;
    Child Sway;
    QString Picture;
};
} // namespace

TEST_F(SwayTest, IpcSetsEveryOutputWithThePlacementAndBlackBorder) {
    SwayDesktop desktop(Socket());
    const std::vector<std::pair<QPoint, QColor>> centred = {
        {{145, 95}, Qt::red}, {{175, 95}, Qt::blue}, {{5, 5}, Qt::black}, {{139, 95}, Qt::black}};
    DesktopOutcome outcome = desktop.Apply({Picture, WallpaperFit::Centre, Qt::black, {}, false});
    ASSERT_TRUE(outcome.Applied) << outcome.Message.toStdString();
    ExpectProbes(ScreenShowing(centred), centred, "centred");

    // Named outputs get their own command.
    WallpaperSpec stretched{Picture,
                            WallpaperFit::Stretch,
                            Qt::black,
                            {{{"HEADLESS-1", QRect(0, 0, 320, 200), true}, Picture}},
                            false};
    EXPECT_EQ(SwayDesktop::Commands(stretched).value(0).left(27), "output \"HEADLESS-1\" bg \"/tm");
    outcome = desktop.Apply(stretched);
    ASSERT_TRUE(outcome.Applied) << outcome.Message.toStdString();
    const std::vector<std::pair<QPoint, QColor>> full = {{{30, 30}, Qt::red},
                                                         {{290, 170}, Qt::blue}};
    ExpectProbes(ScreenShowing(full), full, "stretched");

    // sway itself answers success for a file it cannot open.
    const DesktopOutcome missing =
        desktop.Apply({Folder.filePath("gone.png"), WallpaperFit::Centre, Qt::black, {}, false});
    EXPECT_FALSE(missing.Applied);
    EXPECT_EQ(missing.Message,
              "sway: the picture " + Folder.filePath("gone.png") + " does not exist");
    const QString newline = Folder.filePath("two\nlines.png");
    ASSERT_TRUE(QFile::copy(Picture, newline));
    EXPECT_FALSE(desktop.Apply({newline, WallpaperFit::Centre, Qt::black, {}, false}).Applied);
    EXPECT_EQ(SwayDesktop("/nonexistent/sway.sock")
                  .Apply({Picture, WallpaperFit::Centre, Qt::black, {}, false})
                  .Message,
              "sway: cannot reach the compositor at /nonexistent/sway.sock");
}

TEST_F(SwayTest, SwaybgReplacesOnlyItsOwnPreviousProcess) {
    const QByteArray savedDisplay = qgetenv("WAYLAND_DISPLAY"),
                     savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("WAYLAND_DISPLAY", "wayland-1");
    qputenv("XDG_RUNTIME_DIR", Run.toLocal8Bit());
    const QString state = Folder.filePath("swaybg.pid");
    auto pidIn = [&] {
        QFile file(state);
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    };
    auto running = [](qint64 pid) {
        QFile stat(QString("/proc/%1/stat").arg(pid));
        // Gone, or ended and waiting to be reaped.
        return stat.open(QIODevice::ReadOnly) && !stat.readAll().contains(") Z ");
    };

    SwaybgDesktop desktop(state);
    ASSERT_TRUE(desktop.Apply({Picture, WallpaperFit::Centre, Qt::black, {}, false}).Applied);
    const qint64 first = pidIn();
    ASSERT_GT(first, 0);
    const std::vector<std::pair<QPoint, QColor>> centred = {{{145, 95}, Qt::red},
                                                            {{5, 5}, Qt::black}};
    ExpectProbes(ScreenShowing(centred), centred, "first swaybg");

    ASSERT_TRUE(desktop.Apply({Picture, WallpaperFit::Tile, Qt::black, {}, false}).Applied);
    const qint64 second = pidIn();
    EXPECT_NE(second, first);
    EXPECT_TRUE(running(second));
    QThread::msleep(200);
    EXPECT_FALSE(running(first));
    const std::vector<std::pair<QPoint, QColor>> tiled = {{{5, 5}, Qt::red}, {{25, 5}, Qt::blue}};
    ExpectProbes(ScreenShowing(tiled), tiled, "second swaybg");

    if (second > 0)
        ::kill(pid_t(second), SIGTERM);
    qputenv("WAYLAND_DISPLAY", savedDisplay);
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
}
