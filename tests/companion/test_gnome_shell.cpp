// pict4 in a GNOME session: a real GNOME Shell run headless on private buses with one and
// two virtual monitors, as an ordinary user. The shell's own screenshots show what it drew.
// Its software renderer draws every tiled background plain grey, so tiling is not judged here.
#include "CompanionFixture.h"
#include "ScreenProbes.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace {
// Runs a command to its end, at most `timeoutMs`, as the user the shell runs as.
int RunToEnd(const QString &program, const QStringList &arguments, QString *output = nullptr,
             int timeoutMs = 30000) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Every process started under this one, however deep, with its state ('Z' once it has
// ended): as the subreaper of what it starts, this process also becomes the parent of
// daemons that forked away from their own parent.
std::map<pid_t, char> Descendants() {
    std::map<pid_t, std::pair<pid_t, char>> processes;
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        QFile stat("/proc/" + entry + "/stat");
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...", the name possibly holding spaces and parentheses.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && !fields[0].isEmpty())
            processes[pid] = {fields[1].toInt(), fields[0][0]};
    }
    std::map<pid_t, char> found;
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto &[pid, process] : processes)
            if ((process.first == getpid() || found.count(process.first)) &&
                found.emplace(pid, process.second).second)
                grew = true;
    }
    return found;
}

QString ProcessName(pid_t pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed()
                                          : QString();
}

// Reaps what has ended among this process's children; returns the descendants still
// running.
std::vector<pid_t> Running() {
    std::vector<pid_t> running;
    for (const auto &[pid, state] : Descendants())
        if (state == 'Z')
            waitpid(pid, nullptr, WNOHANG); // only this process's own children can be reaped
        else
            running.push_back(pid);
    return running;
}

// Gives what the session left a second to end by itself, then kills the rest; returns the
// names of those it killed.
QStringList EndLeftovers() {
    std::vector<pid_t> running = Running();
    for (int wait = 0; wait < 20 && !running.empty(); ++wait) {
        usleep(50000);
        running = Running();
    }
    QStringList killed;
    for (pid_t pid : running)
        killed << ProcessName(pid);
    // The children of those killed become this process's children, to be killed in turn.
    for (int round = 0; round < 100 && !Descendants().empty(); ++round) {
        for (pid_t pid : Running())
            kill(pid, SIGKILL);
        usleep(20000);
    }
    return killed;
}
} // namespace

class GnomeShell : public CompanionFixture {
protected:
    void SetUp() override {
        for (const char *program : {"gnome-shell", "dbus-daemon", "dbus-run-session", "gdbus"})
            if (QStandardPaths::findExecutable(program).isEmpty())
                SKIP_WITHOUT_SOFTWARE(std::string(program) + " is not installed");
        // The system's Python, which the packaged python3-dbusmock belongs to.
        if (RunToEnd("/usr/bin/python3",
                     {"-c", "import dbusmock, dbus, gi; gi.require_version('GdkPixbuf', '2.0')"}) !=
            0)
            SKIP_WITHOUT_SOFTWARE("python3-dbusmock or GdkPixbuf's introspection data is not "
                                  "installed");
        // Whatever the session leaves, even a daemon that left its parent, ends up a child of
        // this process, where the test can end it.
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        CompanionFixture::SetUp();
    }

    void TearDown() override {
        EndLeftovers();
        CompanionFixture::TearDown();
    }

    // Enables a list of the quadrant picture, once per placement, and runs pict4 once per
    // line in a session of the given monitors; returns the screenshot after each run, taken
    // once the shell shows that line's probes or, failing that, after half a minute.
    std::vector<QImage> ShotsAfterEachLine(const QStringList &placements,
                                           const std::vector<std::vector<Probe>> &probes,
                                           const QStringList &monitors) {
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
        for (size_t line = 0; line < probes.size(); ++line) {
            QFile file(shots + QStringLiteral("/probes-%1.txt").arg(line + 1));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            for (const Probe &probe : probes[line])
                file.write(QStringLiteral("%1 %2 %3\n")
                               .arg(probe.At.x())
                               .arg(probe.At.y())
                               .arg(QColor(probe.Colour).name().mid(1))
                               .toLatin1());
        }
        QStringList command = {"PATH=/usr/bin:/bin",
                               "HOME=" + Store.file("home"),
                               "XDG_RUNTIME_DIR=" + run,
                               "XDG_DATA_HOME=" + Store.file("data"),
                               "XDG_CONFIG_HOME=" + Store.file("config"),
                               "XDG_CACHE_HOME=" + Store.file("cache"),
                               "SHELL_PRELOAD=" PICTORA_SHELL_PRELOAD,
                               "bash",
                               PICTORA_DESKTOP_TEST_DIR "/gnome_shell_session.sh",
                               shots,
                               PICTORA_PICT4,
                               QString::number(placements.size()),
                               "--"};
        for (const QString &monitor : monitors)
            command << "--virtual-monitor" << monitor;
        if (geteuid() == 0) {
            // The shell runs as an ordinary user, which must reach the test's files.
            for (const QString &folder : {Store.path(), Data.path()}) {
                RunToEnd("chown", {"-R", "65534:65534", folder});
                RunToEnd("chmod", {"o+rx", folder});
            }
            command = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "env", "-i"} +
                      command;
        } else {
            command.prepend("-i");
        }
        // Each step of the session is bounded (the shell's start 60 s, each pict4 run 30 s,
        // each wait for the screen 45 s); this bounds the whole.
        QString output;
        const int code = RunToEnd(geteuid() == 0 ? "setpriv" : "env", command, &output, SessionMs);
        const QStringList left = EndLeftovers();

