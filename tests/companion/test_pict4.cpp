// The real pict4, started as the desktop or a key binding starts it.
#include "activation/ActivationLock.h"
#include "app/Unit2.h"
#include "CompanionFixture.h"
#include "imaging/JpegCodec.h"
#include "imaging/Pictures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#ifdef Q_OS_LINUX
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
extern char **environ;
#endif

namespace {
QByteArray ReadAllOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Pict4Run {
    int ExitCode = -1;
    bool Crashed = true;
    QString Error; // standard error
};
} // namespace

class Pict4 : public CompanionFixture {
protected:
    void SetUp() override {
        CompanionFixture::SetUp();
        if (!QFile::exists("/usr/share/glib-2.0/schemas/org.gnome.desktop.background.gschema.xml"))
            SKIP_WITHOUT_SOFTWARE("gsettings-desktop-schemas is not installed");
    }

    // The environment of a GNOME log-in without a display, pointed at the test's folders:
    // the real GSettings take the wallpaper, in a keyfile of the test's own.
    QProcessEnvironment Environment() const {
        QProcessEnvironment env = NoDesktopEnvironment();
        env.insert("XDG_CURRENT_DESKTOP", "GNOME");
        env.insert("GSETTINGS_BACKEND", "keyfile");
        return env;
    }
    // A session that no desktop back end fits.
    QProcessEnvironment NoDesktopEnvironment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name :
             {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CURRENT_DESKTOP",
              "XDG_SESSION_TYPE", "SWAYSOCK", "DBUS_SESSION_BUS_ADDRESS", "GSETTINGS_BACKEND"})
            env.remove(name);
        env.insert("XDG_DATA_HOME", Store.file("data"));
        env.insert("XDG_CONFIG_HOME", Store.file("config"));
        env.insert("XDG_CACHE_HOME", Store.file("cache"));
        env.insert("XDG_RUNTIME_DIR", Store.file("runtime"));
        QDir().mkpath(Store.file("runtime"));
        QFile::setPermissions(Store.file("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return env;
    }

    std::unique_ptr<QProcess> Start(const QStringList &arguments = {},
                                    const QProcessEnvironment &env = {}) const {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env.isEmpty() ? Environment() : env);
        process->start(QStringLiteral(PICTORA_PICT4), arguments);
        return process;
    }

    static Pict4Run Finish(QProcess &process) {
        Pict4Run run;
        if (!process.waitForFinished(60000))
            process.kill();
        run.Crashed = process.exitStatus() != QProcess::NormalExit;
        run.ExitCode = process.exitCode();
        run.Error = QString::fromLocal8Bit(process.readAllStandardError());
        return run;
    }

    Pict4Run RunPict4(const QStringList &arguments = {},
                      const QProcessEnvironment &env = {}) const {
        const auto process = Start(arguments, env);
        return Finish(*process);
    }

    // A list of bitmaps shown as they are and JPEGs converted, one picture per line.
    QStringList Pictures(int count) {
        QStringList lines;
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0'));
            if (i % 2) {
                WriteTestJpeg(Data.file(name + ".jpg"), 16, 12);
                lines << Data.file(name + ".jpg") + "|S";
            } else {
                WriteTestBmp(Data.file(name + ".bmp"), 16, 12);
                lines << Data.file(name + ".bmp") + "|C";
            }
        }
        return lines;
    }
};

