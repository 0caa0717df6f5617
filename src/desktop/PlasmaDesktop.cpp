#include "desktop/PlasmaDesktop.h"

#include "desktop/Screen.h"
#include "imaging/Pictures.h"
#include "platform/Errors.h"

#include <QBrush>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace {
const QString Service = QStringLiteral("org.kde.plasmashell");
const QString ShellPath = QStringLiteral("/PlasmaShell");
const QString ShellInterface = QStringLiteral("org.kde.PlasmaShell");
const QString ImagePlugin = QStringLiteral("org.kde.image");
constexpr int CallTimeoutMs = 10000;
constexpr unsigned long RetryMs = 250;

// A JavaScript string literal for any text: JSON's escaping, plus the two line separators
// that JSON leaves raw but older script engines end a line at.
QString ScriptString(const QString &text) {
    QString json =
        QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    json = json.mid(1, json.size() - 2);
    json.replace(QChar(0x2028), QLatin1String("\\u2028"));
    json.replace(QChar(0x2029), QLatin1String("\\u2029"));
    return json;
}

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
} // namespace

namespace {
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
        const QDBusMessage reply = bus.call(
            ShellCall(QStringLiteral("setWallpaper"), {ImagePlugin, parameters, uint(screen)}),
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

// Picks, for each desktop, the image of the monitor at its screen's geometry, on every
// desktop of every activity (asking for an activity's desktops makes those not yet made).
QString ScriptPrelude(const WallpaperSpec &spec) {
    QJsonArray monitors;
    for (const MonitorWallpaper &monitor : spec.Monitors) {
        QJsonArray rects;
        for (const QRect &rect : {monitor.Screen.Geometry, monitor.Screen.Layout})
            if (!rect.isEmpty())
                rects.append(QJsonArray{rect.x(), rect.y(), rect.width(), rect.height()});
        monitors.append(QJsonObject{
            {QStringLiteral("rects"), rects},
            {QStringLiteral("image"),
             PlasmaDesktop::ImageUrl(monitor.File.isEmpty() ? spec.File : monitor.File)}});
    }
    QString json = QString::fromUtf8(QJsonDocument(monitors).toJson(QJsonDocument::Compact));
    json.replace(QChar(0x2028), QLatin1String("\\u2028"));
    json.replace(QChar(0x2029), QLatin1String("\\u2029"));
    return QStringLiteral("var monitors = %1;\n"
                          "var fallback = %2;\n"
                          "var plugin = %3;\n"
                          "function imageFor(d) {\n"
                          "    var g = typeof screenGeometry == \"function\" ? "
                          "screenGeometry(d.screen) : null;\n"
                          "    for (var i = 0; g && i < monitors.length; ++i)\n"
                          "        for (var j = 0; j < monitors[i].rects.length; ++j) {\n"
                          "            var r = monitors[i].rects[j];\n"
                          "            if (g.x == r[0] && g.y == r[1] && g.width == r[2] && "
                          "g.height == r[3])\n"
                          "                return monitors[i].image;\n"
                          "        }\n"
                          "    return fallback;\n"
                          "}\n"
                          "var all = [];\n"
                          "var ids = typeof activities == \"function\" ? activities() : [];\n"
                          "for (var i = 0; i < ids.length; ++i)\n"
                          "    all = all.concat(desktopsForActivity(ids[i]));\n"
                          "if (all.length == 0)\n"
                          "    all = desktops();\n")
        // One pass: the URLs hold '%' signs that a later arg() would take for its own markers.
        .arg(json, ScriptString(PlasmaDesktop::ImageUrl(spec.File)), ScriptString(ImagePlugin));
}

// "done/all" with both equal and not zero.
bool AllConfirmed(const QString &printed) {
    const QStringList counts = printed.section(QLatin1Char('\n'), 0, 0).split(QLatin1Char('/'));
    return counts.size() == 2 && counts[0] == counts[1] && counts[1].toInt() > 0;
}

// A desktop the read-back found holding something else, and what it holds.
struct UnkeptDesktop {
    QString Id;
    QString Image;
};

std::vector<UnkeptDesktop> UnkeptDesktops(const QString &printed) {
    std::vector<UnkeptDesktop> unkept;
    const QStringList lines = printed.split(QLatin1Char('\n'));
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (!lines[i].trimmed().isEmpty())
            unkept.push_back(
                {lines[i].section(QLatin1Char(' '), 0, 0), lines[i].section(QLatin1Char(' '), 1)});
    return unkept;
}

// The shell's layout files, the user's first, then those an administrator put in place.
QStringList ShellLayoutFiles() {
    QStringList files;
    for (const QString &folder :
         QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
        const QDir dir(folder);
        for (const QString &name :
             dir.entryList({QStringLiteral("plasma-*-appletsrc")}, QDir::Files | QDir::Readable))
            files << dir.filePath(name);
    }
    return files;
}

// Where, of the given layout files, the image of every one of these desktops is locked;
// empty when one of them is not.
QString LockingFile(const QStringList &layoutFiles, const std::vector<UnkeptDesktop> &desktops) {
    QString locking;
    for (const UnkeptDesktop &desktop : desktops) {
        QString found;
        for (const QString &file : layoutFiles)
            if (PlasmaDesktop::ImageLockedIn(file, desktop.Id)) {
                found = file;
                break;
            }
        if (found.isEmpty())
            return QString();
        if (locking.isEmpty())
            locking = found;
    }
    return locking;
}

// A file name of our own in the tile folder, after the picture's name.
QString NewTileFile(const QString &folder, const QString &picture) {
    QDir().mkpath(folder);
    const QString base = QFileInfo(picture).completeBaseName().left(80);
    QTemporaryFile file(folder + QLatin1Char('/') + base + QStringLiteral("-tile-XXXXXX.bmp"));
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    file.close();
    return file.fileName();
}

// Turns the wallpaper asked for into the picture tiled over a bitmap for every monitor;
// says why when it cannot.
std::optional<QString> ComposeTiles(WallpaperSpec &spec, const QString &folder, QStringList &made) {
    BitmapPicture picture;
    try {
        picture.LoadFromFile(spec.File);
    } catch (const PlatformError &error) {
        return error.message();
    }
    std::vector<Monitor> screens;
    for (const MonitorWallpaper &monitor : spec.Monitors)
        screens.push_back(monitor.Screen);
    // Every screen the window system has, even where a fixed screen size was set for
    // composing; without any, the screen of that size.
    if (screens.empty())
        screens = WindowSystemMonitors();
    if (screens.empty())
        screens = Monitors();
    WallpaperSpec tiled = spec;
    tiled.Fit = WallpaperFit::Composed;
    tiled.Monitors.clear();
    const QImage image = picture.Image();
    for (const Monitor &screen : screens) {
        const QString file = NewTileFile(folder, spec.File);
        if (!file.isEmpty())
            made << file;
        if (file.isEmpty())
            return QStringLiteral("cannot write in %1").arg(QDir::toNativeSeparators(folder));
        // Written as the program's other bitmaps are: whole and synced, or not at all.
        BitmapPicture tile;
        tile.SetImage(PlasmaDesktop::Tiled(image, screen.Geometry.size()));
        try {
            tile.SaveToFile(file);
        } catch (const PlatformError &error) {
            return error.message();
        }
        tiled.Monitors.push_back({screen, file});
    }
    tiled.File = made.first();
    spec = tiled;
    return std::nullopt;
}

// Tiles made for earlier wallpapers, all but `keep`.
void RemoveTilesExcept(const QString &folder, const QStringList &keep) {
    const QDir dir(folder);
    const QStringList tiles{QStringLiteral("*-tile-*.bmp"), QStringLiteral("tile-*.png")};
    for (const QString &name : dir.entryList(tiles, QDir::Files)) {
        const QString path = dir.filePath(name);
        if (!keep.contains(path))
            QFile::remove(path);
    }
}
} // namespace

PlasmaDesktop::PlasmaDesktop(QDBusConnection bus, std::chrono::milliseconds waitForShell,
                             QString tileFolder)
    : Bus(std::move(bus)), WaitForShell(waitForShell), TileFolder(std::move(tileFolder)) {}

QString PlasmaDesktop::DefaultTileFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
           QStringLiteral("/plasma-tiles");
}

