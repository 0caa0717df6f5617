#pragma once

#include "desktop/Desktop.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

// What the running session says about itself, read once from the environment and the bus.
struct SessionInfo {
    QString CurrentDesktop; // XDG_CURRENT_DESKTOP, a colon-separated list
    QString SessionType;    // XDG_SESSION_TYPE
    QString WaylandDisplay; // WAYLAND_DISPLAY
    QString X11Display;     // DISPLAY
    QString SwaySocket;     // SWAYSOCK
    QStringList BusNames;   // well-known desktop names owned on the session bus
    bool SwaybgInstalled = false;
    bool Windows = false;
};

enum class DesktopKind {
    None,
    Gnome,
    Cinnamon,
    Mate,
    Plasma,
    Xfce,
    X11Root,
    Sway,
    Swaybg,
    Windows,
    Lxde,
    Lxqt
};

QString DesktopKindName(DesktopKind kind);

// Which back end fits the session; pure, so it can be checked against a table of sessions.
DesktopKind ChooseDesktopKind(const SessionInfo &session);

// The bus names worth asking about when the environment names no known desktop.
QStringList DesktopBusNames();

// Reads the running session (environment, session bus, PATH).
SessionInfo ReadSession();

// Builds the back end of a kind. waitForShell is how long a desktop whose shell is still
// starting (at log-in) is waited for before giving up.
std::unique_ptr<Desktop> MakeDesktop(DesktopKind kind, std::chrono::milliseconds waitForShell);

// Reads the session, chooses, logs the choice and builds the back end.
std::unique_ptr<Desktop> ChooseDesktopForSession(std::chrono::milliseconds waitForShell);