TEST_F(Pict4, ReportsSkippedLinesAndSaysWhatItDoes) {
    WriteTestBmp(Data.file("good.bmp"), 16, 12);
    EnableWith({Data.file("good.bmp") + "|C", Data.file("gone.jpg") + "|S", "no placement"}, 1);
    const Pict4Run run = RunPict4({"--next"});
    EXPECT_FALSE(run.Crashed);
    EXPECT_EQ(run.ExitCode, 0) << run.Error.toStdString();
    EXPECT_TRUE(
        run.Error.contains("skipped line 2 \"" + Data.file("gone.jpg") + "|S\": Cannot open file"))
        << run.Error.toStdString();
    EXPECT_TRUE(run.Error.contains("skipped line 3 \"no placement\": no \"|\""))
        << run.Error.toStdString();
    EXPECT_EQ(Wallpaper(), Data.file("good.bmp"));
    EXPECT_EQ(Position(), "1");

    // Nothing to show: nothing changes, and the status says so.
    SaveLines(ExportList(), {"", Data.file("gone.jpg") + "|C"});
    const Pict4Run none = RunPict4();
    EXPECT_EQ(none.ExitCode, 1);
    EXPECT_TRUE(none.Error.contains("no line of the exported list")) << none.Error.toStdString();
    EXPECT_EQ(Position(), "1");

    const auto helpProcess = Start({"--help"});
    ASSERT_TRUE(helpProcess->waitForFinished(60000));
    EXPECT_EQ(helpProcess->exitCode(), 0);
    const QString help = QString::fromLocal8Bit(helpProcess->readAllStandardOutput());
    for (const char *status : {"\n  0  ", "\n  1  ", "\n  2  ", "\n  3  ", "\n  4  "})
        EXPECT_TRUE(help.contains(status)) << status << help.toStdString();
    EXPECT_EQ(RunPict4({"--bogus"}).ExitCode, 2);

    Disable();
    const Pict4Run disabled = RunPict4();
    EXPECT_EQ(disabled.ExitCode, 0);
    EXPECT_TRUE(disabled.Error.isEmpty()) << disabled.Error.toStdString();
    ExpectAllRemoved();
}

TEST_F(Pict4, DamagedAndNonPictureLinesAreSkipped) {
    WriteTestBmp(Data.file("good.bmp"), 16, 12);
    WriteTruncatedJpeg(Data.file("cut.jpg"), 256, 192);
    Data.write("notes.txt", "not a picture\n");
    EnableWith({Data.file("cut.jpg") + "|S", Data.file("cut.jpg") + "|B",
                Data.file("notes.txt") + "|C", Data.file("good.bmp") + "|C"});
    const Pict4Run run = RunPict4();
    EXPECT_EQ(run.ExitCode, 0) << run.Error.toStdString();
    const QString jpegEndsEarly = QStringLiteral("JPEG error #%1").arg(JpegEndsEarlyCode());
    EXPECT_TRUE(
        run.Error.contains("skipped line 1 \"" + Data.file("cut.jpg") + "|S\": " + jpegEndsEarly))
        << run.Error.toStdString();
    EXPECT_TRUE(
        run.Error.contains("skipped line 2 \"" + Data.file("cut.jpg") + "|B\": " + jpegEndsEarly))
        << run.Error.toStdString();
    EXPECT_TRUE(run.Error.contains("skipped line 3 \"" + Data.file("notes.txt") +
                                   "|C\": Bitmap image is not valid"))
        << run.Error.toStdString();
    EXPECT_EQ(Wallpaper(), Data.file("good.bmp"));
    EXPECT_EQ(OwnBitmaps(), QStringList());
}

