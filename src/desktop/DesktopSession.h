#pragma once

#include "desktop/Desktop.h"

#include <QColor>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>
#include <vector>

// How long enabling and disabling wait for a companion run at work (whose own waits are
// bounded) before refusing.
inline constexpr int CommandLockWaitMs = 90000;

// What a program knows of the desktop it runs on: the back end that shows a wallpaper,
// the screen's monitors and how long a command waits for a companion run at work. Each
// program's main owns one and hands it down; tests make their own.
class DesktopSession {
public:
    using Chooser = std::function<std::unique_ptr<Desktop>()>;

    // The null back end.
    DesktopSession();
    // The back end is chosen on first use, so that a start that shows no wallpaper never
    // asks the session bus (a chooser that gives none leaves the null back end).
    explicit DesktopSession(Chooser choose);
    // This back end, as a test gives it.
    explicit DesktopSession(std::unique_ptr<Desktop> backEnd);
    DesktopSession(const DesktopSession &) = delete;
    DesktopSession &operator=(const DesktopSession &) = delete;
    ~DesktopSession();

    Desktop &BackEnd();
    // After the back end refused a change: the next use reads the session and chooses
    // again, so that nothing the refusal left behind (a choice made before the desktop had
    // started, a connection that failed) outlives a cause the user has since removed. A
    // back end given to the session is kept.
    void ChooseAgainOnNextUse();

    // The colour under a picture on this desktop, without choosing a back end for it: the
    // chosen back end's when there is one; otherwise the system's colour on Windows (which
    // needs no session) and black elsewhere, as every other back end paints it.
    QColor BackgroundColor() const;

    // A screen of this size instead of the window system's (a screen pict4 measured or
    // remembered, a test's); an invalid size takes the window system's again.
    void SetScreenSize(QSize size);
    // The primary monitor's size in device pixels: what a wallpaper is composed at and
    // what a working area of "Scan" stands for.
    QSize ScreenSize() const;
    // Every monitor in device pixels, primary first; with a screen size set, one primary
    // monitor of that size at (0, 0).
    std::vector<Monitor> Monitors() const;
    // The primary monitor in the window system's coordinates (logical pixels), where a
    // window covering it or centred on it goes; with a screen size set, of that size.
    QRect PrimaryScreenArea() const;

    // How long enabling and disabling wait for a companion run at work; 0 or less:
    // CommandLockWaitMs.
    void SetLockWait(int ms);
    int LockWaitMs() const { return LockWait; }

private:
    Chooser Choose;
    std::unique_ptr<Desktop> Chosen;
    QSize ScreenOverride;
    int LockWait;
};
