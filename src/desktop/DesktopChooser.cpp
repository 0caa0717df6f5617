/*
 * Picks and builds the wallpaper back end for the running session. ReadSession gathers the XDG and
 * display variables, SWAYSOCK and whether swaybg is on PATH. Only when XDG_CURRENT_DESKTOP names
 * nothing known and a session bus exists does it also record which desktop shells own their bus
 * names. ChooseDesktopKind turns that SessionInfo into one DesktopKind by a fixed order of checks,
 * and MakeDesktop builds it from the table of factories compiled into this build.
 * ChooseDesktopForSession runs these three in that order and logs the inputs with the choice.
 * KindOfDesktopName is shared by ReadSession and ChooseDesktopKind, so both agree on what counts
 * as a named desktop.
 */
#include "desktop/DesktopChooser.h"

#include "desktop/SessionBus.h"

#include <QStandardPaths>

#ifdef Q_OS_WIN
#include "desktop/Win32Desktop.h"
#else
#include "desktop/PcmanfmDesktop.h"
#include "desktop/SwayDesktop.h"
#endif
// The back ends that need a system library are built only where it was found.
#ifdef PICTORA_WITH_GSETTINGS_PLUGIN
#include "desktop/GSettingsModule.h"
#endif
#ifdef PICTORA_WITH_DBUS
#include "desktop/PlasmaDesktop.h"
#include "desktop/XfceDesktop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#endif
#ifdef PICTORA_WITH_XCB
#include "desktop/X11RootDesktop.h"
#endif

namespace {
// DesktopBusNames lists these same four for ReadSession to ask about; ChooseDesktopKind then
// checks them in its own order: Plasma, Cinnamon, GNOME Shell, xfdesktop.
const QString PlasmaBusName = QStringLiteral("org.kde.plasmashell");
const QString GnomeShellBusName = QStringLiteral("org.gnome.Shell");
const QString CinnamonBusName = QStringLiteral("org.Cinnamon");
const QString XfdesktopBusName = QStringLiteral("org.xfce.xfdesktop");

// One entry of XDG_CURRENT_DESKTOP, or None when it names nothing we drive.
DesktopKind KindOfDesktopName(const QString &entry, const SessionInfo &session) {
    // Entries are compared trimmed and lowercased, so "GNOME", " KDE" and "X-Cinnamon" match the
    // lowercase names below.
    const QString name = entry.trimmed().toLower();
    if (name == QLatin1String("gnome") || name == QLatin1String("unity") ||
        name == QLatin1String("ubuntu") || name == QLatin1String("budgie") ||
        name == QLatin1String("gnome-classic") || name == QLatin1String("gnome-flashback") ||
        name == QLatin1String("pantheon"))
        return DesktopKind::Gnome;
    if (name == QLatin1String("x-cinnamon") || name == QLatin1String("cinnamon"))
        return DesktopKind::Cinnamon;
    if (name == QLatin1String("mate"))
        return DesktopKind::Mate;
    if (name == QLatin1String("kde"))
        return DesktopKind::Plasma;
    if (name == QLatin1String("xfce"))
        return DesktopKind::Xfce;
    if (name == QLatin1String("lxde"))
        return DesktopKind::Lxde;
    if (name == QLatin1String("lxqt"))
        return DesktopKind::Lxqt;
    // "sway" counts only with SWAYSOCK set, since that back end is built on the socket; otherwise
    // the entry is None and later entries or the fallbacks decide, e.g. "sway" with
    // WAYLAND_DISPLAY set and swaybg installed ends as Swaybg.
    if (name == QLatin1String("sway") && !session.SwaySocket.isEmpty())
        return DesktopKind::Sway;
    return DesktopKind::None;
}
} // namespace

QString DesktopKindName(DesktopKind kind) {
    switch (kind) {
    case DesktopKind::None:
        return QStringLiteral("none");
    case DesktopKind::Gnome:
        return QStringLiteral("GNOME");
    case DesktopKind::Cinnamon:
        return QStringLiteral("Cinnamon");
    case DesktopKind::Mate:
        return QStringLiteral("MATE");
    case DesktopKind::Plasma:
        return QStringLiteral("Plasma");
    case DesktopKind::Xfce:
        return QStringLiteral("Xfce");
    case DesktopKind::X11Root:
        return QStringLiteral("X11 root window");
    case DesktopKind::Sway:
        return QStringLiteral("sway");
    case DesktopKind::Swaybg:
        return QStringLiteral("swaybg");
    case DesktopKind::Windows:
        return QStringLiteral("Windows");
    case DesktopKind::Lxde:
        return QStringLiteral("LXDE");
    case DesktopKind::Lxqt:
        return QStringLiteral("LXQt");
    }
    // Reached only for a value outside the enum; gives an empty name.
    return QString();
}

