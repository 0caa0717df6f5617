#include "Desktop.h"

Q_LOGGING_CATEGORY(lcDesktop, "pictora.desktop")

namespace {
std::unique_ptr<Desktop> &Current() {
    static std::unique_ptr<Desktop> desktop = std::make_unique<NullDesktop>();
    return desktop;
}
} // namespace

Desktop &CurrentDesktop() { return *Current(); }

void SetCurrentDesktop(std::unique_ptr<Desktop> desktop) {
    Current() = desktop ? std::move(desktop) : std::make_unique<NullDesktop>();
}