int PlasmaDesktop::FillMode(WallpaperFit fit) {
    switch (fit) {
    case WallpaperFit::Centre:
        return 6; // pad
    case WallpaperFit::Tile:
        return 3; // tile
    case WallpaperFit::Stretch:
        return 0; // stretch, aspect ignored
    case WallpaperFit::Composed:
        return 2; // cover: the identity at the screen's size
    }
    return 6;
}

QString PlasmaDesktop::ImageUrl(const QString &file) {
    return QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
}

QString PlasmaDesktop::ProbeScript() {
    return QStringLiteral("print((typeof applicationVersion == \"string\" ? applicationVersion : "
                          "\"\") + \" \" + desktops().length);");
}

QString PlasmaDesktop::SetScript(const WallpaperSpec &spec) {
    return ScriptPrelude(spec) +
           QStringLiteral("for (var i = 0; i < all.length; ++i) {\n"
                          "    var d = all[i];\n"
                          "    d.wallpaperPlugin = plugin;\n"
                          "    d.currentConfigGroup = [\"Wallpaper\", plugin, \"General\"];\n"
                          "    d.writeConfig(\"Image\", imageFor(d));\n"
                          "    if (%3) {\n"
                          "        d.writeConfig(\"FillMode\", %1);\n"
                          "        d.writeConfig(\"Color\", %2);\n"
                          "        d.writeConfig(\"Blur\", false);\n"
                          "    }\n"
                          "}\n"
                          "print(all.length);\n")
               .arg(QString::number(FillMode(spec.Fit)),
                    ScriptString(spec.Border.name(QColor::HexRgb)),
                    spec.KeepPlacement ? QStringLiteral("false") : QStringLiteral("true"));
}

