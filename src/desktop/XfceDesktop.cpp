#include "desktop/XfceDesktop.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

#include <optional>
#include <set>

namespace {
const QString Service = QStringLiteral("org.xfce.Xfconf");
const QString ObjectPath = QStringLiteral("/org/xfce/Xfconf");
const QString Interface = QStringLiteral("org.xfce.Xfconf");
const QString Channel = QStringLiteral("xfce4-desktop");
constexpr int CallTimeoutMs = 10000;

QDBusMessage XfconfCall(const QString &method, const QVariantList &arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(Service, ObjectPath, Interface, method);
    message.setArguments(arguments);
    return message;
}

// xfconf keeps arrays as arrays of variants.
template <typename T> QVariant VariantArray(const std::vector<T> &values) {
    QDBusArgument argument;
    argument.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const T &value : values)
        argument << QDBusVariant(QVariant::fromValue(value));
    argument.endArray();
    return QVariant::fromValue(argument);
}

QString WithoutSpaces(QString name) {
    return name.remove(QRegularExpression(QStringLiteral("\\s")));
}

// The monitor part of a property path ("/backdrop/screen0/monitoreDP-1/workspace0/...").
QString MonitorOf(const QString &prefix) {
    static const QRegularExpression pattern(QStringLiteral("/monitor([^/]*)"));
    const QRegularExpressionMatch match = pattern.match(prefix);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString FileForMonitor(const WallpaperSpec &spec, const QString &monitor) {
    for (const MonitorWallpaper &wallpaper : spec.Monitors)
        if (!wallpaper.File.isEmpty() && !wallpaper.Screen.Name.isEmpty() &&
            WithoutSpaces(wallpaper.Screen.Name) == WithoutSpaces(monitor))
            return wallpaper.File;
    return spec.File;
}

// The connected outputs, for a configuration that has no backdrop yet.
QStringList OutputNames(const WallpaperSpec &spec) {
    QStringList names;
    for (const MonitorWallpaper &wallpaper : spec.Monitors)
        if (!wallpaper.Screen.Name.isEmpty())
            names << WithoutSpaces(wallpaper.Screen.Name);
    if (names.isEmpty() && qobject_cast<QGuiApplication *>(QCoreApplication::instance()) &&
        QGuiApplication::platformName() != QLatin1String("offscreen")) {
        for (const QScreen *screen : QGuiApplication::screens())
            if (!screen->name().isEmpty())
                names << WithoutSpaces(screen->name());
    }
    names.removeDuplicates();
    return names;
}

struct Backdrop {
    QString Prefix;
    bool Old = false;
};

// Every backdrop the running xfdesktop may read: "…/workspaceN/last-image" since 4.12,
// "…/monitorN/image-path" before.
std::vector<Backdrop> ConfiguredBackdrops(const QVariantMap &properties) {
    std::vector<Backdrop> backdrops;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        if (it.key().endsWith(QLatin1String("/last-image")))
            backdrops.push_back({it.key().chopped(int(qstrlen("/last-image"))), false});
        else if (it.key().endsWith(QLatin1String("/image-path")))
            backdrops.push_back({it.key().chopped(int(qstrlen("/image-path"))), true});
    }
    return backdrops;
}

// A backdrop for each output on the first workspace and on the single workspace, if one is set.
std::vector<Backdrop> NewBackdrops(const QVariantMap &properties, const QStringList &outputs) {
    std::vector<Backdrop> backdrops;
    std::set<int> workspaces{0};
    const QVariant single = properties.value(QStringLiteral("/backdrop/single-workspace-number"));
    if (single.isValid())
        workspaces.insert(single.toInt());
    for (const QString &output : outputs)
        for (int workspace : workspaces)
            backdrops.push_back({QStringLiteral("/backdrop/screen0/monitor%1/workspace%2")
                                     .arg(output, QString::number(workspace)),
                                 false});
    return backdrops;
}

// The border colour in both of the forms xfdesktop has read.
struct BorderValues {
    explicit BorderValues(const QColor &border)
        : Rgba(VariantArray<double>({border.redF(), border.greenF(), border.blueF(), 1.0})),
          Color(VariantArray<quint16>({quint16(border.red() * 257), quint16(border.green() * 257),
                                       quint16(border.blue() * 257), quint16(65535)})) {}
    QVariant Rgba;
    QVariant Color;
};

