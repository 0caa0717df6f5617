#include "platform/Desktop.h"
#include "platform/desktop/DesktopChooser.h"

// Warnings by default; QT_LOGGING_RULES="pictora.desktop.info=true" shows the choice of
// back end and every call, to see why a wallpaper did not change.
Q_LOGGING_CATEGORY(lcDesktop, "pictora.desktop", QtWarningMsg)

namespace {
std::unique_ptr<Desktop> &Current() {
    static std::unique_ptr<Desktop> desktop;
    return desktop;
}
} // namespace

Desktop &CurrentDesktop() {
    // Chosen on first use, so a program that never shows a wallpaper never asks the session.
    if (!Current())
        Current() = ChooseDesktopForSession(std::chrono::seconds(3));
    return *Current();
}

void SetCurrentDesktop(std::unique_ptr<Desktop> desktop) {
    Current() = desktop ? std::move(desktop) : std::make_unique<NullDesktop>();
}
