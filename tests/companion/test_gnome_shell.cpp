// pict4 in a GNOME session: a real GNOME Shell run headless on private buses with one and
// two virtual monitors, as an ordinary user. The shell's own screenshots show what it drew.
// Its software renderer draws every tiled background plain grey, so tiling is not judged here.
#include "CompanionFixture.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>

namespace {
const QRgb Red = qRgb(255, 0, 0), Lime = qRgb(0, 255, 0), Blue = qRgb(0, 0, 255),
           Yellow = qRgb(255, 255, 0), Black = qRgb(0, 0, 0);

bool Near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 40 && std::abs(qGreen(a) - qGreen(b)) <= 40 &&
           std::abs(qBlue(a) - qBlue(b)) <= 40;
}

struct Probe {
    QPoint At;
    QRgb Colour;
};

// Runs a command to its end, as the user the shell runs as.
int RunToEnd(const QString &program, const QStringList &arguments, QString *output = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}
} // namespace

class GnomeShell : public CompanionFixture {
protected:
    void SetUp() override {
        for (const char *program : {"gnome-shell", "dbus-daemon", "dbus-run-session", "gdbus"})
            if (QStandardPaths::findExecutable(program).isEmpty())
                SKIP_WITHOUT_SOFTWARE(std::string(program) + " is not installed");
        // The system's Python, which the packaged python3-dbusmock belongs to.
        if (RunToEnd("/usr/bin/python3", {"-c", "import dbusmock, dbus"}) != 0)
            SKIP_WITHOUT_SOFTWARE("python3-dbusmock is not installed");
        CompanionFixture::SetUp();
    }

    // Enables a list of the quadrant picture, once per placement, and runs pict4 once per
    // line in a session of the given monitors; returns the screenshot after each run.
    std::vector<QImage> ShotsAfterEachLine(const QStringList &placements,
                                           const QStringList &monitors) {
        // A headless shell now and then never draws under a loaded machine (it then shows no
        // screenshot at all); such a session is started once more from the beginning.
        QString failure;
        for (int attempt = 1; attempt <= 2; ++attempt) {
            std::vector<QImage> images = OneSession(placements, monitors, &failure);
            if (failure.isEmpty())
                return images;
            std::fprintf(stderr, "GNOME Shell session %d failed: %s\n", attempt,
                         failure.right(3000).toLocal8Bit().constData());
        }
        ADD_FAILURE() << failure.right(3000).toStdString();
        return {};
    }