// The keys to write under one backdrop, in order.
std::vector<std::pair<QString, QVariant>>
BackdropWrites(const QVariantMap &properties, const Backdrop &backdrop, const QString &file,
               std::optional<int> style, const BorderValues &border) {
    auto has = [&](const char *key) {
        return properties.contains(backdrop.Prefix + QLatin1Char('/') + QLatin1String(key));
    };
    std::vector<std::pair<QString, QVariant>> writes;
    writes.emplace_back(backdrop.Old ? QStringLiteral("image-path") : QStringLiteral("last-image"),
                        file);
    if (has("image-show"))
        writes.emplace_back(QStringLiteral("image-show"), true);
    // Without a placement the backdrop keeps its own style and colours.
    if (!style)
        return writes;
    writes.emplace_back(QStringLiteral("image-style"), *style);
    writes.emplace_back(QStringLiteral("color-style"), 0);
    // rgba1 since 4.19, color1 before; a new backdrop gets both, whichever version reads it.
    const bool hasRgba = has("rgba1");
    const bool hasColor = has("color1");
    if (hasRgba || (!backdrop.Old && !hasColor))
        writes.emplace_back(QStringLiteral("rgba1"), border.Rgba);
    if (hasColor || !hasRgba)
        writes.emplace_back(QStringLiteral("color1"), border.Color);
    return writes;
}
} // namespace

XfceDesktop::XfceDesktop(QDBusConnection bus) : Bus(std::move(bus)) {}

int XfceDesktop::ImageStyle(WallpaperFit fit, bool spanned) {
    if (spanned)
        return 6;
    switch (fit) {
    case WallpaperFit::Centre:
        return 1;
    case WallpaperFit::Tile:
        return 2;
    case WallpaperFit::Stretch:
        return 3;
    case WallpaperFit::Composed:
        return 5; // zoomed: the identity at the monitor's size
    }
    return 1;
}

DesktopOutcome XfceDesktop::Apply(const WallpaperSpec &spec) {
    auto fail = [&](const QString &why) {
        const QString message = QStringLiteral("Xfce: %1").arg(why);
        qCWarning(lcDesktop).noquote() << message;
        return DesktopOutcome{false, message};
    };
    if (!Bus.isConnected())
        return fail(QStringLiteral("no session bus"));

    const QDBusMessage listed = Bus.call(
        XfconfCall(QStringLiteral("GetAllProperties"), {Channel, QStringLiteral("/backdrop")}),
        QDBus::Block, CallTimeoutMs);
    QVariantMap properties;
    if (listed.type() == QDBusMessage::ErrorMessage) {
        // An empty channel is an error to xfconf, not an empty answer.
        if (!listed.errorName().startsWith(QLatin1String("org.xfce.Xfconf.Error")))
            return fail(QStringLiteral("the settings service is not reachable: %1")
                            .arg(listed.errorMessage()));
    } else {
        properties = qdbus_cast<QVariantMap>(listed.arguments().value(0));
    }

    std::vector<Backdrop> backdrops = ConfiguredBackdrops(properties);
    if (backdrops.empty()) {
        const QStringList outputs = OutputNames(spec);
        if (outputs.isEmpty())
            return fail(QStringLiteral("no backdrop is configured and no monitor is known"));
        backdrops = NewBackdrops(properties, outputs);
    }

    const BorderValues border(spec.Border);
    const std::optional<int> style =
        spec.KeepPlacement ? std::nullopt : std::optional<int>(ImageStyle(spec.Fit, spec.Spanned));

    for (const Backdrop &backdrop : backdrops) {
        const QString file = FileForMonitor(spec, MonitorOf(backdrop.Prefix));
        const auto writes = BackdropWrites(properties, backdrop, file, style, border);
        for (const auto &[key, value] : writes) {
            const QString property = backdrop.Prefix + QLatin1Char('/') + key;
            const QDBusMessage reply =
                Bus.call(XfconfCall(QStringLiteral("SetProperty"),
                                    {Channel, property, QVariant::fromValue(QDBusVariant(value))}),
                         QDBus::Block, CallTimeoutMs);
            if (reply.type() == QDBusMessage::ErrorMessage)
                return fail(
                    QStringLiteral("setting %1 failed: %2").arg(property, reply.errorMessage()));
        }
        // What xfconfd holds is what xfdesktop shows: read the picture back.
        const QString imageProperty = backdrop.Prefix + QLatin1Char('/') + writes.front().first;
        const QDBusMessage held =
            Bus.call(XfconfCall(QStringLiteral("GetProperty"), {Channel, imageProperty}),
                     QDBus::Block, CallTimeoutMs);
        QVariant heldValue = held.arguments().value(0);
        if (heldValue.metaType() == QMetaType::fromType<QDBusVariant>())
            heldValue = qvariant_cast<QDBusVariant>(heldValue).variant();
        const QString heldFile = heldValue.toString();
        if (held.type() == QDBusMessage::ErrorMessage || heldFile != file)
            return fail(QStringLiteral("%1 did not keep the new picture (it holds \"%2\")")
                            .arg(imageProperty, heldFile));
        qCInfo(lcDesktop).noquote()
            << "Xfce set" << backdrop.Prefix << "to" << file << "style" << style.value_or(-1);
    }
    return {true, QString()};
}
