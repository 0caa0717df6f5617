// pict4 in a KDE Plasma 5 session: KWin run headless with two virtual outputs (the second
// upright) and the real desktop shell with two activities, as an ordinary user. KWin's
// screenshots show what the shell drew; its scripting shows what every desktop holds.
#include "CompanionFixture.h"
#include "ScreenProbes.h"

#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>

#include <gtest/gtest.h>

namespace {
// The quadrant picture's colour at a point of an output it is tiled over from the top-left.
QRgb TiledColour(QPoint at) {
    const int x = at.x() % 64, y = at.y() % 32;
    return y < 16 ? (x < 32 ? Red : Lime) : (x < 32 ? Blue : Yellow);
}

// The outputs in KWin's workspace: a 640 x 480 one with the panel along its bottom 44
// rows, and on its right a 480 x 640 one.
const QPoint Upright(640, 0);

// Every process whose environment carries the marker, the session's own and those the
// bus or the shell started in sessions of their own.
std::vector<pid_t> ProcessesMarked(const QByteArray &marker) {
    std::vector<pid_t> found;
    QDirIterator proc("/proc", QDir::Dirs | QDir::NoDotAndDotDot);
    while (proc.hasNext()) {
        bool number = false;
        const pid_t pid = pid_t(proc.next().section('/', -1).toInt(&number));
        if (!number || pid == getpid())
            continue;
        QFile environ(proc.filePath() + "/environ");
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(marker))
            found.push_back(pid);
    }
    return found;
}

// Runs the session to its end in a process group of its own, bounded; then nothing of it
// is left running.
int RunSession(const QStringList &command, const QByteArray &marker, QString *output) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setChildProcessModifier([] { setpgid(0, 0); });
    process.start(command.first(), command.mid(1));
    process.waitForStarted(10000);
    const pid_t group = pid_t(process.processId());
    const bool ended = process.waitForFinished(240000);
    if (group > 0)
        kill(-group, SIGKILL);
    for (int round = 0; round < 50; ++round) {
        const std::vector<pid_t> left = ProcessesMarked(marker);
        if (left.empty())
            break;
        for (const pid_t pid : left)
            kill(pid, SIGKILL);
        QThread::msleep(100);
    }
    if (!ended) {
        process.waitForFinished(5000);
        *output = QString::fromLocal8Bit(process.readAll()) + "\n(the session ran out of time)";
        return -1;
    }
    *output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

int RunToEnd(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitCode();
}

// What one desktop holds: its activity, its screen's position, plugin, fill mode, image.
struct Held {
    QString Activity;
    QString Screen;
    QString Plugin;
    QString FillMode;
    QString Image;
};

std::vector<Held> ReadHeld(const QString &path) {
    QFile file(path);
    std::vector<Held> held;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return held;
    for (const QString &line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts))
        held.push_back({line.section(' ', 0, 0), line.section(' ', 1, 1), line.section(' ', 2, 2),
                        line.section(' ', 3, 3), QUrl(line.section(' ', 4)).toLocalFile()});
    return held;
}
} // namespace

class PlasmaShell : public CompanionFixture {
protected:
    void SetUp() override {
        for (const char *program : {"plasmashell", "kwin_wayland", "kscreen-doctor",
                                    "dbus-run-session", "dbus-update-activation-environment"})
            if (QStandardPaths::findExecutable(program).isEmpty())
                SKIP_WITHOUT_SOFTWARE(std::string(program) + " is not installed");
        if (RunToEnd("sh", {"-c", "ls /usr/lib/*/libexec/kactivitymanagerd"}) != 0)
            SKIP_WITHOUT_SOFTWARE("kactivitymanagerd is not installed");
        if (RunToEnd("/usr/bin/python3", {"-c", "import dbus"}) != 0)
            SKIP_WITHOUT_SOFTWARE("python3-dbus is not installed");
        CompanionFixture::SetUp();
    }