QString PlasmaDesktop::ReadBackScript(const WallpaperSpec &spec) {
    return ScriptPrelude(spec) +
           QStringLiteral("var confirmed = 0, unkept = [];\n"
                          "for (var i = 0; i < all.length; ++i) {\n"
                          "    var d = all[i];\n"
                          "    d.currentConfigGroup = [\"Wallpaper\", plugin, \"General\"];\n"
                          "    if (d.wallpaperPlugin == plugin && d.readConfig(\"Image\") == "
                          "imageFor(d))\n"
                          "        ++confirmed;\n"
                          "    else\n"
                          "        unkept.push(\"\\n\" + d.id + \" \" + d.readConfig(\"Image\"));\n"
                          "}\n"
                          "print(confirmed + \"/\" + all.length + unkept.join(\"\"));\n");
}

bool PlasmaDesktop::ImageLockedIn(const QString &layoutFile, const QString &desktop) {
    QFile file(layoutFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QStringList wanted{QStringLiteral("Containments"), desktop, QStringLiteral("Wallpaper"),
                             ImagePlugin, QStringLiteral("General")};
    QStringList group;
    bool seenGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // "[A][B][C]", with "[$i]" after it when the group and all below it are locked;
            // "[$i]" alone before any group locks the whole file.
            QStringList names;
            qsizetype at = 0;
            while (at < line.size() && line[at] == QLatin1Char('[')) {
                const qsizetype end = line.indexOf(QLatin1Char(']'), at);
                if (end < 0)
                    break;
                names << line.mid(at + 1, end - at - 1);
                at = end + 1;
            }
            const bool locked = !names.isEmpty() && names.last() == QLatin1String("$i");
            if (locked)
                names.removeLast();
            if (locked && names.isEmpty() && !seenGroup)
                return true;
            seenGroup = true;
            group = names;
            if (locked && !group.isEmpty() && group.size() <= wanted.size() &&
                std::equal(group.begin(), group.end(), wanted.begin()))
                return true;
            continue;
        }
        // "Image[$i]=…": this one key locked.
        const QString key = line.section(QLatin1Char('='), 0, 0).trimmed();
        if (group == wanted && key.startsWith(QLatin1String("Image[")) &&
            key.contains(QLatin1String("$i")))
            return true;
    }
    return false;
}

QImage PlasmaDesktop::Tiled(const QImage &picture, QSize size) {
    QImage tiled(size, QImage::Format_RGB32);
    tiled.fill(Qt::black);
    if (!picture.isNull()) {
        // A texture brush repeats the picture from the top-left corner in one call, however
        // small the picture (one drawing per copy took seconds for a 1x1 picture at 4K).
        QPainter painter(&tiled);
        painter.fillRect(QRect(QPoint(0, 0), size), QBrush(picture));
    }
    return tiled;
}

