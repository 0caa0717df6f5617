#include "desktop/PlasmaDesktop.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QUrl>

#include <optional>
#include <set>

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

// The file meant for a screen: the monitors are numbered as the shell numbers its screens.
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
// The screen numbers in the shell's comma-separated answer.
std::set<int> ListedScreens(const QString &listed) {
    std::set<int> screens;
    for (const QString &item : listed.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int screen = item.trimmed().toInt(&ok);
        if (ok && screen >= 0)
            screens.insert(screen);
    }
    return screens;
}

struct ShellAttempt {
    bool Plasma5 = false;  // the shell has no per-screen call
    bool Confirmed = true; // the shell holds the new wallpaper
    std::optional<QString> Failure;
};

// Plasma 6: one call per screen, then read back what the shell holds.
ShellAttempt SetPerScreen(QDBusConnection &bus, const WallpaperSpec &spec,
                          const std::set<int> &screens) {
    ShellAttempt attempt;
    for (int screen : screens) {
        const QString image = PlasmaDesktop::ImageUrl(FileForScreen(spec, screen));
        QVariantMap parameters{{QStringLiteral("Image"), image}};
        if (!spec.KeepPlacement) {
            parameters.insert(QStringLiteral("FillMode"), PlasmaDesktop::FillMode(spec.Fit));
            parameters.insert(QStringLiteral("Color"), spec.Border.name(QColor::HexRgb));
            parameters.insert(QStringLiteral("Blur"), false);
        }
        const QDBusMessage reply = bus.call(
            ShellCall(QStringLiteral("setWallpaper"), {ImagePlugin, parameters, uint(screen)}),
            QDBus::Block, CallTimeoutMs);
        if (reply.type() == QDBusMessage::ErrorMessage) {
            if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
                attempt.Plasma5 = true;
                break;
            }
            attempt.Failure =
                QStringLiteral("setting the wallpaper failed: %1").arg(reply.errorMessage());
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

// Plasma 5: one script for every desktop, which counts the desktops that kept the wallpaper.
ShellAttempt SetByScript(QDBusConnection &bus, const WallpaperSpec &spec) {
    ShellAttempt attempt;
    attempt.Plasma5 = true;
    const QDBusMessage reply =
        bus.call(ShellCall(QStringLiteral("evaluateScript"), {PlasmaDesktop::Plasma5Script(spec)}),
                 QDBus::Block, CallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        attempt.Failure =
            QStringLiteral("the shell refused the script: %1").arg(reply.errorMessage());
        return attempt;
    }
    const QStringList counts =
        reply.arguments().value(0).toString().trimmed().split(QLatin1Char('/'));
    attempt.Confirmed = counts.size() == 2 && counts[0] == counts[1] && counts[1].toInt() > 0;
    return attempt;
}
} // namespace

PlasmaDesktop::PlasmaDesktop(QDBusConnection bus, std::chrono::milliseconds waitForShell)
    : Bus(std::move(bus)), WaitForShell(waitForShell) {}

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

QString PlasmaDesktop::ScreensScript() {
    return QStringLiteral("print(desktops().map(function (d) { return d.screen; }).join(','));");
}

QString PlasmaDesktop::Plasma5Script(const WallpaperSpec &spec) {
    QString images = QStringLiteral("{");
    for (int screen = 0; screen < int(spec.Monitors.size()); ++screen) {
        if (screen > 0)
            images += QLatin1Char(',');
        images +=
            QStringLiteral("\"%1\": %2")
                .arg(QString::number(screen), ScriptString(ImageUrl(FileForScreen(spec, screen))));
    }
    images += QLatin1Char('}');
    return QStringLiteral("var images = %1;\n"
                          "var fallback = %2;\n"
                          "var all = desktops();\n"
                          "var confirmed = 0;\n"
                          "for (var i = 0; i < all.length; ++i) {\n"
                          "    var d = all[i];\n"
                          "    var key = String(d.screen);\n"
                          "    var image = images.hasOwnProperty(key) ? images[key] : fallback;\n"
                          "    d.wallpaperPlugin = %3;\n"
                          "    d.currentConfigGroup = [\"Wallpaper\", %3, \"General\"];\n"
                          "    d.writeConfig(\"Image\", image);\n"
                          "    if (%6) {\n"
                          "        d.writeConfig(\"FillMode\", %4);\n"
                          "        d.writeConfig(\"Color\", %5);\n"
                          "        d.writeConfig(\"Blur\", false);\n"
                          "    }\n"
                          "    if (d.readConfig(\"Image\") == image)\n"
                          "        ++confirmed;\n"
                          "}\n"
                          "print(confirmed + \"/\" + all.length);\n")
        // One pass: the URLs hold '%' signs that a later arg() would take for its own markers.
        .arg(images, ScriptString(ImageUrl(spec.File)), ScriptString(ImagePlugin),
             QString::number(FillMode(spec.Fit)), ScriptString(spec.Border.name(QColor::HexRgb)),
             spec.KeepPlacement ? QStringLiteral("false") : QStringLiteral("true"));
}

DesktopOutcome PlasmaDesktop::Apply(const WallpaperSpec &spec) {
    auto fail = [&](const QString &why) {
        const QString message = QStringLiteral("Plasma: %1").arg(why);
        qCWarning(lcDesktop).noquote() << message;
        return DesktopOutcome{false, message};
    };
    if (!Bus.isConnected())
        return fail(QStringLiteral("no session bus"));

    // At log-in the shell owns its name well before it has desktops, and a script run then
    // succeeds and changes nothing: wait until it lists its desktops.
    const QDeadlineTimer deadline(WaitForShell);
    QString lastProblem;
    for (;;) {
        if (!Bus.interface()->isServiceRegistered(Service)) {
            lastProblem = QStringLiteral("the shell (%1) is not running").arg(Service);
        } else {
            const QDBusMessage screensReply =
                Bus.call(ShellCall(QStringLiteral("evaluateScript"), {ScreensScript()}),
                         QDBus::Block, CallTimeoutMs);
            if (screensReply.type() == QDBusMessage::ErrorMessage)
                return fail(QStringLiteral("the shell refused the script: %1")
                                .arg(screensReply.errorMessage()));
            const QString listed = screensReply.arguments().value(0).toString().trimmed();
            const std::set<int> screens = ListedScreens(listed);
            if (screens.empty()) {
                lastProblem = QStringLiteral("the shell has no desktops yet");
            } else {
                ShellAttempt attempt = SetPerScreen(Bus, spec, screens);
                if (!attempt.Failure && attempt.Plasma5)
                    attempt = SetByScript(Bus, spec);
                if (attempt.Failure)
                    return fail(*attempt.Failure);
                if (attempt.Confirmed) {
                    qCInfo(lcDesktop).noquote()
                        << "Plasma" << (attempt.Plasma5 ? "5" : "6") << "set" << ImageUrl(spec.File)
                        << "FillMode" << FillMode(spec.Fit) << "on screens" << listed;
                    return {true, QString()};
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