    // Enables a list of the quadrant picture, once per placement, and runs pict4 once per
    // line in one session; from line `locked` on the shell's wallpaper settings are locked.
    void RunLines(const QStringList &placements, int locked) {
        QImage quadrants(64, 32, QImage::Format_RGB32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x)
                quadrants.setPixel(x, y, y < 16 ? (x < 32 ? Red : Lime) : (x < 32 ? Blue : Yellow));
        Picture = Data.file("quadrants.bmp");
        ASSERT_TRUE(quadrants.save(Picture, "BMP"));
        QStringList lines;
        for (const QString &placement : placements)
            lines << Picture + "|" + placement;
        EnableWith(lines);
        // The working area of the first output: every output its own best view.
        RegistryStore->WriteString(RootKey::LocalMachine, ProgramKey, "BestWidth", "640");
        RegistryStore->WriteString(RootKey::LocalMachine, ProgramKey, "BestHeight", "480");

        Shots = Store.file("shots");
        const QString run = Store.file("run");
        QDir().mkpath(Shots);
        QDir().mkpath(run);
        QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray marker =
            "PICTORA_PLASMA_TEST=" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
        QStringList command = {"env",
                               "-i",
                               "PATH=/usr/bin:/bin",
                               QString::fromUtf8(marker),
                               "HOME=" + Store.file("home"),
                               "XDG_RUNTIME_DIR=" + run,
                               "XDG_DATA_HOME=" + Store.file("data"),
                               "XDG_CONFIG_HOME=" + Store.file("config"),
                               "XDG_CACHE_HOME=" + Store.file("cache"),
                               "bash",
                               PICTORA_DESKTOP_TEST_DIR "/plasma_session.sh",
                               Shots,
                               PICTORA_PICT4,
                               QString::number(placements.size()),
                               QString::number(locked)};
        if (geteuid() == 0) {
            // The session runs as an ordinary user, which must reach the test's files.
            for (const QString &folder : {Store.path(), Data.path()}) {
                RunToEnd("chown", {"-R", "65534:65534", folder});
                RunToEnd("chmod", {"o+rx", folder});
            }
            command = QStringList{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"} +
                      command;
        }
        QString output;
        const int code = RunSession(command, marker, &output);
        ASSERT_EQ(code, 0) << output.right(3000).toStdString() << "\n" << Log("plasmashell.log");
        for (int i = 1; i <= placements.size(); ++i) {
            ShotsTaken.emplace_back(Shots + QStringLiteral("/shot-%1.ppm").arg(i));
            HeldAfter.push_back(ReadHeld(Shots + QStringLiteral("/held-%1.txt").arg(i)));
            HeldText << QString::fromStdString(Log(QStringLiteral("held-%1.txt").arg(i)));
            Logs << QString::fromStdString(Log(QStringLiteral("pict4-%1.log").arg(i)));
        }
    }

    std::string Log(const QString &name) const {
        QFile log(Shots + "/" + name);
        log.open(QIODevice::ReadOnly);
        return log.readAll().right(3000).toStdString();
    }

    void ExpectProbes(int line, const std::vector<Probe> &probes) {
        const QImage &shot = ShotsTaken.at(size_t(line));
        ExpectProbesIn(shot, probes, line, Logs.value(line));
    }

    // Every desktop of both activities holds the image plugin with this fill mode; returns
    // each screen's image, the same in every activity.
    std::map<QString, QString> ExpectHeldEverywhere(int line, const QString &fillMode) {
        const std::vector<Held> &held = HeldAfter.at(size_t(line));
        std::set<QString> activities;
        std::map<QString, QString> images;
        for (const Held &desktop : held) {
            activities.insert(desktop.Activity);
            EXPECT_EQ(desktop.Plugin, "org.kde.image") << "line " << line;
            EXPECT_EQ(desktop.FillMode, fillMode) << "line " << line;
            if (images.count(desktop.Screen)) {
                EXPECT_EQ(desktop.Image, images[desktop.Screen])
                    << "line " << line << ", screen " << desktop.Screen.toStdString();
            }
            images[desktop.Screen] = desktop.Image;
        }
        EXPECT_EQ(activities.size(), 2u) << "line " << line;
        EXPECT_EQ(held.size(), 3u) << "line " << line << ":\n"
                                   << HeldText.value(line).toStdString();
        EXPECT_EQ(images.size(), 2u) << "line " << line;
        return images;
    }

    QString Picture, Shots;
    std::vector<QImage> ShotsTaken;
    std::vector<std::vector<Held>> HeldAfter;
    QStringList Logs, HeldText;
};

// The quadrant picture is 64 x 32 (red, lime / blue, yellow). Centred it lies at (288, 224)
// on the first output and (208, 304) on the upright one; stretched each quadrant fills a
// quarter; its best view is 640 x 320 at y = 80 and 480 x 240 at y = 200; tiled, each
// output starts with a whole picture at its top-left corner, where the shell's own tiling,
// laid out from the middle, starts with the lime quadrant. Then the shell's wallpaper
// settings are locked: tiles show again, pict4 says they are not kept, and the best view
// the lock holds stays on disk.
TEST_F(PlasmaShell, EachPlacementOnTwoOutputsInEveryActivityAndUnderALock) {
    RunLines({"C", "S", "N", "B", "N"}, 5);
    ASSERT_EQ(ShotsTaken.size(), 5u);
    const QPoint u = Upright;

    ExpectProbes(0, {{{300, 230}, Red},
                     {{340, 250}, Yellow},
                     {{100, 100}, Black},
                     {u + QPoint(220, 310), Red},
                     {u + QPoint(260, 330), Yellow},
                     {u + QPoint(50, 100), Black}});
    for (const auto &[screen, image] : ExpectHeldEverywhere(0, "6"))
        EXPECT_EQ(image, Picture) << screen.toStdString();

    ExpectProbes(1, {{{100, 100}, Red},
                     {{540, 100}, Lime},
                     {{100, 300}, Blue},
                     {{400, 300}, Yellow},
                     {u + QPoint(100, 100), Red},
                     {u + QPoint(380, 100), Lime},
                     {u + QPoint(100, 600), Blue},
                     {u + QPoint(380, 600), Yellow}});
    for (const auto &[screen, image] : ExpectHeldEverywhere(1, "0"))
        EXPECT_EQ(image, Picture) << screen.toStdString();

    std::vector<Probe> tiled;
    for (const QPoint origin : {QPoint(0, 0), u})
        for (const QPoint at : {QPoint(2, 2), QPoint(40, 2), QPoint(2, 20), QPoint(40, 20),
                                QPoint(66, 34), QPoint(130, 100)})
            tiled.push_back({origin + at, TiledColour(at)});
    ExpectProbes(2, tiled);
    const std::map<QString, QString> tiles = ExpectHeldEverywhere(2, "2");
    for (const auto &[screen, image] : tiles) {
        EXPECT_TRUE(image.startsWith(OwnFolder() + "/")) << image.toStdString();
        EXPECT_TRUE(image.contains("-tile-")) << image.toStdString();
    }

    const std::vector<Probe> best = {{{100, 120}, Red},
                                     {{540, 360}, Yellow},
                                     {{320, 40}, Black},
                                     {{320, 420}, Black},
                                     {u + QPoint(100, 240), Red},
                                     {u + QPoint(380, 400), Yellow},
                                     {u + QPoint(240, 100), Black},
                                     {u + QPoint(240, 560), Black}};
    ExpectProbes(3, best);
    const std::map<QString, QString> composed = ExpectHeldEverywhere(3, "2");
    for (const auto &[screen, image] : composed)
        EXPECT_TRUE(image.startsWith(OwnFolder() + "/")) << image.toStdString();
    // The tiles were recorded with their wallpaper and went when the next one showed.
    for (const auto &[screen, image] : tiles)
        EXPECT_FALSE(QFile::exists(image)) << image.toStdString();

    // Locked: the new tiles are on screen, and pict4 says at once what is true.
    ExpectProbes(4, tiled);
    const QRegularExpressionMatch run =
        QRegularExpression("exit (\\d+) after (\\d+) ms").match(Logs.value(4));
    EXPECT_EQ(run.captured(1), "0") << Logs.value(4).toStdString();
    EXPECT_LT(run.captured(2).toInt(), 10000) << Logs.value(4).toStdString();
    // Said once: by pict4, not by the back end as well.
    EXPECT_EQ(Logs.value(4).count("not kept for the next log-in"), 1)
        << Logs.value(4).toStdString();
    // The settings still name the best view, which the next log-in shows: its bitmaps
    // stay, recorded with the tiles now shown.
    EXPECT_EQ(ExpectHeldEverywhere(4, "2"), composed);
    const QStringList state = RecordedBitmaps(LoadLines(StateFile()));
    for (const auto &[screen, image] : composed) {
        EXPECT_TRUE(QFile::exists(image)) << image.toStdString();
        EXPECT_TRUE(state.contains(image)) << state.join(", ").toStdString();
    }
    EXPECT_EQ(state.filter("-tile-").size(), 2) << state.join(", ").toStdString();
    for (const QString &tile : state.filter("-tile-"))
        EXPECT_TRUE(QFile::exists(tile)) << tile.toStdString();
}