// Checks run in a fixed order: Windows, then the first recognised XDG_CURRENT_DESKTOP entry, bus
// names, SWAYSOCK, Wayland, X11; the first that matches wins.
DesktopKind ChooseDesktopKind(const SessionInfo &session) {
    if (session.Windows)
        return DesktopKind::Windows;
    // The list is in order of preference ("ubuntu:GNOME", "Budgie:GNOME").
    for (const QString &entry :
         session.CurrentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // Unknown entries are skipped rather than ending the search: "foo:KDE" gives Plasma from
        // its second entry.
        const DesktopKind kind = KindOfDesktopName(entry, session);
        if (kind != DesktopKind::None)
            return kind;
    }
    // A session started without XDG_CURRENT_DESKTOP (startx, a display manager that does not set
    // it): the desktop's own shell may still answer on the bus.
    if (session.BusNames.contains(PlasmaBusName))
        return DesktopKind::Plasma;
    if (session.BusNames.contains(CinnamonBusName))
        return DesktopKind::Cinnamon;
    if (session.BusNames.contains(GnomeShellBusName))
        return DesktopKind::Gnome;
    if (session.BusNames.contains(XfdesktopBusName))
        return DesktopKind::Xfce;
    // A sway socket without a recognised desktop name still selects Sway, before any Wayland or
    // X11 fallback.
    if (!session.SwaySocket.isEmpty())
        return DesktopKind::Sway;
    // Either sign means Wayland; the X11 root back end is then never chosen even when DISPLAY is
    // set. Swaybg also needs WAYLAND_DISPLAY, so XDG_SESSION_TYPE=wayland alone gives None.
    const bool wayland =
        !session.WaylandDisplay.isEmpty() || session.SessionType == QLatin1String("wayland");
    if (wayland)
        return session.SwaybgInstalled && !session.WaylandDisplay.isEmpty() ? DesktopKind::Swaybg
                                                                            : DesktopKind::None;
    // Reached only with no Wayland sign, so a plain X server's root window is the last resort
    // before None.
    if (!session.X11Display.isEmpty())
        return DesktopKind::X11Root;
    return DesktopKind::None;
}

// The bus is asked in this order, and BusNames keeps it, so the logged list follows it too.
QStringList DesktopBusNames() {
    return {PlasmaBusName, CinnamonBusName, GnomeShellBusName, XfdesktopBusName};
}

