#include "desktop/XfceParts.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>
#include <map>
#include <set>

// Which backdrops of xfconf the Xfce back end writes, and what.

namespace {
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

// Names in the order the monitors were numbered: "monitor2" before "monitor10".
bool NaturallyBefore(const QString &a, const QString &b) {
    static const QRegularExpression trailing(QStringLiteral("^(.*?)(\\d*)$"));
    const QRegularExpressionMatch ma = trailing.match(a), mb = trailing.match(b);
    if (ma.captured(1) != mb.captured(1))
        return ma.captured(1) < mb.captured(1);
    const qulonglong na = ma.captured(2).toULongLong(), nb = mb.captured(2).toULongLong();
    return na != nb ? na < nb : a < b;
}

// The file for each monitor named in the backdrops: a monitor named as one of the program's
// gets that one's file; the others ("monitor0", "monitorVirtual-1": names that are not the
// toolkit's) get the remaining files in order; any left over, the main file.
std::map<QString, QString> FilesForMonitors(const WallpaperSpec &spec, QStringList names) {
    std::sort(names.begin(), names.end(), NaturallyBefore);
    std::map<QString, QString> files;
    std::vector<bool> used(spec.Monitors.size(), false);
    QStringList unmatched;
    for (const QString &name : names) {
        bool found = false;
        for (size_t i = 0; i < spec.Monitors.size() && !found; ++i) {
            const MonitorWallpaper &wallpaper = spec.Monitors[i];
            if (!used[i] && !wallpaper.File.isEmpty() && !wallpaper.Screen.Name.isEmpty() &&
                WithoutSpaces(wallpaper.Screen.Name) == WithoutSpaces(name)) {
                used[i] = true;
                files[name] = wallpaper.File;
                found = true;
            }
        }
        if (!found)
            unmatched << name;
    }
    size_t next = 0;
    for (const QString &name : unmatched) {
        while (next < spec.Monitors.size() && (used[next] || spec.Monitors[next].File.isEmpty()))
            ++next;
        if (next < spec.Monitors.size()) {
            used[next] = true;
            files[name] = spec.Monitors[next].File;
        } else {
            files[name] = spec.File;
        }
    }
    return files;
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
BackdropWrites(const QVariantMap &properties, const xfce::Backdrop &backdrop, const QString &file,
               std::optional<int> style, const BorderValues &border) {
    auto has = [&](const char *key) {
        return properties.contains(backdrop.Prefix + QLatin1Char('/') + QLatin1String(key));
    };
    // xfdesktop redraws on every change and a later change can cut short the loading of the
    // picture, so the picture's file comes last.
    std::vector<std::pair<QString, QVariant>> writes;
    // Without a placement the backdrop keeps its own style and colours.
    if (style) {
        writes.emplace_back(QStringLiteral("color-style"), 0);
        // rgba1 since 4.19, color1 before; a new backdrop gets both, whichever version reads it.
        const bool hasRgba = has("rgba1");
        const bool hasColor = has("color1");
        if (hasRgba || (!backdrop.Old && !hasColor))
            writes.emplace_back(QStringLiteral("rgba1"), border.Rgba);
        if (hasColor || !hasRgba)
            writes.emplace_back(QStringLiteral("color1"), border.Color);
    }
    if (has("image-show"))
        writes.emplace_back(QStringLiteral("image-show"), true);
    if (style)
        writes.emplace_back(QStringLiteral("image-style"), *style);
    const QString imageKey =
        backdrop.Old ? QStringLiteral("image-path") : QStringLiteral("last-image");
    // The same file again is no change to xfdesktop, which may then keep a picture whose
    // loading the changes above cut short (4.18 was left showing the colour alone): it is
    // named anew after an empty name.
    if (properties.value(backdrop.Prefix + QLatin1Char('/') + imageKey).toString() == file)
        writes.emplace_back(imageKey, QString());
    writes.emplace_back(imageKey, file);
    return writes;
}
} // namespace

namespace xfce {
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

void AddMissingWorkspaces(const QVariantMap &properties, int workspaceCount,
                          std::vector<Backdrop> &backdrops) {
    const QVariant single = properties.value(QStringLiteral("/backdrop/single-workspace-mode"));
    if (!single.isValid() || single.toBool())
        return;
    static const QRegularExpression pattern(QStringLiteral("^(.*/monitor[^/]*)/workspace(\\d+)$"));
    std::map<QString, std::set<int>> monitors;
    int count = workspaceCount;
    for (const Backdrop &backdrop : backdrops) {
        const QRegularExpressionMatch match = pattern.match(backdrop.Prefix);
        if (backdrop.Old || !match.hasMatch())
            continue;
        const int workspace = match.captured(2).toInt();
        monitors[match.captured(1)].insert(workspace);
        count = std::max(count, workspace + 1);
    }
    count = std::min(count, 64);
    for (const auto &[monitor, present] : monitors)
        for (int workspace = 0; workspace < count; ++workspace)
            if (!present.count(workspace))
                backdrops.push_back(
                    {QStringLiteral("%1/workspace%2").arg(monitor).arg(workspace), false});
}

std::vector<BackdropPlan> PlanBackdrops(const WallpaperSpec &spec, const QVariantMap &properties,
                                        const std::vector<Backdrop> &backdrops,
                                        std::optional<int> style) {
    QStringList monitorNames;
    for (const Backdrop &backdrop : backdrops)
        monitorNames << MonitorOf(backdrop.Prefix);
    monitorNames.removeDuplicates();
    const std::map<QString, QString> files = FilesForMonitors(spec, monitorNames);
    const BorderValues border(spec.Border);
    std::vector<BackdropPlan> plans;
    for (const Backdrop &backdrop : backdrops) {
        const QString file = files.at(MonitorOf(backdrop.Prefix));
        const Writes writes = BackdropWrites(properties, backdrop, file, style, border);
        const QString imageKey = writes.back().first;
        const auto firstImage = std::find_if(writes.begin(), writes.end(),
                                             [&](const auto &w) { return w.first == imageKey; });
        plans.push_back({backdrop.Prefix, file, Writes(writes.begin(), firstImage),
                         Writes(firstImage, writes.end())});
    }
    return plans;
}
} // namespace xfce
