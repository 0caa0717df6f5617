// pict4: started by the desktop at every log-in while the manager is enabled; sets the
// next picture of the exported list as the wallpaper and ends. It shows no window.
#include "activation/ActivationValues.h"
#include "companion/Companion.h"
#include "desktop/DesktopChooser.h"
#include "desktop/DesktopSession.h"
#include "desktop/SessionBus.h"
#ifndef Q_OS_WIN
#include "desktop/SwayDesktop.h"
#endif
#include "platform/Errors.h"
#include "platform/Registry.h"

#include <QDir>
#include <QGuiApplication>
#include <QLibraryInfo>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {
const char Usage[] =
    "Usage: pict4 [--next | --login]\n"
    "\n"
    "Shows the next picture of the list that Pictora exported when it was enabled, with\n"
    "the placement chosen for it, and remembers the place for the next run. The desktop\n"
    "starts pict4 so at every log-in; run it by hand, from a key binding or a timer to\n"
    "move on at once. Pictures that cannot be shown are skipped and named on standard\n"
    "error. A run started while another is at work waits for it, up to 30 seconds, and\n"
    "then ends without a change. A desktop whose shell is not running is waited for a few\n"
    "seconds, or 30 seconds at log-in, while the shell may still be starting.\n"
    "\n"
    "  --next      move to the next picture now (the same as no option)\n"
    "  --login     run as the log-in entry runs it: wait for the desktop to start\n"
    "  -h, --help  show this text\n"
    "\n"
    "Exit status:\n"
    "  0  the wallpaper changed, or the manager is not enabled (then nothing is done)\n"
    "  1  nothing changed: no picture of the list can be shown, the stored values\n"
    "     cannot be read or written, or the display did not answer\n"
    "  2  a wrong option\n"
    "  3  the next picture is stored, but the running desktop did not take it (or no\n"
    "     desktop of this session is known); the earlier wallpaper stays on screen\n"
    "  4  nothing changed: another run (or Pictora enabling or disabling) held the lock\n"
    "     past the wait, or the lock could not be made\n";

void Print(const QString &line) {
    std::fprintf(stderr, "pict4: %s\n", line.toLocal8Bit().constData());
}

// Without a reachable display Qt would end the program; the offscreen platform comes
// last in the list so that pict4 still works and can say what is wrong.
bool ChoosePlatforms() {
#ifdef Q_OS_WIN
    return true;
#else
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    QByteArray platforms;
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        platforms += "wayland;";
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        platforms += "xcb;";
    qputenv("QT_QPA_PLATFORM", platforms + "offscreen");
    return !platforms.isEmpty();
#endif
}

// Why the toolkit has no screen of the display named in the environment.
QString NoScreenReason() {
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (!wayland.isEmpty()) {
        const QDir plugins(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                           QStringLiteral("/platforms"));
        if (plugins.entryList({QStringLiteral("*qwayland*")}, QDir::Files).isEmpty())
            return QStringLiteral("the toolkit cannot open the display \"%1\": Qt's Wayland "
                                  "platform plugin (qt6-wayland) is not installed")
                .arg(wayland);
        return QStringLiteral("cannot reach the display \"%1\"").arg(wayland);
    }
    return QStringLiteral("cannot reach the display \"%1\"").arg(qEnvironmentVariable("DISPLAY"));
}

// The toolkit's connection to a display that takes it but never answers (a compositor that
// hangs) does not return, and pict4 would wait for ever at every log-in. Until the screens
// are known, this watch ends the run after `limit`, saying so; nothing has changed by then.
class DisplayWatch {
public:
    explicit DisplayWatch(std::chrono::seconds limit)
        : Message(QStringLiteral("pict4: the display \"%1\" did not answer within %2 s; nothing "
                                 "changed\n")
                      .arg(qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                               ? qEnvironmentVariable("DISPLAY")
                               : qEnvironmentVariable("WAYLAND_DISPLAY"))
                      .arg(limit.count())
                      .toLocal8Bit()),
          Watch([this, limit] {
              std::unique_lock<std::mutex> lock(Mutex);
              if (Changed.wait_for(lock, limit, [this] { return Answered; }))
                  return;
              std::fputs(Message.constData(), stderr);
              std::fflush(stderr);
              std::_Exit(1);
          }) {}
    ~DisplayWatch() { Stop(); }

