// pict4: started by the desktop at every log-in while the manager is enabled; sets the
// next picture of the exported list as the wallpaper and ends. It shows no window.
#include "Companion.h"
#include "DesktopChooser.h"
#include "Errors.h"
#include "Registry.h"
#include "Screen.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv) {
    // The screen's size is all it needs of the display; without one it still runs.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Pictora"));
    QGuiApplication::setApplicationName(QStringLiteral("Pictora"));
    // At log-in the desktop's shell may still be starting: give it time.
    SetCurrentDesktop(ChooseDesktopForSession(std::chrono::seconds(30)));
    try {
        Registry registry;
        RunCompanion(registry, ScreenSize());
    } catch (const PlatformError &error) {
        std::fprintf(stderr, "pict4: %s\n", error.what());
        return 1;
    }
    return 0;
}
