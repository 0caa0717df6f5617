// pict4: started by the desktop at every log-in while the manager is enabled; sets the
// next picture of the exported list as the wallpaper and ends. It shows no window.
#include "activation/Activation.h"
#include "companion/Companion.h"
#include "desktop/DesktopChooser.h"
#include "desktop/Screen.h"
#include "platform/Errors.h"
#include "platform/Registry.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstring>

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
    "Exit status: 0 the wallpaper changed, or the manager is not enabled (then nothing is\n"
    "done); 1 nothing changed (no picture of the list can be shown, or the stored values\n"
    "cannot be read or written); 2 a wrong option; 3 the next picture is stored but the\n"
    "running desktop did not take it.\n";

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
    const bool displayWanted = ChoosePlatforms();
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Pictora"));
    QGuiApplication::setApplicationName(QStringLiteral("Pictora"));
    // At log-in the desktop's shell may still be starting: give it time. Run by hand, a
    // shell that is not there now is not coming.
    SetCurrentDesktop(
        ChooseDesktopForSession(atLogIn ? std::chrono::seconds(30) : std::chrono::seconds(3)));
    try {
        Registry registry;
        CompanionRequest request;
        const QString platform = QGuiApplication::platformName();
        request.ScreenIsReal =
            platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
        request.Screen = ScreenSize();
        // Composed for the monitors present at this log-in; one added later shows what
        // the desktop gives it until the next change.
        if (request.ScreenIsReal)
            request.Monitors = Monitors();
        if (!request.ScreenIsReal) {
            const QSize known = LastKnownScreen(registry);
            if (known.isValid())
                request.Screen = known;
            if (displayWanted)
                Print(QStringLiteral("cannot reach the display \"%1\"; composing for %2 %3x%4")
                          .arg(qEnvironmentVariable("WAYLAND_DISPLAY",
                                                    qEnvironmentVariable("DISPLAY")),
                               known.isValid() ? QStringLiteral("the last screen size known,")
                                               : QStringLiteral("a screen of"))
                          .arg(request.Screen.width())
                          .arg(request.Screen.height()));
        }
        SetScreenSizeOverride(request.Screen);
        const CompanionOutcome outcome = RunCompanion(registry, request);
        for (const QString &line : ReportLines(outcome))
            Print(line);
        if (outcome.Status == CompanionStatus::NothingShowable)
            return 1;
        if (!outcome.DesktopMessage.isEmpty())
            return 3;
    } catch (const PlatformError &error) {
        Print(error.message() + QStringLiteral("; nothing changed"));
        return 1;
    }
    return 0;
}
