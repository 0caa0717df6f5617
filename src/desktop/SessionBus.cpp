#include "desktop/SessionBus.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

namespace {
// An address of a kind no library knows: a connection to it fails without side effects.
const char NoBusAddress[] = "disabled:";

bool ReadSessionBusPresent() {
#ifdef Q_OS_WIN
    return true; // Windows has no session bus to launch
#else
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return address != NoBusAddress;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return false;
    const QFileInfo socket(QDir(runtime).filePath(QStringLiteral("bus")));
    return socket.exists() && !socket.isDir() && !socket.isFile();
#endif
}
} // namespace

bool SessionBusPresent() {
    static const bool present = ReadSessionBusPresent();
    return present;
}

void NeverLaunchSessionBus() {
    if (!SessionBusPresent())
        qputenv("DBUS_SESSION_BUS_ADDRESS", NoBusAddress);
}
