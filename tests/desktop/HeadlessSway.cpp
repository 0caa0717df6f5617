/*
 * Runs sway headless in a temporary folder for one test and takes screenshots of it with grim.
 * Start writes a config for the first output, prepares the run folder, launches sway with a
 * cleared environment and then polls until its IPC socket and Wayland socket appear. Every other
 * method depends on that run folder: Environment points clients at it, Message and AddOutput drive
 * swaymsg through it, and ScreenShowing polls grim until the probed pixels match. Start must
 * succeed before any of them is used.
 */
#include "HeadlessSway.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {
// The user and group sway runs as when the test itself runs as root, because sway will not run as
// root; the run folder is handed to it first.
constexpr uid_t Nobody = 65534;
}

bool HeadlessSway::Start(const QString &firstOutput) {
    if (!Dir.isValid()) {
        Problem = "no temporary folder";
        return false;
    }
    // The run folder becomes sway's XDG_RUNTIME_DIR, where it creates both its Wayland socket and
    // its IPC socket.
    Run = Dir.filePath("run");
    QDir().mkpath(Run);
    // This must happen before the run folder is narrowed below: the temporary folder and the
    // folders above it need to be readable by the compositor's user for sway to read its config.
    ShareWithCompositor(Dir.path());
    // The runtime folder is limited to its owner; when running as root it is then given to Nobody.
    QFile::setPermissions(Run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile config(Dir.filePath("config"));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    // The config fixes the size of the first output only, e.g. "320x200" writes "output HEADLESS-1
    // resolution 320x200 position 0 0"; AddOutput numbers its outputs after this one.
    config.write("output HEADLESS-1 resolution " + firstOutput.toLatin1() + " position 0 0\n");
    config.close();

    // These assignments go to env -i, so sway sees only them and not the test's environment: the
    // headless back end, software rendering and no input devices.
    QStringList arguments = {"PATH=/usr/bin:/bin",
                             "HOME=" + Dir.path(),
                             "XDG_RUNTIME_DIR=" + Run,
                             "WLR_BACKENDS=headless",
                             "WLR_RENDERER=pixman",
                             "WLR_LIBINPUT_NO_DEVICES=1",
                             "sway",
                             "-c",
                             Dir.filePath("config")};
    bool started = false;
    // As root, the run folder is given to Nobody and sway is started through setpriv, which drops
    // the user, group and supplementary groups before env; otherwise only env -i is used, under
    // the current user.
    if (geteuid() == 0) {
        if (chown(Run.toLocal8Bit().constData(), Nobody, Nobody) != 0)
            return false;
        started = Sway.Start("setpriv", QStringList{"--reuid=65534", "--regid=65534",
                                                    "--clear-groups", "env", "-i"} +
                                            arguments);
    } else {
        started = Sway.Start("env", QStringList{"-i"} + arguments);
    }
    // Polls every 50 ms for up to 10 s until both the IPC socket and wayland-1 exist, since
    // Environment gives clients that display name.
    const QDeadlineTimer deadline(10000);
    while (started && !deadline.hasExpired() &&
           (Socket().isEmpty() || !QFile::exists(Run + "/wayland-1")))
        QThread::msleep(50);
    // Only the IPC socket decides success after the wait; when it is missing, the last 300 bytes
    // of sway's standard error become the reason.
    if (!started || Socket().isEmpty()) {
        Problem = "sway does not run here: " +
                  QString::fromLocal8Bit(Sway.Process().readAllStandardError().right(300));
        return false;
    }
    return true;
}

QString HeadlessSway::Socket() const {
    // QDir::System is needed because sockets are not regular files and would otherwise be filtered
    // out; with several matches the first one listed is used.
    const QStringList sockets = QDir(Run).entryList({"sway-ipc.*.sock"}, QDir::System);
    return sockets.isEmpty() ? QString() : Run + "/" + sockets.first();
}

QProcessEnvironment HeadlessSway::Environment() const {
    // Clients start from the caller's full environment, unlike sway itself, which was started with
    // a cleared one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("WAYLAND_DISPLAY", "wayland-1");
    environment.insert("XDG_RUNTIME_DIR", Run);
    environment.insert("SWAYSOCK", Socket());
    return environment;
}

QString HeadlessSway::Message(const QStringList &arguments) const {
    return RunForOutput("swaymsg", arguments, Environment());
}

// The name is counted here rather than read back from sway: with Outputs starting at 1 for the
// config's output, the first call returns HEADLESS-2 and the next HEADLESS-3.
QString HeadlessSway::AddOutput(const QString &size) {
    Message({"create_output"});
    const QString name = QStringLiteral("HEADLESS-%1").arg(++Outputs);
    Message({"output", name, "resolution", size});
    return name;
}

// Retries for up to 5 s, 100 ms apart, removing the old file each time so a stale shot is never
// read. It returns the last shot even if the probes never matched, so ExpectProbes can report the
// mismatch.
QImage HeadlessSway::ScreenShowing(const std::vector<std::pair<QPoint, QColor>> &probes,
                                   const QString &output) {
    QImage shot;
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        const QString file = Dir.filePath("shot.png");
        QFile::remove(file);
        RunForOutput("grim", output.isEmpty() ? QStringList{file} : QStringList{"-o", output, file},
                     Environment());
        shot = QImage(file);
        bool all = !shot.isNull();
        for (const auto &[point, colour] : probes)
            all = all && shot.valid(point) && QColor(shot.pixel(point)) == colour;
        if (all)
            break;
        QThread::msleep(100);
    }
    return shot;
}

void HeadlessSway::ShareWithCompositor(const QString &path) {
    // Climbs from the path through its parent folders until it reaches the root or a path that
    // does not exist. It adds read for others, plus execute for folders so they can be entered.
    for (QFileInfo info(path); !info.isRoot() && info.exists();
         info = QFileInfo(info.absolutePath())) {
        const QFile::Permissions wanted =
            QFile::ReadOther | (info.isDir() ? QFile::ExeOther : QFile::Permissions());
        // Only where something is missing: a chmod would drop /tmp's sticky bit.
        if ((info.permissions() & wanted) != wanted)
            QFile::setPermissions(info.filePath(), info.permissions() | wanted);
    }
}

// A null shot stops the test. Otherwise each probe is its own expectation, compared by colour name
// so that a failure prints readable values together with the point.
void ExpectProbes(const QImage &shot, const std::vector<std::pair<QPoint, QColor>> &probes,
                  const char *label) {
    ASSERT_FALSE(shot.isNull()) << label;
    for (const auto &[point, colour] : probes)
        EXPECT_EQ(QColor(shot.pixel(point)).name(), colour.name())
            << label << " at " << point.x() << "," << point.y();
}