DesktopOutcome PlasmaDesktop::Apply(const WallpaperSpec &spec) {
    // Tiles drawn for this wallpaper; they go again unless the shell shows them.
    QStringList made;
    const bool ownFolder = !spec.BitmapFolder.isEmpty();
    const QString tileFolder = ownFolder ? spec.BitmapFolder : TileFolder;
    auto fail = [&](const QString &why) {
        for (const QString &file : made)
            QFile::remove(file);
        const QString message = QStringLiteral("Plasma: %1").arg(why);
        qCWarning(lcDesktop).noquote() << message;
        return DesktopOutcome{false, message};
    };
    QStringList stillNamed; // tiles of our own folder that a locked setting still names
    auto applied = [&](const QString &note = QString()) {
        if (!note.isEmpty())
            qCWarning(lcDesktop).noquote() << note;
        // Tiles in the caller's folder go with the wallpaper that names them; those in our
        // own (where earlier versions kept every tile) go once another wallpaper shows.
        RemoveTilesExcept(TileFolder, made + stillNamed);
        QDir().rmdir(TileFolder);
        return DesktopOutcome{true, note, ownFolder ? made : QStringList()};
    };
    if (!Bus.isConnected())
        return fail(QStringLiteral("no session bus"));

    // The shell lays its tiles out from the middle of the screen; a bitmap the screen's
    // size tiled from the top-left corner looks as the picture does everywhere else (and
    // is the only tile a shell without a tile mode shows).
    WallpaperSpec shown = spec;
    if (spec.Fit == WallpaperFit::Tile && !spec.KeepPlacement)
        if (const auto problem = ComposeTiles(shown, tileFolder, made))
            return fail(QStringLiteral("cannot tile the picture: %1").arg(*problem));

    // At log-in the shell owns its name well before it has desktops, and a script run then
    // succeeds and changes nothing: wait until it lists its desktops.
    const QDeadlineTimer deadline(WaitForShell);
    QString lastProblem;
    for (;;) {
        if (!Bus.interface()->isServiceRegistered(Service)) {
            lastProblem = QStringLiteral("the shell (%1) is not running").arg(Service);
        } else if (const ScriptReply probe = RunScript(Bus, ProbeScript()); probe.Refusal) {
            // Scripts refused (locked widgets, a kiosk): Plasma 6 still takes it per screen.
            const ShellAttempt attempt = SetPerScreen(Bus, shown, FillMode(shown.Fit));
            if (attempt.Failure)
                return fail(QStringLiteral("the shell refused the script: %1").arg(*probe.Refusal));
            if (attempt.Confirmed) {
                qCInfo(lcDesktop).noquote() << "Plasma set" << ImageUrl(shown.File) << "FillMode"
                                            << FillMode(shown.Fit) << "per screen";
                return applied();
            }
            lastProblem = QStringLiteral("the shell did not keep the new wallpaper");
        } else {
            const QString version = probe.Printed.section(QLatin1Char(' '), 0, -2);
            const int desktops = probe.Printed.section(QLatin1Char(' '), -1).toInt();
            if (desktops <= 0) {
                lastProblem = QStringLiteral("the shell has no desktops yet");
            } else {
                const ScriptReply set = RunScript(Bus, SetScript(shown));
                if (set.Refusal)
                    return fail(
                        QStringLiteral("the shell refused the script: %1").arg(*set.Refusal));
                // Read back in a call of its own: the shell has then applied the values.
                const ScriptReply held = RunScript(Bus, ReadBackScript(shown));
                if (held.Refusal)
                    return fail(
                        QStringLiteral("the shell refused the script: %1").arg(*held.Refusal));
                if (AllConfirmed(held.Printed)) {
                    qCInfo(lcDesktop).noquote()
                        << "Plasma" << version << "set" << ImageUrl(shown.File) << "FillMode"
                        << FillMode(shown.Fit) << "on" << held.Printed << "desktops";
                    return applied();
                }
                // An administrator's lock: the shell shows what a script sets but never
                // stores it, however long we wait.
                const std::vector<UnkeptDesktop> unkept = UnkeptDesktops(held.Printed);
                const QString locking = LockingFile(ShellLayoutFiles(), unkept);
                if (!locking.isEmpty()) {
                    // The next log-in shows what the lock holds: a bitmap of ours stays
                    // with this wallpaper.
                    for (const UnkeptDesktop &desktop : unkept) {
                        const QUrl url(desktop.Image);
                        const QFileInfo file(url.isLocalFile() ? url.toLocalFile() : desktop.Image);
                        if (ownFolder && file.isFile() &&
                            file.absolutePath() == QFileInfo(tileFolder).absoluteFilePath() &&
                            !made.contains(file.filePath()))
                            made << file.filePath();
                        else if (file.isFile() &&
                                 file.absolutePath() == QFileInfo(TileFolder).absoluteFilePath())
                            stillNamed << file.filePath();
                    }
                    return applied(
                        QStringLiteral("Plasma: the new wallpaper is shown now but not kept for "
                                       "the next log-in: the wallpaper settings are locked in %1")
                            .arg(QDir::toNativeSeparators(locking)));
                }
                lastProblem = QStringLiteral("the shell did not keep the new wallpaper");
            }
        }
        if (deadline.hasExpired())
            return fail(lastProblem);
        qCDebug(lcDesktop).noquote() << "Plasma: waiting -" << lastProblem;
        QThread::msleep(RetryMs);
    }
}
