/*
 * Owns the back end chosen for this program and an optional screen size used instead of the window
 * system's. Chosen stays empty until BackEnd() first runs the chooser; ChooseAgainOnNextUse
 * empties it only when a chooser exists, so a back end handed in is kept. Screen queries look at
 * ScreenOverride first and otherwise ask the functions of Screen.h.
 */
#include "desktop/DesktopSession.h"

#include "desktop/Screen.h"

#ifdef Q_OS_WIN
#include "desktop/Win32Desktop.h"
#endif

#include <cmath>

DesktopSession::DesktopSession() : DesktopSession(std::make_unique<NullDesktop>()) {}

DesktopSession::DesktopSession(Chooser choose)
    : Choose(std::move(choose)), LockWait(CommandLockWaitMs) {}

// A null back end becomes NullDesktop, so Chosen is set from the start and BackEnd never needs a
// chooser here.
DesktopSession::DesktopSession(std::unique_ptr<Desktop> backEnd)
    : Chosen(backEnd ? std::move(backEnd) : std::make_unique<NullDesktop>()),
      LockWait(CommandLockWaitMs) {}

DesktopSession::~DesktopSession() = default;

Desktop &DesktopSession::BackEnd() {
    if (!Chosen) {
        // No chooser, or one that returns null, leaves NullDesktop; because Chosen is then set,
        // the chooser runs again only after ChooseAgainOnNextUse.
        std::unique_ptr<Desktop> chosen = Choose ? Choose() : nullptr;
        Chosen = chosen ? std::move(chosen) : std::make_unique<NullDesktop>();
    }
    return *Chosen;
}

void DesktopSession::ChooseAgainOnNextUse() {
    if (Choose)
        Chosen.reset();
}

// Reads only an existing choice: being const, it never triggers the chooser or a bus query.
QColor DesktopSession::BackgroundColor() const {
    if (Chosen)
        return Chosen->BackgroundColor();
#ifdef Q_OS_WIN
    return Win32Desktop().BackgroundColor();
#else
    return Qt::black;
#endif
}

void DesktopSession::SetScreenSize(QSize size) {
    ScreenOverride = size;
}

QSize DesktopSession::ScreenSize() const {
    return ScreenOverride.isValid() ? ScreenOverride : WindowSystemScreenSize();
}

std::vector<Monitor> DesktopSession::Monitors() const {
    if (ScreenOverride.isValid())
        return {Monitor{QString(), QRect(QPoint(0, 0), ScreenOverride), true}};
    return ::Monitors();
}

QRect DesktopSession::PrimaryScreenArea() const {
    const QRect screen = ::PrimaryScreenArea();
    if (!ScreenOverride.isValid())
        return screen;
    // The override is in device pixels and the area is logical: an override of 3840x2160 at ratio
    // 2 gives 1920x1080, placed at the primary's own top-left.
    const qreal ratio = PrimaryPixelRatio();
    return QRect(screen.topLeft(), QSize(int(std::lround(ScreenOverride.width() / ratio)),
                                         int(std::lround(ScreenOverride.height() / ratio))));
}

void DesktopSession::SetLockWait(int ms) {
    // Any value of 0 or less, e.g. -5, restores the 90000 ms default.
    LockWait = ms > 0 ? ms : CommandLockWaitMs;
}