// What the desktop did not take, and a lock that was not had, are never a success.
TEST_F(Pict4, EveryOutcomeHasItsOwnStatus) {
    const QStringList lines = Pictures(8);
    QStringList jpegs;
    for (const QString &line : lines)
        if (line.endsWith("|S"))
            jpegs << line;
    EnableWith(jpegs);
    const Pict4Run shown = RunPict4();
    ASSERT_EQ(shown.ExitCode, 0) << shown.Error.toStdString();
    const QString onScreen = Wallpaper();
    const QString keyfile = Store.file("config/glib-2.0/settings/keyfile");
    EXPECT_TRUE(QString::fromUtf8(ReadAllOf(keyfile)).contains(QFileInfo(onScreen).fileName()));

    // No desktop for the session: stored, not shown, and the shown bitmap stays.
    const Pict4Run none = RunPict4({}, NoDesktopEnvironment());
    EXPECT_EQ(none.ExitCode, 3) << none.Error.toStdString();
    // Said once: the back end returns it, pict4 prints it.
    EXPECT_EQ(none.Error.count("no desktop of this session is known"), 1)
        << none.Error.toStdString();
    EXPECT_NE(Wallpaper(), onScreen);
    EXPECT_TRUE(QFile::exists(onScreen));

    // A settings store that cannot be written: GSettings only warns, the run must not.
    const QString settings = Store.file("config/glib-2.0/settings");
    ASSERT_TRUE(QDir().rename(settings, settings + ".away"));
    Store.write("config/glib-2.0/settings", "a file where the folder was");
    const Pict4Run refused = RunPict4();
    QFile::remove(settings);
    ASSERT_TRUE(QDir().rename(settings + ".away", settings));
    EXPECT_EQ(refused.ExitCode, 3) << refused.Error.toStdString();
    EXPECT_TRUE(refused.Error.contains("did not keep picture-uri")) << refused.Error.toStdString();
    EXPECT_TRUE(QFile::exists(onScreen));
    EXPECT_TRUE(QString::fromUtf8(ReadAllOf(keyfile)).contains(QFileInfo(onScreen).fileName()));

    // A lock that cannot be made: nothing done, and said so.
    const QString position = Position();
    const QString system = Windows() + "/System";
    ASSERT_TRUE(QDir().rename(system, system + ".away"));
    ASSERT_TRUE(QFile(system).open(QIODevice::WriteOnly));
    const Pict4Run unlocked = RunPict4();
    QFile::remove(system);
    ASSERT_TRUE(QDir().rename(system + ".away", system));
    EXPECT_EQ(unlocked.ExitCode, 4) << unlocked.Error.toStdString();
    EXPECT_TRUE(unlocked.Error.contains("cannot be made")) << unlocked.Error.toStdString();
    EXPECT_TRUE(unlocked.Error.contains("nothing changed")) << unlocked.Error.toStdString();
    EXPECT_EQ(Position(), position);

    // The desktop takes the next one: every earlier bitmap goes.
    const Pict4Run again = RunPict4();
    EXPECT_EQ(again.ExitCode, 0) << again.Error.toStdString();
    EXPECT_EQ(OwnBitmaps(), QStringList({QFileInfo(Wallpaper()).fileName()}));
}

TEST_F(Pict4, ADamagedRegistryStoreIsNamedNotIgnored) {
    WriteTestBmp(Data.file("good.bmp"), 16, 12);
    EnableWith({Data.file("good.bmp") + "|C"});
    QFile hive(RegistryStore->HiveFile(RootKey::LocalMachine));
    ASSERT_TRUE(hive.open(QIODevice::WriteOnly | QIODevice::Truncate));
    hive.write("{ damaged");
    hive.close();
    const Pict4Run run = RunPict4();
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Error.contains(RegistryStore->HiveFile(RootKey::LocalMachine) + " is damaged"))
        << run.Error.toStdString();
    EXPECT_TRUE(run.Error.contains("nothing changed")) << run.Error.toStdString();
}

TEST_F(Pict4, AnUnreachableDisplayIsReportedNotFatal) {
    WriteTestJpeg(Data.file("wide.jpg"), 200, 100);
    EnableWith({Data.file("wide.jpg") + "|B", Data.file("wide.jpg") + "|B"}, 1);
    QProcessEnvironment env = Environment();
    env.insert("DISPLAY", ":64999");
    const Pict4Run run = RunPict4({}, env);
    EXPECT_FALSE(run.Crashed);
    EXPECT_NE(run.ExitCode, 1) << run.Error.toStdString();
    EXPECT_TRUE(run.Error.contains("cannot reach the display \":64999\""))
        << run.Error.toStdString();
    // Composed for the screen size the enable knew.
    EXPECT_EQ(ReadBmpSize(Wallpaper()), Screen);
}

