// pict4 and the main window in a sway session without an X server, sway run headless.
#include "../desktop/HeadlessSway.h"
#include "CompanionFixture.h"
#include "imaging/Pictures.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <unistd.h>

namespace {
class SwaySession : public CompanionFixture {
protected:
    void SetUp() override {
        CompanionFixture::SetUp();
        if (!HaveProgram("sway") || !HaveProgram("swaybg") || !HaveProgram("grim"))
            SKIP_WITHOUT_SOFTWARE("sway, swaybg or grim is not installed");
        if (!Sway.Start())
            GTEST_SKIP() << Sway.Problem.toStdString();
    }

    // A log-in to this sway session, pointed at the test's folders.
    QProcessEnvironment Environment() const {
        QProcessEnvironment env = Sway.Environment();
        for (const char *name : {"DISPLAY", "QT_QPA_PLATFORM", "XDG_CURRENT_DESKTOP",
                                 "XDG_SESSION_TYPE", "DBUS_SESSION_BUS_ADDRESS"})
            env.remove(name);
        env.insert("XDG_DATA_HOME", Store.file("data"));
        env.insert("XDG_CONFIG_HOME", Store.file("config"));
        env.insert("XDG_CACHE_HOME", Store.file("cache"));
        env.insert("HOME", Store.path());
        return env;
    }

    // Enabled with one red picture of 2:1 in best view and a working area of 160 x 160.
    void EnableWithBestView() {
        QImage wide(200, 100, QImage::Format_RGB32);
        wide.fill(Qt::red);
        ASSERT_TRUE(wide.save(Data.file("wide.bmp"), "BMP"));
        EnableWith({Data.file("wide.bmp") + "|B"});
        RegistryStore->WriteString(RootKey::LocalMachine, ProgramKey, "BestWidth", "160");
        RegistryStore->WriteString(RootKey::LocalMachine, ProgramKey, "BestHeight", "160");
    }

    // Starts a program as the compositor's user, as in a real session: the files it makes
    // are then that user's. The test's folders become that user's too.
    void StartAsCompositorUser(QProcess &process, const QString &program,
                               const QStringList &arguments) {
        if (geteuid() != 0) {
            process.start(program, arguments);
            return;
        }
        for (const QString &folder : {Store.path(), Data.path(), Program.path()})
            RunForOutput("chown", {"-R", "65534:65534", folder}, Environment());
        process.start("setpriv",
                      QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", program} +
                          arguments);
    }

    HeadlessSway Sway;
};
} // namespace

// With the toolkit's Wayland screens, and without them (its platform plugin missing), each
// output gets a best view of its own size, shown pixel for pixel.
TEST_F(SwaySession, Pict4ComposesForEachOutput) {
    const QString portrait = Sway.AddOutput("200x300");
    EnableWithBestView();
    for (const char *platform : {"", "offscreen"}) {
        SCOPED_TRACE(platform);
        QProcessEnvironment env = Environment();
        if (*platform)
            env.insert("QT_QPA_PLATFORM", platform);
        QProcess pict4;
        pict4.setProcessEnvironment(env);
        StartAsCompositorUser(pict4, QStringLiteral(PICTORA_PICT4), {"--next"});
        ASSERT_TRUE(pict4.waitForFinished(60000));
        const QString error = QString::fromLocal8Bit(pict4.readAllStandardError());
        EXPECT_EQ(pict4.exitCode(), 0) << error.toStdString();
        if (*platform)
            EXPECT_TRUE(error.contains("composing for the outputs the compositor reports: "
                                       "HEADLESS-1 320x200, " +
                                       portrait + " 200x300"))
                << error.toStdString();
        else
            EXPECT_FALSE(error.contains("display")) << error.toStdString();

        QList<QSize> sizes;
        for (const QString &line : ReadStateLines(StateFile()))
            if (line.endsWith(".bmp"))
                sizes << ReadBmpSize(line);
        EXPECT_EQ(sizes, (QList<QSize>{{320, 200}, {200, 300}}));
        // The picture, 160 wide, in the middle of each output; black above and below it.
        const std::vector<std::pair<QPoint, QColor>> landscape = {
            {{160, 100}, Qt::red}, {{160, 55}, Qt::black}, {{20, 100}, Qt::black}};
        ExpectProbes(Sway.ScreenShowing(landscape, "HEADLESS-1"), landscape, "HEADLESS-1");
        const std::vector<std::pair<QPoint, QColor>> upright = {
            {{100, 150}, Qt::red}, {{100, 100}, Qt::black}, {{100, 200}, Qt::black}};
        ExpectProbes(Sway.ScreenShowing(upright, portrait), upright, "portrait");
        EXPECT_EQ(Sway.ScreenShowing({}, portrait).size(), QSize(200, 300));
    }
}

// A swaybg left running holds nothing of pict4's: a command substitution returns.
TEST_F(SwaySession, Pict4UnderSwaybgReturnsToACommandSubstitution) {
    EnableWithBestView();
    QProcessEnvironment env = Environment();
    env.remove("SWAYSOCK"); // another wlroots compositor: swaybg started directly
    QProcess shell;
    shell.setProcessEnvironment(env);
    StartAsCompositorUser(shell, "sh",
                          {"-c", "out=$(\"$0\" --next); echo \"status $?\"", PICTORA_PICT4});
    const bool returned = shell.waitForFinished(20000);
    const QString pidFile = Sway.RunFolder() + "/pictora-swaybg.pid";
    QFile file(pidFile);
    const qint64 swaybg =
        file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    if (!returned)
        shell.kill();
    EXPECT_TRUE(returned);
    EXPECT_EQ(QString::fromLocal8Bit(shell.readAllStandardOutput()).trimmed(), "status 0")
        << shell.readAllStandardError().toStdString();
    EXPECT_GT(swaybg, 0);
    const std::vector<std::pair<QPoint, QColor>> shown = {{{160, 100}, Qt::red},
                                                          {{160, 55}, Qt::black}};
    ExpectProbes(Sway.ScreenShowing(shown, "HEADLESS-1"), shown, "swaybg");
    if (swaybg > 0)
        ::kill(pid_t(swaybg), SIGTERM);
}

// The main window starts on the Wayland platform and sway shows it.
TEST_F(SwaySession, TheMainWindowStartsWithoutAnXServer) {
    QProcessEnvironment env = Environment();
    env.insert("QT_QPA_PLATFORM", "wayland");
    QProcess window;
    window.setProcessEnvironment(env);
    window.setWorkingDirectory(ProgramFolder());
    StartAsCompositorUser(window, QStringLiteral(PICTORA_MAIN), {});
    ASSERT_TRUE(window.waitForStarted(10000));
    bool shown = false;
    const QDeadlineTimer deadline(20000);
    while (!shown && !deadline.hasExpired() && window.state() == QProcess::Running) {
        shown = Sway.Message({"-t", "get_tree"}).contains("\"name\": \"Pictora v4.5");
        if (!shown)
            QThread::msleep(200);
    }
    EXPECT_TRUE(shown) << window.readAllStandardError().toStdString();
    EXPECT_EQ(window.state(), QProcess::Running);
    window.terminate();
    window.waitForFinished(5000);
}