    // The display answered.
    void Stop() {
        {
            const std::lock_guard<std::mutex> lock(Mutex);
            Answered = true;
        }
        Changed.notify_one();
        if (Watch.joinable())
            Watch.join();
    }

private:
    const QByteArray Message;
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Answered = false;
    std::thread Watch; // last: it starts once the rest is made
};

QString Sizes(const std::vector<Monitor> &monitors) {
    QStringList sizes;
    for (const Monitor &monitor : monitors)
        sizes << QStringLiteral("%1 %2x%3")
                     .arg(monitor.Name)
                     .arg(monitor.Geometry.width())
                     .arg(monitor.Geometry.height());
    return sizes.join(QLatin1String(", "));
}

// Where the toolkit sees no screen (its Wayland platform plugin missing, say), a wlroots
// compositor can still be asked for its outputs.
bool AskCompositor(CompanionRequest &request) {
#ifdef Q_OS_WIN
    Q_UNUSED(request);
    return false;
#else
    const QString socket = qEnvironmentVariable("SWAYSOCK");
    if (socket.isEmpty())
        return false;
    const std::optional<std::vector<Monitor>> outputs = SwayDesktop::Outputs(socket);
    if (!outputs || outputs->empty())
        return false;
    request.Monitors = *outputs;
    request.Screen = outputs->front().Geometry.size();
    request.ScreenIsReal = true;
    Print(QStringLiteral("%1; composing for the outputs the compositor reports: %2")
              .arg(NoScreenReason(), Sizes(*outputs)));
    return true;
#endif
}
} // namespace

int main(int argc, char **argv) {
    bool atLogIn = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (CompanionLogInOption == QLatin1String(argv[i])) {
            atLogIn = true;
            continue;
        }
        if (std::strcmp(argv[i], "--next") != 0) {
            std::fprintf(stderr, "pict4: unknown option \"%.100s\"\n\n%s", argv[i], Usage);
            return 2;
        }
    }
    NeverLaunchSessionBus();
    const bool displayWanted = ChoosePlatforms();
    // A log-in's display may be slow to answer while the rest of the session starts.
    DisplayWatch watch(atLogIn ? std::chrono::seconds(60) : std::chrono::seconds(20));
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Pictora"));
    QGuiApplication::setApplicationName(QStringLiteral("Pictora"));
    // Chosen when first needed. At log-in the desktop's shell may still be starting: give it
    // time. Run by hand, a shell that is not there now is not coming.
    DesktopSession session([atLogIn] {
        return ChooseDesktopForSession(atLogIn ? std::chrono::seconds(30)
                                               : std::chrono::seconds(3));
    });
    const int status = [&] {
        try {
            Registry registry;
            CompanionRequest request;
            const QString platform = QGuiApplication::platformName();
            request.ScreenIsReal =
                platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
            request.Screen = session.ScreenSize();
            // Composed for the monitors present at this log-in; one added later shows what
            // the desktop gives it until the next change.
            if (request.ScreenIsReal)
                request.Monitors = session.Monitors();
            watch.Stop();
            if (!request.ScreenIsReal && !AskCompositor(request)) {
                const QSize known = LastKnownScreen(registry);
                if (known.isValid())
                    request.Screen = known;
                if (displayWanted)
                    Print(QStringLiteral("%1; composing for %2 %3x%4")
                              .arg(NoScreenReason(),
                                   known.isValid() ? QStringLiteral("the last screen size known,")
                                                   : QStringLiteral("a screen of"))
                              .arg(request.Screen.width())
                              .arg(request.Screen.height()));
            }
            // The screen composed for, measured, remembered or guessed, is this session's.
            session.SetScreenSize(request.Screen);
            const CompanionOutcome outcome = RunCompanion(registry, request, session);
            for (const QString &line : ReportLines(outcome))
                Print(line);
            if (outcome.Status == CompanionStatus::NothingShowable)
                return 1;
            if (outcome.Status == CompanionStatus::Busy)
                return 4;
            if (!outcome.DesktopMessage.isEmpty())
                return 3;
        } catch (const PlatformError &error) {
            Print(error.message() + QStringLiteral("; nothing changed"));
            return 1;
        }
        return 0;
    }();
    // Everything is written, closed and told by now. Ending here spares the toolkit's
    // teardown, which on X11 loads the whole font configuration only to free it again.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