// A compositor that takes the connection and never answers (hung): the run ends, says so
// and changes nothing, instead of waiting for ever.
TEST_F(Pict4, ADisplayThatNeverAnswersEndsTheRunAndSaysSo) {
    WriteTestBmp(Data.file("good.bmp"), 16, 12);
    EnableWith({Data.file("good.bmp") + "|C", Data.file("good.bmp") + "|C"}, 1);
    const QByteArray before = Store.read("registry/HKEY_CURRENT_USER.json");
    QProcessEnvironment env = Environment();
    env.insert("WAYLAND_DISPLAY", "wayland-hung");
    // Connections wait in the listener's queue; nothing ever reads them.
    const QByteArray path = QFile::encodeName(Store.file("runtime/wayland-hung"));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    QElapsedTimer clock;
    clock.start();
    const Pict4Run run = RunPict4({"--next"}, env);
    const qint64 elapsed = clock.elapsed();
    ::close(listener);
    EXPECT_FALSE(run.Crashed);
    EXPECT_EQ(run.ExitCode, 1) << run.Error.toStdString();
    EXPECT_TRUE(run.Error.contains("the display \"wayland-hung\" did not answer within 20 s; "
                                   "nothing changed"))
        << run.Error.toStdString();
    EXPECT_LT(elapsed, 40000);
    EXPECT_EQ(Store.read("registry/HKEY_CURRENT_USER.json"), before);
}

TEST_F(Pict4, AMissingShellIsWaitedForOnlyAtLogIn) {
    WriteTestBmp(Data.file("good.bmp"), 16, 12);
    EnableWith({Data.file("good.bmp") + "|C"});
    // The log-in entry says it is the log-in.
    const QString entry = QString::fromUtf8(Store.read("config/autostart/Pict4.exe.desktop"));
    EXPECT_TRUE(QRegularExpression("\nExec=\"[^\"]*/pict4\" \"--login\"\n").match(entry).hasMatch())
        << entry.toStdString();

    // Plasma named, a session bus, and no shell on it: a key binding's run gives up soon.
    QProcess bus;
    bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!bus.waitForStarted(5000))
        SKIP_WITHOUT_SOFTWARE("dbus-daemon is not installed");
    ASSERT_TRUE(bus.waitForReadyRead(10000));
    QProcessEnvironment env = Environment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(bus.readLine()).trimmed());
    env.insert("XDG_CURRENT_DESKTOP", "KDE");
    QElapsedTimer clock;
    clock.start();
    const Pict4Run run = RunPict4({"--next"}, env);
    const qint64 elapsed = clock.elapsed();
    bus.terminate();
    bus.waitForFinished(3000);
    EXPECT_EQ(run.ExitCode, 3) << run.Error.toStdString();
    EXPECT_TRUE(run.Error.contains("the shell (org.kde.plasmashell) is not running"))
        << run.Error.toStdString();
    EXPECT_GE(elapsed, 2500);
    EXPECT_LT(elapsed, 10000);
}

TEST_F(Pict4, TwentyStartedTogetherEachMoveOnOnce) {
    const QStringList lines = Pictures(25);
    EnableWith(lines, 1);
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < 20; ++i)
        runs.push_back(Start({"--next"}));
    for (auto &process : runs) {
        const Pict4Run run = Finish(*process);
        EXPECT_FALSE(run.Crashed);
        EXPECT_EQ(run.ExitCode, 0) << run.Error.toStdString();
    }
    // Twenty runs, twenty pictures in order: none shown twice, none lost.
    EXPECT_EQ(Position(), "21");
    EXPECT_EQ(Wallpaper(), lines[20].section('|', 0, 0));
    EXPECT_EQ(OwnBitmaps(), QStringList()); // no bitmap leaked
    EXPECT_FALSE(QFile::exists(RunLockPath(Windows())));

    RunPict4();
    EXPECT_EQ(OwnBitmaps().size(), 1);
    EXPECT_EQ(Wallpaper(), OwnFolder() + "/" + OwnBitmaps().value(0));
}

TEST_F(Pict4, DisablingWhileRunsAreUnderWayLeavesNothingEnabled) {
    const QStringList lines = Pictures(6);
    for (const int delayMs : {0, 40, 120}) {
        EnableWith(lines, 1);
        std::vector<std::unique_ptr<QProcess>> runs;
        for (int i = 0; i < 6; ++i)
            runs.push_back(Start());
        QThread::msleep(delayMs);
        Disable();
        for (auto &process : runs) {
            const Pict4Run run = Finish(*process);
            EXPECT_FALSE(run.Crashed);
            EXPECT_EQ(run.ExitCode, 0) << run.Error.toStdString();
        }
        SCOPED_TRACE(delayMs);
        ExpectAllRemoved();
        StartApp();
        EXPECT_TRUE(Form1->sp1->isEnabled());
        StopApp();
    }
}