SessionInfo ReadSession() {
    SessionInfo session;
#ifdef Q_OS_WIN
    // On Windows nothing else is read; ChooseDesktopKind returns Windows from this flag alone.
    session.Windows = true;
#else
    session.CurrentDesktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    session.SessionType = qEnvironmentVariable("XDG_SESSION_TYPE");
    session.WaylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
    session.X11Display = qEnvironmentVariable("DISPLAY");
    session.SwaySocket = qEnvironmentVariable("SWAYSOCK");
    // findExecutable searches PATH; an empty result means swaybg was not found, so Swaybg cannot
    // be chosen.
    session.SwaybgInstalled = !QStandardPaths::findExecutable(QStringLiteral("swaybg")).isEmpty();
    // Only worth a round trip when the environment does not name the desktop.
    bool named = false;
    // SwaySocket is read above first, because KindOfDesktopName counts "sway" only with it; read
    // later, a "sway" session would look unnamed and query the bus. When an entry is recognised,
    // ChooseDesktopKind returns it before looking at BusNames, so the query would be wasted.
    for (const QString &entry : session.CurrentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        named = named || KindOfDesktopName(entry, session) != DesktopKind::None;
#ifdef PICTORA_WITH_DBUS
    // Never where the session has no bus: asking would start one.
    if (!named && SessionBusPresent()) {
        // A null interface leaves BusNames empty, and the choice falls through to the socket and
        // display checks.
        if (QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface()) {
            for (const QString &name : DesktopBusNames())
                if (bus->isServiceRegistered(name))
                    session.BusNames << name;
        }
    }
#else
    // Keeps the unused flag from warning in builds without D-Bus.
    Q_UNUSED(named);
#endif
#endif
    return session;
}

namespace {
using DesktopFactory = std::unique_ptr<Desktop> (*)(std::chrono::milliseconds waitForShell);

// Capture-less lambdas convert to DesktopFactory, so the table below is a plain constant array.
struct BackEndFactory {
    DesktopKind Kind;
    DesktopFactory Make;
};

// Every back end this build has, by the kind of desktop it drives.
const BackEndFactory Factories[] = {
#ifdef Q_OS_WIN
    {DesktopKind::Windows,
     [](std::chrono::milliseconds) -> std::unique_ptr<Desktop> {
         return std::make_unique<Win32Desktop>();
     }},
#else
#ifdef PICTORA_WITH_GSETTINGS_PLUGIN
    {DesktopKind::Gnome,
     [](std::chrono::milliseconds) { return LoadGSettingsDesktop(GSettingsFamily::Gnome); }},
    {DesktopKind::Cinnamon,
     [](std::chrono::milliseconds) { return LoadGSettingsDesktop(GSettingsFamily::Cinnamon); }},
    {DesktopKind::Mate,
     [](std::chrono::milliseconds) { return LoadGSettingsDesktop(GSettingsFamily::Mate); }},
#endif
#ifdef PICTORA_WITH_DBUS
    {DesktopKind::Plasma,
     [](std::chrono::milliseconds waitForShell) -> std::unique_ptr<Desktop> {
         // The only factory in this table that passes waitForShell on; the others ignore it.
         return std::make_unique<PlasmaDesktop>(QDBusConnection::sessionBus(), waitForShell);
     }},
    {DesktopKind::Xfce,
     [](std::chrono::milliseconds) -> std::unique_ptr<Desktop> {
         return std::make_unique<XfceDesktop>(QDBusConnection::sessionBus());
     }},
#endif
#ifdef PICTORA_WITH_XCB
    {DesktopKind::X11Root,
     [](std::chrono::milliseconds) -> std::unique_ptr<Desktop> {
         return std::make_unique<X11RootDesktop>();
     }},
#endif
    {DesktopKind::Sway,
     [](std::chrono::milliseconds) -> std::unique_ptr<Desktop> {
         // SWAYSOCK is read from the environment again here, not taken from a SessionInfo.
         return std::make_unique<SwayDesktop>(qEnvironmentVariable("SWAYSOCK"));
     }},
    {DesktopKind::Swaybg,
     [](std::chrono::milliseconds) -> std::unique_ptr<Desktop> {
         return std::make_unique<SwaybgDesktop>(SwaybgDesktop::DefaultStateFile());
     }},
    {DesktopKind::Lxde,
     [](std::chrono::milliseconds) -> std::unique_ptr<Desktop> {
         return std::make_unique<PcmanfmDesktop>(PcmanfmDesktop::Flavour::Lxde);
     }},
    {DesktopKind::Lxqt,
     [](std::chrono::milliseconds) -> std::unique_ptr<Desktop> {
         return std::make_unique<PcmanfmDesktop>(PcmanfmDesktop::Flavour::Lxqt);
     }},
#endif
};
} // namespace

// A kind with no entry in this build (None, or e.g. Gnome without the GSettings plugin, X11Root
// without XCB) falls through to NullDesktop, whose Apply reports that nothing was shown.
std::unique_ptr<Desktop> MakeDesktop(DesktopKind kind, std::chrono::milliseconds waitForShell) {
    for (const BackEndFactory &factory : Factories)
        if (factory.Kind == kind)
            return factory.Make(waitForShell);
    return std::make_unique<NullDesktop>();
}

std::unique_ptr<Desktop> ChooseDesktopForSession(std::chrono::milliseconds waitForShell) {
    const SessionInfo session = ReadSession();
    const DesktopKind kind = ChooseDesktopKind(session);
    // Info level, so this appears only when the pictora.desktop info rule is enabled; an empty bus
    // list is written as "-".
    qCInfo(lcDesktop).noquote() << QStringLiteral("desktop back end: %1 (XDG_CURRENT_DESKTOP=%2 "
                                                  "XDG_SESSION_TYPE=%3 WAYLAND_DISPLAY=%4 "
                                                  "DISPLAY=%5 SWAYSOCK=%6 on the bus: %7)")
                                       .arg(DesktopKindName(kind), session.CurrentDesktop,
                                            session.SessionType, session.WaylandDisplay,
                                            session.X11Display, session.SwaySocket,
                                            session.BusNames.isEmpty()
                                                ? QStringLiteral("-")
                                                : session.BusNames.join(QLatin1Char(' ')));
    return MakeDesktop(kind, waitForShell);
}
