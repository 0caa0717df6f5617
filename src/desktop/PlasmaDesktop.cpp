#include "desktop/PlasmaDesktop.h"
#include "desktop/PlasmaParts.h"
#include "desktop/Refusal.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <optional>

// The Plasma back end's talk with the shell: waiting for its desktops, setting the wallpaper
// by script or screen by screen, reading it back.

namespace {
const QString Service = QStringLiteral("org.kde.plasmashell");
const QString ShellPath = QStringLiteral("/PlasmaShell");
const QString ShellInterface = QStringLiteral("org.kde.PlasmaShell");
constexpr int CallTimeoutMs = 10000;
constexpr unsigned long RetryMs = 250;

// The file meant for screen n where the shell gives no geometry: the monitors in order.
QString FileForScreen(const WallpaperSpec &spec, int screen) {
    if (screen >= 0 && screen < int(spec.Monitors.size()) &&
        !spec.Monitors[size_t(screen)].File.isEmpty())
        return spec.Monitors[size_t(screen)].File;
    return spec.File;
}

QDBusMessage ShellCall(const QString &method, const QVariantList &arguments) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(Service, ShellPath, ShellInterface, method);
    message.setArguments(arguments);
    return message;
}

struct ShellAttempt {
    bool Confirmed = false; // the shell holds the new wallpaper
    std::optional<QString> Failure;
};

// Plasma 6 without scripts: one call per screen of the current activity, then read back.
ShellAttempt SetPerScreen(QDBusConnection &bus, const WallpaperSpec &spec, int fillMode) {
    ShellAttempt attempt;
    attempt.Confirmed = true;
    const int screens = std::max<int>(1, int(spec.Monitors.size()));
    for (int screen = 0; screen < screens; ++screen) {
        const QString image = PlasmaDesktop::ImageUrl(FileForScreen(spec, screen));
        QVariantMap parameters{{QStringLiteral("Image"), image}};
        // Without a placement the desktop keeps its own fill mode and colour.
        if (!spec.KeepPlacement) {
            parameters.insert(QStringLiteral("FillMode"), fillMode);
            parameters.insert(QStringLiteral("Color"), spec.Border.name(QColor::HexRgb));
            parameters.insert(QStringLiteral("Blur"), false);
        }
        const QDBusMessage reply =
            bus.call(ShellCall(QStringLiteral("setWallpaper"),
                               {plasma::ImagePlugin, parameters, uint(screen)}),
                     QDBus::Block, CallTimeoutMs);
        if (reply.type() == QDBusMessage::ErrorMessage) {
            attempt.Failure = reply.errorMessage();
            return attempt;
        }
        const QDBusMessage current = bus.call(
            ShellCall(QStringLiteral("wallpaper"), {uint(screen)}), QDBus::Block, CallTimeoutMs);
        const QVariantMap held = qdbus_cast<QVariantMap>(current.arguments().value(0));
        const QString heldImage = held.value(QStringLiteral("Image")).toString();
        if (heldImage != image && QUrl(heldImage).toLocalFile() != FileForScreen(spec, screen))
            attempt.Confirmed = false;
    }
    return attempt;
}

// What a script printed, or the shell's refusal.
struct ScriptReply {
    QString Printed;
    std::optional<QString> Refusal;
};