    std::vector<QImage> OneSession(const QStringList &placements, const QStringList &monitors,
                                   QString *failure) {
        failure->clear();
        QImage quadrants(64, 32, QImage::Format_RGB32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x)
                quadrants.setPixel(x, y, y < 16 ? (x < 32 ? Red : Lime) : (x < 32 ? Blue : Yellow));
        const QString picture = Data.file("quadrants.bmp");
        EXPECT_TRUE(quadrants.save(picture, "BMP"));
        QStringList lines;
        for (const QString &placement : placements)
            lines << picture + "|" + placement;
        EnableWith(lines);
        // The working area of the primary monitor: every monitor its own best view.
        RegistryStore->WriteString(RootKey::LocalMachine, ProgramKey, "BestWidth", "320");
        RegistryStore->WriteString(RootKey::LocalMachine, ProgramKey, "BestHeight", "240");

        const QString shots = Store.file("shots"), run = Store.file("run");
        QDir().mkpath(shots);
        QDir().mkpath(run);
        QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QStringList environment = {"PATH=/usr/bin:/bin",
                                   "HOME=" + Store.file("home"),
                                   "XDG_RUNTIME_DIR=" + run,
                                   "XDG_DATA_HOME=" + Store.file("data"),
                                   "XDG_CONFIG_HOME=" + Store.file("config"),
                                   "XDG_CACHE_HOME=" + Store.file("cache")};
        QStringList command = environment;
        command << "bash" << PICTORA_DESKTOP_TEST_DIR "/gnome_shell_session.sh" << shots
                << PICTORA_PICT4 << QString::number(placements.size()) << "--";
        for (const QString &monitor : monitors)
            command << "--virtual-monitor" << monitor;
        QString output;
        int code = 0;
        if (geteuid() == 0) {
            // The shell runs as an ordinary user, which must reach the test's files.
            for (const QString &folder : {Store.path(), Data.path()}) {
                RunToEnd("chown", {"-R", "65534:65534", folder});
                RunToEnd("chmod", {"o+rx", folder});
            }
            code = RunToEnd(
                "setpriv",
                QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "env", "-i"} +
                    command,
                &output);
        } else {
            code = RunToEnd("env", QStringList{"-i"} + command, &output);
        }
        if (code != 0)
            *failure =
                QStringLiteral("the session ended with %1: %2").arg(code).arg(output.right(2000));
        std::vector<QImage> images;
        for (int i = 1; i <= placements.size(); ++i) {
            images.emplace_back(shots + QStringLiteral("/shot-%1.png").arg(i));
            QFile log(shots + QStringLiteral("/pict4-%1.log").arg(i));
            log.open(QIODevice::ReadOnly);
            Logs << QString::fromLocal8Bit(log.readAll());
        }
        if (failure->isEmpty() && std::any_of(images.begin(), images.end(),
                                              [](const QImage &image) { return image.isNull(); })) {
            QFile log(shots + "/gnome-shell.log");
            log.open(QIODevice::ReadOnly);
            *failure = QStringLiteral("a screenshot is missing; the shell said:\n") +
                       QString::fromLocal8Bit(log.readAll().right(3000));
        }
        return images;
    }

    void ExpectProbes(const QImage &shot, const std::vector<Probe> &probes, int line) {
        ASSERT_FALSE(shot.isNull()) << "line " << line << ": " << Logs.value(line).toStdString();
        for (const Probe &probe : probes)
            EXPECT_TRUE(Near(shot.pixel(probe.At), probe.Colour))
                << "line " << line << " at " << probe.At.x() << "," << probe.At.y() << ": "
                << QColor(shot.pixel(probe.At)).name().toStdString() << " instead of "
                << QColor(probe.Colour).name().toStdString() << "\n"
                << Logs.value(line).toStdString();
    }

    QStringList Logs;
};

// Centre, stretch and best view on a 320 x 240 monitor (the shell's top bar covers its top
// 30 pixels) and, with two monitors, a 160 x 120 one on its right. The quadrant picture is
// 64 x 32: centred at (128, 104) on the first and (368, 44) on the second; its best view
// is 320 x 160 at y = 40 and 160 x 80 at (320, 20).
TEST_F(GnomeShell, EachPlacementIsDrawnOnOneMonitor) {
    const std::vector<QImage> shots = ShotsAfterEachLine({"C", "S", "B"}, {"320x240"});
    ASSERT_EQ(shots.size(), 3u);
    ExpectProbes(shots[0], {{{140, 110}, Red}, {{180, 130}, Yellow}, {{60, 200}, Black}}, 0);
    ExpectProbes(shots[1],
                 {{{40, 60}, Red}, {{280, 60}, Lime}, {{40, 200}, Blue}, {{280, 200}, Yellow}}, 1);
    ExpectProbes(shots[2],
                 {{{40, 60}, Red}, {{280, 180}, Yellow}, {{60, 225}, Black}, {{160, 205}, Black}},
                 2);
}

TEST_F(GnomeShell, TwoMonitorsEachShowTheirOwnBestView) {
    const std::vector<Probe> centre = {{{140, 110}, Red},   {{180, 130}, Yellow},
                                       {{60, 200}, Black},  {{373, 49}, Red},
                                       {{428, 72}, Yellow}, {{330, 100}, Black}};
    const std::vector<Probe> stretch = {
        {{40, 60}, Red}, {{280, 200}, Yellow}, {{330, 10}, Red}, {{470, 110}, Yellow}};
    // One picture spanned over both: each monitor shows its own best view.
    const std::vector<Probe> best = {{{40, 60}, Red},    {{280, 180}, Yellow}, {{60, 225}, Black},
                                     {{330, 30}, Red},   {{470, 90}, Yellow},  {{400, 10}, Black},
                                     {{400, 110}, Black}};
    const std::vector<QImage> shots = ShotsAfterEachLine({"C", "S", "B"}, {"320x240", "160x120"});
    ASSERT_EQ(shots.size(), 3u);
    ExpectProbes(shots[0], centre, 0);
    ExpectProbes(shots[1], stretch, 1);
    ExpectProbes(shots[2], best, 2);
}
