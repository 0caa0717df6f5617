// The real pict4, started as the desktop or a key binding starts it.
#include "app/Unit2.h"
#include "CompanionFixture.h"
#include "imaging/Pictures.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <cstdio>
#include <memory>
#include <vector>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
extern char **environ;
#endif

namespace {
struct Pict4Run {
    int ExitCode = -1;
    bool Crashed = true;
    QString Error; // standard error
};
} // namespace

class Pict4 : public CompanionFixture {
protected:
    // The environment of a log-in without a display, pointed at the test's folders.
    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name :
             {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CURRENT_DESKTOP",
              "XDG_SESSION_TYPE", "SWAYSOCK", "DBUS_SESSION_BUS_ADDRESS"})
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

    const Pict4Run help = RunPict4({"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_EQ(RunPict4({"--bogus"}).ExitCode, 2);

    Disable();
    const Pict4Run disabled = RunPict4();
    EXPECT_EQ(disabled.ExitCode, 0);
    EXPECT_TRUE(disabled.Error.isEmpty()) << disabled.Error.toStdString();
    ExpectAllRemoved();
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