ScriptReply RunScript(QDBusConnection &bus, const QString &script) {
    const QDBusMessage reply = bus.call(ShellCall(QStringLiteral("evaluateScript"), {script}),
                                        QDBus::Block, CallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return {QString(), reply.errorMessage()};
    return {reply.arguments().value(0).toString().trimmed(), std::nullopt};
}

// The tiles drawn for one wallpaper: they go again unless the shell shows them.
struct TileLedger {
    QString Folder;             // where this wallpaper's tiles are drawn
    QString OwnFolder;          // ours, where earlier versions kept every tile
    bool CallersFolder = false; // Folder is the wallpaper's bitmap folder
    QStringList Made;
    QStringList StillNamed = {}; // tiles of our own folder that a locked setting still names

    DesktopOutcome Refuse(const QString &why) {
        for (const QString &file : Made)
            QFile::remove(file);
        return Refused(QStringLiteral("Plasma"), why);
    }

    DesktopOutcome Shown(const QString &note = QString()) {
        // Tiles in the caller's folder go with the wallpaper that names them; those in our
        // own go once another wallpaper shows.
        plasma::RemoveTilesExcept(OwnFolder, Made + StillNamed);
        QDir().rmdir(OwnFolder);
        return DesktopOutcome{true, note, CallersFolder ? Made : QStringList()};
    }

    // The next log-in shows what the lock holds: a bitmap of ours stays with this wallpaper.
    void KeepLocked(const std::vector<plasma::UnkeptDesktop> &unkept) {
        for (const plasma::UnkeptDesktop &desktop : unkept) {
            const QUrl url(desktop.Image);
            const QFileInfo file(url.isLocalFile() ? url.toLocalFile() : desktop.Image);
            if (CallersFolder && file.isFile() &&
                file.absolutePath() == QFileInfo(Folder).absoluteFilePath() &&
                !Made.contains(file.filePath()))
                Made << file.filePath();
            else if (file.isFile() &&
                     file.absolutePath() == QFileInfo(OwnFolder).absoluteFilePath())
                StillNamed << file.filePath();
        }
    }
};

// One look at the shell: the outcome once it is settled, or why to look again.
struct ShellLook {
    std::optional<DesktopOutcome> Outcome;
    QString Problem = QString();
};

const QString NotKept = QStringLiteral("the shell did not keep the new wallpaper");

QString RefusedScript(const QString &refusal) {
    return QStringLiteral("the shell refused the script: %1").arg(refusal);
}

// Scripts refused (locked widgets, a kiosk): Plasma 6 still takes it screen by screen.
ShellLook SetByScreen(QDBusConnection &bus, const WallpaperSpec &shown, const QString &refusal,
                      TileLedger &tiles) {
    const int fillMode = PlasmaDesktop::FillMode(shown.Fit);
    const ShellAttempt attempt = SetPerScreen(bus, shown, fillMode);
    if (attempt.Failure)
        return {tiles.Refuse(RefusedScript(refusal))};
    if (!attempt.Confirmed)
        return {std::nullopt, NotKept};
    qCInfo(lcDesktop).noquote() << "Plasma set" << PlasmaDesktop::ImageUrl(shown.File) << "FillMode"
                                << fillMode << "per screen";
    return {tiles.Shown()};
}

ShellLook SetByScript(QDBusConnection &bus, const WallpaperSpec &shown, const QString &version,
                      TileLedger &tiles) {
    const ScriptReply set = RunScript(bus, PlasmaDesktop::SetScript(shown));
    if (set.Refusal)
        return {tiles.Refuse(RefusedScript(*set.Refusal))};
    // Read back in a call of its own: the shell has then applied the values.
    const ScriptReply held = RunScript(bus, PlasmaDesktop::ReadBackScript(shown));
    if (held.Refusal)
        return {tiles.Refuse(RefusedScript(*held.Refusal))};
    if (plasma::AllConfirmed(held.Printed)) {
        qCInfo(lcDesktop).noquote()
            << "Plasma" << version << "set" << PlasmaDesktop::ImageUrl(shown.File) << "FillMode"
            << PlasmaDesktop::FillMode(shown.Fit) << "on" << held.Printed << "desktops";
        return {tiles.Shown()};
    }
    // An administrator's lock: the shell shows what a script sets but never stores it,
    // however long we wait.
    const std::vector<plasma::UnkeptDesktop> unkept = plasma::UnkeptDesktops(held.Printed);
    const QString locking = plasma::LockingFile(plasma::ShellLayoutFiles(), unkept);
    if (locking.isEmpty())
        return {std::nullopt, NotKept};
    tiles.KeepLocked(unkept);
    return {tiles.Shown(QStringLiteral("Plasma: the new wallpaper is shown now but not kept for "
                                       "the next log-in: the wallpaper settings are locked in %1")
                            .arg(QDir::toNativeSeparators(locking)))};
}

ShellLook LookAtShell(QDBusConnection &bus, const WallpaperSpec &shown, TileLedger &tiles) {
    if (!bus.interface()->isServiceRegistered(Service))
        return {std::nullopt, QStringLiteral("the shell (%1) is not running").arg(Service)};
    const ScriptReply probe = RunScript(bus, PlasmaDesktop::ProbeScript());
    if (probe.Refusal)
        return SetByScreen(bus, shown, *probe.Refusal, tiles);
    const QString version = probe.Printed.section(QLatin1Char(' '), 0, -2);
    const int desktops = probe.Printed.section(QLatin1Char(' '), -1).toInt();
    if (desktops <= 0)
        return {std::nullopt, QStringLiteral("the shell has no desktops yet")};
    return SetByScript(bus, shown, version, tiles);
}
} // namespace

PlasmaDesktop::PlasmaDesktop(QDBusConnection bus, std::chrono::milliseconds waitForShell,
                             QString tileFolder)
    : Bus(std::move(bus)), WaitForShell(waitForShell), TileFolder(std::move(tileFolder)) {}

DesktopOutcome PlasmaDesktop::Apply(const WallpaperSpec &spec) {
    const bool callersFolder = !spec.BitmapFolder.isEmpty();
    TileLedger tiles{callersFolder ? spec.BitmapFolder : TileFolder, TileFolder, callersFolder, {}};
    if (!Bus.isConnected())
        return tiles.Refuse(QStringLiteral("no session bus"));

    // The shell lays its tiles out from the middle of the screen; a bitmap the screen's size
    // tiled from the top-left corner looks as the picture does everywhere else (and is the only
    // tile a shell without a tile mode shows).
    WallpaperSpec shown = spec;
    if (spec.Fit == WallpaperFit::Tile && !spec.KeepPlacement)
        if (const auto problem = plasma::ComposeTiles(shown, tiles.Folder, tiles.Made))
            return tiles.Refuse(QStringLiteral("cannot tile the picture: %1").arg(*problem));

    // At log-in the shell owns its name well before it has desktops, and a script run then
    // succeeds and changes nothing: wait until it lists its desktops.
    const QDeadlineTimer deadline(WaitForShell);
    for (;;) {
        const ShellLook look = LookAtShell(Bus, shown, tiles);
        if (look.Outcome)
            return *look.Outcome;
        if (deadline.hasExpired())
            return tiles.Refuse(look.Problem);
        qCDebug(lcDesktop).noquote() << "Plasma: waiting -" << look.Problem;
        QThread::msleep(RetryMs);
    }
}