#ifdef Q_OS_LINUX
namespace {
struct Measured {
    int ExitCode = -1;
    long MaxRssKb = 0;
    QByteArray Error;
};

// Runs a program and reads its own peak memory from the kernel.
Measured RunMeasured(const QString &program, const QProcessEnvironment &env,
                     const QString &errorFile) {
    Measured measured;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray errorPath = QFile::encodeName(errorFile);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const QByteArray path = QFile::encodeName(program);
    char *argv[] = {const_cast<char *>(path.constData()), nullptr};
    std::vector<QByteArray> variables;
    for (const QString &variable : env.toStringList())
        variables.push_back(variable.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, path.constData(), &actions, nullptr, argv, envp.data()) == 0) {
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        measured.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        measured.MaxRssKb = usage.ru_maxrss;
    }
    posix_spawn_file_actions_destroy(&actions);
    QFile error(errorFile);
    if (error.open(QIODevice::ReadOnly))
        measured.Error = error.readAll();
    return measured;
}
} // namespace

TEST_F(Pict4, AHugeExportedListCostsNoMoreThanALine) {
#if defined(__SANITIZE_ADDRESS__)
    const long AllowedGrowthKb = 96 * 1024; // the sanitizer's own bookkeeping and quarantine
#else
    const long AllowedGrowthKb = 16 * 1024;
#endif
    WriteTestBmp(Data.file("good.bmp"), 16, 12);
    EnableWith({Data.file("good.bmp") + "|C"});
    const qint64 size = 100LL * 1024 * 1024;
    const Measured baseline = RunMeasured(PICTORA_PICT4, Environment(), Store.file("err0"));
    ASSERT_EQ(baseline.ExitCode, 0) << baseline.Error.constData();

    struct Case {
        const char *Name;
        QByteArray Block; // repeated to fill the list
        const char *Said;
    } cases[] = {
        {"empty lines", "\r\n", "more lines skipped"},
        {"one line", "x", "line longer than any path"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        {
            QFile list(ExportList());
            ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
            const QByteArray block = c.Block.repeated(1024 * 1024 / c.Block.size());
            for (qint64 written = 0; written < size; written += block.size())
                list.write(block);
        }
        QElapsedTimer timer;
        timer.start();
        const Measured run = RunMeasured(PICTORA_PICT4, Environment(), Store.file("err"));
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_LT(timer.elapsed(), 60000);
        // Within a few megabytes of a run over a one-line list.
        EXPECT_LT(run.MaxRssKb, baseline.MaxRssKb + AllowedGrowthKb)
            << "baseline " << baseline.MaxRssKb << " KB";
        RecordProperty(std::string("maxrss_kb_") + c.Name, int(run.MaxRssKb));
        std::printf("%s: %ld KB peak (a one-line list: %ld KB), %lld ms\n", c.Name, run.MaxRssKb,
                    baseline.MaxRssKb, timer.elapsed());
        EXPECT_LT(run.Error.size(), 16 * 1024);
        EXPECT_TRUE(run.Error.contains(c.Said)) << run.Error.left(2000).constData();
        EXPECT_EQ(Wallpaper(), Data.file("good.bmp"));
    }
    QFile::remove(ExportList());
}
#endif

#ifdef Q_OS_LINUX
namespace {
// True while some process holds the lock on `path`.
bool LockHeld(const QString &path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}
} // namespace

class StalledPict4 : public Pict4 {
protected:
    // A run that holds the run lock and is stopped there, as one waiting for a desktop's
    // shell at log-in would be: a long list of missing pictures before a good one keeps
    // it at work long enough to be caught.
    std::unique_ptr<QProcess> StartStalled() {
        WriteTestBmp(Data.file("last.bmp"), 16, 12);
        QStringList lines(200000, Data.file("missing.jpg") + "|C");
        lines << Data.file("last.bmp") + "|C";
        EnableWith(lines, 0);
        auto process = Start();
        QElapsedTimer waited;
        waited.start();
        while (!LockHeld(RunLockPath(Windows())) && waited.elapsed() < 30000 &&
               process->state() != QProcess::NotRunning)
            QThread::usleep(200);
        if (LockHeld(RunLockPath(Windows())))
            ::kill(pid_t(process->processId()), SIGSTOP);
        return process;
    }
};

// Whatever a crash leaves where the lock was, the next run goes ahead at once; something
// that is no file there is named at once, never waited on.
TEST_F(StalledPict4, ALockLeftByACrashCostsTheNextRunNothing) {
    const QString lock = RunLockPath(Windows());
    {
        auto holder = StartStalled();
        ASSERT_TRUE(LockHeld(lock)) << "the run never took the lock";
        const QString before = Position();
        holder->kill(); // SIGKILL: no chance to let go of anything
        holder->waitForFinished(10000);
        EXPECT_EQ(Position(), before);
    }
    WriteTestBmp(Data.file("a.bmp"), 16, 12);
    SaveLines(ExportList(), {Data.file("a.bmp") + "|C"});
    const struct {
        const char *Name;
        QByteArray Bytes; // what the lock file holds; empty: as the killed run left it
    } cases[] = {{"left by the killed run", {}},
                 {"empty", ""},
                 {"garbage", QByteArray("\x01\xff garbage\n", 12)},
                 {"an older kind of lock", "4242\nsomehost\npict4\n"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        if (!c.Bytes.isNull())
            Store.write(QDir(Store.path()).relativeFilePath(lock), c.Bytes);
        QElapsedTimer timer;
        timer.start();
        const Pict4Run run = RunPict4();
        EXPECT_LT(timer.elapsed(), 3000);
        EXPECT_EQ(run.ExitCode, 0) << run.Error.toStdString();
        EXPECT_EQ(Wallpaper(), Data.file("a.bmp"));
        EXPECT_FALSE(QFile::exists(lock));
    }

    ASSERT_TRUE(QDir().mkpath(lock));
    QElapsedTimer timer;
    timer.start();
    const Pict4Run run = RunPict4();
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_NE(run.ExitCode, 0);
    EXPECT_TRUE(run.Error.contains("the lock file " + lock + " is a folder"))
        << run.Error.toStdString();
}

// Enabling and disabling wait for a run at work and refuse when it does not end; they never
// go ahead without the lock.
TEST_F(StalledPict4, CommandsNeverActWithoutTheLock) {
    auto stalled = StartStalled();
    ASSERT_TRUE(LockHeld(RunLockPath(Windows()))) << "the run never took the lock";
    const QByteArray state = ReadWholeFile(StateFile());
    const QString wallpaper = Wallpaper();
    Session->SetLockWait(300);
    StartApp();
    ASSERT_TRUE(Form1->sp2->isEnabled());
    Form1->sp2->click();
    Form1->sp1->setEnabled(true);
    Form1->Pictures->ReplaceAll({{"last", "C", "BMP", "0", Data.file("last.bmp")}});
    Form1->sp1->click();
    EXPECT_EQ(Errors->messages, QStringList({LockRefusalText({}), LockRefusalText({})}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr); // the wait cursor went with the wait
    EXPECT_EQ(ReadWholeFile(StateFile()), state);
    EXPECT_EQ(Wallpaper(), wallpaper);
    EXPECT_NE(Value(RootKey::LocalMachine, RunKey, CompanionValueName), "<absent>");
    EXPECT_TRUE(QFile::exists(ExportList()));

    ::kill(pid_t(stalled->processId()), SIGCONT);
    const Pict4Run run = Finish(*stalled);
    EXPECT_EQ(run.ExitCode, 0) << run.Error.toStdString();
    EXPECT_EQ(Wallpaper(), Data.file("last.bmp"));
    Errors->messages.clear();
    Form1->sp1->setEnabled(false);
    Form1->sp2->click();
    EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
    StopApp();
    ExpectAllRemoved();
}

// Damaged stored sizes and a damaged state file never decide how much memory a run takes.
TEST_F(Pict4, DamagedStoredValuesStayWithinAMemoryLimit) {
    WriteTestJpeg(Data.file("a.jpg"), 64, 48);
    EnableWith({Data.file("a.jpg") + "|B", Data.file("a.jpg") + "|B"}, 1);
    for (const QString &name : {ScreenWidthValue, ScreenHeightValue})
        RegistryStore->WriteString(RootKey::CurrentUser, ProgramKey, name, "60000");
    for (const QString &name : {QStringLiteral("BestWidth"), QStringLiteral("BestHeight")})
        RegistryStore->WriteString(RootKey::LocalMachine, ProgramKey, name, "60000");
    const auto limited = [&] {
        QProcess process;
        process.setProcessEnvironment(Environment());
        // A sanitizer reserves far more address space than any limit worth testing.
#if defined(__SANITIZE_ADDRESS__)
        const QString limit = QString();
#else
        const QString limit = "ulimit -v 1500000; ";
#endif
        process.start("/bin/sh", {"-c", limit + "exec \"$0\"", PICTORA_PICT4});
        return Finish(process);
    };
    const Pict4Run run = limited();
    EXPECT_FALSE(run.Crashed);
    EXPECT_EQ(run.ExitCode, 0) << run.Error.toStdString();
    const QSize composed = ReadBmpSize(Wallpaper()); // for a screen, not 60000 square
    EXPECT_TRUE(composed.width() <= 8192 && composed.height() <= 8192) << composed.width();

    // A state file larger than the program ever writes is damaged: named, never read.
    {
        QFile file(StateFile());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(qint64(300) * 1024 * 1024)); // sparse: costs no disk
    }
    const QString position = Position();
    const Pict4Run damaged = limited();
    EXPECT_FALSE(damaged.Crashed);
    EXPECT_EQ(damaged.ExitCode, 1);
    EXPECT_TRUE(damaged.Error.contains(StateFile() + " is damaged")) << damaged.Error.toStdString();
    EXPECT_EQ(Position(), position);
    Disable();
    ExpectAllRemoved();
}
#endif

#ifdef Q_OS_LINUX
// Memory that cannot be had is a failure: the picture is skipped as a damaged one is and
// named, nothing black is shown, and with no other picture the wallpaper stays as it was.
TEST_F(Pict4, OutOfMemoryIsAFailureNotABlackWallpaper) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitizer reserves far more address space than the limit";
#endif
    WriteTestJpeg(Data.file("big.jpg"), 6000, 4000);
    EnableWith({Data.file("big.jpg") + "|B"});
    const QString before = Wallpaper();
    const QStringList made = OwnBitmaps();
    // Two 4K monitors side by side and a working area wider than both.
    RegistryStore->WriteString(RootKey::CurrentUser, ProgramKey, ScreenWidthValue, "7680");
    RegistryStore->WriteString(RootKey::CurrentUser, ProgramKey, ScreenHeightValue, "2160");
    RegistryStore->WriteString(RootKey::LocalMachine, ProgramKey, "BestWidth", "16384");
    RegistryStore->WriteString(RootKey::LocalMachine, ProgramKey, "BestHeight", "4050");
    QProcess process;
    process.setProcessEnvironment(Environment());
    process.start("/bin/sh", {"-c", "ulimit -v 400000; exec \"$0\"", PICTORA_PICT4});
    const Pict4Run run = Finish(process);
    EXPECT_FALSE(run.Crashed);
    EXPECT_NE(run.ExitCode, 0) << run.Error.toStdString();
    EXPECT_TRUE(run.Error.contains(Data.file("big.jpg")) && run.Error.contains("памяти"))
        << run.Error.toStdString();
    EXPECT_EQ(Wallpaper(), before);
    EXPECT_EQ(OwnBitmaps(), made);
    Disable();
    ExpectAllRemoved();
}
#endif