        QString log = ReadAll(shots + "/steps.log");
        if (!left.isEmpty())
            log += "killed after the session: " + left.join(", ") + "\n";
        std::vector<QImage> images;
        for (int i = 1; i <= placements.size(); ++i) {
            images.emplace_back(shots + QStringLiteral("/shot-%1.png").arg(i));
            Logs << ReadAll(shots + QStringLiteral("/pict4-%1.log").arg(i));
        }
        if (code != 0)
            ADD_FAILURE() << "the session "
                          << (code == -1
                                  ? QStringLiteral("ran out of its %1 s").arg(SessionMs / 1000)
                                  : QStringLiteral("ended with %1").arg(code))
                                 .toStdString()
                          << "; its steps:\n"
                          << log.toStdString() << output.right(2000).toStdString()
                          << "\nthe shell said:\n"
                          << ReadAll(shots + "/gnome-shell.log").right(3000).toStdString();
        else
            std::fprintf(stderr, "%s", log.toLocal8Bit().constData());
        return images;
    }

    static QString ReadAll(const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }

    void ExpectProbes(const QImage &shot, const std::vector<Probe> &probes, int line) {
        ExpectProbesIn(shot, probes, line, Logs.value(line));
    }

    static constexpr int SessionMs = 240000;
    QStringList Logs;
};

// Centre, stretch and best view on a 320 x 240 monitor (the shell's top bar covers its top
// 30 pixels) and, with two monitors, a 160 x 120 one on its right. The quadrant picture is
// 64 x 32: centred at (128, 104) on the first and (368, 44) on the second; its best view
// is 320 x 160 at y = 40 and 160 x 80 at (320, 20).
TEST_F(GnomeShell, EachPlacementIsDrawnOnOneMonitor) {
    const std::vector<std::vector<Probe>> probes = {
        {{{140, 110}, Red}, {{180, 130}, Yellow}, {{60, 200}, Black}},
        {{{40, 60}, Red}, {{280, 60}, Lime}, {{40, 200}, Blue}, {{280, 200}, Yellow}},
        {{{40, 60}, Red}, {{280, 180}, Yellow}, {{60, 225}, Black}, {{160, 205}, Black}}};
    const std::vector<QImage> shots = ShotsAfterEachLine({"C", "S", "B"}, probes, {"320x240"});
    ASSERT_EQ(shots.size(), 3u);
    for (int line = 0; line < 3; ++line)
        ExpectProbes(shots[line], probes[line], line);
}

TEST_F(GnomeShell, TwoMonitorsEachShowTheirOwnBestView) {
    const std::vector<std::vector<Probe>> probes = {
        // Centred on each.
        {{{140, 110}, Red},
         {{180, 130}, Yellow},
         {{60, 200}, Black},
         {{373, 49}, Red},
         {{428, 72}, Yellow},
         {{330, 100}, Black}},
        // Stretched over each.
        {{{40, 60}, Red}, {{280, 200}, Yellow}, {{330, 10}, Red}, {{470, 110}, Yellow}},
        // One picture spanned over both: each monitor shows its own best view.
        {{{40, 60}, Red},
         {{280, 180}, Yellow},
         {{60, 225}, Black},
         {{330, 30}, Red},
         {{470, 90}, Yellow},
         {{400, 10}, Black},
         {{400, 110}, Black}}};
    const std::vector<QImage> shots =
        ShotsAfterEachLine({"C", "S", "B"}, probes, {"320x240", "160x120"});
    ASSERT_EQ(shots.size(), 3u);
    for (int line = 0; line < 3; ++line)
        ExpectProbes(shots[line], probes[line], line);
}
