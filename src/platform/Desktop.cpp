#include "Desktop.h"
#include "DesktopChooser.h"

Q_LOGGING_CATEGORY(lcDesktop, "pictora.desktop")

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
